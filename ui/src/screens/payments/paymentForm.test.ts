import { describe, expect, it } from 'vitest';
import { autoAllocate, checkPaymentForm, paymentAmountMinor, type PaymentFormState } from './paymentForm';
import { openInvoice } from '../../test/records';
import type { OpenInvoice } from './paymentRecords';

describe('payment amounts in the currency digits', () => {
  it.each([
    ['5000', 'JPY', 5000],
    ['5000.5', 'JPY', null],
    ['12.500', 'KWD', 12500],
    ['12.5', 'KWD', 12500],
    ['12.5000', 'KWD', null],
    ['12.50', 'MYR', 1250],
    ['12', 'MYR', 1200],
    ['12.505', 'MYR', null],
    [' 0.01 ', 'MYR', 1],
    ['-5', 'MYR', null],
    ['1,000', 'MYR', null],
    ['', 'MYR', null],
  ])('"%s" %s is %s minor units', (text, currency, expected) => {
    expect(paymentAmountMinor(text, currency)).toBe(expected);
  });
});

const invoice = (id: string, balanceMinor: number, currencyCode: string): OpenInvoice =>
  openInvoice({ id, invoiceNumber: `INV-${id}`, issueDate: '2026-01-01', dueDate: '2026-01-31', currencyCode, totalMinor: balanceMinor, balanceMinor });

const form = (overrides: Partial<PaymentFormState>): PaymentFormState => ({
  customerId: 'c1',
  currencyCode: 'MYR',
  amountText: '',
  paymentDate: '2026-02-01',
  method: 'bank_transfer',
  reference: '',
  notes: '',
  allocationTexts: {},
  ...overrides,
});

describe('allocation to open invoices', () => {
  it.each([
    ['JPY', '5000', [3000, 4000], { a: '3000', b: '2000' }],
    ['KWD', '12.500', [10000, 4000], { a: '10.000', b: '2.500' }],
    ['MYR', '10.00', [400, 300], { a: '4.00', b: '3.00' }],
  ])('%s %s fills the invoices oldest first', (currency, amount, balances, expected) => {
    const invoices = balances.map((balance, index) => invoice(index === 0 ? 'a' : 'b', balance, currency));
    expect(autoAllocate(amount, currency, invoices)).toEqual(expected);
  });

  it('builds the input with the currency digits and keeps the rest as credit', () => {
    const invoices = [invoice('a', 3000, 'JPY')];
    const checked = checkPaymentForm('co', form({ currencyCode: 'JPY', amountText: '5000', reference: ' TT-1 ', allocationTexts: { a: '3000' } }), invoices);
    expect(checked.problems).toEqual([]);
    expect(checked.unallocatedMinor).toBe(2000);
    expect(checked.input).toEqual({
      companyId: 'co',
      customerId: 'c1',
      paymentDate: '2026-02-01',
      method: 'bank_transfer',
      amountMinor: 5000,
      currencyCode: 'JPY',
      reference: 'TT-1',
      allocations: [{ invoiceId: 'a', amountMinor: 3000 }],
    });
  });

  it.each([
    ['blank amount', form({ amountText: '' }), [{ field: 'amount', kind: 'notAmount' }]],
    ['zero amount', form({ amountText: '0' }), [{ field: 'amount', kind: 'notPositive' }]],
    ['no customer', form({ customerId: '', amountText: '1' }), [{ field: 'customerId', kind: 'required' }]],
    ['no date', form({ paymentDate: ' ', amountText: '1' }), [{ field: 'paymentDate', kind: 'required' }]],
    ['share above balance', form({ amountText: '50', allocationTexts: { a: '40.01' } }), [{ field: 'allocation', invoiceId: 'a', kind: 'overBalance' }]],
    ['share not an amount', form({ amountText: '5', allocationTexts: { a: '1.234' } }), [{ field: 'allocation', invoiceId: 'a', kind: 'notAmount' }]],
    ['shares above the amount', form({ amountText: '5', allocationTexts: { a: '6' } }), [{ field: 'allocations', kind: 'overAmount' }]],
    ['shares one minor unit above the amount', form({ amountText: '30', allocationTexts: { a: '30.01' } }), [{ field: 'allocations', kind: 'overAmount' }]],
  ])('%s is refused', (_name, state, problems) => {
    const checked = checkPaymentForm('co', state, [invoice('a', 4000, 'MYR')]);
    expect(checked.input).toBeNull();
    expect(checked.problems).toEqual(problems);
  });

  it('takes shares that add up to exactly the amount, leaving no credit', () => {
    const checked = checkPaymentForm('co', form({ amountText: '30', allocationTexts: { a: '30.00' } }), [invoice('a', 4000, 'MYR')]);
    expect(checked.problems).toEqual([]);
    expect(checked.unallocatedMinor).toBe(0);
  });
});
