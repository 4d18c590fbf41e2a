import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import type { CatalogItemRecord } from '../../api/generated/contract';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { PRODUCT_SYNC_APPLIED_EVENT } from '../../shell/windowEvents';
import { ProductsPage } from './ProductsPage';

vi.mock('../../api/client', () => ({
  listItems: vi.fn(),
  getCatalog: vi.fn(),
  archiveItem: vi.fn(),
  restoreItem: vi.fn(),
  deleteItem: vi.fn(),
  saveUnit: vi.fn(),
  saveCategory: vi.fn(),
  deleteCatalogEntry: vi.fn(),
}));

// The dialogs the screen opens stand in as their names and the item they were given.
vi.mock('../productEditor/ProductEditorDialog', () => ({
  ProductEditorDialog: (props: { itemId: string | null; currencyCode: string; onSaved: (id: string) => void }) => (
    <div role="dialog" aria-label={`editor ${props.itemId ?? 'new'} ${props.currencyCode}`}>
      <button type="button" onClick={() => props.onSaved(props.itemId ?? 'made')}>
        save stand-in
      </button>
    </div>
  ),
}));
vi.mock('../productEditor/ProductVariablesDialog', () => ({ ProductVariablesDialog: () => <div role="dialog" aria-label="variables" /> }));
vi.mock('../productTransfer/ProductTransferDialog', () => ({ ProductTransferDialog: () => <div role="dialog" aria-label="transfer" /> }));

const mocked = vi.mocked(api);

function item(index: number, changes: Partial<CatalogItemRecord> = {}): CatalogItemRecord {
  return {
    productType: 'physical',
    id: `i${index}`,
    itemType: 'product',
    sku: `SKU-${index}`,
    name: `Item ${index}`,
    description: null,
    imageDataUrl: null,
    unitId: null,
    unitName: null,
    unitSymbol: 'pcs',
    categoryId: null,
    categoryName: null,
    sellingPriceMinor: 1000 + index,
    priceIsConfigured: true,
    hasVariants: false,
    costMinor: null,
    currencyCode: 'MYR',
    defaultTaxId: null,
    taxName: null,
    isActive: true,
    createdAt: '2026-03-01 10:00:00',
    updatedAt: '2026-03-01 10:00:00',
    ...changes,
  };
}

const LOOKUPS = { units: [], categories: [{ id: 'cat1', name: 'Hardware', isArchived: false }], taxes: [] };

/** `total` items answered ten at a time. */
function answerPages(total = 25, changes: (index: number) => Partial<CatalogItemRecord> = () => ({})) {
  const all = Array.from({ length: total }, (_, index) => item(index + 1, changes(index + 1)));
  mocked.listItems.mockImplementation(async (_company, filters = {}) => {
    const offset = Number(filters.offset ?? 0);
    return { items: all.slice(offset, offset + 10), total, limit: 10, offset, variantMatch: null };
  });
}

function renderPage(archived = false) {
  const onNavigate = vi.fn();
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <ProductsPage archived={archived} onNavigate={onNavigate} />
    </AppContextHarness>,
  );
  return { user: userEvent.setup({ delay: null }), onNavigate };
}

const lastQuery = () => mocked.listItems.mock.lastCall?.[1];

let toasts: ToastDetail[] = [];
window.addEventListener(TOAST_EVENT, (event) => toasts.push((event as CustomEvent<ToastDetail>).detail));
/** Waits for a toast of that kind and text. */
const toastShown = (kind: ToastDetail['kind'], message: string) =>
  waitFor(() => expect(toasts).toContainEqual(expect.objectContaining({ kind, message })));

beforeEach(() => {
  vi.clearAllMocks();
  toasts = [];
  answerPages();
  mocked.getCatalog.mockResolvedValue(LOOKUPS);
});

