import { render, screen, waitFor, within } from '@testing-library/react';
import type { DocumentStatus } from '../../api/generated/contract';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import type { CreditNoteListRecord } from '../../api/generated/contract';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { creditNote, creditNoteListRecord, documentListRecord } from '../../test/records';
import { CreditNotesScreen } from './CreditNotesScreen';

vi.mock('../../api/client', () => ({
  listCreditNotes: vi.fn(),
  getCreditNote: vi.fn(),
  setCreditNoteArchived: vi.fn(),
  setCreditNotesArchived: vi.fn(),
  listDocuments: vi.fn(),
  createCreditNoteFromInvoice: vi.fn(),
  listOpenInvoices: vi.fn(),
}));

const mocked = vi.mocked(api);

const row = (index: number, changes: Partial<CreditNoteListRecord> = {}) =>
  creditNoteListRecord({
    id: `cn${index}`,
    creditNoteNumber: `CN-${String(index).padStart(4, '0')}`,
    status: 'issued',
    issueDate: '2026-03-01',
    customerName: 'Sakura KK',
    invoiceNumber: `INV-${index}`,
    currencyCode: 'KWD',
    totalMinor: 12500,
    availableMinor: 12500,
    revision: index + 1,
    isArchived: false,
    ...changes,
  });

const invoice = (id: string, number: string, status: DocumentStatus) =>
  documentListRecord({
    id,
    number,
    status,
    customerName: 'Sakura KK',
    issueDate: '2026-02-01',
    dueDate: '2026-02-28',
    currencyCode: 'JPY',
    totalMinor: 5000,
    balanceMinor: 5000,
    revision: 1,
  });

const show = (archived = false) => {
  const onNavigate = vi.fn();
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <CreditNotesScreen archived={archived} onNavigate={onNavigate} />
    </AppContextHarness>,
  );
  return { onNavigate, user: userEvent.setup() };
};

const lastListQuery = () => mocked.listCreditNotes.mock.calls.at(-1)?.[1];

beforeEach(() => {
  vi.clearAllMocks();
  // A fresh page for every call, as the program answers.
  mocked.listCreditNotes.mockImplementation(async () => ({ items: [row(1), row(2, { status: 'draft', creditNoteNumber: null })], total: 45, limit: 20, offset: 0 }));
  mocked.listOpenInvoices.mockResolvedValue([]);
});

