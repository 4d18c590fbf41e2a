import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import type { LanguageCode } from '../../i18n/catalog';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { ContactSyncCard } from './ContactSyncCard';
import type { ContactSyncPeer, ContactSyncStatus } from './contactSyncCommands';

const commands = vi.hoisted(() => ({ getContactSyncStatus: vi.fn(), updateContactSync: vi.fn(), runContactSync: vi.fn() }));
vi.mock('./contactSyncCommands', async (original) => ({
  ...(await original<typeof import('./contactSyncCommands')>()),
  ...commands,
}));

const peers = (detected: string[] = [], enabled: string[] = []): ContactSyncPeer[] =>
  [
    ['scoutfen', 'Scoutfen'],
    ['crateholm', 'Crateholm'],
    ['postlark', 'Postlark'],
    ['chirpwell', 'Chirpwell'],
    ['relaykite', 'Relaykite'],
  ].map(([appId, name]) => ({ appId: appId!, name: name!, detected: detected.includes(appId!), enabled: enabled.includes(appId!) }));

const status = (changes: Partial<ContactSyncStatus> = {}): ContactSyncStatus => ({
  supported: true,
  mode: 'manual',
  peers: peers(['crateholm']),
  lastSyncAt: null,
  boundCompanyId: null,
  availableForCompany: true,
  lastError: null,
  ...changes,
});

const inApp = (node: ReactNode, locale: LanguageCode = 'en') => (
  <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
    {node}
  </AppContextHarness>
);

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  Object.values(commands).forEach((command) => command.mockReset());
});
afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

describe('the contact-sync card', () => {
  it.each([
    ['supported false', status({ supported: false }), 'Contact Sync is available in the desktop apps.'],
    [
      'another company',
      status({ availableForCompany: false, boundCompanyId: 'c2' }),
      'Contact Sync is assigned to another Tallowen company. Open that company to manage or run synchronization.',
    ],
    ['no detected peer', status({ peers: peers() }), 'No supported companion apps were detected on this desktop.'],
  ])('shows only a notice for %s', async (_name, answer, notice) => {
    commands.getContactSyncStatus.mockResolvedValue(answer);
    render(inApp(<ContactSyncCard companyId="c1" />));
    expect(await screen.findByText(notice)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Sync now' })).not.toBeInTheDocument();
    expect(commands.getContactSyncStatus).toHaveBeenCalledWith('c1');
  });

  it('lists every peer, lets only detected ones be switched on, and saves the switch', async () => {
    commands.getContactSyncStatus.mockResolvedValue(status());
    commands.updateContactSync.mockResolvedValue(status({ peers: peers(['crateholm'], ['crateholm']), boundCompanyId: 'c1' }));
    render(inApp(<ContactSyncCard companyId="c1" />));
    const relaykite = await screen.findByRole('switch', { name: 'Relaykite' });
    expect(relaykite).toBeDisabled();
    expect(relaykite.closest('li')).toHaveClass('is-unavailable');
    expect(within(screen.getByRole('group', { name: 'Detected applications' })).getByRole('img', { name: 'Crateholm' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Sync now' })).toBeDisabled();  // no peer switched on
    fireEvent.click(screen.getByRole('switch', { name: 'Crateholm' }));
    await waitFor(() => expect(screen.getByRole('switch', { name: 'Crateholm' })).toBeChecked());
    expect(commands.updateContactSync).toHaveBeenCalledWith('c1', 'manual', 'crateholm', true);
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: 'Contact Sync settings saved.', title: 'Contact Sync' });
    expect(screen.getByRole('button', { name: 'Sync now' })).toBeEnabled();
  });

  it('changes the method without naming a peer', async () => {
    commands.getContactSyncStatus.mockResolvedValue(status());
    commands.updateContactSync.mockResolvedValue(status({ mode: 'live' }));
    render(inApp(<ContactSyncCard companyId="c1" />));
    fireEvent.click(await screen.findByRole('radio', { name: /Live/ }));
    await waitFor(() => expect(screen.getByRole('radio', { name: /Live/ })).toBeChecked());
    expect(commands.updateContactSync).toHaveBeenCalledWith('c1', 'live', null, null);
    expect(screen.getByRole('radio', { name: /Live/ }).closest('label')).toHaveClass('is-selected');
  });

  it('syncs now, reloads the status and toasts the counts', async () => {
    commands.getContactSyncStatus.mockResolvedValueOnce(status({ peers: peers(['crateholm'], ['crateholm']) }));
    commands.getContactSyncStatus.mockResolvedValue(status({ peers: peers(['crateholm'], ['crateholm']), lastSyncAt: Date.UTC(2026, 0, 2, 3, 4) }));
    commands.runContactSync.mockResolvedValue({ published: 2, applied: 1, archived: 1, deleted: 1, skipped: 0, completedAt: 1 });
    render(inApp(<ContactSyncCard companyId="c1" />));
    expect(await screen.findByText('Not synced yet')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Sync now' }));
    expect(await screen.findByText(/^Last synced /)).toBeInTheDocument();
    expect(commands.runContactSync).toHaveBeenCalledWith('c1', false);
    expect(toasts.at(-1)).toMatchObject({
      kind: 'success',
      message: 'Contact Sync completed. 2 local changes published; 3 incoming changes applied.',
    });
  });

  it('shows the last automatic failure, and a refused change with its message', async () => {
    commands.getContactSyncStatus.mockResolvedValue(status({ lastError: 'A local file operation could not be completed.' }));
    commands.updateContactSync.mockRejectedValue({ code: 'validation', field: 'appId', message: 'Crateholm is not installed on this device.' });
    render(inApp(<ContactSyncCard companyId="c1" />));
    expect(await screen.findByRole('alert')).toHaveTextContent('A local file operation could not be completed.');
    fireEvent.click(screen.getByRole('switch', { name: 'Crateholm' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Crateholm is not installed on this device.'));
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: 'Crateholm is not installed on this device.' });
  });

  it('keeps showing the check while the status cannot be loaded', async () => {
    commands.getContactSyncStatus.mockRejectedValue({ code: 'file', message: 'A local file operation could not be completed.' });
    render(inApp(<ContactSyncCard companyId="c1" />));
    expect(await screen.findByRole('alert')).toHaveTextContent('A local file operation could not be completed.');
    expect(screen.getByText('Checking installed applications…')).toBeInTheDocument();
  });

  it('speaks Chinese', async () => {
    commands.getContactSyncStatus.mockResolvedValue(status());
    render(inApp(<ContactSyncCard companyId="c1" />, 'zh-CN'));
    expect(await screen.findByRole('button', { name: '立即同步' })).toBeInTheDocument();
    expect(screen.getByText('联系人同步')).toBeInTheDocument();
  });
});
