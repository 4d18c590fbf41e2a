import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from '../../api/client';
import type { PaymentListRecord } from '../../api/generated/contract';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { payment as paymentRecord } from '../../test/records';
import { PaymentsPage } from './PaymentsPage';

vi.mock('../../api/client', () => ({
  listPayments: vi.fn(),
  getPayment: vi.fn(),
  updatePayment: vi.fn(),
  bulkUpdatePayments: vi.fn(),
  bulkReversePayments: vi.fn(),
  setPaymentsArchived: vi.fn(),
  listOpenInvoices: vi.fn(),
}));

const mocked = vi.mocked(api);

function payment(index: number, changes: Partial<PaymentListRecord> = {}): PaymentListRecord {
  return {
    id: `p${index}`,
    paymentNumber: `RCPT-${String(index).padStart(4, '0')}`,
    paymentDate: '2026-03-01',
    customerName: `Customer ${index}`,
    method: 'cash',
    amountMinor: 10000 + index,
    allocatedMinor: 0,
    unallocatedMinor: 10000 + index,
    currencyCode: 'MYR',
    reference: null,
    status: 'posted',
    revision: 2,
    updatedAt: '2026-03-01 10:00:00',
    isArchived: false,
    ...changes,
  };
}

/** `total` payments answered twenty at a time; the row of index 2 is reversed. */
function answerPages(total = 45) {
  const all = Array.from({ length: total }, (_, index) => payment(index + 1, index === 1 ? { status: 'reversed' } : {}));
  mocked.listPayments.mockImplementation(async (_company, filters = {}) => {
    const offset = Number(filters.offset ?? 0);
    return { items: all.slice(offset, offset + 20), total, limit: 20, offset };
  });
}

function renderPage() {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <PaymentsPage />
    </AppContextHarness>,
  );
  return userEvent.setup();
}

const lastQuery = () => mocked.listPayments.mock.lastCall?.[1];
const detail = (index: number, changes: Parameters<typeof paymentRecord>[0] = {}) =>
  paymentRecord({ ...payment(index), customerId: 'c1', companyName: 'Acme Trading', ...changes });

beforeEach(() => {
  vi.clearAllMocks();
  answerPages();
  mocked.listOpenInvoices.mockResolvedValue([]);
});

