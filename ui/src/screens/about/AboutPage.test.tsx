import { act, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { renderWithApp } from '../../shell/testing';
import { AboutPage } from './AboutPage';
import type { UpdateStatus } from './updateClient';

const updates = vi.hoisted(() => ({
  getUpdateStatus: vi.fn(),
  checkForUpdates: vi.fn(),
  ignoreUpdate: vi.fn(),
  clearIgnoredUpdate: vi.fn(),
  openExternalLink: vi.fn(),
}));
vi.mock('./updateClient', async (importOriginal) => ({ ...(await importOriginal<object>()), ...updates }));

function status(changes: Partial<UpdateStatus> = {}): UpdateStatus {
  return {
    configured: true,
    currentVersion: '1.1.0',
    latestVersion: null,
    available: false,
    ignored: false,
    notes: null,
    publishedAt: null,
    downloadUrl: '',
    message: '',
    lastCheckedAt: null,
    lastSuccessAt: null,
    ignoredVersion: null,
    lastError: null,
    ...changes,
  };
}

const AVAILABLE = status({
  available: true,
  latestVersion: '1.2.0',
  downloadUrl: 'https://tallowen.example/download',
  lastCheckedAt: '2026-03-02T04:05:00.000Z',
  lastSuccessAt: '2026-03-02T04:05:00.000Z',
  notes: '<b>Faster</b> PDF export',
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

const card = () => screen.getByRole('region', { name: /Tallowen v/ });
const badge = () => card().querySelector('.about-update-badge')!;
const actionNames = () =>
  within(card())
    .getAllByRole('button')
    .map((button) => button.textContent);
const settle = () => act(() => Promise.resolve());

beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  for (const fn of Object.values(updates)) fn.mockReset();
});
afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
});

