import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as client from '../../api/client';
import type { ExpenseRecord } from '../../api/generated/contract';
import { operationsApi } from '../../api/operations';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { customerPage, customerRecord } from '../../test/records';
import * as files from '../common/exportedFile';
import { ExpensesPage } from './ExpensesPage';

vi.mock('../../api/client', () => ({ listCustomers: vi.fn() }));
vi.mock('../common/exportedFile', () => ({ saveExportedFile: vi.fn() }));
vi.mock('../../api/operations', () => ({
  operationsApi: {
    listExpenses: vi.fn(),
    getExpenseLookups: vi.fn(),
    listProjects: vi.fn(),
    saveExpense: vi.fn(),
    addAttachment: vi.fn(),
    archiveExpense: vi.fn(),
    exportAttachment: vi.fn(),
    saveExpenseLookup: vi.fn(),
  },
}));

const ops = vi.mocked(operationsApi);

function expense(index: number, changes: Partial<ExpenseRecord> = {}): ExpenseRecord {
  return {
    id: `e${index}`,
    vendorId: null,
    vendorName: 'Orbit Office',
    categoryId: null,
    categoryName: null,
    customerId: null,
    projectId: null,
    expenseDate: '2026-03-01',
    description: `Expense ${index}`,
    amountMinor: 10000,
    taxMinor: 600,
    currencyCode: 'MYR',
    paymentMethod: 'bank_transfer',
    isBillable: false,
    revision: 2,
    updatedAt: '2026-03-01 09:00:00',
    attachments: [],
    ...changes,
  };
}

function renderPage(locale: 'en' | 'zh-CN' | 'ms-MY' = 'en') {
  render(
    <AppContextHarness initial={bootstrapPayload({ locale })} actions={harnessActions()}>
      <ExpensesPage />
    </AppContextHarness>,
  );
  return userEvent.setup();
}

beforeEach(() => {
  vi.clearAllMocks();
  vi.mocked(client.listCustomers).mockResolvedValue(customerPage([customerRecord({ id: 'cust-1', displayName: 'Bright Buyer' })]));
  ops.getExpenseLookups.mockResolvedValue({ vendors: [], categories: [] });
  ops.listProjects.mockResolvedValue([]);
  const all = Array.from({ length: 26 }, (_, index) => expense(index + 1, index === 0 ? { attachments: [{ id: 'a1', fileName: 'receipt.pdf', contentType: 'application/pdf', sizeBytes: 4, sha256: 'ab', createdAt: '2026-03-01 09:00:00' }] } : {}));
  ops.listExpenses.mockImplementation(async (input) => {
    const offset = Number(input.offset);
    return { items: all.slice(offset, offset + 25), total: 26, totalMinor: 275600, otherCurrencyTotals: [], limit: 25, offset };
  });
});