describe('the payments list', () => {
  it('loads twenty at a time, newest first, and pages forward and back', async () => {
    const user = renderPage();
    await screen.findByRole('row', { name: /RCPT-0001/ });
    expect(mocked.listPayments).toHaveBeenLastCalledWith('c1', {
      search: '',
      status: null,
      method: '',
      sortBy: 'payment_date',
      sortDirection: 'desc',
      archived: false,
      limit: 20,
      offset: 0,
    });
    expect(screen.getByText('Showing 1–20 of 45')).toBeInTheDocument();
    expect(screen.getByRole('columnheader', { name: /Payment date/ })).toHaveAttribute('aria-sort', 'descending');
    expect(screen.getByRole('button', { name: 'Previous page' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await user.click(await screen.findByRole('button', { name: 'Next page' }));
    expect(await screen.findByText('Showing 41–45 of 45')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next page' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Previous page' }));
    expect(await screen.findByText('Showing 21–40 of 45')).toBeInTheDocument();
  });

  it('sorts by a new column ascending, flips the sorted one, and returns to the first page', async () => {
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Next page' }));
    await screen.findByText('Showing 21–40 of 45');
    const amount = () => screen.getByRole('columnheader', { name: /^Amount/ });
    await user.click(within(amount()).getByRole('button'));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sortBy: 'amount', sortDirection: 'asc', offset: 0 }));
    await screen.findByText('Showing 1–20 of 45');
    expect(amount()).toHaveAttribute('aria-sort', 'ascending');
    expect(screen.getByRole('columnheader', { name: /Payment date/ })).toHaveAttribute('aria-sort', 'none');
    await user.click(within(amount()).getByRole('button'));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sortBy: 'amount', sortDirection: 'desc' }));
  });

  it('keeps the search but clears the status and method filters when the archive view is toggled', async () => {
    const user = renderPage();
    await screen.findByRole('row', { name: /RCPT-0001/ });
    await user.type(screen.getByRole('searchbox'), 'RCPT');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Status' }), 'posted');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Method' }), 'cheque');
    await waitFor(() => expect(lastQuery()).toMatchObject({ search: 'RCPT', status: 'posted', method: 'cheque' }));

    await user.click(screen.getByRole('button', { name: 'Archived payments' }));
    await waitFor(() => expect(lastQuery()).toMatchObject({ search: 'RCPT', status: null, method: '', archived: true, offset: 0 }));
    expect(screen.getByRole('heading', { level: 1, name: 'Archived payments' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Record payment' })).toBeNull();
    await screen.findByRole('row', { name: /RCPT-0001/ });
    expect(screen.getByRole('button', { name: 'Restore RCPT-0001' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Edit payment details RCPT-0001' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Back to payments' }));
    await waitFor(() => expect(lastQuery()).toMatchObject({ archived: false }));
  });

  it('allows edit and reverse only for posted selections; paging clears the selection', async () => {
    const user = renderPage();
    await user.click(await screen.findByRole('checkbox', { name: 'Select RCPT-0001' }));
    const bar = screen.getByRole('region', { name: 'Bulk payment actions' });
    expect(within(bar).getByRole('button', { name: 'Edit selected' })).toBeEnabled();
    await user.click(screen.getByRole('checkbox', { name: 'Select RCPT-0002' }));
    expect(within(bar).getByText('2 selected')).toBeInTheDocument();
    expect(within(bar).getByRole('button', { name: 'Edit selected' })).toBeDisabled();
    expect(within(bar).getByRole('button', { name: 'Reverse selected' })).toBeDisabled();
    expect(within(bar).getByRole('button', { name: 'Archive selected' })).toBeEnabled();
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    await screen.findByText('Showing 21–40 of 45');
    expect(screen.queryByRole('region', { name: 'Bulk payment actions' })).toBeNull();
  });

  it('reverses the selected payments after the confirmation and loads the list again', async () => {
    mocked.bulkReversePayments.mockResolvedValue(2);
    const user = renderPage();
    await user.click(await screen.findByRole('checkbox', { name: 'Select RCPT-0001' }));
    await user.click(screen.getByRole('checkbox', { name: 'Select RCPT-0003' }));
    await user.click(screen.getByRole('button', { name: 'Reverse selected' }));
    const confirmation = screen.getByRole('dialog', { name: 'Reverse selected' });
    const calls = mocked.listPayments.mock.calls.length;
    await user.click(within(confirmation).getByRole('button', { name: 'Reverse selected' }));

    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Reverse selected' })).toBeNull());
    expect(mocked.bulkReversePayments).toHaveBeenCalledWith('c1', [
      { paymentId: 'p1', revision: 2 },
      { paymentId: 'p3', revision: 2 },
    ]);
    await waitFor(() => expect(mocked.listPayments.mock.calls.length).toBe(calls + 1));
    expect(screen.queryByRole('region', { name: 'Bulk payment actions' })).toBeNull();
  });

  it('keeps the confirmation open with an error toast when the action fails', async () => {
    mocked.setPaymentsArchived.mockRejectedValue({ code: 'conflict', message: 'That change conflicts with the current record state.' });
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Archive RCPT-0001' }));
    const confirmation = screen.getByRole('dialog', { name: 'Archive selected' });
    expect(confirmation).toHaveAccessibleDescription('Archive the selected payment records? Their receipts, allocations, and audit history will be retained.');
    await user.click(within(confirmation).getByRole('button', { name: 'Archive' }));

    await waitFor(() => expect(mocked.setPaymentsArchived).toHaveBeenCalledWith('c1', [{ id: 'p1', revision: 2 }], true));
    expect(screen.getByRole('dialog', { name: 'Archive selected' })).toBeInTheDocument();
  });

  it('opens the receipt of a clicked row, and the edit dialog that saves and shows the receipt', async () => {
    mocked.getPayment.mockResolvedValue(detail(1));
    mocked.updatePayment.mockResolvedValue(detail(1, { reference: 'TT-1', revision: 3 }));
    const user = renderPage();
    await user.click(await screen.findByText('Customer 1'));
    const receipt = await screen.findByRole('dialog', { name: 'Payment receipt' });
    expect(mocked.getPayment).toHaveBeenCalledWith('c1', 'p1');
    await user.click(within(receipt).getByRole('button', { name: 'Close receipt' }));

    await user.click(screen.getByRole('button', { name: 'Edit payment details RCPT-0001' }));
    const edit = await screen.findByRole('dialog', { name: 'Edit payment details RCPT-0001' });
    await user.type(within(edit).getByLabelText('Reference'), ' TT-1 ');
    await user.click(within(edit).getByRole('button', { name: 'Save' }));

    await screen.findByRole('dialog', { name: 'Payment receipt' });
    expect(mocked.updatePayment).toHaveBeenCalledWith({
      companyId: 'c1',
      paymentId: 'p1',
      revision: 2,
      paymentDate: '2026-03-01',
      method: 'cash',
      reference: 'TT-1',
    });
    expect(screen.queryByRole('dialog', { name: /Edit payment details/ })).toBeNull();
  });

  it.each([
    ['the edit dialog', 'Edit payment details RCPT-0001', 'Save'],
    ['the bulk edit', 'Edit 1 payments', 'Apply to selected'],
  ])('refuses a date of another era beside the field in %s and sends nothing until it is fixed', async (_name, title, submit) => {
    mocked.getPayment.mockResolvedValue(detail(1));
    mocked.updatePayment.mockResolvedValue(detail(1, { paymentDate: '2026-03-05', revision: 3 }));
    mocked.bulkUpdatePayments.mockResolvedValue(1);
    const user = renderPage();
    if (title.startsWith('Edit payment details')) {
      await user.click(await screen.findByRole('button', { name: title }));
    } else {
      await user.click(await screen.findByRole('checkbox', { name: 'Select RCPT-0001' }));
      await user.click(screen.getByRole('button', { name: 'Edit selected' }));
    }
    const dialog = await screen.findByRole('dialog', { name: title });
    const date = within(dialog).getByLabelText('Payment date');
    await user.clear(date);
    await user.type(date, '0055-03-05');
    expect(date).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    await user.click(within(dialog).getByRole('button', { name: submit }));
    expect(mocked.updatePayment).not.toHaveBeenCalled();
    expect(mocked.bulkUpdatePayments).not.toHaveBeenCalled();

    await user.clear(date);
    await user.type(date, '2026-03-05');
    expect(date).not.toHaveAccessibleDescription();
    await user.click(within(dialog).getByRole('button', { name: submit }));
    await waitFor(() => expect(mocked.updatePayment.mock.calls.length + mocked.bulkUpdatePayments.mock.calls.length).toBe(1));
    expect([...mocked.updatePayment.mock.calls, ...mocked.bulkUpdatePayments.mock.calls][0]![0]).toMatchObject({ paymentDate: '2026-03-05' });
  });

  it('shows the conflict of a stale edit in the edit dialog and keeps what was typed', async () => {
    mocked.getPayment.mockResolvedValue(detail(1));
    mocked.updatePayment.mockRejectedValue({ code: 'conflict', message: 'That change conflicts with the current record state.' });
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'Edit payment details RCPT-0001' }));
    const edit = await screen.findByRole('dialog', { name: 'Edit payment details RCPT-0001' });
    await user.type(within(edit).getByLabelText('Internal notes'), 'Paid at the counter');
    await user.click(within(edit).getByRole('button', { name: 'Save' }));

    expect(await within(edit).findByRole('alert')).toHaveTextContent('That change conflicts with the current record state.');
    expect(within(edit).getByLabelText('Internal notes')).toHaveValue('Paid at the counter');
    expect(screen.queryByRole('dialog', { name: 'Payment receipt' })).toBeNull();
  });

  it('applies a common method to the selection and refuses an empty bulk edit', async () => {
    mocked.bulkUpdatePayments.mockResolvedValue(1);
    const user = renderPage();
    await user.click(await screen.findByRole('checkbox', { name: 'Select RCPT-0001' }));
    await user.click(screen.getByRole('button', { name: 'Edit selected' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit 1 payments' });
    await user.click(within(dialog).getByRole('button', { name: 'Apply to selected' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Set a common payment date, payment method, or both.');
    expect(mocked.bulkUpdatePayments).not.toHaveBeenCalled();

    await user.selectOptions(within(dialog).getByLabelText('Method'), 'e_wallet');
    await user.click(within(dialog).getByRole('button', { name: 'Apply to selected' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Edit 1 payments' })).toBeNull());
    expect(mocked.bulkUpdatePayments).toHaveBeenCalledWith({ companyId: 'c1', payments: [{ paymentId: 'p1', revision: 2 }], method: 'e_wallet' });
  });

  it('shows the load failure and the empty states', async () => {
    mocked.listPayments.mockRejectedValueOnce('offline');
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent('Payments could not be loaded.');

    mocked.listPayments.mockResolvedValue({ items: [], total: 0, limit: 20, offset: 0 });
    const user = userEvent.setup();
    await user.type(screen.getByRole('searchbox'), 'x');
    expect(await screen.findByText('No payments yet')).toBeInTheDocument();
    expect(screen.getByText('No records')).toBeInTheDocument();
  });
});