describe('the products list', () => {
  it('loads ten active items at a time, newest first, and pages forward', async () => {
    const { user } = renderPage();
    await screen.findByRole('row', { name: /Item 1\b/ });
    expect(mocked.listItems).toHaveBeenLastCalledWith('c1', {
      search: '',
      itemType: null,
      status: 'active',
      categoryId: '',
      sort: 'newest',
      limit: 10,
      offset: 0,
    });
    expect(mocked.getCatalog).toHaveBeenCalledWith('c1');
    expect(screen.getByText('Showing 1–10 of 25')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await user.click(await screen.findByRole('button', { name: 'Next page' }));
    expect(await screen.findByText('Showing 21–25 of 25')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next page' })).toBeDisabled();
  });

  it('with exactly ten items shows 1–10 of 10 and cannot page on', async () => {
    answerPages(10);
    renderPage();
    expect(await screen.findByText('Showing 1–10 of 10')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next page' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Previous page' })).toBeDisabled();
  });

  it.each([
    ['the search', async (user: ReturnType<typeof userEvent.setup>) => user.type(screen.getByRole('searchbox'), 'bolt'), { search: 'bolt' }],
    ['the type', async (user: ReturnType<typeof userEvent.setup>) => user.selectOptions(screen.getByRole('combobox', { name: 'Type' }), 'digital'), { itemType: 'digital' }],
    ['the category', async (user: ReturnType<typeof userEvent.setup>) => user.selectOptions(screen.getByRole('combobox', { name: 'Category' }), 'cat1'), { categoryId: 'cat1' }],
    ['the sort', async (user: ReturnType<typeof userEvent.setup>) => user.selectOptions(screen.getByRole('combobox', { name: 'Sort items' }), 'name'), { sort: 'name' }],
  ])('changing %s on page 3 returns to page 1', async (_name, change, expected) => {
    const { user } = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Next page' }));
    await user.click(await screen.findByRole('button', { name: 'Next page' }));
    await screen.findByText('Showing 21–25 of 25');
    await screen.findByRole('option', { name: 'Hardware' });
    await change(user);
    await waitFor(() => expect(lastQuery()).toMatchObject({ ...expected, offset: 0 }));
  });

  it('offers every product type the program lists by its label, and "All item types" asks for no type', async () => {
    const { user } = renderPage();
    await screen.findByRole('row', { name: /Item 1\b/ });
    const type = screen.getByRole('combobox', { name: 'Type' });
    expect(within(type).getAllByRole('option').map((option) => [(option as HTMLOptionElement).value, option.textContent])).toEqual([
      ['', 'All item types'],
      ['physical', 'Physical'],
      ['digital', 'Digital'],
      ['service', 'Service'],
      ['non_stock', 'Non-stock'],
      ['others', 'Others'],
    ]);
    await user.selectOptions(type, 'service');
    await waitFor(() => expect(lastQuery()).toMatchObject({ itemType: 'service' }));
    await user.selectOptions(type, '');
    await waitFor(() => expect(lastQuery()).toMatchObject({ itemType: null }));
  });

  it('switches the price header between low-to-high and high-to-low', async () => {
    const { user } = renderPage();
    await screen.findByRole('row', { name: /Item 1\b/ });
    const header = () => screen.getByRole('columnheader', { name: /Selling price/ });
    await user.click(within(header()).getByRole('button'));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sort: 'price_asc' }));
    expect(header()).toHaveAttribute('aria-sort', 'ascending');
    await user.click(within(header()).getByRole('button'));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sort: 'price_desc' }));
  });

  it.each([
    ['a product with variants', { hasVariants: true, priceIsConfigured: true }, 'Variant prices'],
    ['an item without a configured price', { priceIsConfigured: false }, '—'],
    ['a priced item', {}, 'MYR 10.01'],
  ])('shows the price of %s', async (_name, changes, expected) => {
    answerPages(1, () => changes);
    renderPage();
    const row = await screen.findByRole('row', { name: /Item 1\b/ });
    expect(row.querySelector('td.amount')?.textContent?.replace(/\s+/g, ' ')).toBe(expected);
  });

  it('reloads the list and the lookups when a product synchronisation applied changes', async () => {
    renderPage();
    await screen.findByRole('row', { name: /Item 1\b/ });
    const lists = mocked.listItems.mock.calls.length;
    const catalogs = mocked.getCatalog.mock.calls.length;
    act(() => {
      window.dispatchEvent(new Event(PRODUCT_SYNC_APPLIED_EVENT));
    });
    await waitFor(() => expect(mocked.listItems.mock.calls.length).toBe(lists + 1));
    expect(mocked.getCatalog.mock.calls.length).toBe(catalogs + 1);
  });

  it('on the archive route lists archived items, restores one and goes back', async () => {
    answerPages(3, () => ({ isActive: false }));
    mocked.restoreItem.mockResolvedValue(null);
    const { user, onNavigate } = renderPage(true);
    await screen.findByRole('row', { name: /Item 1\b/ });
    expect(lastQuery()).toMatchObject({ status: 'archived' });
    expect(screen.getByRole('heading', { level: 1, name: 'Archived products & services' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Archive Item 1' })).toBeNull();
    const calls = mocked.listItems.mock.calls.length;
    await user.click(screen.getByRole('button', { name: 'Restore Item 1' }));
    expect(mocked.restoreItem).toHaveBeenCalledWith('c1', 'i1');
    await waitFor(() => expect(mocked.listItems.mock.calls.length).toBe(calls + 1));
    await toastShown('success', 'Item 1 restored successfully.');
    await user.click(screen.getByRole('button', { name: 'Back to products' }));
    expect(onNavigate).toHaveBeenCalledWith('products');
  });

  it('shows a refused archive as the page error and does not reload', async () => {
    mocked.archiveItem.mockRejectedValue({ code: 'not_found', message: 'The requested record was not found.' });
    const { user } = renderPage();
    await screen.findByRole('row', { name: /Item 1\b/ });
    const calls = mocked.listItems.mock.calls.length;
    await user.click(screen.getByRole('button', { name: 'Archive Item 1' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The requested record was not found.');
    expect(mocked.listItems.mock.calls.length).toBe(calls);
  });
});

describe('the units and categories dialog', () => {
  it('opens from the active route only and its answers replace the lookups the filters offer', async () => {
    mocked.saveCategory.mockResolvedValue({ ...LOOKUPS, categories: [...LOOKUPS.categories, { id: 'cat2', name: 'Rigging', isArchived: false }] });
    const { user } = renderPage();
    await screen.findByRole('option', { name: 'Hardware' });
    await user.click(screen.getByRole('button', { name: 'Units & categories' }));
    const dialog = screen.getByRole('dialog', { name: 'Catalog settings' });
    const categories = within(within(dialog).getByRole('region', { name: 'Categories' }));
    expect(categories.getByText('Hardware')).toBeInTheDocument();
    await user.type(categories.getByRole('textbox', { name: 'Name' }), 'Rigging');
    await user.click(categories.getByRole('button', { name: 'Add' }));
    expect(await screen.findByRole('option', { name: 'Rigging' })).toBeInTheDocument();
    expect(mocked.getCatalog).toHaveBeenCalledTimes(1);
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('is not offered on the archive route', async () => {
    renderPage(true);
    await screen.findByRole('row', { name: /Item 1\b/ });
    expect(screen.queryByRole('button', { name: 'Units & categories' })).toBeNull();
  });
});

describe('bulk archive', () => {
  it('sends one archive per selected item, reloads once, and counts them', async () => {
    mocked.archiveItem.mockResolvedValue(null);
    const { user } = renderPage();
    await user.click(await screen.findByRole('checkbox', { name: 'Select all items on this page' }));
    const bar = screen.getByRole('toolbar', { name: 'Bulk item actions' });
    expect(within(bar).getByText('10 selected')).toBeInTheDocument();
    const calls = mocked.listItems.mock.calls.length;
    await user.click(within(bar).getByRole('button', { name: 'Archive selected' }));
    await toastShown('success', '10 items archived successfully.');
    expect(mocked.archiveItem).toHaveBeenCalledTimes(10);
    await waitFor(() => expect(mocked.listItems.mock.calls.length).toBe(calls + 1));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('names exactly the items that were refused and counts only those archived', async () => {
    mocked.archiveItem.mockImplementation(async (_company, id) => {
      if (id === 'i2' || id === 'i4') throw { code: 'not_found', message: 'The requested record was not found.' };
      return null;
    });
    const { user } = renderPage();
    for (const index of [1, 2, 3, 4, 5]) await user.click(await screen.findByRole('checkbox', { name: `Select Item ${index}` }));
    await user.click(screen.getByRole('button', { name: 'Archive selected' }));
    await toastShown('success', '3 items archived successfully.');
    expect(mocked.archiveItem).toHaveBeenCalledTimes(5);
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('Not archived: Item 2, Item 4. The requested record was not found.');
    expect(toasts.filter((shown) => shown.kind === 'success')).toHaveLength(1);
    await toastShown('error', 'Not archived: Item 2, Item 4. The requested record was not found.');
  });

  it('reports nothing done and does not reload when every item is refused', async () => {
    mocked.archiveItem.mockRejectedValue('invalid args');
    const { user } = renderPage();
    await user.click(await screen.findByRole('checkbox', { name: 'Select Item 1' }));
    const calls = mocked.listItems.mock.calls.length;
    await user.click(screen.getByRole('button', { name: 'Archive selected' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Not archived: Item 1. The item could not be archived.');
    expect(toasts.filter((shown) => shown.kind === 'success')).toEqual([]);
    expect(mocked.listItems.mock.calls.length).toBe(calls);
  });
});

describe('delete', () => {
  it('asks in the page dialog, reachable by keyboard, and deletes only when confirmed', async () => {
    const browserConfirm = vi.spyOn(window, 'confirm');
    mocked.deleteItem.mockResolvedValue(null);
    const { user } = renderPage();
    await screen.findByRole('row', { name: /Item 1\b/ });
    screen.getByRole('button', { name: 'Delete Item 1' }).focus();
    await user.keyboard('{Enter}');
    const dialog = screen.getByRole('dialog', { name: 'Delete Item 1?' });
    expect(dialog).toHaveTextContent('This removes Item 1 from the product catalog.');
    // The confirm button takes the focus; Enter confirms.
    expect(within(dialog).getByRole('button', { name: 'Confirm delete' })).toHaveFocus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(mocked.deleteItem).toHaveBeenCalledWith('c1', 'i1');
    await toastShown('success', 'Item 1 deleted successfully.');
    expect(browserConfirm).not.toHaveBeenCalled();
  });

  it('cancelling deletes nothing; a refused delete keeps the dialog open with the reason', async () => {
    mocked.deleteItem.mockRejectedValueOnce({ code: 'not_found', message: 'The requested record was not found.' });
    const { user } = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Delete Item 2' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(mocked.deleteItem).not.toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: 'Delete Item 2' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Confirm delete' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The requested record was not found.');
    expect(screen.getByRole('dialog', { name: 'Delete Item 2?' })).toBeInTheDocument();
  });
});

describe('the products screen opens the editor and the dialogs', () => {
  beforeEach(() => {
    vi.clearAllMocks();
    mocked.getCatalog.mockResolvedValue(LOOKUPS);
    answerPages(3);
  });

  it.each([
    ['New item', 'editor new MYR'],
    ['Edit Item 2', 'editor i2 MYR'],
    ['Import/Export', 'transfer'],
    ['Manage Variable', 'variables'],
  ])('%s opens %s', async (button, dialog) => {
    const { user } = renderPage();
    await screen.findByText('Item 2');
    await user.click(screen.getByRole('button', { name: button }));
    expect(screen.getByRole('dialog', { name: dialog })).toBeInTheDocument();
  });

  it('reloads the list after the editor saved and closes it', async () => {
    const { user } = renderPage();
    await screen.findByText('Item 2');
    const loads = mocked.listItems.mock.calls.length;
    await user.click(screen.getByRole('button', { name: 'Edit Item 2' }));
    await user.click(screen.getByRole('button', { name: 'save stand-in' }));
    await waitFor(() => expect(mocked.listItems.mock.calls.length).toBeGreaterThan(loads));
    expect(screen.queryByRole('dialog', { name: /editor/ })).not.toBeInTheDocument();
  });

  it.each([
    ['the active list', false, '', 'No products or services yet', true],
    ['a search', false, 'teapot', 'No matching items', false],
    ['the archive', true, '', 'No archived items', false],
  ])('with nothing in %s says so and offers New item only in the active list', async (_case, archived, search, title, offered) => {
    answerPages(0);
    const { user } = renderPage(archived);
    if (search !== '') await user.type(await screen.findByRole('searchbox'), search);
    await screen.findByText(title);
    const region = screen.getByText(title).parentElement!;
    const button = within(region).queryByRole('button', { name: 'New item' });
    if (!offered) {
      expect(button).not.toBeInTheDocument();
      return;
    }
    await user.click(button!);
    expect(screen.getByRole('dialog', { name: 'editor new MYR' })).toBeInTheDocument();
  });

  it('offers neither the editor nor the dialogs on the archive route', async () => {
    renderPage(true);
    await screen.findByText('Item 2');
    for (const name of ['New item', 'Edit Item 2', 'Import/Export', 'Manage Variable'])
      expect(screen.queryByRole('button', { name })).not.toBeInTheDocument();
  });
});
