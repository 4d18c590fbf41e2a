import { describe, expect, it } from 'vitest';
import { checkApplyForm, checkCreditAmount, checkDraftForm, checkRefundForm, draftFormState, scaleQuantity, validationField } from './creditNoteForm';
import { creditNote } from '../../test/records';
import type { CreditNoteLineRecord } from './creditNoteRecords';

const line = (changes: Partial<CreditNoteLineRecord> = {}) => ({
  id: 'l1',
  invoiceItemId: 'ii1',
  description: 'Widget',
  unit: 'pc',
  quantityScaled: 2000,
  quantityScale: 1000,
  unitPriceMinor: 2500,
  discountBasisPoints: 0,
  taxId: null,
  totalMinor: 5000,
  ...changes,
});

const credit = (changes: Parameters<typeof creditNote>[0] = {}) =>
  creditNote({
    id: 'cn1',
    companyId: 'co',
    customerId: 'cu',
    invoiceId: 'inv1',
    invoiceNumber: 'INV-1',
    status: 'issued',
    issueDate: '2026-03-01',
    currencyCode: 'MYR',
    totalMinor: 5000,
    availableMinor: 5000,
    revision: 3,
    lines: [line()],
    ...changes,
  });

describe('checkCreditAmount', () => {
  it.each([
    ['10', 'MYR', 1000, 1000],
    ['10.5', 'MYR', 1050, 1050],
    ['  7.25 ', 'MYR', 1000, 725],
    ['5000', 'JPY', 5000, 5000],
    ['12.500', 'KWD', 12500, 12500],
    ['12.5', 'KWD', 12500, 12500],
  ])('reads %j in %s with %d available as %d minor units', (text, currency, available, expected) => {
    expect(checkCreditAmount(text, currency, available)).toEqual({ amountMinor: expected, problem: null });
  });

  it.each([
    ['10.505', 'MYR', 'notAmount'],
    ['1,000', 'MYR', 'notAmount'],
    ['-5', 'MYR', 'notAmount'],
    ['', 'MYR', 'notAmount'],
    ['5000.5', 'JPY', 'notAmount'],
    ['1.2345', 'KWD', 'notAmount'],
    ['0', 'MYR', 'notPositive'],
    ['0.00', 'MYR', 'notPositive'],
    ['50.01', 'MYR', 'overAvailable'],
  ])('refuses %j in %s as %s', (text, currency, problem) => {
    expect(checkCreditAmount(text, currency, 5000)).toEqual({ amountMinor: null, problem });
  });
});

describe('the apply and refund forms', () => {
  it('builds the apply input with the credit note revision, and refuses a missing invoice', () => {
    expect(checkApplyForm('co', credit(), { invoiceId: 'inv9', amountText: '20' })).toEqual({
      input: { companyId: 'co', creditNoteId: 'cn1', invoiceId: 'inv9', amountMinor: 2000, revision: 3 },
      problem: null,
    });
    expect(checkApplyForm('co', credit(), { invoiceId: '', amountText: '20' }).problem).toBe('required');
  });

  it('leaves a blank reference out of the refund and sends no notes', () => {
    const blank = checkRefundForm('co', credit({ currencyCode: 'JPY' }), { refundDate: '2026-03-02', method: 'cash', amountText: '5000', reference: '  ' });
    expect(blank.input).toEqual({ companyId: 'co', creditNoteId: 'cn1', refundDate: '2026-03-02', amountMinor: 5000, method: 'cash', revision: 3 });
    const named = checkRefundForm('co', credit(), { refundDate: '2026-03-02', method: 'card', amountText: '1', reference: ' R-1 ' });
    expect(named.input).toMatchObject({ reference: 'R-1', amountMinor: 100 });
  });
});

