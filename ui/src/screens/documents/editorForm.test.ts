import { describe, expect, it } from 'vitest';
import type { TaxRecord } from '../settings/taxRates';
import { readSalesDocument } from './documentRecords';
import {
  addDaysToIsoDate,
  calculationInput,
  canAutosave,
  changeCurrency,
  chopAction,
  conversionDueDate,
  draftInput,
  formAfterSave,
  formFromDocument,
  groupDraftInput,
  mergeSavedForm,
  newDocumentForm,
  newLine,
  statusActions,
  type EditorForm,
  type EditorLine,
} from './editorForm';

const TAXES: TaxRecord[] = [
  { id: 'sst', name: 'SST', rateBasisPoints: 600, calculationType: 'exclusive', taxCategory: 'standard', isDefault: true },
  { id: 'gst', name: 'GST', rateBasisPoints: 825, calculationType: 'inclusive', taxCategory: 'standard', isDefault: false },
];

function line(changes: Partial<EditorLine> = {}): EditorLine {
  return { ...newLine(TAXES), description: 'Design', quantity: '2', unitPrice: '150.00', discount: '10', ...changes };
}

function form(changes: Partial<EditorForm> = {}): EditorForm {
  const base = newDocumentForm('invoice', '2026-03-01', null, TAXES);
  return { ...base, customer: { ...base.customer, name: 'Acme Sdn Bhd' }, lines: [line()], ...changes };
}

describe('a new document', () => {
  it.each([
    ['invoice', '2026-03-01', '2026-03-31'],
    ['quote', '2026-03-01', '2026-03-15'],
    ['invoice', '2026-12-15', '2027-01-14'],
    ['quote', '2024-02-20', '2024-03-05'],
  ] as const)('a new %s on %s is due on %s', (kind, today, due) => {
    const created = newDocumentForm(kind, today, null, TAXES);
    expect([created.issueDate, created.dueDate]).toEqual([today, due]);
    expect(created.lines).toHaveLength(1);
    expect(created.lines[0]).toMatchObject({ quantity: '1', unitPrice: '0.00', discount: '0', taxId: 'sst', id: null });
  });

  it('counts days at local noon across a change of daylight saving', () => {
    expect(addDaysToIsoDate('2026-03-28', 2)).toBe('2026-03-30');
    expect(addDaysToIsoDate('2026-10-24', 7)).toBe('2026-10-31');
  });

  it('formats the company’s default shipping and rounding in its currency’s digits', () => {
    const profile = {
      currencyCode: 'KWD',
      defaultDocumentDiscountType: 'percentage',
      defaultShippingMinor: 1500,
      defaultRoundingMinor: -5,
      termsAndConditions: 'Net 30',
      defaultShowLineDiscount: false,
      defaultShowDocumentDiscount: true,
      defaultShowShipping: true,
      defaultShowTax: true,
      defaultShowSignature: false,
      defaultChopStyle: 'round',
    } as Parameters<typeof newDocumentForm>[2];
    const created = newDocumentForm('quote', '2026-03-01', profile, []);
    expect(created).toMatchObject({ currencyCode: 'KWD', discountType: 'percentage', shipping: '1.500', rounding: '-0.005', terms: 'Net 30' });
    expect(created.presentation).toMatchObject({ showLineDiscount: false, showSignature: false, chopStyle: 'round' });
    expect(created.lines[0]!.taxId).toBe('');
  });
});

