import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BootstrapPayload } from '../api/types';
import { useLanguage } from '../i18n/useLanguage';
import { APP_ACTIVATED_EVENT } from '../lib/events';
import { ToastRegion } from '../lib/ToastRegion';
import { useApp } from './appContext';
import { AppProvider } from './AppProvider';
import { AppRouter } from './AppRouter';
import { startPage } from './startPage';
import { STARTUP_READS, sendStartupReads, startupReadsSettled, takeStartupRead } from './startupReads';
import { takeAnswer } from './startupSend';
import { answer, setDesktopRuntime } from '../test/runtime';

const client = vi.hoisted(() => ({
  getBootstrap: vi.fn(),
  createCompany: vi.fn(),
  setActiveCompany: vi.fn(),
  updatePreferences: vi.fn(),
  evaluateNotifications: vi.fn(),
}));
vi.mock('../api/client', () => client);

function payload(changes: Partial<BootstrapPayload> = {}): BootstrapPayload {
  return {
    activeCompanyId: 'c1',
    companies: [{ id: 'c1', name: 'Acme', currencyCode: 'MYR', isActive: true }],
    dashboard: null,
    platform: 'linux',
    appVersion: '0.1.0',
    locale: 'en',
    theme: 'light',
    appTheme: 'office',
    ...changes,
  };
}

