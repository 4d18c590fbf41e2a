import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProductSyncPeer } from '../../api/generated/contract';
import type { ProductSyncStatus } from '../../api/productWorkspace';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { setDesktopRuntime } from '../../test/runtime';
import { ProductSyncCard } from './ProductSyncCard';

const client = vi.hoisted(() => ({ getProductSyncStatus: vi.fn(), updateProductSyncSettings: vi.fn(), syncProducts: vi.fn() }));
vi.mock('../../api/productWorkspace', async (original) => ({
  ...(await original<typeof import('../../api/productWorkspace')>()),
  ...client,
}));

const peer = (id: string, changes: Partial<ProductSyncPeer> = {}): ProductSyncPeer => ({
  id,
  detected: false,
  ready: false,
  enabled: false,
  businessName: null,
  scopeMatches: true,
  ...changes,
});
const status = (changes: Partial<ProductSyncStatus> = {}): ProductSyncStatus => ({
  supported: true,
  businessId: null,
  currentBusinessId: 'c1',
  mode: 'manual',
  lastSyncAt: null,
  peers: [peer('crateholm', { detected: true, ready: true, businessName: 'Crate Co' }), peer('scoutfen')],
  ...changes,
});

const show = () =>
  render(
    <AppContextHarness initial={bootstrapPayload({ locale: 'en' })} actions={harnessActions()}>
      <ProductSyncCard companyId="c1" />
    </AppContextHarness>,
  );

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
beforeEach(() => {
  toasts = [];
  setDesktopRuntime(true);
  window.addEventListener(TOAST_EVENT, onToast);
  Object.values(client).forEach((command) => command.mockReset());
});
afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  setDesktopRuntime(false);
});

describe('the product-sync card', () => {
  it('outside the program window shows the desktop-only text and asks nothing', async () => {
    setDesktopRuntime(false);
    show();
    expect(await screen.findByText('Product Sync is available on desktop only.')).toBeInTheDocument();
    expect(client.getProductSyncStatus).not.toHaveBeenCalled();
  });

  it('shows each peer with its state, the detected icons, and the mode; Sync now needs a connection', async () => {
    client.getProductSyncStatus.mockResolvedValue(status());
    show();
    expect(await screen.findByText('Product Sync ready · Crate Co')).toBeInTheDocument();
    expect(screen.getByText('Not detected')).toBeInTheDocument();
    const detected = screen.getByRole('group', { name: 'Detected applications' });
    expect(within(detected).getAllByRole('img').map((icon) => icon.getAttribute('aria-label'))).toEqual(['Crateholm']);
    expect(screen.getByRole('switch', { name: 'Scoutfen' })).toBeDisabled();
    expect(screen.getByRole('switch', { name: 'Crateholm' })).toBeEnabled();
    expect(screen.getByRole('radio', { name: /Manual/ })).toBeChecked();
    expect(screen.getByText('Not synced yet')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Sync now' })).toBeDisabled();
    expect(client.getProductSyncStatus).toHaveBeenCalledWith('c1');
  });

  it.each([
    ['bound to another company', 'c2', true],
    ['not bound', null, false],
    ['bound to this company', 'c1', false],
  ])('%s', async (_name, businessId, other) => {
    client.getProductSyncStatus.mockResolvedValue(
      status({ businessId, peers: [peer('crateholm', { enabled: true }), peer('scoutfen', { detected: true })] }),
    );
    show();
    await screen.findByRole('switch', { name: 'Crateholm' });
    const notice = screen.queryByText(/assigned to another company/);
    expect(notice !== null).toBe(other);
    // A connection that is on can always be switched off, even for a peer no longer detected.
    expect(screen.getByRole('switch', { name: 'Crateholm' })).toBeEnabled();
    expect(screen.getByRole('switch', { name: 'Scoutfen' })).toHaveProperty('disabled', other);
    expect(screen.getByRole('radio', { name: /Live/ }).matches(':disabled')).toBe(other);
    expect(screen.getByRole('button', { name: 'Sync now' })).toHaveProperty('disabled', other);
  });

  it('saves a switch and a new mode, then reloads; the selected mode sends nothing', async () => {
    client.getProductSyncStatus
      .mockResolvedValueOnce(status())
      .mockResolvedValue(status({ businessId: 'c1', mode: 'live', peers: [peer('crateholm', { detected: true, ready: true, enabled: true }), peer('scoutfen')] }));
    client.updateProductSyncSettings.mockResolvedValue(status());
    show();
    fireEvent.click(await screen.findByRole('switch', { name: 'Crateholm' }));
    await waitFor(() => expect(screen.getByRole('switch', { name: 'Crateholm' })).toBeChecked());
    expect(client.updateProductSyncSettings).toHaveBeenCalledWith('c1', 'manual', 'crateholm', true);
    expect(toasts.map((toast) => [toast.kind, toast.message])).toEqual([['success', 'Changes saved successfully.']]);
    fireEvent.click(screen.getByRole('radio', { name: /Live/ }));
    fireEvent.click(screen.getByRole('radio', { name: /Manual/ }));
    await waitFor(() => expect(client.updateProductSyncSettings).toHaveBeenCalledTimes(2));
    expect(client.updateProductSyncSettings).toHaveBeenLastCalledWith('c1', 'manual', null, null);
  });

  it('runs Sync now once for a double click and reports the counts', async () => {
    client.getProductSyncStatus.mockResolvedValue(status({ peers: [peer('crateholm', { detected: true, enabled: true }), peer('scoutfen')] }));
    client.syncProducts.mockResolvedValue({ published: 2, applied: 1, archived: 0, deleted: 2, skipped: 1, notReady: 0 });
    show();
    const button = await screen.findByRole('button', { name: 'Sync now' });
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(toasts).toHaveLength(1));
    expect(client.syncProducts).toHaveBeenCalledTimes(1);
    expect(client.syncProducts).toHaveBeenCalledWith('c1', false);
    expect(toasts[0]?.message).toBe(
      'Product Sync completed: 2 published; 3 incoming changes applied; 1 without SKU skipped; 0 peers awaiting setup.',
    );
  });

  it('shows a failed action inline and in a toast, keeping the status; a failed load only inline', async () => {
    client.getProductSyncStatus
      .mockResolvedValueOnce(status({ peers: [peer('crateholm', { detected: true, enabled: true }), peer('scoutfen')] }))
      .mockRejectedValue({ code: 'product_sync', message: 'productSync.limit' });
    client.syncProducts.mockRejectedValue({ code: 'product_sync', message: 'productSync.stockConflict' });
    show();
    fireEvent.click(await screen.findByRole('button', { name: 'Sync now' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/^Stock events conflict for the same SKU/);
    expect(toasts.map((toast) => [toast.kind, toast.message.slice(0, 12)])).toEqual([['error', 'Stock events']]);
    expect(screen.getByRole('switch', { name: 'Crateholm' })).toBeChecked();
    expect(client.getProductSyncStatus).toHaveBeenCalledTimes(1);
  });

  it('a failed status load shows its message without a toast', async () => {
    client.getProductSyncStatus.mockRejectedValue('invalid args `input` for command `product_workspace`: no');
    show();
    expect(await screen.findByRole('alert')).toHaveTextContent(/^The product operation could not be completed/);
    expect(screen.getByText('Checking installed applications…')).toBeInTheDocument();
    expect(toasts).toEqual([]);
  });
});
