import { useLayoutEffect, type ReactNode } from 'react';
import { useLanguage } from '../i18n/useLanguage';
import { useApp } from './appContext';

export interface AppRouterProps {
  /** Shown while the start-up payload has no active company. */
  onboarding?: ReactNode;
  /** The application shell with the current route, shown once a company is active. */
  shell?: ReactNode;
}

/** The start-up screen, shown while the page starts and while a screen loads on demand. */
export function StartupScreen() {
  const { t } = useLanguage();
  return (
    <main className="startup-screen" aria-busy="true">
      <img src="/icon.png" alt="" className="startup-icon" />
      <div className="startup-progress" />
      <p>{t('app.opening')}</p>
    </main>
  );
}

/**
 * Decides what the page shows first: the start-up screen while the payload
 * loads, the failure screen when it could not be loaded, then the onboarding
 * screen or the shell.
 */
export function AppRouter({ onboarding = null, shell = null }: AppRouterProps) {
  const { bootstrap, loading, error, retry } = useApp();
  const { t } = useLanguage();
  const stage = loading ? 'starting' : bootstrap === null ? 'failed' : bootstrap.activeCompanyId === null ? 'onboarding' : 'shell';

  // The stage on the document element lets browser tests and tools see what
  // is shown; it is set with the screen, before the browser draws it.
  useLayoutEffect(() => {
    document.documentElement.setAttribute('data-app-stage', stage);
  }, [stage]);

  if (stage === 'starting') return <StartupScreen />;
  if (stage === 'failed') {
    return (
      <main className="startup-screen">
        <img src="/logo.png" alt="Tallowen" className="startup-logo" />
        <h1>{t('app.openFailed')}</h1>
        <p>{error?.message || t('app.databaseFailed')}</p>
        <button type="button" className="button button--primary" onClick={() => void retry()}>
          {t('app.tryAgain')}
        </button>
      </main>
    );
  }
  if (stage === 'onboarding') return <>{onboarding}</>;
  return <>{shell}</>;
}
