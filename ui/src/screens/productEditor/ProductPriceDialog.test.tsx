import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as workspace from '../../api/productWorkspace';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { ProductPriceDialog } from './ProductPriceDialog';

vi.mock('../../api/productWorkspace', async (original) => ({
  ...(await original<typeof import('../../api/productWorkspace')>()),
  productWorkspace: vi.fn(),
}));

const call = vi.mocked(workspace.productWorkspace);
const row = (changes: Record<string, unknown> = {}) => ({
  itemId: 'v1',
  name: 'Tea set',
  variant: 'Tea set',
  sku: 'TEA-01',
  list: 'Retail',
  unit: 'pcs',
  amountMinorUnits: 4500,
  taxId: null,
  currencyCode: 'MYR',
  ...changes,
});

const open = (onSelect = vi.fn(), onClose = vi.fn()) => {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <ProductPriceDialog companyId="c1" itemId="i1" currencyCode="MYR" issueDate="2026-03-01" onSelect={onSelect} onClose={onClose} />
    </AppContextHarness>,
  );
  return { onSelect, onClose, dialog: screen.getByRole('dialog', { name: 'Choose product / variant price' }) };
};

beforeEach(() => vi.clearAllMocks());

describe('ProductPriceDialog', () => {
  it('asks for the prices of the item in the document’s currency on its issue date, and shows one card per offer', async () => {
    call.mockResolvedValue([row(), row({ itemId: 'v2', variant: 'Gift box', list: '', sku: 'TEA-02', amountMinorUnits: null })]);
    const { dialog, onSelect } = open();
    expect(within(dialog).getByText('Loading products and services…')).toBeInTheDocument();
    expect(call).toHaveBeenCalledWith('c1', { action: 'prices', itemId: 'i1', currencyCode: 'MYR', issueDate: '2026-03-01' });
    const cards = await within(dialog).findAllByRole('listitem');
    expect(within(cards[0]!).getByRole('heading')).toHaveTextContent(/^Tea set$/);
    expect(cards[0]).toHaveTextContent('TEA-01 · Retail · pcs');
    expect(cards[0]).toHaveTextContent('45.00');
    expect(within(cards[1]!).getByRole('heading')).toHaveTextContent('Tea set · Gift box');
    expect(cards[1]).toHaveTextContent('TEA-02 · pcs');
    expect(cards[1]).toHaveTextContent('Manual price');
    expect(cards[1]).toHaveTextContent('Select this item, then enter its price in the document.');
    await userEvent.setup().click(within(cards[1]!).getByRole('button', { name: 'Use this price' }));
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ itemId: 'v2', amountMinorUnits: null }));
  });

  it.each([
    [[], 'No active product or variant price matches this document currency.'],
    [{ code: 'product_sync', message: 'productSync.masterConflict' }, 'A unit, tax, price list or Variable has an incompatible definition. Resolve it before importing or syncing.'],
    ['Invalid argument', 'The product operation could not be completed. Retry; review the local catalogue if the issue continues.'],
  ])('answers %j with its text', async (answer, text) => {
    if (Array.isArray(answer)) call.mockResolvedValue(answer);
    else call.mockRejectedValue(answer);
    const { dialog } = open();
    await waitFor(() => expect(dialog).toHaveTextContent(text));
  });

  it('closes with its cancel button', async () => {
    call.mockResolvedValue([]);
    const { dialog, onClose } = open();
    await userEvent.setup().click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalled();
  });
});
