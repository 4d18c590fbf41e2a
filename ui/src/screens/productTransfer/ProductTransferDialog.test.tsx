import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { ProductTransferDialog } from './ProductTransferDialog';
import { readFileText } from './productFiles';

const commands = vi.hoisted(() => ({
  exportProducts: vi.fn(),
  productTemplate: vi.fn(),
  previewProducts: vi.fn(),
  importProducts: vi.fn(),
}));
vi.mock('./productTransferCommands', () => commands);
const files = vi.hoisted(() => ({ saveProductText: vi.fn() }));
vi.mock('./productFiles', async (original) => ({ ...(await original<typeof import('./productFiles')>()), ...files }));
const delivery = vi.hoisted(() => ({ chooseSaveTarget: vi.fn(), downloadBytes: vi.fn(), writeFileBytes: vi.fn() }));
vi.mock('../preview/pdfDelivery', () => delivery);

let toasts: ToastDetail[] = [];
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
  [...Object.values(commands), ...Object.values(files), ...Object.values(delivery)].forEach((command) => command.mockReset());
});
afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

const onImported = vi.fn();
function open() {
  onImported.mockReset();
  const view = render(
    <AppContextHarness initial={bootstrapPayload({ locale: 'en' })} actions={harnessActions()}>
      <ProductTransferDialog companyId="c1" onClose={() => {}} onImported={onImported} />
    </AppContextHarness>,
  );
  const input = view.container.querySelector<HTMLInputElement>('input[type="file"]')!;
  const choose = (name: string, text = 'Product Type,Name,SKU\n', size?: number) => {
    const file = new File([text], name);
    if (size !== undefined) Object.defineProperty(file, 'size', { value: size });
    fireEvent.change(input, { target: { files: [file] } });
  };
  return { ...view, choose };
}

const product = (sku: string) => ({ name: sku, variants: [{ sku }] });
const importButton = () => screen.getByRole('button', { name: /^Import \d+ products$|^Importing…$/ });

