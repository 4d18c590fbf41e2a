// The application context: the one place that holds the start-up payload.
// It loads the payload when the page starts, applies the user's language and
// themes to the document, reads the payload again when the window comes back
// into view, and offers the actions that replace it.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createCompany, evaluateNotifications, getBootstrap, setActiveCompany, updatePreferences } from '../api/client';
import type { BootstrapPayload, CreateCompanyInput, UpdatePreferencesInput } from '../api/types';
import { isLanguageCode, isLanguageLoaded, loadLanguage } from '../i18n/catalog';
import { APP_ACTIVATED_EVENT } from '../lib/events';
import { toast } from '../lib/toast';
import { usePolling, type PollingTask } from '../shell/polling';
import { AppContext, type AppContextValue } from './appContext';
import { normalizeAppError, type NormalizedAppError } from './normalizeAppError';
import { arrivedStartupRead, takeStartupRead } from './startupReads';

/**
 * The payload once its language can be shown: a language not loaded yet is
 * loaded first (should that fail, the page shows English).
 */
function withLanguage(request: Promise<BootstrapPayload>): Promise<BootstrapPayload> {
  return request.then((payload) =>
    !isLanguageCode(payload.locale) || isLanguageLoaded(payload.locale)
      ? payload
      : loadLanguage(payload.locale).then(
          () => payload,
          () => payload,
        ),
  );
}

/**
 * The start-up payload when it has arrived before the first render and its
 * language can be shown at once: the first screen is drawn from it.
 */
function arrivedPayload(): BootstrapPayload | null {
  const payload = arrivedStartupRead('bootstrap_get');
  if (payload === undefined) return null;
  return !isLanguageCode(payload.locale) || isLanguageLoaded(payload.locale) ? payload : null;
}

function applyVisibility(): boolean {
  const visible = document.visibilityState !== 'hidden';
  document.documentElement.setAttribute('data-app-state', visible ? 'active' : 'background');
  return visible;
}

/** The period of the notification evaluation while a company is active. */
export const NOTIFICATION_EVALUATION_PERIOD_MS = 300_000;

export function AppProvider({ children }: { children: ReactNode }) {
  const [bootstrap, setBootstrap] = useState<BootstrapPayload | null>(arrivedPayload);
  const [loading, setLoading] = useState(bootstrap === null);
  const [error, setError] = useState<NormalizedAppError | null>(null);
  const mounted = useRef(true);

  // The first load: `loading` ends when the payload or the failure arrives
  // (at once when it arrived before the first render; taking it then changes
  // nothing).
  const finishFirstLoad = useCallback(
    (request: Promise<BootstrapPayload>) =>
      withLanguage(request).then(
        (payload) => {
          if (!mounted.current) return;
          setBootstrap(payload);
          setLoading(false);
        },
        (failure: unknown) => {
          if (!mounted.current) return;
          setError(normalizeAppError(failure));
          setLoading(false);
        },
      ),
    [],
  );

  useEffect(() => {
    mounted.current = true;
    void finishFirstLoad(takeStartupRead('bootstrap_get') ?? getBootstrap());
    return () => {
      mounted.current = false;
    };
  }, [finishFirstLoad]);

  const retry = useCallback(async () => {
    setLoading(true);
    setError(null);
    await finishFirstLoad(getBootstrap());
  }, [finishFirstLoad]);

  const refresh = useCallback(async () => {
    try {
      const payload = await withLanguage(getBootstrap());
      if (!mounted.current) return;
      setBootstrap(payload);
      setError(null);
    } catch (failure) {
      if (mounted.current) setError(normalizeAppError(failure));
    }
  }, []);

  /** Runs an action that answers the payload; `success` is its toast (none when null). */
  const runAction = useCallback(
    async (
      action: () => Promise<BootstrapPayload>,
      success: { message: string; title: string } | null,
      fallback: string,
      rethrow: boolean,
    ) => {
      setError(null);
      try {
        const payload = await withLanguage(action());
        if (mounted.current) setBootstrap(payload);
        if (success !== null) toast.success(success.message, success.title);
      } catch (failure) {
        const normalized = normalizeAppError(failure);
        if (mounted.current) setError(normalized);
        toast.error(failure, fallback);
        if (rethrow) throw normalized;
      }
    },
    [],
  );

  const addCompany = useCallback(
    (input: CreateCompanyInput) =>
      runAction(
        () => createCompany(input),
        { message: 'Company created successfully.', title: 'Company created' },
        'Company could not be created.',
        true,
      ),
    [runAction],
  );
  const switchCompany = useCallback(
    (companyId: string) =>
      runAction(
        () => setActiveCompany(companyId),
        { message: 'The active company was changed.', title: 'Company switched' },
        'The active company could not be changed.',
        false,
      ),
    [runAction],
  );
  // A new language needs no toast: the whole page changes into it, and a
  // toast in a narrow window would only cover the headings.
  const setPreferences = useCallback(
    (input: UpdatePreferencesInput) =>
      runAction(
        () => updatePreferences(input),
        input.locale === undefined ? { message: 'Application preferences updated.', title: 'Preferences saved' } : null,
        'Application preferences could not be saved.',
        true,
      ),
    [runAction],
  );

  // The window coming back into view: mark the document and read the payload again.
  useEffect(() => {
    applyVisibility();
    const onChange = () => {
      if (!applyVisibility()) return;
      window.dispatchEvent(new CustomEvent(APP_ACTIVATED_EVENT));
      withLanguage(getBootstrap()).then(
        (payload) => {
          if (mounted.current) setBootstrap(payload);
        },
        (failure: unknown) => {
          if (mounted.current) setError(normalizeAppError(failure));
        },
      );
    };
    document.addEventListener('visibilitychange', onChange);
    window.addEventListener('focus', onChange);
    return () => {
      document.removeEventListener('visibilitychange', onChange);
      window.removeEventListener('focus', onChange);
      document.documentElement.removeAttribute('data-app-state');
    };
  }, []);

  // Notifications are evaluated every five minutes while a company is active
  // and the page is visible (the start-up payload evaluates at start and on
  // coming back into view); failures are ignored. A new company restarts it.
  const activeCompanyId = bootstrap?.activeCompanyId ?? null;
  const notificationEvaluation = useMemo<PollingTask | null>(
    () =>
      activeCompanyId === null
        ? null
        : {
            periodMs: NOTIFICATION_EVALUATION_PERIOD_MS,
            firstRun: 'after-period',
            exclusive: false,
            run: () => evaluateNotifications(activeCompanyId),
          },
    [activeCompanyId],
  );
  usePolling(notificationEvaluation);

  const theme = bootstrap?.theme ?? 'light';
  const appTheme = bootstrap?.appTheme ?? 'office';
  const locale = bootstrap?.locale ?? 'en';
  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-theme', theme);
    root.setAttribute('data-app-theme', appTheme);
    root.setAttribute('lang', locale);
    root.style.colorScheme = theme;
  }, [theme, appTheme, locale]);

  const value = useMemo<AppContextValue>(
    () => ({ bootstrap, loading, error, addCompany, switchCompany, setPreferences, refresh, retry }),
    [bootstrap, loading, error, addCompany, switchCompany, setPreferences, refresh, retry],
  );
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
