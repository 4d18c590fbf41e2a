import { Menu, Plus, X } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useApp } from '../app/appContext';
import { PreferenceControls } from '../components/PreferenceControls';
import { useLanguage } from '../i18n/useLanguage';
import { AppSidebar, SIDEBAR_ID } from './AppSidebar';
import { GLOBAL_SEARCH_INPUT_ID, GlobalSearch } from './GlobalSearch';
import { NavButton } from './NavButton';
import { MOBILE_TABS } from './navigation';
import { OfficeRibbon } from './OfficeRibbon';
import type { Navigate, RouteId } from './routes';
import { NARROW_LAYOUT_QUERY, useMediaQuery } from './useMediaQuery';
import { topmostDialog, useModalFocusTrap } from './useModalFocusTrap';
import { ANDROID_BACK_EVENT } from './windowEvents';

export const MAIN_CONTENT_ID = 'main-content';

export interface AppShellProps {
  activeRoute: RouteId;
  onNavigate: Navigate;
  /** The current screen. */
  children?: ReactNode;
}

/** The frame around every screen once a company is active. */
export function AppShell({ activeRoute, onNavigate, children }: AppShellProps) {
  useModalFocusTrap();
  const { bootstrap, switchCompany } = useApp();
  const { t } = useLanguage();
  const narrow = useMediaQuery(NARROW_LAYOUT_QUERY);
  const menuButtonRef = useRef<HTMLButtonElement>(null);
  const office = (bootstrap?.appTheme ?? 'office') === 'office';
  const companies = bootstrap?.companies ?? [];
  const activeCompanyId = bootstrap?.activeCompanyId ?? '';

  // The drawer closes on every change of route.
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [drawerRoute, setDrawerRoute] = useState(activeRoute);
  if (drawerRoute !== activeRoute) {
    setDrawerRoute(activeRoute);
    setDrawerOpen(false);
  }

  // Escape and the back button close the open drawer and give focus back to the menu button.
  useEffect(() => {
    if (!drawerOpen) return undefined;
    const close = (event: Event) => {
      if (event.defaultPrevented) return;
      event.preventDefault();
      setDrawerOpen(false);
      menuButtonRef.current?.focus({ preventScroll: true });
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close(event);
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener(ANDROID_BACK_EVENT, close);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener(ANDROID_BACK_EVENT, close);
    };
  }, [drawerOpen]);

  // A drawer opened on a narrow window takes focus to its current (or first) entry.
  useEffect(() => {
    if (!drawerOpen || !narrow) return;
    const sidebar = document.getElementById(SIDEBAR_ID);
    const target = sidebar?.querySelector<HTMLElement>('[aria-current="page"]') ?? sidebar?.querySelector<HTMLElement>('button');
    target?.focus({ preventScroll: true });
  }, [drawerOpen, narrow]);

  // Ctrl+K or Command+K focuses the global search, unless a dialog is open:
  // focus never leaves an open dialog.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== 'k') return;
      if (topmostDialog() !== null) return;
      event.preventDefault();
      const field = document.getElementById(GLOBAL_SEARCH_INPUT_ID);
      field?.focus();
      // The last search's text is selected: typing replaces it.
      if (field instanceof HTMLInputElement) field.select();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  const navigateFromDrawer: Navigate = (route) => {
    setDrawerOpen(false);
    onNavigate(route);
  };

  return (
    <div className="app-shell">
      <a className="skip-link" href={`#${MAIN_CONTENT_ID}`} onClick={(event) => {
        event.preventDefault();
        document.getElementById(MAIN_CONTENT_ID)?.focus();
      }}>
        {t('shell.skipToContent')}
      </a>
      <AppSidebar activeRoute={activeRoute} onNavigate={navigateFromDrawer} open={drawerOpen} offCanvas={narrow && !drawerOpen} />
      {drawerOpen && (
        <button type="button" className="sidebar-scrim" aria-label={t('shell.closeNavigation')} onClick={() => setDrawerOpen(false)} />
      )}
      <div className="app-workspace">
        <header className="app-header">
          {office && (
            <div className="office-header-brand" role="img" aria-label="Tallowen">
              <img src="/icon.png" alt="" />
              <strong aria-hidden="true">Tallowen</strong>
            </div>
          )}
          <button
            ref={menuButtonRef}
            type="button"
            className="icon-button mobile-menu-button"
            aria-label={drawerOpen ? t('shell.closeNavigation') : t('shell.openNavigation')}
            aria-controls={SIDEBAR_ID}
            aria-expanded={drawerOpen}
            onClick={() => setDrawerOpen((open) => !open)}
          >
            {drawerOpen ? <X aria-hidden="true" /> : <Menu aria-hidden="true" />}
          </button>
          <label className="company-switcher">
            <span className="sr-only">{t('shell.activeCompany')}</span>
            <select
              value={activeCompanyId}
              onChange={(event) => void switchCompany(event.target.value)}
            >
              {companies.map((company) => (
                <option key={company.id} value={company.id}>
                  {company.name}
                </option>
              ))}
            </select>
          </label>
          <GlobalSearch companyId={activeCompanyId} onNavigate={onNavigate} />
          <button type="button" className="button button--primary header-new" onClick={() => onNavigate('invoice-new')}>
            <Plus aria-hidden="true" />
            {t('shell.newInvoice')}
          </button>
          <PreferenceControls languageClassName="header-language" languageIcon />
        </header>
        {office && <OfficeRibbon activeRoute={activeRoute} onNavigate={onNavigate} />}
        <main id={MAIN_CONTENT_ID} className="app-main" tabIndex={-1}>
          {children}
        </main>
        <nav className="mobile-tabbar" aria-label={t('shell.primaryNavigation')}>
          {MOBILE_TABS.map((entry) => (
            <NavButton key={entry.id} entry={entry} active={entry.id === activeRoute} onNavigate={onNavigate} />
          ))}
          <button
            type="button"
            className={drawerOpen ? 'is-active' : undefined}
            aria-controls={SIDEBAR_ID}
            aria-expanded={drawerOpen}
            onClick={() => setDrawerOpen(true)}
          >
            <Menu aria-hidden="true" />
            <span>{t('nav.more')}</span>
          </button>
        </nav>
      </div>
      <div className="privacy-screen" aria-hidden="true">
        <img src="/icon.png" alt="" />
      </div>
    </div>
  );
}
