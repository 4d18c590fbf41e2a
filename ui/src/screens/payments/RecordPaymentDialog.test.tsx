import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReactElement } from 'react';
import * as api from '../../api/client';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { contactGroup, customerPage, customerRecord, openInvoice as anOpenInvoice, payment } from '../../test/records';
import { RecordPaymentDialog } from './RecordPaymentDialog';

vi.mock('../../api/client', () => ({
  listCustomers: vi.fn(),
  listContactGroups: vi.fn(),
  recordGroupPayments: vi.fn(),
  listOpenInvoices: vi.fn(),
  getCustomerCredit: vi.fn(),
  recordPayment: vi.fn(),
}));

const mocked = vi.mocked(api);

const show = (element: ReactElement) =>
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      {element}
    </AppContextHarness>,
  );

const openInvoice = (id: string, number: string, balanceMinor: number, currencyCode: string) =>
  anOpenInvoice({ id, invoiceNumber: number, customerId: 'c1', customerName: 'Sakura KK', issueDate: '2026-01-01', dueDate: '2026-01-31', currencyCode, totalMinor: balanceMinor, balanceMinor });

const stored = (changes: Parameters<typeof payment>[0] = {}) =>
  payment({
    id: 'p1',
    customerId: 'c1',
    paymentNumber: 'PAY-0001',
    paymentDate: '2026-02-01',
    method: 'bank_transfer',
    amountMinor: 5000,
    allocatedMinor: 3000,
    unallocatedMinor: 2000,
    currencyCode: 'JPY',
    status: 'posted',
    customerName: 'Sakura KK',
    revision: 1,
    allocations: [{ id: 'a1', invoiceId: 'i1', invoiceNumber: 'INV-1', amountMinor: 3000 }],
    ...changes,
  });

beforeEach(() => {
  vi.clearAllMocks();
  mocked.listContactGroups.mockResolvedValue([contactGroup({ name: 'Tea clubs', memberCount: 3 })]);
  mocked.getCustomerCredit.mockResolvedValue({ unallocatedPaymentMinor: 700, availableCreditNoteMinor: 0, totalCreditMinor: 700, currencyCode: 'JPY' });
});