describe('the calculation input', () => {
  it('sends thousandths of the quantity, minor units and basis points, and each line’s tax', () => {
    const input = calculationInput(
      form({
        discountType: 'percentage',
        discountValue: '5',
        shipping: '12.00',
        rounding: '-5.00',
        lines: [line(), line({ quantity: '1.5', unitPrice: '40', discount: '', taxId: 'gst' }), line({ quantity: '0.125', taxId: '' })],
      }),
      TAXES,
    );
    expect(input).toEqual({
      currencyCode: 'MYR',
      documentDiscountType: 'percentage',
      documentDiscountValue: 500,
      shippingMinor: 1200,
      roundingMinor: -500,
      lines: [
        { quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 15000, discountBasisPoints: 1000, taxRateBasisPoints: 600, taxCalculationType: 'exclusive' },
        { quantityScaled: 1500, quantityScale: 1000, unitPriceMinor: 4000, discountBasisPoints: 0, taxRateBasisPoints: 825, taxCalculationType: 'inclusive' },
        { quantityScaled: 125, quantityScale: 1000, unitPriceMinor: 15000, discountBasisPoints: 1000, taxRateBasisPoints: 0, taxCalculationType: 'exclusive' },
      ],
    });
  });

  it('reads amounts with the currency’s own digits', () => {
    const yen = changeCurrency(form(), 'JPY');
    expect(yen).toMatchObject({ shipping: '0', rounding: '0' });
    expect(calculationInput({ ...yen, shipping: '500', lines: [line({ unitPrice: '1200' })] }, TAXES)).toMatchObject({
      shippingMinor: 500,
      lines: [{ unitPriceMinor: 1200 }],
    });
    expect(calculationInput({ ...yen, shipping: '500.00' }, TAXES)).toBeNull();
    const dinar = changeCurrency(form({ discountType: 'fixed' }), 'KWD');
    expect(calculationInput({ ...dinar, discountValue: '1.250', lines: [line({ unitPrice: '3.125' })] }, TAXES)).toMatchObject({
      documentDiscountValue: 1250,
      shippingMinor: 0,
      lines: [{ unitPriceMinor: 3125 }],
    });
  });

  it.each<[string, Partial<EditorForm>]>([
    ['a blank description', { lines: [line({ description: '  ' })] }],
    ['a quantity of 0', { lines: [line({ quantity: '0' })] }],
    ['a negative quantity', { lines: [line({ quantity: '-1' })] }],
    ['a price written with a comma', { lines: [line({ unitPrice: '1,50' })] }],
    ['a price with three decimals in ringgit', { lines: [line({ unitPrice: '1.505' })] }],
    ['a discount of 101', { lines: [line({ discount: '101' })] }],
    ['a negative shipping', { shipping: '-1.00' }],
    ['a currency that is not three capital letters', { currencyCode: 'MY' }],
    ['a percentage document discount above 100', { discountType: 'percentage', discountValue: '100.5' }],
    ['a tax the company no longer offers', { lines: [line({ taxId: 'archived' })] }],
  ])('is none with %s, and so is the draft input', (_case, changes) => {
    const incomplete = form(changes);
    expect(calculationInput(incomplete, TAXES)).toBeNull();
    expect(draftInput(incomplete, 'c1', TAXES)).toBeNull();
  });
});

