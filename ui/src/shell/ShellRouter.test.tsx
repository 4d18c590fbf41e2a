import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BACK_HOOK_NAME } from './backButton';
import { ShellRouter } from './ShellRouter';
import { markReplacedScreen } from '../app/screenHandover';
import { renderWithApp, testAppContext, testPayload } from './testing';

function start(hash: string, changes: Parameters<typeof testPayload>[0] = {}) {
  window.history.replaceState(null, '', `/${hash}`);
  const context = testAppContext({
    bootstrap: testPayload(changes),
    switchCompany: vi.fn(() => Promise.resolve()),
    setPreferences: vi.fn(() => Promise.resolve()),
  });
  const view = renderWithApp(<ShellRouter />, context);
  return { ...view, context, user: userEvent.setup() };
}

const heading = () => screen.getByRole('heading', { level: 1 });
const sidebar = () => screen.getByRole('complementary', { name: 'Tallowen navigation' });
const main = () => screen.getByRole('main');

beforeEach(() => {
  document.body.className = '';
});
afterEach(() => {
  window.history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('routes', () => {
  it.each([
    ['#reports', 'Reports'],
    ['#nowhere', 'Dashboard'],
    ['', 'Dashboard'],
    ['#invoice-new', 'New invoice'],
  ])('opening the page at %j shows %s', async (hash, title) => {
    start(hash);
    await waitFor(() => expect(heading()).toHaveTextContent(title));
  });

  it('navigates from the sidebar, focuses the main region and follows the history back', async () => {
    const { user } = start('#invoices');
    expect(within(sidebar()).getByRole('button', { name: 'Invoices' })).toHaveAttribute('aria-current', 'page');
    await user.click(within(sidebar()).getByRole('button', { name: 'Payments' }));
    expect(window.location.hash).toBe('#payments');
    await waitFor(() => expect(heading()).toHaveTextContent('Payments'));
    expect(main()).toHaveFocus();
    expect(within(sidebar()).getByRole('button', { name: 'Payments' })).toHaveClass('is-active');
    expect(within(sidebar()).getByRole('button', { name: 'Invoices' })).not.toHaveAttribute('aria-current');

    act(() => window.history.back());
    await waitFor(() => expect(heading()).toHaveTextContent('Invoices'));
  });

  it('reads the start-up payload again each time the dashboard is opened, not when the page starts on it', async () => {
    window.history.replaceState(null, '', '/#companies');
    const collected = (minorUnits: number) =>
      testPayload({
        dashboard: {
          ...testPayload().dashboard!,
          metrics: testPayload().dashboard!.metrics.map((metric) =>
            metric.key === 'collected' ? { ...metric, value: { minorUnits, currencyCode: 'MYR' } } : metric,
          ),
        },
      });
    const refresh = vi.fn(() => {
      view.rerenderWith(testAppContext({ bootstrap: collected(12_345 * refresh.mock.calls.length), refresh }));
      return Promise.resolve();
    });
    const view = renderWithApp(<ShellRouter />, testAppContext({ bootstrap: collected(0), refresh }));
    const user = userEvent.setup();
    await waitFor(() => expect(heading()).toHaveTextContent('Companies'));
    expect(refresh).not.toHaveBeenCalled();

    const collectedCard = () => screen.getByRole('heading', { name: 'Collected' }).closest('article');
    await user.click(within(sidebar()).getByRole('button', { name: 'Dashboard' }));
    await waitFor(() => expect(collectedCard()).toHaveTextContent('MYR 123.45'));
    expect(refresh).toHaveBeenCalledTimes(1);

    await user.click(within(sidebar()).getByRole('button', { name: 'Companies' }));
    await waitFor(() => expect(heading()).toHaveTextContent('Companies'));
    await user.click(within(sidebar()).getByRole('button', { name: 'Dashboard' }));
    await waitFor(() => expect(collectedCard()).toHaveTextContent('MYR 246.90'));
    expect(refresh).toHaveBeenCalledTimes(2);
    view.unmount();

    window.history.replaceState(null, '', '/#dashboard');
    const startedOn = vi.fn(() => Promise.resolve());
    renderWithApp(<ShellRouter />, testAppContext({ refresh: startedOn }));
    expect(heading()).toHaveTextContent('Dashboard');
    expect(startedOn).not.toHaveBeenCalled();
  });

  it('opens the form of a new contact from the dashboard’s "Add contact"', async () => {
    const { user } = start('#dashboard');
    await user.click(await screen.findByRole('button', { name: /Add contact/ }));
    await waitFor(() => expect(window.location.hash).toBe('#customers'));
    const form = await screen.findByRole('dialog', { name: 'New contact' });
    expect(within(form).getByRole('textbox', { name: 'First Name' })).toHaveValue('');
  });

  it('shows the About page, loaded on demand', async () => {
    start('#about');
    expect(await screen.findByRole('heading', { name: 'About Tallowen' })).toBeInTheDocument();
  });

  it('installs the back-button hook and titles labelled buttons', () => {
    const view = start('#dashboard');
    expect(typeof window[BACK_HOOK_NAME]).toBe('function');
    expect(screen.getByRole('button', { name: 'Open navigation' })).toHaveAttribute('title', 'Open navigation');
    view.unmount();
    expect(window[BACK_HOOK_NAME]).toBeUndefined();
  });
});

describe('shell layout', () => {
  it('lays out the classic shell in document order', () => {
    start('#dashboard');
    const skip = screen.getByRole('link', { name: 'Skip to content' });
    expect(skip).toHaveAttribute('href', '#main-content');
    expect(skip.compareDocumentPosition(sidebar()) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Office theme module navigation' })).not.toBeInTheDocument();
    expect(main()).toHaveAttribute('id', 'main-content');
    expect(main()).toHaveAttribute('tabindex', '-1');
    const tabs = screen.getByRole('navigation', { name: 'Primary navigation' });
    expect(within(tabs).getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Home',
      'Invoices',
      'New',
      'Contacts',
      'More',
    ]);
    expect(within(tabs).getByRole('button', { name: 'Home' })).toHaveAttribute('aria-current', 'page');
  });

  it('skips to the main region without touching the route', async () => {
    const { user } = start('#payments');
    await user.click(screen.getByRole('link', { name: 'Skip to content' }));
    expect(main()).toHaveFocus();
    expect(window.location.hash).toBe('#payments');
  });

  it('opens the drawer, closes it on Escape with focus back on the menu button, and on a change of route', async () => {
    const { user } = start('#dashboard');
    const menu = screen.getByRole('button', { name: 'Open navigation' });
    await user.click(menu);
    expect(sidebar()).toHaveClass('is-open');
    expect(menu).toHaveAccessibleName('Close navigation');
    expect(menu).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('button', { name: 'More' })).toHaveClass('is-active');

    await user.keyboard('{Escape}');
    expect(sidebar()).not.toHaveClass('is-open');
    expect(menu).toHaveFocus();

    await user.click(screen.getByRole('button', { name: 'More' }));
    await user.click(screen.getByRole('button', { name: 'More' }));
    expect(sidebar()).toHaveClass('is-open');
    await user.click(within(sidebar()).getByRole('button', { name: 'Companies' }));
    expect(sidebar()).not.toHaveClass('is-open');
    expect(screen.queryByRole('button', { name: 'Close navigation' })).not.toBeInTheDocument();
    await waitFor(() => expect(heading()).toHaveTextContent('Companies'));
  });

  it('opens at the top with focus in the main region when it replaces another screen, and each new route at its top', async () => {
    const scrollTo = vi.spyOn(window, 'scrollTo').mockImplementation(() => undefined);
    (document.activeElement as HTMLElement | null)?.blur();
    markReplacedScreen();
    start('#dashboard');
    expect(main()).toHaveFocus();
    expect(scrollTo).toHaveBeenLastCalledWith(0, 0);
    scrollTo.mockClear();
    act(() => {
      window.history.pushState(null, '', '/#companies');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    await waitFor(() => expect(heading()).toHaveTextContent('Companies'));
    expect(scrollTo).toHaveBeenCalledWith(0, 0);
  });

  it('moves focus to the search on Ctrl+K and Command+K, but never out of an open dialog', async () => {
    const { user } = start('#dashboard');
    const search = screen.getByRole('combobox', { name: 'Search Tallowen' });
    await user.keyboard('{Control>}k{/Control}');
    expect(search).toHaveFocus();
    act(() => main().focus());
    await user.keyboard('{Meta>}K{/Meta}');
    expect(search).toHaveFocus();
    // The text of the last search is selected, so typing replaces it.
    await user.type(search, 'lim');
    act(() => main().focus());
    await user.keyboard('{Control>}k{/Control}');
    expect(search).toHaveFocus();
    expect([(search as HTMLInputElement).selectionStart, (search as HTMLInputElement).selectionEnd]).toEqual([0, 3]);

    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    dialog.innerHTML = '<button type="button">Inside</button>';
    act(() => {
      document.body.append(dialog);
    });
    const inside = within(dialog).getByRole('button', { name: 'Inside' });
    act(() => inside.focus());
    await user.keyboard('{Control>}k{/Control}');
    expect(inside).toHaveFocus();
    dialog.remove();
  });

  it('switches company, language and colour theme through the application context', async () => {
    const { user, context } = start('#dashboard');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Active company' }), 'Borneo Supplies');
    expect(context.switchCompany).toHaveBeenCalledWith('c2');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Language' }), 'ms-MY');
    expect(context.setPreferences).toHaveBeenCalledWith({ locale: 'ms-MY' });
    await user.click(screen.getByRole('button', { name: 'Switch to dark mode' }));
    expect(context.setPreferences).toHaveBeenCalledWith({ theme: 'dark' });
  });

  it('shows the light-mode toggle with the dark theme in force', () => {
    start('#dashboard', { theme: 'dark' });
    expect(screen.getByRole('button', { name: 'Switch to light mode' })).toBeInTheDocument();
  });
});

describe('office ribbon', () => {
  it('selects the route’s tab, lets the user browse tabs, and marks by route', async () => {
    const { user, context } = start('#reports', { appTheme: 'office' });
    const ribbon = screen.getByRole('region', { name: 'Office theme module navigation' });
    expect(screen.getByRole('img', { name: 'Tallowen' })).toHaveClass('office-header-brand');
    const tabs = within(ribbon).getByRole('tablist', { name: 'Module categories' });
    expect(within(tabs).getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Home', 'Sales', 'Business', 'Manage', 'View']);
    expect(within(tabs).getByRole('tab', { name: 'Business' })).toHaveAttribute('aria-selected', 'true');
    expect(within(ribbon).getByRole('button', { name: 'Reports' })).toHaveAttribute('aria-current', 'page');

    await user.click(within(tabs).getByRole('tab', { name: 'Home' }));
    expect(window.location.hash).toBe('#reports');
    expect(within(ribbon).getByRole('button', { name: 'Reports' })).toHaveClass('is-active');
    expect(within(ribbon).getByRole('button', { name: 'New invoice' })).toHaveClass('is-emphasized');

    await user.keyboard('{ArrowLeft}');
    expect(within(tabs).getByRole('tab', { name: 'View' })).toHaveFocus();
    expect(within(ribbon).getByRole('button', { name: 'Appearance' })).not.toHaveAttribute('aria-current');
    await user.click(within(ribbon).getByRole('button', { name: 'Dark' }));
    expect(context.setPreferences).toHaveBeenCalledWith({ theme: 'dark' });

    await user.click(within(ribbon).getByRole('button', { name: 'Appearance' }));
    await waitFor(() => expect(heading()).toHaveTextContent('Settings'));
    expect(within(tabs).getByRole('tab', { name: 'Manage' })).toHaveAttribute('aria-selected', 'true');
    expect(within(ribbon).getByRole('button', { name: 'Settings' })).toHaveAttribute('aria-current', 'page');
  });

  it('on invoice-new selects Sales and marks New invoice, not Invoices', () => {
    start('#invoice-new', { appTheme: 'office' });
    const ribbon = screen.getByRole('region', { name: 'Office theme module navigation' });
    expect(within(ribbon).getByRole('tab', { name: 'Sales' })).toHaveAttribute('aria-selected', 'true');
    expect(within(ribbon).getByRole('button', { name: 'New invoice' })).toHaveClass('is-active', 'is-emphasized');
    expect(within(ribbon).getByRole('button', { name: 'Invoices' })).not.toHaveClass('is-active');
    expect(within(sidebar()).getByRole('button', { name: 'Invoices' })).toHaveAttribute('aria-current', 'page');
    const tabs = screen.getByRole('navigation', { name: 'Primary navigation' });
    expect(within(tabs).getByRole('button', { name: 'New' })).toHaveAttribute('aria-current', 'page');
  });
});
