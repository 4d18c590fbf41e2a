// A stand-in for the application context in screen tests: a held start-up
// payload and action mocks that tests can inspect and steer.
import { useState, type ReactNode } from 'react';
import { vi } from 'vitest';
import type { BootstrapPayload } from '../api/types';
import { AppContext, type AppContextValue } from '../app/appContext';
import type { NormalizedAppError } from '../app/normalizeAppError';

export function bootstrapPayload(changes: Partial<BootstrapPayload> = {}): BootstrapPayload {
  return {
    activeCompanyId: 'c1',
    companies: [{ id: 'c1', name: 'Acme Trading', currencyCode: 'MYR', isActive: true }],
    dashboard: null,
    platform: 'linux',
    appVersion: '0.1.0',
    locale: 'en',
    theme: 'light',
    appTheme: 'office',
    ...changes,
  };
}

export interface HarnessActions {
  addCompany: ReturnType<typeof vi.fn<AppContextValue['addCompany']>>;
  switchCompany: ReturnType<typeof vi.fn<AppContextValue['switchCompany']>>;
  setPreferences: ReturnType<typeof vi.fn<AppContextValue['setPreferences']>>;
  refresh: ReturnType<typeof vi.fn<AppContextValue['refresh']>>;
  retry: ReturnType<typeof vi.fn<AppContextValue['retry']>>;
}

export function harnessActions(): HarnessActions {
  return {
    addCompany: vi.fn<AppContextValue['addCompany']>().mockResolvedValue(undefined),
    switchCompany: vi.fn<AppContextValue['switchCompany']>().mockResolvedValue(undefined),
    setPreferences: vi.fn<AppContextValue['setPreferences']>().mockResolvedValue(undefined),
    refresh: vi.fn<AppContextValue['refresh']>().mockResolvedValue(undefined),
    retry: vi.fn<AppContextValue['retry']>().mockResolvedValue(undefined),
  };
}

export interface HarnessControl {
  setBootstrap: (payload: BootstrapPayload) => void;
  setError: (error: NormalizedAppError | null) => void;
}

/** Provides the context; `control` receives setters for the held payload and error. */
export function AppContextHarness({
  initial,
  actions,
  control,
  initialError = null,
  children,
}: {
  initial: BootstrapPayload;
  actions: HarnessActions;
  control?: (control: HarnessControl) => void;
  initialError?: NormalizedAppError | null;
  children: ReactNode;
}) {
  const [bootstrap, setBootstrap] = useState(initial);
  const [error, setError] = useState<NormalizedAppError | null>(initialError);
  control?.({ setBootstrap, setError });
  const value: AppContextValue = { bootstrap, loading: false, error, ...actions };
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