describe('AboutPage', () => {
  it('before the first answer shows the start-up version and nothing checked', async () => {
    updates.getUpdateStatus.mockReturnValue(new Promise(() => undefined));
    renderWithApp(<AboutPage />);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('About Tallowen');
    expect(screen.getByRole('heading', { name: 'Tallowen v0.4.2' })).toBeInTheDocument();
    expect(badge()).toHaveTextContent('Not checked yet');
    const details = card().querySelector('dl')!;
    expect(details).toHaveTextContent('Latest versionNot checked yet');
    expect(details).toHaveTextContent('Last checkedNever');
    expect(card().querySelector('.about-update-message')).toBeNull();
    expect(actionNames()).toEqual(['Check for updates']);
    expect(updates.getUpdateStatus).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a never-checked installation', status(), 'Not checked yet', null, ['Check for updates'], ''],
    [
      'an available release',
      AVAILABLE,
      'Update available',
      'Update available',
      ['Check for updates', 'Open download page', 'Ignore this version'],
      'is-available',
    ],
    [
      'an ignored release',
      status({ ...AVAILABLE, available: false, ignored: true, ignoredVersion: '1.2.0' }),
      'Update ignored',
      'You’re up to date',
      ['Check for updates', 'Show ignored update'],
      'is-ignored',
    ],
    [
      'a check that found no published release',
      status({ lastSuccessAt: '2026-03-02T04:05:00.000Z', lastCheckedAt: '2026-03-02T04:05:00.000Z' }),
      'You’re up to date',
      'No published release is available yet.',
      ['Check for updates'],
      '',
    ],
  ])('shows %s', async (_name, answer, badgeText, messageText, actions, badgeClass) => {
    updates.getUpdateStatus.mockResolvedValue(answer);
    renderWithApp(<AboutPage />);
    await settle();
    expect(screen.getByRole('heading', { name: 'Tallowen v1.1.0' })).toBeInTheDocument();
    expect(badge()).toHaveTextContent(badgeText);
    if (badgeClass !== '') expect(badge()).toHaveClass(badgeClass);
    expect(card().querySelector('.about-update-message')?.textContent ?? null).toBe(messageText);
    expect(actionNames()).toEqual(actions);
  });

  it('shows the latest version and release notes as plain text', async () => {
    updates.getUpdateStatus.mockResolvedValue(AVAILABLE);
    renderWithApp(<AboutPage />);
    await settle();
    expect(card().querySelector('dl')).toHaveTextContent('Latest versionv1.2.0');
    expect(card().querySelector('dl')).not.toHaveTextContent('Never');
    const notes = card().querySelector('.about-release-notes')!;
    expect(notes).toHaveTextContent('What’s new<b>Faster</b> PDF export');
    expect(notes.querySelector('b')).toBeNull();
  });

  it('checks by hand: disables the button while it runs and shows the answer with a toast', async () => {
    updates.getUpdateStatus.mockResolvedValue(status());
    const check = deferred<UpdateStatus>();
    updates.checkForUpdates.mockReturnValue(check.promise);
    const user = userEvent.setup();
    renderWithApp(<AboutPage />);
    await settle();
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    const busy = screen.getByRole('button', { name: 'Checking…' });
    expect(busy).toBeDisabled();
    expect(busy.querySelector('svg')).toHaveClass('is-spinning');
    expect(updates.checkForUpdates).toHaveBeenCalledWith(true);

    await act(async () => check.resolve(AVAILABLE));
    expect(badge()).toHaveTextContent('Update available');
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeEnabled();
    expect(toasts).toEqual([{ kind: 'success', message: 'Update check completed.', title: 'App version' }]);
  });

  it.each([
    [
      'its own message',
      { code: 'update', message: 'Tallowen could not reach the update service. Your current installation remains usable.' },
      'Tallowen could not reach the update service. Your current installation remains usable.',
    ],
    [
      'the fallback when the message is empty',
      { code: 'update', message: '  ' },
      'The update check could not be completed. Your current installation remains usable.',
    ],
  ])('reports a failed check with %s in the card and a toast', async (_name, failure, shown) => {
    updates.getUpdateStatus.mockResolvedValue(status());
    updates.checkForUpdates.mockRejectedValue(failure);
    const user = userEvent.setup();
    renderWithApp(<AboutPage />);
    await settle();
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(screen.getByRole('alert')).toHaveTextContent(shown);
    expect(toasts).toEqual([{ kind: 'error', message: shown, title: 'Action failed' }]);
    expect(badge()).toHaveTextContent('Not checked yet');
  });

  it('ignores a release and shows it again; failures only toast', async () => {
    updates.getUpdateStatus.mockResolvedValue(AVAILABLE);
    updates.ignoreUpdate.mockResolvedValue(status({ ...AVAILABLE, available: false, ignored: true }));
    updates.clearIgnoredUpdate.mockRejectedValueOnce('Command update_clear_ignored not found');
    const user = userEvent.setup();
    renderWithApp(<AboutPage />);
    await settle();
    await user.click(screen.getByRole('button', { name: 'Ignore this version' }));
    expect(updates.ignoreUpdate).toHaveBeenCalledWith('1.2.0');
    expect(badge()).toHaveTextContent('Update ignored');
    await user.click(screen.getByRole('button', { name: 'Show ignored update' }));
    expect(toasts.map((toast) => toast.message)).toEqual(['The update preference could not be saved.']);
    expect(badge()).toHaveTextContent('Update ignored');
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('opens the download page and the help links of the user’s language', async () => {
    updates.getUpdateStatus.mockResolvedValue(AVAILABLE);
    updates.openExternalLink.mockResolvedValueOnce(undefined).mockRejectedValueOnce({ message: '' });
    const user = userEvent.setup();
    renderWithApp(<AboutPage />);
    await settle();
    await user.click(screen.getByRole('button', { name: 'Open download page' }));
    expect(updates.openExternalLink).toHaveBeenLastCalledWith('https://tallowen.example/download');
    const help = screen.getByRole('region', { name: 'Help' });
    const links = within(help).getAllByRole('button');
    expect(links.map((button) => button.querySelector('strong')?.textContent)).toEqual(['WhatsApp Support', 'User Guide', 'Feedback']);
    await user.click(links[1]!);
    expect(updates.openExternalLink).toHaveBeenLastCalledWith(expect.stringMatching(/^https:\/\//));
    expect(toasts.map((toast) => toast.message)).toEqual(['The link could not be opened.']);
  });

  it('shows a failed status read in the error line', async () => {
    updates.getUpdateStatus.mockRejectedValue({ code: 'database', message: 'The database is locked.' });
    renderWithApp(<AboutPage />);
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('The database is locked.');
    expect(toasts).toEqual([]);
  });
});
