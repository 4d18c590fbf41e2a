import { useLanguage } from '../i18n/useLanguage';
import { statusLabelKey } from './statusLabels';

/** The status label of documents, payments and credit notes, coloured by its "status--" class. */
export function StatusBadge({ status }: { status: string }) {
  const { t } = useLanguage();
  const key = statusLabelKey(status);
  const text = key === undefined ? status.replace(/_/g, ' ') : t(key);
  return <span className={`status status--${status}`}>{text}</span>;
}