describe('the expenses list', () => {
  it('pages 25 at a time with the total of all that match', async () => {
    const user = renderPage();
    await screen.findByText('Expense 1');
    expect(ops.listExpenses).toHaveBeenCalledWith({ companyId: 'c1', search: '', limit: 25, offset: 0 });
    expect(screen.getByText('MYR 2,756.00')).toBeInTheDocument();
    expect(screen.getByText('1–25 / 26')).toBeInTheDocument();
    expect(screen.getByText('1 Receipt')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Next' }));
    expect(await screen.findByText('26–26 / 26')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next' })).toBeDisabled();
  });

  it('totals each currency the matching expenses are in, the company’s first', async () => {
    ops.listExpenses.mockResolvedValue({
      items: [expense(1), expense(2, { currencyCode: 'USD', amountMinor: 12000, taxMinor: 0 })],
      total: 3,
      totalMinor: 10600,
      otherCurrencyTotals: [
        { currencyCode: 'JPY', totalMinor: 1500 },
        { currencyCode: 'USD', totalMinor: 12000 },
      ],
      limit: 25,
      offset: 0,
    });
    renderPage();
    await screen.findByText('Expense 1');
    const total = document.querySelector('.expenses-total') as HTMLElement;
    expect(total).toHaveTextContent('Total expenses: MYR 106.00 · JPY 1,500 · USD 120.00');
  });

  it.each([
    ['en', 'Bank transfer', 'Edit Expense 1', 'Edit expense'],
    ['zh-CN', '银行转账', '编辑 Expense 1', '编辑费用'],
    ['ms-MY', 'Pindahan bank', 'Edit Expense 1', 'Edit perbelanjaan'],
  ] as const)('in %s a row names its payment method and its edit button, which opens the expense to edit', async (locale, method, edit, title) => {
    ops.listExpenses.mockResolvedValue({
      items: [expense(1), expense(2, { paymentMethod: 'crypto_coin' })],
      total: 2,
      totalMinor: 21200,
      otherCurrencyTotals: [],
      limit: 25,
      offset: 0,
    });
    const user = renderPage(locale);
    const row = (await screen.findByText('Expense 1')).closest('li') as HTMLElement;
    expect(within(row).getByText(method)).toBeInTheDocument();
    expect(within(row).queryByText('bank_transfer')).toBeNull();
    const other = screen.getByText('Expense 2').closest('li') as HTMLElement;
    expect(within(other).getByText('crypto coin')).toBeInTheDocument();
    await user.click(within(row).getByRole('button', { name: edit }));
    const dialog = screen.getByRole('dialog', { name: title });
    expect(within(dialog).getByDisplayValue('Expense 1')).toBeInTheDocument();
  });

  it('says the receipt was exported only when a file was written', async () => {
    ops.exportAttachment.mockResolvedValue({ fileName: 'receipt.pdf', mediaType: 'application/pdf', bytesBase64: 'JVBERg==', sizeBytes: 4 });
    vi.mocked(files.saveExportedFile).mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    const user = renderPage();
    const row = (await screen.findByText('Expense 1')).closest('li') as HTMLElement;
    await user.click(within(row).getByRole('button', { name: 'Edit Expense 1' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit expense' });
    await user.click(within(dialog).getByRole('button', { name: 'receipt.pdf' }));
    await waitFor(() => expect(files.saveExportedFile).toHaveBeenCalledTimes(1));
    expect(screen.queryByText('Receipt exported successfully.')).toBeNull();
    await user.click(within(dialog).getByRole('button', { name: 'receipt.pdf' }));
    await waitFor(() => expect(files.saveExportedFile).toHaveBeenCalledTimes(2));
  });

  it('requires a customer while billable and saves a new expense in minor units', async () => {
    ops.saveExpense.mockResolvedValue(expense(99));
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: 'New expense' }));
    const dialog = screen.getByRole('dialog', { name: 'New expense' });
    await user.type(within(dialog).getByLabelText('Description'), 'Paper');
    await user.type(within(dialog).getByLabelText('Amount'), '12.5');
    await user.click(within(dialog).getByLabelText('Billable to a customer'));
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(ops.saveExpense).not.toHaveBeenCalled();
    const customer = within(dialog).getByRole('combobox', { name: /^Customer/ });
    expect(customer).toHaveAccessibleDescription('Choose the customer to bill.');
    await user.selectOptions(customer, 'Bright Buyer');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(ops.saveExpense).toHaveBeenCalled());
    expect(ops.saveExpense.mock.lastCall?.[0]).toMatchObject({ companyId: 'c1', id: '', amountMinor: 1250, taxMinor: 0, customerId: 'cust-1', isBillable: true, currencyCode: 'MYR' });
  });
});

describe('the expense search', () => {
  afterEach(() => vi.useRealTimers());

  it('asks for the list once typing has paused for 180 ms, from the first page', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    renderPage();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText('Expense 1')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText('26–26 / 26')).toBeInTheDocument();
    ops.listExpenses.mockClear();
    const box = screen.getByRole('searchbox', { name: 'Search expenses…' });
    for (const text of ['p', 'pa', 'pap']) {
      fireEvent.change(box, { target: { value: text } });
      await act(() => vi.advanceTimersByTimeAsync(100));
    }
    expect(box).toHaveValue('pap');
    expect(ops.listExpenses).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(79));
    expect(ops.listExpenses).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(ops.listExpenses).toHaveBeenCalledTimes(1);
    expect(ops.listExpenses).toHaveBeenCalledWith({ companyId: 'c1', search: 'pap', limit: 25, offset: 0 });
  });
});

