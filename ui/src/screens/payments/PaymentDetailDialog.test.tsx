import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { companyProfile, openInvoice as anOpenInvoice, payment, pdfArtifact } from '../../test/records';
import { setDesktopRuntime } from '../../test/runtime';
import * as delivery from '../preview/pdfDelivery';
import * as engine from '../preview/pdfEngine';
import { PaymentDetailDialog } from './PaymentDetailDialog';
import type { PaymentDetail } from './paymentRecords';

vi.mock('../../api/client', () => ({
  listOpenInvoices: vi.fn(),
  allocatePayment: vi.fn(),
  reversePayment: vi.fn(),
  generateDocumentPdf: vi.fn(),
  listInvoiceTemplates: vi.fn(),
  getCompanyProfile: vi.fn(),
  recordDocumentDelivery: vi.fn(),
}));
vi.mock('../preview/pdfEngine', () => ({ createHtmlTemplatePdfArtifact: vi.fn() }));
vi.mock('../preview/pdfDelivery', async (original) => {
  const actual = await original<typeof import('../preview/pdfDelivery')>();
  return { ...actual, exportPdf: vi.fn(actual.exportPdf) };
});

const mocked = vi.mocked(api);

const stored = (changes: Parameters<typeof payment>[0] = {}) =>
  payment({
    id: 'p1',
    customerId: 'c1',
    paymentNumber: 'RCPT-0001',
    paymentDate: '2026-02-01',
    method: 'bank_transfer',
    amountMinor: 5000,
    allocatedMinor: 3000,
    unallocatedMinor: 2000,
    currencyCode: 'JPY',
    status: 'posted',
    customerName: 'Sakura KK',
    companyName: 'Acme Trading',
    revision: 3,
    isArchived: false,
    allocations: [{ id: 'a1', invoiceId: 'i1', invoiceNumber: 'INV-1', amountMinor: 3000 }],
    ...changes,
  });

const openInvoice = (id: string, currencyCode: string, balanceMinor = 9000) =>
  anOpenInvoice({ id, invoiceNumber: `INV-${id}`, customerId: 'c1', issueDate: '2026-01-01', dueDate: '2026-01-31', currencyCode, totalMinor: balanceMinor, balanceMinor });

function show(record: PaymentDetail, onChanged = vi.fn()) {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <PaymentDetailDialog companyId="co" payment={record} onClose={vi.fn()} onChanged={onChanged} />
    </AppContextHarness>,
  );
  return { user: userEvent.setup(), onChanged };
}

