import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { operationsApi } from '../../api/operations';
import type { LanguageCode } from '../../i18n/types';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import type { InventoryLevelRecord } from '../../api/generated/contract';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { inventoryLevel, inventoryMovement } from '../../test/records';
import { programAnswers, setDesktopRuntime } from '../../test/runtime';
import { InventoryPage } from './InventoryPage';

vi.mock('../../api/operations', () => ({
  operationsApi: {
    listInventory: vi.fn(),
    listInventoryHistory: vi.fn(),
    configureInventory: vi.fn(),
    adjustInventory: vi.fn(),
  },
}));

const api = vi.mocked(operationsApi);
const actual = await vi.importActual<typeof import('../../api/operations')>('../../api/operations');

function level(itemId: string, name: string, changes: Partial<InventoryLevelRecord> = {}) {
  return inventoryLevel({
    itemId,
    name,
    sku: `SKU-${itemId}`,
    quantityScaled: 8500,
    reorderLevelScaled: 10000,
    costMinor: 650,
    sellingPriceMinor: 1200,
    ...changes,
  });
}

const BOLTS = level('bolts', 'Bolts', { isLowStock: true });
const CLAMPS = level('clamps', 'Clamps', { sku: null, trackInventory: false, quantityScaled: 0, reorderLevelScaled: 2500 });
const LEVELS = [BOLTS, CLAMPS];

const LATEST_MOVEMENT = inventoryMovement({ id: 'm2', itemId: 'bolts', movementType: 'invoice', quantityScaled: -1500, referenceType: 'invoice', referenceId: 'i1', notes: 'Stock reduced when invoice issued', createdAt: '2026-03-02 09:30:00' });
const MOVEMENTS = [
  LATEST_MOVEMENT,
  inventoryMovement({ id: 'm1', itemId: 'bolts', movementType: 'opening', quantityScaled: 10000, createdAt: '2026-03-01 08:00:00' }),
];

const onNavigate = vi.fn();
const toasts: ToastDetail[] = [];
const collect = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

function renderPage(locale: LanguageCode = 'en') {
  render(
    <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
      <InventoryPage onNavigate={onNavigate} />
    </AppContextHarness>,
  );
  return userEvent.setup();
}

beforeEach(() => {
  vi.clearAllMocks();
  toasts.length = 0;
  window.addEventListener(TOAST_EVENT, collect);
  api.listInventory.mockResolvedValue(LEVELS);
  api.listInventoryHistory.mockResolvedValue(MOVEMENTS);
});

afterEach(() => {
  window.removeEventListener(TOAST_EVENT, collect);
  setDesktopRuntime(false);
  vi.unstubAllGlobals();
});

const row = (name: string) => screen.getByText(name, { selector: '.inventory-row strong' }).closest('li') as HTMLElement;