describe('the product import/export dialog', () => {
  it('keeps Import closed while refused rows are not accepted, then imports the valid products', async () => {
    commands.previewProducts.mockResolvedValue({
      products: [product('A-1'), product('A-2')],
      errors: [
        { row: 3, messageKey: 'productSync.invalid' },
        { row: 5, messageKey: 'productSync.unknownThing' },
      ],
    });
    commands.importProducts.mockResolvedValue({ count: 2 });
    const { choose } = open();
    choose('products.csv', 'Product Type,Name,SKU\nphysical,A,A-1\n');
    expect(await screen.findByText('2 valid')).toBeInTheDocument();
    expect(commands.previewProducts).toHaveBeenCalledWith('c1', 'csv', 'Product Type,Name,SKU\nphysical,A,A-1\n');
    expect(screen.getByText('3: Check the required product name, SKU, references, dates and typed Variable values.')).toBeInTheDocument();
    expect(screen.getByText(/^5: The product operation could not be completed/)).toBeInTheDocument();
    expect(screen.getByText('2 invalid')).toBeInTheDocument();
    expect(importButton()).toHaveTextContent('Import 2 products');
    expect(importButton()).toBeDisabled();

    fireEvent.click(screen.getByRole('checkbox', { name: 'Continue with valid products; skip the displayed errors' }));
    fireEvent.click(importButton());
    await waitFor(() => expect(onImported).toHaveBeenCalledTimes(1));
    const [companyId, sent, continueValid, operationId] = commands.importProducts.mock.calls[0]!;
    expect([companyId, sent, continueValid]).toEqual(['c1', [product('A-1'), product('A-2')], true]);
    expect(operationId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(toasts.map((toast) => toast.message)).toContain('2 products imported.');
    expect(screen.queryByText('2 valid')).not.toBeInTheDocument();
  });

  it('sends the same operation id on a retry and a new one for the next chosen file', async () => {
    commands.previewProducts.mockResolvedValue({ products: [product('A-1')], errors: [] });
    commands.importProducts.mockRejectedValueOnce({ code: 'internal', message: 'lost' }).mockResolvedValue({ count: 1 });
    const { choose } = open();
    choose('first.csv');
    await screen.findByText('1 valid');
    fireEvent.click(importButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('The product operation could not be completed.');
    expect(toasts.filter((toast) => toast.kind === 'error')).toHaveLength(1);
    fireEvent.click(importButton());
    await waitFor(() => expect(commands.importProducts).toHaveBeenCalledTimes(2));
    const first = commands.importProducts.mock.calls[0]![3];
    expect(commands.importProducts.mock.calls[1]![3]).toBe(first);
    expect(commands.importProducts.mock.calls[1]![2]).toBe(false);

    choose('second.csv');
    await screen.findByText('1 valid');
    fireEvent.click(importButton());
    await waitFor(() => expect(commands.importProducts).toHaveBeenCalledTimes(3));
    expect(commands.importProducts.mock.calls[2]![3]).not.toBe(first);
  });

  it.each([
    ['products.TXT', 'txt'],
    ['products.txt', 'txt'],
    ['products.csv', 'csv'],
    ['products', 'csv'],
  ])('previews %s as %s and shows the format chosen', async (name, format) => {
    commands.previewProducts.mockResolvedValue({ products: [], errors: [] });
    const { choose } = open();
    choose(name);
    await waitFor(() => expect(commands.previewProducts).toHaveBeenCalledWith('c1', format, 'Product Type,Name,SKU\n'));
    expect(screen.getByRole('combobox', { name: 'UTF-8 CSV or tab-separated TXT file' })).toHaveValue(format);
    expect(await screen.findByText('0 valid')).toBeInTheDocument();
    expect(importButton()).toBeDisabled();
  });

  it('refuses a file above 100 MiB before reading it', async () => {
    const { choose } = open();
    choose('huge.csv', 'x', 104_857_601);
    expect(await screen.findByRole('alert')).toHaveTextContent('This operation exceeds the safe product or file size limit.');
    expect(commands.previewProducts).not.toHaveBeenCalled();
  });

  it('saves the export where the user chose, and says nothing when the dialog was cancelled', async () => {
    commands.exportProducts.mockResolvedValue({ contents: 'a\tb\n', count: 4, skipped: 2 });
    commands.productTemplate.mockResolvedValue({ contents: 'Product Type,Name,SKU\n' });
    files.saveProductText.mockResolvedValueOnce({ kind: 'saved', fileName: 'mine.txt' }).mockResolvedValue({ kind: 'cancelled' });
    open();
    fireEvent.change(screen.getByRole('combobox', { name: 'UTF-8 CSV or tab-separated TXT file' }), { target: { value: 'txt' } });
    fireEvent.click(screen.getByRole('button', { name: 'Export products' }));
    await waitFor(() => expect(toasts).toHaveLength(2));
    expect(commands.exportProducts).toHaveBeenCalledWith('c1', 'txt');
    expect(files.saveProductText).toHaveBeenCalledWith('Export products', 'tallowen-products-export.txt', 'txt', 'a\tb\n');
    expect(toasts.map((toast) => toast.message)).toEqual([
      'Saved mine.txt to the selected folder.',
      'Product Sync completed: 0 published; 0 incoming changes applied; 2 without SKU skipped; 0 peers awaiting setup.',
    ]);

    fireEvent.click(screen.getByRole('button', { name: 'Download import template' }));
    await waitFor(() => expect(files.saveProductText).toHaveBeenCalledTimes(2));
    expect(files.saveProductText).toHaveBeenLastCalledWith(
      'Download import template',
      'tallowen-products-import-template.txt',
      'txt',
      'Product Type,Name,SKU\n',
    );
    await waitFor(() => expect(screen.getByRole('button', { name: 'Download import template' })).toBeEnabled());
    expect(toasts).toHaveLength(2);
  });
  it('says the export was downloaded when the browser downloads it', async () => {
    commands.exportProducts.mockResolvedValue({ contents: 'a,b\n', count: 1, skipped: 0 });
    files.saveProductText.mockResolvedValue({ kind: 'downloaded', fileName: 'tallowen-products-export.csv' });
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Export products' }));
    await waitFor(() => expect(toasts).toHaveLength(1));
    expect(toasts[0]?.message).toBe('Downloaded tallowen-products-export.csv through the browser.');
  });
});

describe('saving an exported text', () => {
  it.each([
    ['a chosen path', { kind: 'path', path: '/home/me/out/mine.csv' }, { kind: 'saved', fileName: 'mine.csv' }, 1, 0],
    ['no save dialog', { kind: 'download' }, { kind: 'downloaded', fileName: 'export.csv' }, 0, 1],
    ['a cancelled dialog', { kind: 'cancelled' }, { kind: 'cancelled' }, 0, 0],
  ])('answers what happened for %s', async (_case, target, expected, writes, downloads) => {
    const { saveProductText } = await vi.importActual<typeof import('./productFiles')>('./productFiles');
    delivery.chooseSaveTarget.mockResolvedValue(target);
    await expect(saveProductText('Export products', 'export.csv', 'csv', 'a,b\n')).resolves.toEqual(expected);
    expect(delivery.writeFileBytes).toHaveBeenCalledTimes(writes);
    expect(delivery.downloadBytes).toHaveBeenCalledTimes(downloads);
    if (downloads > 0) expect(delivery.downloadBytes).toHaveBeenCalledWith(expect.any(String), 'export.csv', 'text/csv;charset=utf-8');
  });
});

describe('reading a chosen file', () => {
  it('reads slice by slice with progress, keeping characters split between slices whole', async () => {
    const text = '\uFEFFName,SKU\n茶壶,T-1\n';
    const progress: [number, number][] = [];
    const file = new File([text], 'a.csv');
    await expect(readFileText(file, (done, total) => progress.push([done, total]), 5)).resolves.toBe('Name,SKU\n茶壶,T-1\n');
    const total = new TextEncoder().encode(text).length;
    expect(progress[0]).toEqual([0, total]);
    expect(progress.at(-1)).toEqual([total, total]);
    expect(progress.length).toBe(Math.ceil(total / 5) + 1);
  });
});
