import { useLanguage } from '../i18n/useLanguage';
import type { NavigationEntry } from './navigation';
import type { Navigate } from './routes';

export interface NavButtonProps {
  entry: NavigationEntry;
  /** The entry of the current route: marked, and announced as the current page. */
  active: boolean;
  onNavigate: Navigate;
}

/** One navigation entry: its icon and label, going to its route. */
export function NavButton({ entry: { id, labelKey, icon: Icon }, active, onNavigate }: NavButtonProps) {
  const { t } = useLanguage();
  return (
    <button
      type="button"
      className={active ? 'is-active' : undefined}
      aria-current={active ? 'page' : undefined}
      onClick={() => onNavigate(id)}
    >
      <Icon aria-hidden="true" />
      <span>{t(labelKey)}</span>
    </button>
  );
}