describe('CreditNotesScreen', () => {
  it('lists twenty at a time by credit date, sorts, pages and clears the selection', async () => {
    const { user } = show();
    expect(await screen.findByText('CN-0001')).toBeTruthy();
    expect(lastListQuery()).toEqual({ search: '', status: null, archived: false, sortBy: 'credit_date', sortDirection: 'desc', limit: 20, offset: 0 });
    expect(screen.getAllByText('KWD 12.500')).toHaveLength(4);
    expect(screen.getByText('Showing 1–2 of 45')).toBeTruthy();

    await user.click(screen.getByLabelText('Select CN-0001'));
    expect(screen.getByRole('region', { name: 'Bulk credit-note actions' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Total' }));
    await waitFor(() => expect(lastListQuery()).toMatchObject({ sortBy: 'total', sortDirection: 'desc', offset: 0 }));
    expect(screen.queryByRole('region', { name: 'Bulk credit-note actions' })).toBeNull();
    await user.click(await screen.findByRole('button', { name: 'Total' }));
    await waitFor(() => expect(lastListQuery()).toMatchObject({ sortBy: 'total', sortDirection: 'asc' }));
    await user.click(await screen.findByRole('button', { name: 'Next page' }));
    await waitFor(() => expect(lastListQuery()).toMatchObject({ offset: 20 }));
    await user.selectOptions(screen.getByLabelText('Status'), 'partially_applied');
    await waitFor(() => expect(lastListQuery()).toMatchObject({ status: 'partially_applied', offset: 0 }));
  });

  it('archives the selected rows after a confirmation, and keeps the confirmation open with the message when it fails', async () => {
    mocked.setCreditNotesArchived.mockRejectedValueOnce({ code: 'conflict', message: 'That change conflicts with the current record state.' }).mockResolvedValueOnce(2);
    const { user } = show();
    await user.click(await screen.findByLabelText('Select all credit notes on this page'));
    await user.click(screen.getByRole('button', { name: 'Archive selected' }));
    const confirm = screen.getByRole('dialog', { name: 'Archive selected' });
    await user.click(within(confirm).getByRole('button', { name: 'Archive' }));
    expect(await screen.findByText('That change conflicts with the current record state.', { selector: '.page-error' })).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'Archive selected' })).toBeTruthy();
    await user.click(within(screen.getByRole('dialog', { name: 'Archive selected' })).getByRole('button', { name: 'Archive' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Archive selected' })).toBeNull());
    expect(mocked.setCreditNotesArchived).toHaveBeenLastCalledWith('c1', [expect.objectContaining({ id: 'cn1', revision: 2 }), expect.objectContaining({ id: 'cn2', revision: 3 })], true);
    await waitFor(() => expect(mocked.listCreditNotes.mock.calls.length).toBeGreaterThan(1));
  });

  it('in the archive view restores a row at once and opens nothing', async () => {
    mocked.setCreditNoteArchived.mockResolvedValue(null);
    const { user, onNavigate } = show(true);
    expect(await screen.findByRole('heading', { level: 1, name: 'Archived credit notes' })).toBeTruthy();
    expect(lastListQuery()).toMatchObject({ archived: true });
    expect(screen.queryByRole('button', { name: 'Create credit note' })).toBeNull();
    await user.click(await screen.findByText('CN-0001'));
    expect(mocked.getCreditNote).not.toHaveBeenCalled();
    await user.click(await screen.findByRole('button', { name: 'Restore CN-0001' }));
    await waitFor(() => expect(mocked.setCreditNoteArchived).toHaveBeenCalledWith('c1', expect.objectContaining({ id: 'cn1', revision: 2 }), false));
    await user.click(screen.getByRole('button', { name: 'Back to credit notes' }));
    expect(onNavigate).toHaveBeenCalledWith('credit-notes');
  });

  it('creates a draft from an invoice found by searching, then opens it in the credit-note dialog', async () => {
    mocked.listDocuments.mockImplementation((_company, _kind, filters) =>
      Promise.resolve({
        items: filters?.search === 'INV-0150' ? [invoice('i150', 'INV-0150', 'paid')] : [invoice('i1', 'INV-0001', 'issued'), invoice('i2', 'INV-0002', 'draft')],
        total: 2,
        limit: 100,
        offset: 0,
      }),
    );
    mocked.createCreditNoteFromInvoice.mockResolvedValue(
      creditNote({ id: 'cn3', status: 'draft', customerName: 'Sakura KK', currencyCode: 'JPY', revision: 4, invoiceId: 'i150', invoiceNumber: 'INV-0150' }),
    );
    const { user } = show();
    await user.click(await screen.findByRole('button', { name: 'Create credit note' }));
    const dialog = screen.getByRole('dialog', { name: 'Create credit note' });
    const choice = within(dialog).getByLabelText('Source invoice');
    await waitFor(() => expect(within(choice).getByText('INV-0001 · Sakura KK · JPY 5,000')).toBeTruthy());
    expect(within(choice).queryByText(/INV-0002/)).toBeNull();

    await user.type(within(dialog).getByLabelText('Search invoices'), 'INV-0150');
    await waitFor(() => expect(within(choice).getByText(/INV-0150/)).toBeTruthy());
    expect(mocked.listDocuments).toHaveBeenLastCalledWith('c1', 'invoice', expect.objectContaining({ search: 'INV-0150', archived: false, limit: 100, offset: 0 }));
    await user.selectOptions(choice, 'i150');
    await user.clear(within(dialog).getByLabelText('Credit date'));
    await user.type(within(dialog).getByLabelText('Credit date'), '2026-03-09');
    await user.click(within(dialog).getByRole('button', { name: 'Create draft' }));

    await waitFor(() => expect(mocked.createCreditNoteFromInvoice).toHaveBeenCalledWith('c1', 'i150', '2026-03-09'));
    expect(await screen.findByRole('dialog', { name: 'Credit-note draft' })).toBeTruthy();
    expect(screen.getByText('For invoice INV-0150')).toBeTruthy();
  });

  it('keeps the create button disabled with no invoice to offer, and shows a refused date beside the date field', async () => {
    mocked.listDocuments.mockResolvedValueOnce({ items: [invoice('i2', 'INV-0002', 'draft')], total: 1, limit: 100, offset: 0 });
    mocked.listDocuments.mockResolvedValue({ items: [invoice('i1', 'INV-0001', 'overdue')], total: 1, limit: 100, offset: 0 });
    mocked.createCreditNoteFromInvoice.mockRejectedValue({ code: 'validation', field: 'issueDate', message: 'Enter a valid date.' });
    const { user } = show();
    await user.click(await screen.findByRole('button', { name: 'Create credit note' }));
    const dialog = screen.getByRole('dialog', { name: 'Create credit note' });
    expect(await within(dialog).findByText('No issued invoice matches.')).toBeTruthy();
    expect((within(dialog).getByRole('button', { name: 'Create draft' }) as HTMLButtonElement).disabled).toBe(true);

    await user.type(within(dialog).getByLabelText('Search invoices'), '1');
    await within(dialog).findByText(/INV-0001/);
    await user.selectOptions(within(dialog).getByLabelText('Source invoice'), 'i1');
    await user.click(within(dialog).getByRole('button', { name: 'Create draft' }));
    const sentence = await within(dialog).findByText('Enter a valid date.');
    expect(within(dialog).getByLabelText('Credit date').getAttribute('aria-describedby')).toBe(sentence.id);
    expect((within(dialog).getByLabelText('Source invoice') as HTMLSelectElement).value).toBe('i1');

    // The program's refusal goes once the date changes; a year of another era is refused before anything is sent.
    const date = within(dialog).getByLabelText('Credit date');
    await user.clear(date);
    await user.type(date, '1899-03-09');
    expect(within(dialog).queryByText('Enter a valid date.')).toBeNull();
    expect(date).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    await user.click(within(dialog).getByRole('button', { name: 'Create draft' }));
    expect(mocked.createCreditNoteFromInvoice).toHaveBeenCalledTimes(1);
  });
});