/** Resolves or rejects a pending call from the test. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let visibility: DocumentVisibilityState = 'visible';

function renderApp() {
  return render(
    <AppProvider>
      <ToastRegion />
      <AppRouter onboarding={<p>Onboarding screen</p>} shell={<p>Application shell</p>} />
    </AppProvider>,
  );
}

const root = document.documentElement;

beforeEach(() => {
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  for (const fn of Object.values(client)) fn.mockReset();
  for (const name of ['data-theme', 'data-app-theme', 'lang', 'data-app-state', 'style']) root.removeAttribute(name);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('page start', () => {
  it('goes from the start-up screen straight to onboarding when no company exists, in English', async () => {
    const load = deferred<BootstrapPayload>();
    client.getBootstrap.mockReturnValueOnce(load.promise);
    renderApp();
    const startup = screen.getByRole('main');
    expect(startup).toHaveClass('startup-screen');
    expect(startup).toHaveAttribute('aria-busy', 'true');
    expect(startup).toHaveTextContent('Opening your local workspace…');
    expect(root).toHaveAttribute('data-theme', 'light');
    expect(root).toHaveAttribute('data-app-theme', 'office');
    expect(root).toHaveAttribute('lang', 'en');
    expect(root).toHaveAttribute('data-app-stage', 'starting');
    await act(async () => load.resolve(payload({ activeCompanyId: null, locale: 'zh-CN', theme: 'dark', appTheme: 'classic' })));
    expect(screen.getByText('Onboarding screen')).toBeInTheDocument();
    expect(root).toHaveAttribute('data-app-stage', 'onboarding');
    expect(root).toHaveAttribute('data-theme', 'dark');
    expect(root).toHaveAttribute('data-app-theme', 'classic');
    expect(root).toHaveAttribute('lang', 'zh-CN');
    expect(root.style.colorScheme).toBe('dark');
  });

  it('shows the failure in English and tries again from the start-up screen', async () => {
    const user = userEvent.setup();
    client.getBootstrap.mockRejectedValueOnce({ code: 'database', message: 'The local database could not complete the operation.' });
    renderApp();
    expect(await screen.findByRole('heading', { name: 'We couldn’t open your local workspace' })).toBeInTheDocument();
    expect(screen.getByText('The local database could not complete the operation.')).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'Tallowen' })).toHaveAttribute('src', '/logo.png');

    const retry = deferred<BootstrapPayload>();
    client.getBootstrap.mockReturnValueOnce(retry.promise);
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByText('Opening your local workspace…')).toBeInTheDocument();
    await act(async () => retry.resolve(payload()));
    expect(screen.getByText('Application shell')).toBeInTheDocument();
    expect(client.getBootstrap).toHaveBeenCalledTimes(2);
  });

  it('says the database could not be initialized when the failure carries no message', async () => {
    client.getBootstrap.mockRejectedValueOnce('plain text');
    renderApp();
    expect(await screen.findByText('Tallowen could not complete that action.')).toBeInTheDocument();
  });

  it('takes the payload that the first script asked for instead of asking again, and asks anew afterwards', async () => {
    setDesktopRuntime(true);
    vi.stubGlobal('fetch', (url: string) =>
      Promise.resolve(answer(200, url === '/ipc/bootstrap_get' ? JSON.stringify(payload()) : '{}', 'application/json')),
    );
    try {
      sendStartupReads();
      renderApp();
      expect(await screen.findByText('Application shell')).toBeInTheDocument();
      expect(client.getBootstrap).not.toHaveBeenCalled();
      expect(takeStartupRead('bootstrap_get')).toBeUndefined();
    } finally {
      for (const name of STARTUP_READS) takeAnswer(name);
      vi.unstubAllGlobals();
      setDesktopRuntime(false);
    }
  });

  it('draws the first screen from a payload that arrived before the first render, without the start-up screen', async () => {
    setDesktopRuntime(true);
    vi.stubGlobal('fetch', (url: string) =>
      Promise.resolve(answer(200, url === '/ipc/bootstrap_get' ? JSON.stringify(payload()) : '{}', 'application/json')),
    );
    try {
      sendStartupReads();
      await startupReadsSettled(1_000);
      renderApp();
      expect(screen.getByText('Application shell')).toBeInTheDocument();
      expect(root).toHaveAttribute('data-app-stage', 'shell');
      expect(client.getBootstrap).not.toHaveBeenCalled();
    } finally {
      for (const name of STARTUP_READS) takeAnswer(name);
      vi.unstubAllGlobals();
      setDesktopRuntime(false);
    }
  });

  it('renders nothing and reports it when the root element is missing', () => {
    const page = document.implementation.createHTMLDocument('empty');
    expect(() => startPage(page)).toThrow('Tallowen root element was not found');
  });
});

describe('visibility and focus', () => {
  it('covers the page in the background and reads the payload again when it returns', async () => {
    client.getBootstrap.mockResolvedValueOnce(payload());
    renderApp();
    expect(await screen.findByText('Application shell')).toBeInTheDocument();
    expect(root).toHaveAttribute('data-app-state', 'active');

    visibility = 'hidden';
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    expect(root).toHaveAttribute('data-app-state', 'background');
    expect(client.getBootstrap).toHaveBeenCalledTimes(1);

    const activated = vi.fn();
    window.addEventListener(APP_ACTIVATED_EVENT, activated);
    client.getBootstrap.mockResolvedValueOnce(payload({ theme: 'dark' }));
    visibility = 'visible';
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    expect(root).toHaveAttribute('data-app-state', 'active');
    expect(activated).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(root).toHaveAttribute('data-theme', 'dark'));
    expect(screen.queryByText('Opening your local workspace…')).toBeNull();
    window.removeEventListener(APP_ACTIVATED_EVENT, activated);
  });

  it('keeps the payload when a re-read on focus fails, and stops listening on unmount', async () => {
    client.getBootstrap.mockResolvedValueOnce(payload());
    const view = renderApp();
    await screen.findByText('Application shell');
    client.getBootstrap.mockRejectedValueOnce({ code: 'internal', message: 'Busy.' });
    act(() => window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(client.getBootstrap).toHaveBeenCalledTimes(2));
    expect(screen.getByText('Application shell')).toBeInTheDocument();

    view.unmount();
    expect(root).not.toHaveAttribute('data-app-state');
    act(() => window.dispatchEvent(new Event('focus')));
    expect(client.getBootstrap).toHaveBeenCalledTimes(2);
  });
});

describe('actions', () => {
  function Probe({ onReady }: { onReady: (app: ReturnType<typeof useApp>) => void }) {
    const app = useApp();
    useEffect(() => {
      onReady(app);
    });
    return <p>Company {app.bootstrap?.activeCompanyId ?? 'none'}</p>;
  }

  async function renderProbe() {
    let current!: ReturnType<typeof useApp>;
    client.getBootstrap.mockResolvedValueOnce(payload());
    render(
      <AppProvider>
        <ToastRegion />
        <Probe onReady={(app) => (current = app)} />
      </AppProvider>,
    );
    await screen.findByText('Company c1');
    return () => current;
  }

  it('keeps the previous company when a switch fails, shows the error and throws nothing', async () => {
    const app = await renderProbe();
    client.setActiveCompany.mockRejectedValueOnce({ code: 'not_found', message: 'The requested record was not found.' });
    await act(() => app().switchCompany('c2'));
    expect(screen.getByText('Company c1')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('The requested record was not found.');
    expect(app().error).toEqual({ code: 'not_found', message: 'The requested record was not found.' });
  });

  it('replaces the payload after a successful switch and confirms it', async () => {
    const app = await renderProbe();
    client.setActiveCompany.mockResolvedValueOnce(payload({ activeCompanyId: 'c2' }));
    await act(() => app().switchCompany('c2'));
    expect(screen.getByText('Company c2')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('Company switchedThe active company was changed.');
  });

  it.each([
    ['a colour mode', { theme: 'dark' }, ['Preferences savedApplication preferences updated.']],
    ['a language', { locale: 'ms-MY' }, []],
    ['a language with a look', { locale: 'zh-CN', appTheme: 'classic' }, []],
  ] as const)('a change of %s is confirmed by a toast unless it changes the language, which the whole page then shows', async (_, input, toasts) => {
    const app = await renderProbe();
    client.updatePreferences.mockResolvedValueOnce(payload(input));
    await act(() => app().setPreferences(input));
    expect(client.updatePreferences).toHaveBeenLastCalledWith(input);
    expect(screen.queryAllByRole('status').map((toast) => toast.textContent)).toEqual(toasts);
  });

  it.each([
    ['addCompany', 'createCompany', 'Company could not be created.'],
    ['setPreferences', 'updatePreferences', 'Application preferences could not be saved.'],
  ] as const)('%s passes a failure on to its caller with the fallback toast', async (action, command, fallback) => {
    const app = await renderProbe();
    client[command].mockRejectedValueOnce('invalid args `input` for command');
    let thrown: unknown;
    await act(async () => {
      thrown = await (app()[action] as (input: object) => Promise<void>)({}).catch((error: unknown) => error);
    });
    expect(thrown).toEqual({ code: 'internal', message: 'Tallowen could not complete that action.' });
    expect(screen.getByRole('alert')).toHaveTextContent(fallback);
    expect(screen.getByText('Company c1')).toBeInTheDocument();
  });
});

describe('context hooks', () => {
  it('refuse to work outside AppProvider', () => {
    function Orphan() {
      useApp();
      return null;
    }
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Orphan />)).toThrow('useApp must be used inside AppProvider');
  });

  it('hand out a new lookup only when the language changes', async () => {
    const lookups: unknown[] = [];
    function Words() {
      const { t, locale, intlLocale } = useLanguage();
      useEffect(() => {
        lookups.push(t);
      }, [t]);
      return <p>{`${locale} ${intlLocale} ${t('nav.invoices')}`}</p>;
    }
    let app!: ReturnType<typeof useApp>;
    function Grab() {
      app = useApp();
      return null;
    }
    client.getBootstrap.mockResolvedValueOnce(payload());
    render(
      <AppProvider>
        <Grab />
        <Words />
      </AppProvider>,
    );
    expect(await screen.findByText('en en-MY Invoices')).toBeInTheDocument();
    client.updatePreferences.mockResolvedValueOnce(payload({ theme: 'dark' }));
    await act(() => app.setPreferences({ theme: 'dark' }));
    client.updatePreferences.mockResolvedValueOnce(payload({ locale: 'ms-MY' }));
    await act(() => app.setPreferences({ locale: 'ms-MY' }));
    expect(screen.getByText('ms-MY ms-MY Invois')).toBeInTheDocument();
    expect(lookups).toHaveLength(2);
  });
});

describe('notification evaluation', () => {
  it('evaluates the active company every five minutes while the page is visible, and ignores failures', async () => {
    vi.useFakeTimers();
    try {
      client.getBootstrap.mockResolvedValue(payload());
      client.evaluateNotifications.mockRejectedValue({ code: 'database', message: 'Evaluation failed.' });
      renderApp();
      await act(async () => {});
      expect(screen.getByText('Application shell')).toBeInTheDocument();
      await act(async () => vi.advanceTimersByTime(299_999));
      expect(client.evaluateNotifications).not.toHaveBeenCalled();
      await act(async () => vi.advanceTimersByTime(1));
      expect(client.evaluateNotifications).toHaveBeenCalledTimes(1);
      expect(client.evaluateNotifications).toHaveBeenLastCalledWith('c1');
      visibility = 'hidden';
      await act(async () => vi.advanceTimersByTime(300_000));
      expect(client.evaluateNotifications).toHaveBeenCalledTimes(1);
      visibility = 'visible';
      await act(async () => vi.advanceTimersByTime(300_000));
      expect(client.evaluateNotifications).toHaveBeenCalledTimes(2);
      expect(screen.queryByText('Evaluation failed.')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('does not run without an active company', async () => {
    vi.useFakeTimers();
    try {
      client.getBootstrap.mockResolvedValue(payload({ activeCompanyId: null }));
      renderApp();
      await act(async () => {});
      await act(async () => vi.advanceTimersByTime(900_000));
      expect(client.evaluateNotifications).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});
