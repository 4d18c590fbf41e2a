// The application context value and the hook that reads it.
import { createContext, useContext } from 'react';
import type { BootstrapPayload, CreateCompanyInput, UpdatePreferencesInput } from '../api/types';
import type { NormalizedAppError } from './normalizeAppError';

export interface AppContextValue {
  bootstrap: BootstrapPayload | null;
  loading: boolean;
  error: NormalizedAppError | null;
  addCompany: (input: CreateCompanyInput) => Promise<void>;
  switchCompany: (companyId: string) => Promise<void>;
  setPreferences: (input: UpdatePreferencesInput) => Promise<void>;
  refresh: () => Promise<void>;
  retry: () => Promise<void>;
}

export const AppContext = createContext<AppContextValue | null>(null);

/** The application context; fails outside AppProvider. */
export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (value === null) throw new Error('useApp must be used inside AppProvider');
  return value;
}
