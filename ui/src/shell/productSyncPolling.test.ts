import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/catalog';
import { TOAST_EVENT } from '../lib/events';
import type { ToastDetail } from '../lib/toast';
import { startPolling } from './polling';
import { productSyncTask } from './productSyncPolling';

const client = vi.hoisted(() => ({ syncProducts: vi.fn() }));
vi.mock('../api/productWorkspace', async (original) => ({
  ...(await original<typeof import('../api/productWorkspace')>()),
  ...client,
}));

const t = (key: Parameters<typeof translate>[1]) => translate('en', key);
const failure = (code: string) => ({ code: 'product_sync', message: `productSync.${code}` });

let visible = true;
let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
beforeEach(() => {
  vi.useFakeTimers();
  visible = true;
  toasts = [];
  client.syncProducts.mockReset();
  window.addEventListener(TOAST_EVENT, onToast);
});
afterEach(() => {
  window.removeEventListener(TOAST_EVENT, onToast);
  vi.useRealTimers();
});

describe('the product-sync poller', () => {
  it('runs an automatic synchronisation at once and every 3 s while the page is visible, one at a time', async () => {
    let finish: (value: unknown) => void = () => undefined;
    client.syncProducts.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve))).mockResolvedValue({});
    const stop = startPolling(productSyncTask('c1', t), { isVisible: () => visible });
    await vi.advanceTimersByTimeAsync(0);
    expect(client.syncProducts).toHaveBeenCalledWith('c1', true);
    await vi.advanceTimersByTimeAsync(9000);
    expect(client.syncProducts).toHaveBeenCalledTimes(1);
    finish({});
    await vi.advanceTimersByTimeAsync(3000);
    expect(client.syncProducts).toHaveBeenCalledTimes(2);
    visible = false;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(client.syncProducts).toHaveBeenCalledTimes(2);
    visible = true;
    await vi.advanceTimersByTimeAsync(3000);
    expect(client.syncProducts).toHaveBeenCalledTimes(3);
    stop();
  });

  it.each([
    ['the same key three times', ['conflict', 'conflict', 'conflict'], ['conflict']],
    ['conflict, limit, conflict', ['conflict', 'limit', 'conflict'], ['conflict', 'limit', 'conflict']],
    ['two unknown codes (both the failed key)', ['whatever', 'other'], ['failed']],
  ])('toasts one error per distinct key in a row: %s', async (_name, codes, shown) => {
    codes.forEach((code) => client.syncProducts.mockRejectedValueOnce(failure(code)));
    client.syncProducts.mockResolvedValue({});
    const stop = startPolling(productSyncTask('c1', t), { isVisible: () => visible });
    await vi.advanceTimersByTimeAsync(3000 * codes.length);
    stop();
    expect(toasts.map((toast) => [toast.kind, toast.title, toast.message])).toEqual(
      shown.map((code) => ['error', 'Action failed', translate('en', `productSync.${code}` as Parameters<typeof translate>[1])]),
    );
  });

  it('a run that ends after the poller stopped raises no toast', async () => {
    let fail: (reason: unknown) => void = () => undefined;
    client.syncProducts.mockImplementationOnce(() => new Promise((_resolve, reject) => (fail = reject)));
    const stop = startPolling(productSyncTask('c1', t), { isVisible: () => visible });
    await vi.advanceTimersByTimeAsync(0);
    stop();
    fail(failure('limit'));
    await vi.advanceTimersByTimeAsync(6000);
    expect(toasts).toEqual([]);
    expect(client.syncProducts).toHaveBeenCalledTimes(1);
  });
});