beforeEach(() => {
  vi.clearAllMocks();
  mocked.listOpenInvoices.mockResolvedValue([]);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the payment receipt', () => {
  it('shows the receipt and reverses a posted payment after the confirmation', async () => {
    mocked.reversePayment.mockResolvedValue(stored({ status: 'reversed', revision: 4 }));
    const { user, onChanged } = show(stored());

    expect(screen.getByRole('dialog', { name: 'Payment receipt' })).toHaveAccessibleDescription('RCPT-0001');
    expect(screen.getByText('Bank transfer')).toBeInTheDocument();
    expect(screen.getByText('INV-1')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Reverse payment' }));
    const confirmation = screen.getByRole('dialog', { name: 'Reverse payment' });
    expect(confirmation).toHaveAccessibleDescription('Reverse this posted payment? Its receipt and audit history will be retained.');
    const buttons = screen.getAllByRole('button', { name: 'Reverse payment' });
    await user.click(buttons[buttons.length - 1] as HTMLElement);

    await waitFor(() => expect(onChanged).toHaveBeenCalledWith(expect.objectContaining({ status: 'reversed', revision: 4 })));
    expect(mocked.reversePayment).toHaveBeenCalledWith('co', 'p1', 3);
  });

  it.each([
    ['JPY', 2000, '2000', '1500', 1500],
    ['MYR', 2000, '20.00', '12.5', 1250],
    ['KWD', 2000, '2.000', '1.250', 1250],
  ])('allocates part of a %s remainder in the currency digits', async (currencyCode, unallocatedMinor, placeholder, typed, expected) => {
    mocked.listOpenInvoices.mockResolvedValue([openInvoice('i2', currencyCode), openInvoice('i3', currencyCode === 'USD' ? 'MYR' : 'USD')]);
    mocked.allocatePayment.mockResolvedValue(stored({ currencyCode, unallocatedMinor: unallocatedMinor - expected }));
    const { user, onChanged } = show(stored({ currencyCode, unallocatedMinor }));

    const invoice = await screen.findByRole('combobox', { name: 'Invoice' });
    expect(screen.queryByRole('option', { name: /INV-i3/ })).toBeNull();
    await user.selectOptions(invoice, 'i2');
    const amount = screen.getByLabelText('Amount to allocate');
    expect(amount).toHaveAttribute('placeholder', placeholder);
    await user.type(amount, typed);
    await user.click(screen.getByRole('button', { name: 'Allocate' }));

    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(mocked.allocatePayment).toHaveBeenCalledWith({ companyId: 'co', paymentId: 'p1', revision: 3, allocations: [{ invoiceId: 'i2', amountMinor: expected }] });
    expect(mocked.listOpenInvoices).toHaveBeenCalledWith('co', 'c1');
  });

  it('refuses an allocation with more decimals than the currency has and sends nothing', async () => {
    mocked.listOpenInvoices.mockResolvedValue([openInvoice('i2', 'JPY')]);
    const { user } = show(stored());
    await user.selectOptions(await screen.findByRole('combobox', { name: 'Invoice' }), 'i2');
    await user.type(screen.getByLabelText('Amount to allocate'), '12.5');
    await user.click(screen.getByRole('button', { name: 'Allocate' }));
    expect(screen.getByText('Enter an amount with at most 0 decimals.')).toBeInTheDocument();
    expect(mocked.allocatePayment).not.toHaveBeenCalled();
  });

  it.each([
    ['reversed', { status: 'reversed' as const }, false],
    ['archived', { isArchived: true }, false],
    ['fully allocated', { unallocatedMinor: 0, allocatedMinor: 5000 }, false],
    ['without an open invoice of its customer', {}, true],
  ])('offers no allocation for a payment %s', async (_name, changes, asks) => {
    show(stored(changes));
    if (asks) await waitFor(() => expect(mocked.listOpenInvoices).toHaveBeenCalled());
    else expect(mocked.listOpenInvoices).not.toHaveBeenCalled();
    expect(screen.queryByRole('heading', { name: 'Allocate remaining payment' })).toBeNull();
    const reversible = (changes as Record<string, unknown>).status !== 'reversed' && (changes as Record<string, unknown>).isArchived !== true;
    expect(screen.queryByRole('button', { name: 'Reverse payment' }) !== null).toBe(reversible);
  });

  it('exports the receipt PDF under its receipt number', async () => {
    const pdf = '%PDF-1.7\n%test\n';
    mocked.generateDocumentPdf.mockResolvedValue(pdfArtifact({ fileName: 'RCPT-0001.pdf', dataBase64: btoa(pdf) }));
    const blobs: Blob[] = [];
    const objectUrls = { createObjectURL: (blob: Blob) => (blobs.push(blob), 'blob:receipt'), revokeObjectURL: vi.fn() };
    for (const [name, value] of Object.entries(objectUrls)) Object.defineProperty(URL, name, { value, configurable: true, writable: true });
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this);
    });
    const { user } = show(stored());

    await user.click(screen.getByRole('button', { name: 'Export receipt' }));

    await waitFor(() => expect(clicked).toHaveLength(1));
    expect(mocked.generateDocumentPdf).toHaveBeenCalledWith({ companyId: 'co', sourceKind: 'payment_receipt', sourceId: 'p1', template: 'modern', pageSize: 'a4', locale: 'en' });
    expect(clicked[0]?.download).toBe('RCPT-0001.pdf');
    expect(clicked[0]?.getAttribute('href')).toBe('blob:receipt');
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(blobs[0] as Blob);
    });
    expect(text).toBe(pdf);
  });

  it('opens the receipt in the document preview in its designs and records what is delivered from there', async () => {
    setDesktopRuntime(true);
    const artifact = { fileName: 'RCPT-0001.pdf', mediaType: 'application/pdf' as const, dataBase64: btoa('%PDF-1.7'), pageCount: 1 };
    vi.mocked(engine.createHtmlTemplatePdfArtifact).mockResolvedValue(artifact);
    vi.mocked(delivery.exportPdf).mockResolvedValue(true);
    mocked.listInvoiceTemplates.mockResolvedValue([]);
    mocked.getCompanyProfile.mockResolvedValue(companyProfile({ id: 'co', name: 'Acme Trading', defaultReceiptTemplateId: 'receipt:modern' }));
    mocked.recordDocumentDelivery.mockResolvedValue(null);
    try {
      const { user } = show(stored());
      await user.click(screen.getByRole('button', { name: 'Document preview' }));
      const preview = await screen.findByRole('dialog', { name: 'Document preview' });
      expect(await within(preview).findByText('RCPT-0001 · Modern Receipt')).toBeInTheDocument();
      await waitFor(() => expect(engine.createHtmlTemplatePdfArtifact).toHaveBeenCalledWith(expect.objectContaining({ templateId: 'receipt:modern', pageSize: 'a4' })));
      expect(vi.mocked(engine.createHtmlTemplatePdfArtifact).mock.calls[0]?.[0].html).toContain('RCPT-0001');
      expect(within(preview).getByRole('combobox', { name: 'Paper size' })).toBeInTheDocument();
      await user.click(await within(preview).findByRole('button', { name: 'Export PDF' }));
      await waitFor(() => expect(mocked.recordDocumentDelivery).toHaveBeenCalledWith({ companyId: 'co', sourceKind: 'payment_receipt', sourceId: 'p1', action: 'export' }));
      expect(mocked.generateDocumentPdf).not.toHaveBeenCalled();
    } finally {
      setDesktopRuntime(false);
    }
  });

  it('records the export of the receipt in the standard layout', async () => {
    setDesktopRuntime(true);
    mocked.generateDocumentPdf.mockResolvedValue(pdfArtifact({ fileName: 'RCPT-0001.pdf', dataBase64: btoa('%PDF-1.7') }));
    vi.mocked(delivery.exportPdf).mockResolvedValue(true);
    mocked.recordDocumentDelivery.mockResolvedValue(null);
    try {
      const { user } = show(stored());
      await user.click(screen.getByRole('button', { name: 'Export receipt' }));
      await waitFor(() => expect(mocked.recordDocumentDelivery).toHaveBeenCalledWith({ companyId: 'co', sourceKind: 'payment_receipt', sourceId: 'p1', action: 'export' }));
    } finally {
      setDesktopRuntime(false);
    }
  });
});
