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
    const status = bridge({ supported: true, businessId: null, currentBusinessId: 'c1', lastSyncAt: null, mode: 'manual', peers: [] });
    await getProductSyncStatus('c1');
    const imported = bridge({ count: 0 });
    await productWorkspace('c1', { action: 'import', products: [], continueValid: true, operationId: 'op' });
    expect([...status, ...imported]).toEqual([
      { command: 'product_workspace', body: { input: { companyId: 'c1', action: 'status' } } },
      { command: 'product_workspace', body: { input: { companyId: 'c1', action: 'import', products: [], continueValid: true, operationId: 'op' } } },
    ]);
  });

  it('refuses outside the program window without sending anything', async () => {
    const sent = bridge(null);
    await expect(getProductSyncStatus('c1')).rejects.toEqual({ code: 'unsupported_platform', message: 'productSync.desktopOnly' });
    expect(sent).toEqual([]);
  });

  const report = { applied: 0, archived: 0, deleted: 0, notReady: 0, published: 0, skipped: 0 };
  it.each([
    ['nothing changed', { ...report, published: 3 }, 0],
    ['one deletion', { ...report, deleted: 1 }, 1],
    ['applied and archived', { ...report, applied: 2, archived: 1 }, 1],
    ['an automatic run that found nothing changed', { idle: true }, 0],
  ])('announces a run that changed products once: %s', async (_name, result, events) => {
    setDesktopRuntime(true);
    const sent = bridge(result);
    await expect(syncProducts('c1', true)).resolves.toEqual(result);
    expect(sent[0]?.body).toEqual({ input: { companyId: 'c1', action: 'sync', automatic: true } });
    expect(applied).toBe(events);
  });
});

describe('the workspace’s answers', () => {
  it.each([
    ['status', { action: 'status' }, { supported: true, businessId: null, lastSyncAt: null, mode: 'manual', peers: [] }, '$.currentBusinessId'],
    ['sync', { action: 'sync', automatic: false }, { applied: 1, archived: 0, deleted: 0, published: 0, skipped: 0 }, '$.notReady'],
    ['skuSettings', { action: 'skuSettings' }, { prefix: 'PROD-', nextSequence: 7, variantPrefix: '-V' }, '$.variantSequence'],
    ['prices', { action: 'prices', itemId: 'i', currencyCode: 'MYR', issueDate: '2026-01-31' }, [{ itemId: 'i', name: 'Tea' }], '$[0].variant'],
  ] as const)('refuses a %s answer missing a member instead of filling it in, naming where', async (_action, request, result, path) => {
    setDesktopRuntime(true);
    bridge(result);
    const failure: unknown = await productWorkspace('c1', request as never).catch((refusal: unknown) => refusal);
    expect(failure).toMatchObject({ name: 'UnreadableAnswer', path });
    expect(productSyncMessageKey(failure)).toBe('productSync.failed');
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
