import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PRODUCT_SYNC_APPLIED_EVENT } from '../shell/windowEvents';
import { answer, setDesktopRuntime } from '../test/runtime';
import { getProductSyncStatus, productPriceLabel, productSyncMessageKey, productWorkspace, syncProducts } from './productWorkspace';

type Sent = { command: string; body: unknown };

function bridge(result: unknown): Sent[] {
  const sent: Sent[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn((url: string, init: RequestInit) => {
      sent.push({ command: decodeURIComponent(url.replace('/ipc/', '')), body: JSON.parse(String(init.body)) });
      return Promise.resolve(answer(200, JSON.stringify(result), 'application/json'));
    }),
  );
  return sent;
}

let applied = 0;
const onApplied = () => (applied += 1);
beforeEach(() => {
  applied = 0;
  window.addEventListener(PRODUCT_SYNC_APPLIED_EVENT, onApplied);
});
afterEach(() => {
  window.removeEventListener(PRODUCT_SYNC_APPLIED_EVENT, onApplied);
  vi.unstubAllGlobals();
  setDesktopRuntime(false);
});

describe('the product workspace client', () => {
  it('sends the company id beside the action members as the one argument input', async () => {
    setDesktopRuntime(true);
    const sent = bridge({ supported: true });
    await getProductSyncStatus('c1');
    await productWorkspace('c1', { action: 'import', products: [], continueValid: true, operationId: 'op' });
    expect(sent).toEqual([
      { command: 'product_workspace', body: { input: { companyId: 'c1', action: 'status' } } },
      { command: 'product_workspace', body: { input: { companyId: 'c1', action: 'import', products: [], continueValid: true, operationId: 'op' } } },
    ]);
  });

  it('refuses outside the program window without sending anything', async () => {
    const sent = bridge(null);
    await expect(getProductSyncStatus('c1')).rejects.toEqual({ code: 'unsupported_platform', message: 'productSync.desktopOnly' });
    expect(sent).toEqual([]);
  });

  it.each([
    ['nothing changed', { published: 3, applied: 0, archived: 0, deleted: 0 }, 0],
    ['one deletion', { deleted: 1 }, 1],
    ['applied and archived', { applied: 2, archived: 1 }, 1],
    ['no counts at all', {}, 0],
  ])('announces a run that changed products once: %s', async (_name, result, events) => {
    setDesktopRuntime(true);
    const sent = bridge(result);
    await expect(syncProducts('c1', true)).resolves.toEqual(result);
    expect(sent[0]?.body).toEqual({ input: { companyId: 'c1', action: 'sync', automatic: true } });
    expect(applied).toBe(events);
  });
});

describe('productSyncMessageKey', () => {
  it.each([
    [{ code: 'product_sync', message: 'productSync.stockConflict' }, 'productSync.stockConflict'],
    [{ code: 'product_sync', message: 'productSync.variableUsed' }, 'productSync.variableUsed'],
    [{ code: 'unsupported_platform', message: 'productSync.desktopOnly' }, 'productSync.desktopOnly'],
    [{ code: 'product_sync', message: 'productSync.somethingElse' }, 'productSync.failed'],
    [{ code: 'product_sync', message: 'productSync.failed' }, 'productSync.failed'],
    [{ code: 'internal' }, 'productSync.failed'],
    ['invalid args `input` for command `product_workspace`: missing field', 'productSync.failed'],
    [null, 'productSync.failed'],
  ])('maps %j to %s', (failure, key) => {
    expect(productSyncMessageKey(failure)).toBe(key);
  });
});

describe('productPriceLabel', () => {
  it.each([
    [{ name: 'Tea', variant: 'Tea' }, 'Tea'],
    [{ name: 'Tea', variant: ' tea ' }, 'Tea'],
    [{ name: 'Café', variant: 'CAFE' }, 'Café'],
    [{ name: 'Tea', variant: 'Green' }, 'Tea — Green'],
  ])('%j reads %s', (row, label) => {
    expect(productPriceLabel(row)).toBe(label);
  });
});