describe('the draft input', () => {
  it('carries the id and revision of a saved draft and leaves blank texts out', () => {
    const input = draftInput(
      form({
        id: 'd1',
        revision: 4,
        reference: '  PO-7  ',
        customerNotes: ' ',
        terms: 'Net 30',
        lines: [line({ id: 'l1', itemId: 'i1', unit: ' hr ', subDescription: 'Phase 1' }), line({ taxId: '' })],
      }),
      'c1',
      TAXES,
    );
    expect(input).toMatchObject({ id: 'd1', revision: 4, companyId: 'c1', kind: 'invoice', customerName: 'Acme Sdn Bhd', customerReference: 'PO-7', terms: 'Net 30' });
    expect(input).not.toHaveProperty('customerId');
    expect(input).not.toHaveProperty('customerNotes');
    expect(input?.lines).toEqual([
      { id: 'l1', itemId: 'i1', description: 'Design', subDescription: 'Phase 1', unit: 'hr', quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 15000, discountBasisPoints: 1000, taxId: 'sst' },
      { description: 'Design', quantityScaled: 2000, quantityScale: 1000, unitPriceMinor: 15000, discountBasisPoints: 1000 },
    ]);
  });

  it('needs a chosen customer or a typed name, both dates and a company', () => {
    const noCustomer = form({ customer: { id: null, name: ' ', email: '', phone: '', address: '', taxNumber: '' } });
    expect(draftInput(noCustomer, 'c1', TAXES)).toBeNull();
    expect(draftInput({ ...noCustomer, customer: { ...noCustomer.customer, id: 'cu1' } }, 'c1', TAXES)).toMatchObject({ customerId: 'cu1' });
    expect(draftInput(form({ dueDate: '' }), 'c1', TAXES)).toBeNull();
    expect(draftInput(form(), '', TAXES)).toBeNull();
  });

  it('copies for a contact group without id, revision or customer, and needs no customer', () => {
    const saved = form({ id: 'd1', revision: 3, customer: { id: 'cu1', name: 'Acme', email: 'a@acme.example', phone: '', address: '', taxNumber: '' } });
    const input = groupDraftInput(saved, 'c1', TAXES);
    expect(input).toMatchObject({ companyId: 'c1', kind: 'invoice', lines: [{ description: 'Design' }] });
    for (const key of ['id', 'revision', 'customerId', 'customerName', 'customerEmail']) expect(input).not.toHaveProperty(key);
    expect(groupDraftInput(form({ customer: { id: null, name: '', email: '', phone: '', address: '', taxNumber: '' } }), 'c1', TAXES)).not.toBeNull();
    expect(groupDraftInput(form({ lines: [line({ quantity: '0' })] }), 'c1', TAXES)).toBeNull();
  });

  it('waits for autosave while the customer name is being typed', () => {
    expect(canAutosave(form(), 'c1', TAXES)).toBe(true);
    expect(canAutosave(form({ customerPending: true }), 'c1', TAXES)).toBe(false);
  });
});

describe('saved answers', () => {
  const stored = readSalesDocument({
    id: 'd1',
    kind: 'invoice',
    status: 'draft',
    customerId: 'cu-new',
    customerName: 'Acme Sdn Bhd',
    issueDate: '2026-03-01',
    dueDate: '2026-03-31',
    currencyCode: 'MYR',
    documentDiscountType: 'percentage',
    documentDiscountValue: 1250,
    shippingMinor: 1200,
    roundingMinor: -3,
    presentationJson: '{"showLineDiscount":false,"showDocumentDiscount":true,"showShipping":true,"showTax":true,"showSignature":true,"chopLabel":"PAID","chopStyle":"round"}',
    revision: 1,
    lines: [
      { id: 'l1', description: 'Design', quantityScaled: 1500, quantityScale: 1000, unitPriceMinor: 4000, discountBasisPoints: 250, taxId: 'sst', subDescription: 'Phase 1' },
      { id: 'l2', description: 'Hosting', quantityScaled: 3, quantityScale: 1, unitPriceMinor: 5, discountBasisPoints: 0, taxId: null },
    ],
  });

  it('fills the form from a stored document', () => {
    const filled = formFromDocument(stored);
    expect(filled).toMatchObject({ id: 'd1', revision: 1, discountValue: '12.5', shipping: '12.00', rounding: '-0.03', customer: { id: 'cu-new' } });
    expect(filled.presentation).toMatchObject({ showLineDiscount: false, chopLabel: 'PAID', chopStyle: 'round' });
    expect(filled.lines).toEqual([
      expect.objectContaining({ key: 'l1', id: 'l1', quantity: '1.5', unitPrice: '40.00', discount: '2.5', taxId: 'sst', showSubDescription: true }),
      expect.objectContaining({ key: 'l2', id: 'l2', quantity: '3', unitPrice: '0.05', discount: '0', taxId: '', showSubDescription: false }),
    ]);
    expect(formFromDocument({ ...stored, presentationJson: 'not json' }).presentation.showLineDiscount).toBe(true);
  });

  it('takes the stored id, revision, customer and line ids into the form that was sent', () => {
    const sent = form({ lines: [line({ key: 'a' }), line({ key: 'b' })] });
    const after = formAfterSave(sent, stored);
    expect(after).toMatchObject({ id: 'd1', revision: 1, customer: { id: 'cu-new', name: 'Acme Sdn Bhd' } });
    expect(after.lines.map((entry) => [entry.key, entry.id])).toEqual([
      ['a', 'l1'],
      ['b', 'l2'],
    ]);
  });

  it('folds the answer into edits made meanwhile: texts stay, ids match by line key, another customer is kept', () => {
    const sent = formAfterSave(form({ lines: [line({ key: 'a' }), line({ key: 'b' })] }), stored);
    const pending = form({
      reference: 'typed meanwhile',
      lines: [line({ key: 'b', description: 'moved up' }), line({ key: 'a' }), line({ key: 'c' })],
    });
    const merged = mergeSavedForm(sent, pending);
    expect(merged).toMatchObject({ id: 'd1', revision: 1, reference: 'typed meanwhile', customer: { id: 'cu-new' } });
    expect(merged.lines.map((entry) => [entry.key, entry.id, entry.description])).toEqual([
      ['b', 'l2', 'moved up'],
      ['a', 'l1', 'Design'],
      ['c', null, 'Design'],
    ]);
    const otherCustomer = mergeSavedForm(sent, { ...pending, customer: { ...pending.customer, name: 'Someone Else' } });
    expect(otherCustomer.customer.id).toBeNull();
  });
});

