// Test support for the shell and its screens: renders a component inside a
// fixed application context instead of the real provider.
import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { enumTexts } from '../api/generated/contract';
import type { BootstrapPayload } from '../api/types';
import { AppContext, type AppContextValue } from '../app/appContext';

export function testPayload(changes: Partial<BootstrapPayload> = {}): BootstrapPayload {
  return {
    activeCompanyId: 'c1',
    companies: [
      { id: 'c1', name: 'Acme Trading', currencyCode: 'MYR', isActive: true },
      { id: 'c2', name: 'Borneo Supplies', currencyCode: 'MYR', isActive: false },
    ],
    // An active company always comes with its dashboard figures.
    dashboard: {
      metrics: enumTexts.MetricKey.map((key) => ({
        key,
        label: key,
        value: { minorUnits: 0, currencyCode: 'MYR' },
        changeBasisPoints: null,
      })),
      monthlyRevenue: Array<number>(12).fill(0),
      recentInvoices: [],
      upcomingInvoices: [],
    },
    platform: 'linux',
    appVersion: '0.4.2',
    locale: 'en',
    theme: 'light',
    appTheme: 'classic',
    ...changes,
  };
}

export function testAppContext(changes: Partial<AppContextValue> = {}): AppContextValue {
  const done = () => Promise.resolve();
  return {
    bootstrap: testPayload(),
    loading: false,
    error: null,
    addCompany: done,
    switchCompany: done,
    setPreferences: done,
    refresh: done,
    retry: done,
    ...changes,
  };
}

/**
 * Renders `ui` inside an application context. `rerender` keeps the context
 * around a new element; `rerenderWith` swaps the context (and the element, when
 * one is given).
 */
export function renderWithApp(
  ui: ReactElement,
  context: AppContextValue = testAppContext(),
): RenderResult & { rerenderWith: (next: AppContextValue, nextUi?: ReactElement) => void } {
  let currentUi = ui;
  let currentContext = context;
  const wrap = () => <AppContext.Provider value={currentContext}>{currentUi}</AppContext.Provider>;
  const result = render(wrap());
  return {
    ...result,
    rerender: (nextUi: ReactNode) => {
      currentUi = <>{nextUi}</>;
      result.rerender(wrap());
    },
    rerenderWith: (next, nextUi) => {
      currentContext = next;
      if (nextUi !== undefined) currentUi = nextUi;
      result.rerender(wrap());
    },
  };
}
