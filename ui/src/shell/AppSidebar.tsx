import { useApp } from '../app/appContext';
import { useLanguage } from '../i18n/useLanguage';
import { NavButton } from './NavButton';
import { isSidebarEntryActive, NAVIGATION_GROUPS } from './navigation';
import type { Navigate, RouteId } from './routes';

export const SIDEBAR_ID = 'app-sidebar';

export interface AppSidebarProps {
  activeRoute: RouteId;
  onNavigate: Navigate;
  /** Open as the narrow window's drawer. */
  open: boolean;
  /** Off screen (the closed drawer): kept out of the keyboard order and the accessibility tree. */
  offCanvas?: boolean;
}

/** The sidebar: the classic theme's column and, on narrow windows, the drawer. */
export function AppSidebar({ activeRoute, onNavigate, open, offCanvas = false }: AppSidebarProps) {
  const { bootstrap } = useApp();
  const { t } = useLanguage();
  const office = (bootstrap?.appTheme ?? 'office') === 'office';

  return (
    <aside
      id={SIDEBAR_ID}
      className={open ? 'sidebar is-open' : 'sidebar'}
      aria-label={t('sidebar.navigation')}
      inert={offCanvas || undefined}
    >
      <div className="sidebar-brand">
        {office ? (
          <>
            <img className="sidebar-brand-icon" src="/icon.png" alt="" />
            <strong>Tallowen</strong>
          </>
        ) : (
          <img src="/logo.png" alt="Tallowen" />
        )}
      </div>
      <nav className="sidebar-nav">
        {NAVIGATION_GROUPS.map((group, index) => (
          <section className="nav-group" key={group.labelKey ?? `group-${index}`}>
            {group.labelKey !== undefined && <p>{t(group.labelKey)}</p>}
            {group.items.map((entry) => (
              <NavButton key={entry.id} entry={entry} active={isSidebarEntryActive(activeRoute, entry.id)} onNavigate={onNavigate} />
            ))}
          </section>
        ))}
      </nav>
    </aside>
  );
}