describe('the draft editor', () => {
  const draft = (changes: Parameters<typeof creditNote>[0] = {}) =>
    credit({
      status: 'draft',
      reason: 'Damaged',
      internalNotes: 'keep',
      lines: [line(), line({ id: 'l2', invoiceItemId: null, unit: null, description: 'Invoice charges and rounding', quantityScaled: 1000, unitPriceMinor: -3 })],
      ...changes,
    });

  it('shows the stored lines in the currency digits and sends them back unchanged', () => {
    const kwd = draft({ currencyCode: 'KWD' });
    const form = draftFormState(kwd);
    expect(form.lines).toEqual([
      { id: 'l1', description: 'Widget', quantityText: '2', priceText: '2.500' },
      { id: 'l2', description: 'Invoice charges and rounding', quantityText: '1', priceText: '-0.003' },
    ]);
    const checked = checkDraftForm('co', kwd, form);
    expect(checked.input).toEqual({
      id: 'cn1',
      revision: 3,
      companyId: 'co',
      invoiceId: 'inv1',
      issueDate: '2026-03-01',
      reason: 'Damaged',
      internalNotes: 'keep',
      lines: [
        { id: 'l1', invoiceItemId: 'ii1', description: 'Widget', unit: 'pc', quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 2500, discountBasisPoints: 0 },
        { id: 'l2', description: 'Invoice charges and rounding', quantityScaled: 1000, quantityScale: 1000, unitPriceMinor: -3, discountBasisPoints: 0 },
      ],
    });
  });

  it('reads a smaller quantity and a JPY price in whole yen', () => {
    const jpy = draft({ currencyCode: 'JPY', lines: [line({ unitPriceMinor: 2500 })] });
    const checked = checkDraftForm('co', jpy, { issueDate: '2026-03-05', reason: ' ', notes: ' Thanks ', lines: [{ id: 'l1', description: 'Widget', quantityText: '1.5', priceText: '2400' }] });
    expect(checked.input).toMatchObject({ issueDate: '2026-03-05', notes: 'Thanks', lines: [{ quantityScaled: 1500, unitPriceMinor: 2400 }] });
    expect(checked.input).not.toHaveProperty('reason');
  });

  it.each([
    [{ id: 'l1', description: ' ', quantityText: '1', priceText: '1' }, [{ line: 0, field: 'description' }]],
    [{ id: 'l1', description: 'A', quantityText: '0', priceText: '1' }, [{ line: 0, field: 'quantity' }]],
    [{ id: 'l1', description: 'A', quantityText: '0.0001', priceText: '1' }, [{ line: 0, field: 'quantity' }]],
    [{ id: 'l1', description: 'A', quantityText: '1', priceText: '1.234' }, [{ line: 0, field: 'price' }]],
    [{ id: 'l1', description: 'A', quantityText: '1', priceText: '-1' }, [{ line: 0, field: 'price' }]],
  ])('refuses the line %j', (typed, problems) => {
    expect(checkDraftForm('co', draft({ lines: [line()] }), { issueDate: '2026-03-01', reason: '', notes: '', lines: [typed] })).toEqual({ input: null, problems });
  });

  it('sends the typed lines in their order and leaves a removed line out', () => {
    const both = draft();
    const form = draftFormState(both);
    const kept = checkDraftForm('co', both, { ...form, lines: [form.lines[1]!] });
    expect(kept.input?.lines).toEqual([expect.objectContaining({ id: 'l2', unitPriceMinor: -3 })]);
    const reordered = checkDraftForm('co', both, { ...form, lines: [form.lines[1]!, { ...form.lines[0]!, quantityText: '0' }] });
    expect(reordered).toEqual({ input: null, problems: [{ line: 1, field: 'quantity' }] });
  });

  it.each([
    ['2', 1000, 2000],
    ['0.0005', 1000, 1],
    ['1.25', 100, 125],
    ['3', 1, 3],
    ['abc', 1000, null],
    ['1e3', 1000, null],
  ])('scales the quantity %j by %d to %j', (text, scale, expected) => {
    expect(scaleQuantity(text, scale)).toBe(expected);
  });
});

describe('validationField', () => {
  it('names the field of a validation error only', () => {
    expect(validationField({ code: 'validation', field: 'amount', message: 'Enter an amount greater than zero.' })).toEqual({ field: 'amount', message: 'Enter an amount greater than zero.' });
    expect(validationField({ code: 'conflict', message: 'That change conflicts with the current record state.' })).toBeNull();
    expect(validationField('plain text')).toBeNull();
  });
});
