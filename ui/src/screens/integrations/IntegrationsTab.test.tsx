import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { IntegrationsTab } from './IntegrationsTab';
import type { PostlarkStatus } from './postlarkCommands';

const commands = vi.hoisted(() => ({ getPostlarkStatus: vi.fn(), updatePostlark: vi.fn() }));
vi.mock('./postlarkCommands', async (original) => ({ ...(await original<typeof import('./postlarkCommands')>()), ...commands }));
const contactSync = vi.hoisted(() => ({ getContactSyncStatus: vi.fn() }));
vi.mock('./contactSyncCommands', async (original) => ({
  ...(await original<typeof import('./contactSyncCommands')>()),
  ...contactSync,
}));

const accounts = [
  { id: 1, name: 'Sales', fromEmail: 'sales@shop.test' },
  { id: 2, name: 'Billing', fromEmail: 'billing@shop.test' },
];
const status = (changes: Partial<PostlarkStatus> = {}): PostlarkStatus => ({
  enabled: false,
  installed: true,
  ready: false,
  appVersion: null,
  smtpAccounts: [],
  selectedSmtpAccountId: null,
  smtpAccountName: null,
  smtpFromEmail: null,
  message: 'Postlark is installed. Enable the integration to check its SMTP account.',
  ...changes,
});
const readyStatus = (changes: Partial<PostlarkStatus> = {}) =>
  status({
    enabled: true,
    ready: true,
    appVersion: '9.4',
    smtpAccounts: accounts,
    selectedSmtpAccountId: 1,
    smtpAccountName: 'Sales',
    smtpFromEmail: 'sales@shop.test',
    message: 'Postlark is ready.',
    ...changes,
  });

const inApp = (node: ReactNode) => (
  <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
    {node}
  </AppContextHarness>
);

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  commands.getPostlarkStatus.mockReset();
  commands.updatePostlark.mockReset();
  contactSync.getContactSyncStatus.mockResolvedValue({
    supported: true,
    mode: 'manual',
    peers: [],
    lastSyncAt: null,
    boundCompanyId: null,
    availableForCompany: true,
    lastError: null,
  });
});
afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

describe('the Postlark card', () => {
  it('shows a missing Postlark with the switch disabled', async () => {
    commands.getPostlarkStatus.mockResolvedValue(status({ installed: false, message: 'Postlark is not installed on this device.' }));
    render(inApp(<IntegrationsTab companyId="c1" />));
    expect(await screen.findByText('Not installed')).toBeInTheDocument();
    expect(screen.getByText('No active verified account')).toBeInTheDocument();
    expect(screen.getByText('Postlark is not installed on this device.')).toBeInTheDocument();
    expect(screen.getByRole('switch', { name: 'Enable' })).toBeDisabled();
    expect(commands.getPostlarkStatus).toHaveBeenCalledWith('c1');
  });

  it('enables the integration and toasts it', async () => {
    commands.getPostlarkStatus.mockResolvedValue(status());
    commands.updatePostlark.mockResolvedValue(readyStatus());
    render(inApp(<IntegrationsTab companyId="c1" />));
    fireEvent.click(await screen.findByRole('switch', { name: 'Enable' }));
    expect(await screen.findByText('Ready')).toBeInTheDocument();
    expect(commands.updatePostlark).toHaveBeenCalledWith('c1', true, null);
    expect(screen.getByRole('switch', { name: 'Disable' })).toBeChecked();
    expect(screen.getByText('Sales · sales@shop.test', { selector: 'dd' })).toBeInTheDocument();
    expect(screen.getByText('9.4')).toBeInTheDocument();
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: 'Postlark integration enabled.', title: 'Postlark' });
  });

  it('picks the sending account among several, and shows no picker for one', async () => {
    commands.getPostlarkStatus.mockResolvedValue(readyStatus());
    commands.updatePostlark.mockResolvedValue(readyStatus({ selectedSmtpAccountId: 2, smtpAccountName: 'Billing', smtpFromEmail: 'billing@shop.test' }));
    const { unmount } = render(inApp(<IntegrationsTab companyId="c1" />));
    fireEvent.change(await screen.findByRole('combobox', { name: 'Send using' }), { target: { value: '2' } });
    await waitFor(() => expect(commands.updatePostlark).toHaveBeenCalledWith('c1', true, 2));
    expect(await screen.findByText('Billing · billing@shop.test', { selector: 'dd' })).toBeInTheDocument();
    expect(toasts.at(-1)).toMatchObject({ kind: 'success', message: 'Sending account updated.' });
    unmount();

    commands.getPostlarkStatus.mockResolvedValue(readyStatus({ smtpAccounts: [accounts[0]!] }));
    render(inApp(<IntegrationsTab companyId="c1" />));
    expect(await screen.findByText('Ready')).toBeInTheDocument();
    expect(screen.queryByRole('combobox', { name: 'Send using' })).not.toBeInTheDocument();
  });

  it('shows a failed load and a refused change with their messages', async () => {
    commands.getPostlarkStatus.mockRejectedValueOnce({ code: 'validation', field: 'integration', message: 'Postlark is locked.' });
    render(inApp(<IntegrationsTab companyId="c1" />));
    expect(await screen.findByRole('alert')).toHaveTextContent('Postlark is locked.');

    commands.getPostlarkStatus.mockResolvedValue(status());
    commands.updatePostlark.mockRejectedValue({ code: 'validation', field: 'enabled', message: 'Install Postlark on this device before enabling the integration.' });
    fireEvent.click(screen.getByRole('button', { name: 'Refresh status' }));
    fireEvent.click(await screen.findByRole('switch', { name: 'Enable' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Install Postlark on this device before enabling the integration.'));
    expect(toasts.at(-1)).toMatchObject({ kind: 'error', message: 'Install Postlark on this device before enabling the integration.' });
  });
});