describe('RecordPaymentDialog', () => {
  it('records a JPY payment in whole yen, allocated oldest first, the rest kept as credit', async () => {
    mocked.listOpenInvoices.mockResolvedValue([openInvoice('i1', 'INV-1', 3000, 'JPY'), openInvoice('i2', 'INV-2', 9000, 'USD')]);
    mocked.recordPayment.mockResolvedValue(stored());
    const onRecorded = vi.fn();
    const user = userEvent.setup();
    show(<RecordPaymentDialog companyId="co" customer={{ id: 'c1', displayName: 'Sakura KK', currencyCode: 'JPY' }} onClose={vi.fn()} onRecorded={onRecorded} />);

    expect(await screen.findByRole('note')).toHaveTextContent('Available customer credit JPY 700');
    await user.type(screen.getByLabelText('Amount (JPY)'), '5000');
    await user.click(screen.getByRole('button', { name: 'Allocate oldest first' }));
    expect((screen.getByLabelText('Allocate to INV-1') as HTMLInputElement).value).toBe('3000');
    expect(screen.queryByLabelText('Allocate to INV-2')).toBeNull();
    await user.type(screen.getByLabelText('Reference'), 'TT-9');
    await user.click(screen.getByRole('button', { name: 'Record payment' }));

    await waitFor(() => expect(onRecorded).toHaveBeenCalled());
    expect(mocked.recordPayment).toHaveBeenCalledWith(
      expect.objectContaining({ customerId: 'c1', amountMinor: 5000, currencyCode: 'JPY', reference: 'TT-9', allocations: [{ invoiceId: 'i1', amountMinor: 3000 }] }),
    );
  });

  it('shows the problems beside the fields and sends nothing', async () => {
    mocked.listOpenInvoices.mockResolvedValue([openInvoice('i1', 'INV-1', 12500, 'KWD')]);
    const user = userEvent.setup();
    show(<RecordPaymentDialog companyId="co" customer={{ id: 'c1', displayName: 'Gulf Co', currencyCode: 'KWD' }} onClose={vi.fn()} onRecorded={vi.fn()} />);

    const amount = screen.getByLabelText<HTMLInputElement>('Amount (KWD)');
    await user.type(amount, '12.5005');
    await user.type(await screen.findByLabelText('Allocate to INV-1'), '13');
    await user.click(screen.getByRole('button', { name: 'Record payment' }));

    expect(amount.getAttribute('aria-invalid')).toBe('true');
    expect(amount).toHaveAccessibleName('Amount (KWD)');
    expect(amount).toHaveAccessibleDescription('Enter an amount with at most 3 decimals.');
    expect(screen.getByText('More than the invoice balance.')).toBeTruthy();
    expect(mocked.recordPayment).not.toHaveBeenCalled();
    expect(amount.value).toBe('12.5005');
  });

  it('refuses a payment date of another era beside the field, and records once it is fixed', async () => {
    mocked.listOpenInvoices.mockResolvedValue([]);
    mocked.recordPayment.mockResolvedValue(stored());
    const user = userEvent.setup();
    show(<RecordPaymentDialog companyId="co" customer={{ id: 'c1', displayName: 'Sakura KK', currencyCode: 'JPY' }} onClose={vi.fn()} onRecorded={vi.fn()} />);
    await user.type(screen.getByLabelText('Amount (JPY)'), '5000');
    const date = screen.getByLabelText('Payment date');
    await user.clear(date);
    await user.type(date, '20255-02-01');
    await user.click(screen.getByRole('button', { name: 'Record payment' }));
    expect(date).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    expect(mocked.recordPayment).not.toHaveBeenCalled();

    await user.clear(date);
    await user.type(date, '2025-02-01');
    expect(date).not.toHaveAccessibleDescription();
    await user.click(screen.getByRole('button', { name: 'Record payment' }));
    await waitFor(() => expect(mocked.recordPayment).toHaveBeenCalledWith(expect.objectContaining({ paymentDate: '2025-02-01' })));
  });

  it('finds the customer as the user types and records in the currency of that customer', async () => {
    const customers = [
      customerRecord({ id: 'c7', displayName: 'Kuwait Marine', currencyCode: 'KWD' }),
      customerRecord({ id: 'c8', displayName: 'Kyoto Tea', currencyCode: 'JPY' }),
    ];
    mocked.listCustomers.mockImplementation(async (_company, filters = {}) => {
      const search = String(filters.search ?? '').toLowerCase();
      return { items: customers.filter((entry) => entry.displayName.toLowerCase().includes(search)), total: 2, currencies: [], limit: 20, offset: 0 };
    });
    mocked.listOpenInvoices.mockResolvedValue([]);
    mocked.recordPayment.mockResolvedValue(stored({ currencyCode: 'KWD' }));
    const user = userEvent.setup();
    show(<RecordPaymentDialog companyId="co" onClose={vi.fn()} onRecorded={vi.fn()} />);

    await user.type(screen.getByLabelText('Find customer'), 'kuw');
    await waitFor(() => expect(mocked.listCustomers).toHaveBeenLastCalledWith('co', expect.objectContaining({ search: 'kuw' })));
    const choice = screen.getByRole('combobox', { name: 'Choose a customer' });
    await waitFor(() => expect(within(choice).queryByRole('option', { name: /Kyoto Tea/ })).toBeNull());
    await user.selectOptions(choice, 'c7');
    await user.type(await screen.findByLabelText('Amount (KWD)'), '12.500');
    await user.click(screen.getByRole('button', { name: 'Record payment' }));

    await waitFor(() => expect(mocked.recordPayment).toHaveBeenCalled());
    expect(mocked.recordPayment).toHaveBeenCalledWith(expect.objectContaining({ customerId: 'c7', amountMinor: 12500, currencyCode: 'KWD', allocations: [] }));
    expect(mocked.getCustomerCredit).toHaveBeenCalledWith('co', 'c7', 'KWD');
  });

  it('records one payment per member of a contact group in the company currency, and none without a group', async () => {
    mocked.listCustomers.mockResolvedValue({ items: [], total: 0, currencies: [], limit: 20, offset: 0 });
    mocked.recordGroupPayments.mockResolvedValue({ ids: ['p1', 'p2', 'p3'], count: 3 });
    const onRecorded = vi.fn();
    const user = userEvent.setup();
    show(<RecordPaymentDialog companyId="co" companyCurrency="KWD" onClose={vi.fn()} onRecorded={onRecorded} />);

    await user.click(screen.getByRole('radio', { name: 'Contact group' }));
    const group = screen.getByRole('combobox', { name: 'Contact group' });
    expect(group).toHaveAccessibleDescription('One unallocated payment will be recorded per active contact. Every member must use this payment currency.');
    await user.type(screen.getByLabelText('Amount (KWD)'), '1.5');
    await user.click(screen.getByRole('button', { name: 'Record payment' }));
    expect(screen.getByText('Choose a contact group.', { selector: '.field-error' })).toBeInTheDocument();
    expect(mocked.recordGroupPayments).not.toHaveBeenCalled();

    await user.selectOptions(group, 'g1');
    await user.click(screen.getByRole('button', { name: 'Record payment' }));
    await waitFor(() => expect(onRecorded).toHaveBeenCalledWith(null));
    expect(mocked.recordGroupPayments).toHaveBeenCalledWith(expect.objectContaining({ companyId: 'co', groupId: 'g1', amountMinor: 1500, currencyCode: 'KWD', method: 'bank_transfer' }));
    expect(mocked.recordPayment).not.toHaveBeenCalled();
  });

  it.each([
    ['names no currency before a customer is chosen', undefined, 'Amount'],
    ['names the chosen customer’s currency', { id: 'c1', displayName: 'Kedai Runcit', currencyCode: 'MYR' }, 'Amount (MYR)'],
  ])('%s beside the amount', (_case, customer, label) => {
    mocked.listCustomers.mockResolvedValue(customerPage([]));
    mocked.listOpenInvoices.mockResolvedValue([]);
    show(<RecordPaymentDialog companyId="co" customer={customer} onClose={vi.fn()} onRecorded={vi.fn()} />);
    expect(screen.getByRole('textbox', { name: label })).toHaveAttribute('name', 'amount');
  });

  it('reads as a record of received money, with its hints and placeholders', async () => {
    mocked.listOpenInvoices.mockResolvedValue([openInvoice('i1', 'INV-1', 3000, 'MYR')]);
    mocked.getCustomerCredit.mockResolvedValue({ unallocatedPaymentMinor: 0, availableCreditNoteMinor: 0, totalCreditMinor: 0, currencyCode: 'MYR' });
    show(<RecordPaymentDialog companyId="co" customer={{ id: 'c1', displayName: 'Kedai Runcit', currencyCode: 'MYR' }} onClose={vi.fn()} onRecorded={vi.fn()} />);

    expect(screen.getByRole('dialog', { name: 'Record payment' })).toHaveAccessibleDescription('Record received money locally and optionally allocate it to an open invoice.');
    expect(screen.getByLabelText('Amount (MYR)')).toHaveAttribute('placeholder', '0.00');
    expect(screen.getByLabelText('Payment date')).toBeInTheDocument();
    expect(screen.getByLabelText('Method')).toHaveValue('bank_transfer');
    expect(screen.getByLabelText('Reference')).toHaveAttribute('placeholder', 'Optional');
    expect(screen.getByLabelText('Internal notes')).toHaveAttribute('maxLength', '4000');
    const allocation = await screen.findByRole('group', { name: 'Initial allocation' });
    expect(within(allocation).getByText('Leave this unallocated to retain it as customer credit, or apply part or all of it now.')).toBeInTheDocument();
    expect(await screen.findByLabelText('Allocate to INV-1')).toBeInTheDocument();
    expect(screen.queryByRole('note')).toBeNull();
  });

  it('says so when the customers cannot be loaded, and clears it once they are', async () => {
    mocked.listCustomers.mockRejectedValueOnce({ code: 'database', message: 'The local database could not complete the operation.' });
    mocked.listCustomers.mockResolvedValue(customerPage([customerRecord({ id: 'c7', displayName: 'Kuwait Marine', currencyCode: 'KWD' })], 20));
    const user = userEvent.setup();
    show(<RecordPaymentDialog companyId="co" onClose={vi.fn()} onRecorded={vi.fn()} />);

    expect(await screen.findByRole('alert')).toHaveTextContent('The local database could not complete the operation.');
    await user.type(screen.getByLabelText('Find customer'), 'k');
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(within(screen.getByRole('combobox', { name: 'Choose a customer' })).getByRole('option', { name: /Kuwait Marine/ })).toBeInTheDocument();
  });
});
