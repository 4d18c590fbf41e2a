import { afterEach, describe, expect, it, vi } from 'vitest';
import * as invoke from './invoke';
import { productPriceLabel, productSyncMessageKey, productWorkspace } from './productWorkspace';

afterEach(() => vi.restoreAllMocks());

describe('productWorkspace', () => {
  it('refuses outside the program window without sending anything', async () => {
    vi.spyOn(invoke, 'isDesktopRuntime').mockReturnValue(false);
    const send = vi.spyOn(invoke, 'invokeCommand');
    await expect(productWorkspace('c1', { action: 'get', itemId: 'i1' })).rejects.toEqual({
      code: 'unsupported_platform',
      message: 'productSync.desktopOnly',
    });
    expect(send).not.toHaveBeenCalled();
  });

  it('sends the company id and the action members side by side in input', async () => {
    vi.spyOn(invoke, 'isDesktopRuntime').mockReturnValue(true);
    const send = vi.spyOn(invoke, 'invokeCommand').mockResolvedValue({ itemId: 'i9' });
    await productWorkspace('c1', { action: 'save', itemId: null, expectedRevision: null, product: {} });
    expect(send).toHaveBeenCalledWith('product_workspace', {
      input: { companyId: 'c1', action: 'save', itemId: null, expectedRevision: null, product: {} },
    });
  });
});

describe('productSyncMessageKey', () => {
  it.each([
    [{ code: 'product_sync', message: 'productSync.stockConflict' }, 'productSync.stockConflict'],
    [{ code: 'product_sync', message: 'productSync.revisionConflict' }, 'productSync.revisionConflict'],
    [{ code: 'unsupported_platform', message: 'productSync.desktopOnly' }, 'productSync.desktopOnly'],
    [{ code: 'product_sync', message: 'productSync.somethingElse' }, 'productSync.failed'],
    [{ code: 'product_sync', message: 'productSync.failed' }, 'productSync.failed'],
    [{ code: 'not_found' }, 'productSync.failed'],
    ['Invalid argument input', 'productSync.failed'],
    [null, 'productSync.failed'],
  ])('%j maps to %s', (failure, key) => {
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