describe('the inventory screen', () => {
  it('lists the items in the order answered with their levels, and the movements newest first', async () => {
    renderPage();
    await screen.findByText('Bolts', { selector: '.inventory-row strong' });
    expect(api.listInventory).toHaveBeenCalledWith('c1');
    expect(api.listInventoryHistory).toHaveBeenCalledWith('c1');

    const [bolts, clamps] = screen.getAllByRole('listitem').filter((item) => item.classList.contains('inventory-row'));
    expect(bolts).toHaveClass('is-low');
    expect(within(bolts as HTMLElement).getByRole('img', { name: 'Low stock' })).toBeInTheDocument();
    expect(bolts).toHaveTextContent('SKU-bolts · Track inventory');
    expect(bolts).toHaveTextContent('On hand: 8.5');
    expect(bolts).toHaveTextContent('Reorder level: 10');
    expect(clamps).toHaveTextContent('— · Not tracked');
    expect(within(clamps as HTMLElement).getByRole('button', { name: 'Adjust stock: Clamps' })).toBeDisabled();
    expect(within(bolts as HTMLElement).getByRole('button', { name: 'Adjust stock: Bolts' })).toBeEnabled();

    const movements = document.querySelectorAll('.inventory-movement');
    expect(movements).toHaveLength(2);
    expect(movements[0]).toHaveTextContent('Invoice · Stock reduced when invoice issued');
    expect(movements[0]?.querySelector('.inventory-quantity')).toHaveTextContent('-1.5');
    expect(movements[0]?.querySelector('.inventory-quantity')).toHaveClass('is-negative');
    expect(movements[1]).toHaveTextContent('Opening · —');
    expect(movements[1]?.querySelector('.inventory-quantity')).toHaveTextContent('+10');
    expect(movements[1]?.querySelector('time')).toHaveAttribute('dateTime', '2026-03-01 08:00:00');
  });

  it('switches tracking on, sends the reorder level in thousandths rounded, and reloads both lists', async () => {
    api.configureInventory.mockResolvedValue(null);
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Track inventory: Clamps' }));
    const dialog = screen.getByRole('dialog', { name: 'Track inventory: Clamps' });
    expect(within(dialog).getByLabelText('Reorder level')).toHaveValue(2.5);
    await user.click(within(dialog).getByRole('checkbox', { name: 'Track inventory' }));
    await user.clear(within(dialog).getByLabelText('Reorder level'));
    await user.type(within(dialog).getByLabelText('Reorder level'), '1.2345');
    api.listInventory.mockResolvedValue([BOLTS, { ...CLAMPS, trackInventory: true }]);
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(api.configureInventory).toHaveBeenCalledWith({ companyId: 'c1', itemId: 'clamps', trackInventory: true, reorderLevelScaled: 1235 });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Adjust stock: Clamps' })).toBeEnabled());
    expect(api.listInventory).toHaveBeenCalledTimes(2);
    expect(api.listInventoryHistory).toHaveBeenCalledTimes(2);
    expect(toasts).toEqual([expect.objectContaining({ kind: 'success', message: 'Inventory changes saved successfully.' })]);
  });

  it('refuses a negative reorder level without calling the back end', async () => {
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Track inventory: Bolts' }));
    const dialog = screen.getByRole('dialog');
    await user.clear(within(dialog).getByLabelText('Reorder level'));
    await user.type(within(dialog).getByLabelText('Reorder level'), '-0.001');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(within(dialog).getByLabelText('Reorder level')).toHaveAccessibleDescription('Enter a valid reorder level of zero or more.');
    expect(api.configureInventory).not.toHaveBeenCalled();
  });

  it.each([
    ['0', 'zero'],
    ['', 'nothing'],
    ['0.0004', 'less than a thousandth'],
  ])('refuses a change of %j (%s) beside the field and in the banner without calling the back end', async (typed) => {
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Adjust stock: Bolts' }));
    const dialog = screen.getByRole('dialog', { name: 'Adjust stock: Bolts' });
    if (typed !== '') await user.type(within(dialog).getByLabelText('Quantity change'), typed);
    await user.type(within(dialog).getByLabelText('Adjustment reason'), 'Counted');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(within(dialog).getByLabelText('Quantity change')).toHaveAccessibleDescription('Enter a non-zero stock adjustment.');
    expect(within(dialog).getByLabelText('Quantity change')).toHaveAttribute('aria-invalid', 'true');
    expect(document.querySelector('.page-error')).toHaveTextContent('Enter a non-zero stock adjustment.');
    expect(api.adjustInventory).not.toHaveBeenCalled();
  });

  it('sends a signed change in thousandths with the reason as typed', async () => {
    api.adjustInventory.mockResolvedValue(LATEST_MOVEMENT);
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Adjust stock: Bolts' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText('Quantity change'), '-2.5');
    await user.type(within(dialog).getByLabelText('Adjustment reason'), ' Damaged in transit ');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(api.adjustInventory).toHaveBeenCalledWith({ companyId: 'c1', itemId: 'bolts', quantityScaled: -2500, notes: ' Damaged in transit ' });
  });

  it('keeps a refused adjustment in its dialog with the reason beside the quantity, in the banner and as a toast', async () => {
    api.adjustInventory.mockRejectedValue({ code: 'validation', field: 'quantity', message: 'This adjustment would make stock negative.' });
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Adjust stock: Bolts' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText('Quantity change'), '-9');
    await user.type(within(dialog).getByLabelText('Adjustment reason'), 'Breakage');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));

    const quantity = within(dialog).getByLabelText('Quantity change');
    await waitFor(() => expect(quantity).toHaveAccessibleDescription('This adjustment would make stock negative.'));
    expect(quantity).toHaveValue(-9);
    expect(within(dialog).getByLabelText('Adjustment reason')).toHaveValue('Breakage');
    expect(document.querySelector('.page-error')).toHaveTextContent('This adjustment would make stock negative.');
    expect(toasts).toEqual([expect.objectContaining({ kind: 'error', message: 'This adjustment would make stock negative.' })]);
    expect(within(dialog).getByRole('button', { name: 'Save' })).toBeEnabled();

    // A refusal without a message and without a field: the shared sentence, in the dialog.
    api.adjustInventory.mockRejectedValue('offline');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await within(dialog).findByText('The operation could not be completed.', { selector: '.form-error' })).toBeInTheDocument();
  });

  it('shows the empty state with a way to the products, and a load failure in the banner', async () => {
    api.listInventory.mockResolvedValue([]);
    api.listInventoryHistory.mockResolvedValue([]);
    const user = renderPage();
    expect(await screen.findByText('No records yet')).toBeInTheDocument();
    expect(screen.getByText('No stock movements yet.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Add a product' }));
    expect(onNavigate).toHaveBeenCalledWith('products');
  });

  it('shows a load failure in the banner', async () => {
    api.listInventoryHistory.mockRejectedValue({ code: 'database', message: 'The local database could not complete the operation.' });
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent('The local database could not complete the operation.');
  });

  it('shows a level answered without its scale as a load failure, not as thousandths of a made-up unit', async () => {
    const unscaled: Partial<InventoryLevelRecord> = { ...BOLTS };
    delete unscaled.quantityScale;
    api.listInventory.mockImplementation(actual.operationsApi.listInventory);
    programAnswers({ inventory_list: [unscaled] });
    renderPage();
    expect(await screen.findByRole('alert')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Adjust stock: Bolts' })).not.toBeInTheDocument();
  });

  it.each([
    ['zh-CN', ['发票 · 开具发票时扣减库存', '贷项退回 · 作废发票时恢复库存', '贷项退回 · 开具贷项通知单时恢复库存', '贷项退回 · 作废贷项通知单时撤销库存退回', '调整 · 产品库存更新', '调整 · Stock reduced when invoice issued', '调整 · 破损']],
    ['ms-MY', ['Invois · Stok dikurangkan apabila invois dikeluarkan', 'Pulangan kredit · Stok dipulihkan apabila invois dibatalkan', 'Pulangan kredit · Stok dipulihkan oleh nota kredit yang dikeluarkan', 'Pulangan kredit · Pulangan stok nota kredit diterbalikkan apabila dibatalkan', 'Pelarasan · Kemas kini stok produk', 'Pelarasan · Stock reduced when invoice issued', 'Pelarasan · Rosak']],
  ] as const)('in %s shows the reasons the program writes in the language, and a typed reason as typed', async (locale, shown) => {
    const typed = locale === 'zh-CN' ? '破损' : 'Rosak';
    const movement = (id: string, movementType: 'invoice' | 'credit_return' | 'adjustment', referenceType: string, notes: string) =>
      inventoryMovement({ id, itemId: 'bolts', movementType, quantityScaled: -1000, referenceType, referenceId: 'x', notes });
    api.listInventoryHistory.mockResolvedValue([
      movement('m1', 'invoice', 'invoice', 'Stock reduced when invoice issued'),
      movement('m2', 'credit_return', 'invoice_void', 'Stock restored when invoice voided'),
      movement('m3', 'credit_return', 'credit_note', 'Stock restored by issued credit note'),
      movement('m4', 'credit_return', 'credit_note', 'Credit-note stock return reversed when voided'),
      movement('m5', 'adjustment', 'product_sync_v2', 'Product Stocks update'),
      // A person's reason stays as typed, even one that reads like the program's.
      movement('m6', 'adjustment', 'manual', 'Stock reduced when invoice issued'),
      movement('m7', 'adjustment', 'manual', typed),
    ]);
    renderPage(locale);
    await waitFor(() => expect(document.querySelectorAll('.inventory-movement')).toHaveLength(7));
    const notes = Array.from(document.querySelectorAll('.inventory-movement span:not(.inventory-quantity)'), (element) => element.textContent);
    expect(notes).toEqual(shown);
  });

  it('speaks Chinese when the start-up payload says so', async () => {
    renderPage('zh-CN');
    expect(await screen.findByRole('heading', { level: 1, name: '库存' })).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: '调整库存: Bolts' })).toBeEnabled();
    expect(row('Clamps')).toHaveTextContent('未跟踪');
  });
});