describe('the expense dialog', () => {
  async function openNew(currencyCode = 'MYR') {
    render(
      <AppContextHarness initial={bootstrapPayload({ companies: [{ id: 'c1', name: 'Acme Trading', currencyCode, isActive: true }] })} actions={harnessActions()}>
        <ExpensesPage />
      </AppContextHarness>,
    );
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'New expense' }));
    return { user, dialog: screen.getByRole('dialog', { name: 'New expense' }) };
  }

  it.each([
    { field: 'Amount', typed: '12.345', reason: 'Enter an amount such as 12.50.' },
    { field: 'Amount', typed: '0', reason: 'Enter an amount such as 12.50.' },
    { field: 'Tax', typed: '-1', reason: 'Enter an amount of 0 or more, such as 12.50.' },
    { field: 'Tax', typed: '0.005', reason: 'Enter an amount such as 12.50.' },
  ])('refuses $field "$typed", keeping the text with the reason beside it', async ({ field, typed, reason }) => {
    const { user, dialog } = await openNew();
    await user.type(within(dialog).getByLabelText('Description'), 'Paper');
    if (field === 'Tax') await user.type(within(dialog).getByLabelText('Amount'), '10');
    const input = within(dialog).getByLabelText(field);
    await user.clear(input);
    await user.type(input, typed);
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(input).toHaveValue(Number(typed));
    expect(input).toHaveAttribute('aria-invalid', 'true');
    expect(input).toHaveAccessibleDescription(reason);
    expect(ops.saveExpense).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog', { name: 'New expense' })).toBe(dialog);
  });

  it('refuses a date of another era beside the field and saves once it is fixed', async () => {
    ops.saveExpense.mockResolvedValue(expense(99));
    const { user, dialog } = await openNew();
    await user.type(within(dialog).getByLabelText('Description'), 'Paper');
    await user.type(within(dialog).getByLabelText('Amount'), '12.5');
    const date = within(dialog).getByLabelText('Date');
    await user.clear(date);
    await user.type(date, '0055-03-01');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(date).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    expect(ops.saveExpense).not.toHaveBeenCalled();
    await user.clear(date);
    await user.type(date, '2026-03-01');
    expect(date).not.toHaveAccessibleDescription();
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(ops.saveExpense).toHaveBeenCalledWith(expect.objectContaining({ expenseDate: '2026-03-01' })));
  });

  it('names every empty required field and lifts a reason once the field is filled', async () => {
    const { user, dialog } = await openNew();
    await user.clear(within(dialog).getByLabelText('Date'));
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    for (const field of [/^Date/, /^Description/, /^Amount/]) {
      expect(within(dialog).getByLabelText(field)).toHaveAccessibleDescription('Fill in this field.');
    }
    await user.type(within(dialog).getByLabelText(/^Description/), 'Paper');
    expect(within(dialog).getByLabelText(/^Description/)).not.toHaveAttribute('aria-invalid', 'true');
    expect(within(dialog).getByLabelText(/^Amount/)).toHaveAccessibleDescription('Fill in this field.');
    expect(ops.saveExpense).not.toHaveBeenCalled();
  });

  it.each([
    { currencyCode: 'JPY', step: '1', typed: '1250', minor: 1250, refused: '12.5', example: '1250' },
    { currencyCode: 'KWD', step: '0.001', typed: '1.25', minor: 1250, refused: '1.2505', example: '12.500' },
    { currencyCode: 'MYR', step: '0.01', typed: '12.5', minor: 1250, refused: '12.505', example: '12.50' },
  ])('takes the $currencyCode digits from the exponent table', async ({ currencyCode, step, typed, minor, refused, example }) => {
    ops.saveExpense.mockResolvedValue(expense(99, { currencyCode }));
    const { user, dialog } = await openNew(currencyCode);
    const amount = within(dialog).getByLabelText('Amount');
    expect(amount).toHaveAttribute('step', step);
    expect(amount).toHaveAttribute('min', step);
    expect(within(dialog).getByLabelText('Tax')).toHaveAttribute('step', step);
    await user.type(within(dialog).getByLabelText('Description'), 'Paper');
    await user.type(amount, refused);
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(amount).toHaveAccessibleDescription(`Enter an amount such as ${example}.`);
    expect(ops.saveExpense).not.toHaveBeenCalled();
    await user.clear(amount);
    await user.type(amount, typed);
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(ops.saveExpense).toHaveBeenCalledTimes(1));
    expect(ops.saveExpense.mock.lastCall?.[0]).toMatchObject({ amountMinor: minor, taxMinor: 0, currencyCode });
  });

  it('shows an existing expense in the company currency digits', async () => {
    ops.listExpenses.mockResolvedValue({ items: [expense(1, { amountMinor: 1250, taxMinor: 75, currencyCode: 'KWD' })], total: 1, totalMinor: 1325, otherCurrencyTotals: [], limit: 25, offset: 0 });
    render(
      <AppContextHarness initial={bootstrapPayload({ companies: [{ id: 'c1', name: 'Acme Trading', currencyCode: 'KWD', isActive: true }] })} actions={harnessActions()}>
        <ExpensesPage />
      </AppContextHarness>,
    );
    const user = userEvent.setup();
    const row = (await screen.findByText('Expense 1')).closest('li') as HTMLElement;
    await user.click(within(row).getByRole('button', { name: 'Edit Expense 1' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit expense' });
    expect(within(dialog).getByLabelText('Amount')).toHaveDisplayValue('1.250');
    expect(within(dialog).getByLabelText('Tax')).toHaveDisplayValue('0.075');
  });

  it.each([
    ['vendor', 'Add vendor', 'Vendor', 'Harbour Stationers', { vendorId: 'v-new' }],
    ['category', 'Add category', 'Category', 'Stationery', { categoryId: 'k-new' }],
  ] as const)('a %s added from the dialog is chosen there and saved with the expense', async (kind, button, field, name, saved) => {
    const id = kind === 'vendor' ? 'v-new' : 'k-new';
    ops.getExpenseLookups.mockResolvedValue({ vendors: [{ id: 'v-old', name: 'Orbit Office' }], categories: [{ id: 'k-old', name: 'Operations' }] });
    ops.saveExpenseLookup.mockResolvedValue({ id, name });
    ops.saveExpense.mockResolvedValue(expense(99));
    const { user, dialog } = await openNew();
    await user.click(within(dialog).getByRole('button', { name: button }));
    const lookup = screen.getByRole('dialog', { name: button });
    await user.type(within(lookup).getByLabelText('Name'), `  ${name} `);
    await user.click(within(lookup).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: button })).toBeNull());
    expect(ops.saveExpenseLookup).toHaveBeenCalledWith(kind, { companyId: 'c1', name });
    const choice = within(dialog).getByRole('combobox', { name: field });
    expect(choice).toHaveValue(id);
    expect(within(choice).getByRole('option', { selected: true })).toHaveTextContent(name);
    await user.type(within(dialog).getByLabelText('Description'), 'Paper');
    await user.type(within(dialog).getByLabelText('Amount'), '10');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(ops.saveExpense).toHaveBeenCalledTimes(1));
    expect(ops.saveExpense.mock.lastCall?.[0]).toMatchObject(saved);
  });
});