describe('actions and currency', () => {
  it.each([
    ['invoice', null, ['issue']],
    ['invoice', 'draft', ['issue']],
    ['invoice', 'issued', ['void']],
    ['invoice', 'overdue', ['void']],
    ['invoice', 'paid', []],
    ['invoice', 'void', []],
    ['quote', 'issued', ['reject', 'accept']],
    ['quote', 'accepted', ['convert']],
    ['quote', 'converted', []],
    ['quote', 'expired', []],
  ] as const)('a %s in status %s offers %j', (kind, status, actions) => {
    expect(statusActions(kind, status)).toEqual(actions);
  });

  it('converts with a due date 30 days out, never before the quote’s issue date', () => {
    expect(conversionDueDate('2026-03-01', '2026-02-01')).toBe('2026-03-31');
    expect(conversionDueDate('2026-03-01', '2026-06-01')).toBe('2026-06-01');
  });

  it('a new valid currency clears the price, link and tax of catalogue lines and keeps typed ones', () => {
    const before = form({ lines: [line({ itemId: 'i1', unitPrice: '99.00' }), line({ unitPrice: '5.00' }), line({ unitPrice: '0.00' })] });
    const after = changeCurrency(before, 'jpy');
    expect(after.currencyCode).toBe('JPY');
    expect(after.lines[0]).toMatchObject({ itemId: null, taxId: '', unitPrice: '0' });
    expect(after.lines[1]).toEqual(before.lines[1]);
    expect(after.lines[2]).toEqual({ ...before.lines[2], unitPrice: '0' });
    expect(changeCurrency(before, 'U1S').currencyCode).toBe('US');
    expect(changeCurrency(before, 'US').lines).toBe(before.lines);
  });
});

describe('the status chop', () => {
  it.each([
    ['ISSUED', 'invoice', null, 'issue'],
    [' issued ', 'quote', 'draft', 'issue'],
    ['ISSUED', 'invoice', 'issued', null],
    ['PAYMENT RECEIVED', 'invoice', 'issued', null],
    ['Paid', 'invoice', 'issued', null],
    ['ACCEPTED', 'quote', 'issued', 'accept'],
    ['rejected', 'quote', 'issued', 'reject'],
    ['ACCEPTED', 'quote', 'draft', null],
    ['VOID', 'invoice', 'overdue', 'void'],
    ['VOID', 'invoice', 'draft', null],
    ['VOID', 'quote', 'issued', null],
  ] as const)('the label %j on a %s in status %s applies %s', (label, kind, status, action) => {
    expect(chopAction(label, kind, status)).toBe(action);
  });
});
