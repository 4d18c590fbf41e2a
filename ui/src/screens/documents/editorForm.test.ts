import { describe, expect, it } from 'vitest';
import type { TaxRecord } from '../settings/taxRates';
import { documentLine, salesDocument } from '../templates/testing';
import {
  addDaysToIsoDate,
  calculationInput,
  canAutosave,
  changeCurrency,
  chopAction,
  conversionDueDate,
  draftInput,
  followCustomer,
  formAfterSave,
  formFromDocument,
  formProblems,
  groupDraftInput,
  hasProblems,
  linePriceCurrency,
  mergeSavedForm,
  newDocumentForm,
  newLine,
  preselectedTemplateId,
  statusActions,
  type EditorForm,
  type EditorLine,
  type FormProblems,
} from './editorForm';

const TAXES: TaxRecord[] = [
  { id: 'sst', name: 'SST', rateBasisPoints: 600, calculationType: 'exclusive', taxCategory: 'standard', isDefault: true, isArchived: false },
  { id: 'gst', name: 'GST', rateBasisPoints: 825, calculationType: 'inclusive', taxCategory: 'standard', isDefault: false, isArchived: false },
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

  const CHOICES = [
    { id: 'builtin:default', name: 'Default', builtIn: true },
    { id: 'builtin:classic', name: 'Classic', builtIn: true },
    { id: 'own-1', name: 'Shop layout', builtIn: false },
  ];
  it.each([
    ['the invoice default when it is offered', 'invoice', { defaultInvoiceTemplateId: 'own-1', defaultQuoteTemplateId: 'builtin:classic' }, CHOICES, 'own-1'],
    ['the quote default for a quote', 'quote', { defaultInvoiceTemplateId: 'own-1', defaultQuoteTemplateId: 'builtin:classic' }, CHOICES, 'builtin:classic'],
    ['the first built-in design when the default is gone', 'invoice', { defaultInvoiceTemplateId: 'archived', defaultQuoteTemplateId: null }, CHOICES, 'builtin:default'],
    ['the first built-in design without company details', 'invoice', null, CHOICES, 'builtin:default'],
    ['none when nothing is offered', 'invoice', null, [], null],
  ] as const)('a new document starts with %s', (_name, kind, profile, choices, expected) => {
    expect(preselectedTemplateId(kind, profile as Parameters<typeof preselectedTemplateId>[1], choices)).toBe(expected);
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
  const stored = salesDocument({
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
      documentLine({ id: 'l1', description: 'Design', quantityScaled: 1500, quantityScale: 1000, unitPriceMinor: 4000, discountBasisPoints: 250, taxId: 'sst', subDescription: 'Phase 1' }),
      documentLine({ id: 'l2', description: 'Hosting', quantityScaled: 3, quantityScale: 1, unitPriceMinor: 5, discountBasisPoints: 0, taxId: null, subDescription: null }),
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

  it('a new valid currency keeps every line as typed; a catalogue price of the old currency says so', () => {
    const before = form({
      lines: [line({ itemId: 'i1', unitPrice: '99.00', priceCurrency: 'MYR' }), line({ unitPrice: '5.00' }), line({ unitPrice: '0.00' })],
    });
    const after = changeCurrency(before, 'usd');
    expect(after.currencyCode).toBe('USD');
    expect(after.lines[0]).toEqual(before.lines[0]);
    expect(after.lines[1]).toEqual(before.lines[1]);
    expect(linePriceCurrency(after.lines[0]!, 'USD')).toBe('MYR');
    expect(linePriceCurrency(after.lines[0]!, 'MYR')).toBeNull();
    expect(linePriceCurrency({ ...after.lines[0]!, priceCurrency: null }, 'USD')).toBeNull();
    expect(linePriceCurrency(after.lines[1]!, 'USD')).toBeNull();
    // Zeros are written in the new digits; a typed price the new currency cannot hold stays and says why.
    const yen = changeCurrency(before, 'jpy');
    expect(yen.lines[2]).toEqual({ ...before.lines[2], unitPrice: '0' });
    expect(yen.lines[1]!.unitPrice).toBe('5.00');
    expect(formProblems(yen, TAXES).lines[before.lines[1]!.key]).toEqual({ unitPrice: 'amount' });
    expect(changeCurrency(before, 'U1S').currencyCode).toBe('US');
    expect(changeCurrency(before, 'US').lines).toBe(before.lines);
  });

  it('a stored catalogue line counts its price as given in the document’s currency', () => {
    const document = formFromDocument(
      salesDocument({
        id: 'd1',
        kind: 'invoice',
        currencyCode: 'MYR',
        lines: [documentLine({ id: 'l1', itemId: 'i1', description: 'Mug' }), documentLine({ id: 'l2', description: 'Typed' })],
      }),
    );
    expect(document.lines.map((entry) => entry.priceCurrency)).toEqual(['MYR', null]);
    expect(document).toMatchObject({ currencySet: true, dueDateSet: true });
  });
});

describe('following the customer', () => {
  const buyer = { currencyCode: 'USD', paymentTermsDays: 7 };

  it('takes the customer’s currency and, on an invoice, a due date of their terms', () => {
    const chosen = followCustomer(form({ lines: [line({ unitPrice: '0.00' })] }), buyer);
    expect(chosen).toMatchObject({ currencyCode: 'USD', dueDate: '2026-03-08' });
    const quote = followCustomer(form({ kind: 'quote', dueDate: '2026-03-15' }), buyer);
    expect(quote).toMatchObject({ currencyCode: 'USD', dueDate: '2026-03-15' });
    expect(followCustomer(form(), { currencyCode: 'USD', paymentTermsDays: 0 }).dueDate).toBe('2026-03-01');
  });

  it.each<[string, Partial<EditorForm>, Partial<EditorForm>]>([
    ['a currency set by hand', { currencySet: true }, { currencyCode: 'MYR', dueDate: '2026-03-08' }],
    ['a due date set by hand', { dueDateSet: true }, { currencyCode: 'USD', dueDate: '2026-03-31' }],
    ['a stored document', { currencySet: true, dueDateSet: true }, { currencyCode: 'MYR', dueDate: '2026-03-31' }],
  ])('leaves %s alone', (_case, changes, expected) => {
    expect(followCustomer(form(changes), buyer)).toMatchObject(expected);
  });

  it('keeps what the lines hold when the currency follows', () => {
    const before = form({ lines: [line({ itemId: 'i1', unitPrice: '99.00', priceCurrency: 'MYR' })] });
    const after = followCustomer(before, buyer);
    expect(after.lines).toEqual(before.lines);
    expect(linePriceCurrency(after.lines[0]!, after.currencyCode)).toBe('MYR');
  });
});

describe('the reasons a field is refused', () => {
  it('is empty for a complete form and for a fresh line not yet described', () => {
    expect(formProblems(form(), TAXES)).toEqual({ fields: {}, lines: {} });
    expect(formProblems(newDocumentForm('invoice', '2026-03-01', null, TAXES), TAXES)).toEqual({ fields: {}, lines: {} });
  });

  it.each<[string, Partial<EditorForm>, FormProblems['fields']]>([
    ['a shipping written with a comma', { shipping: '1,50' }, { shipping: 'amount' }],
    ['a negative shipping', { shipping: '-1.00' }, { shipping: 'amount' }],
    ['a blank rounding', { rounding: '' }, { rounding: 'amount' }],
    ['a percentage above 100', { discountType: 'percentage', discountValue: '100.5' }, { discountValue: 'percent' }],
    ['a fixed discount with three decimals', { discountType: 'fixed', discountValue: '1.505' }, { discountValue: 'amount' }],
    ['no issue date', { issueDate: '' }, { issueDate: 'date' }],
    ['no due date', { dueDate: '' }, { dueDate: 'date' }],
    ['a due date before the issue date', { dueDate: '2026-02-28' }, { dueDate: 'dueBeforeIssue' }],
    ['a currency of two letters', { currencyCode: 'MY' }, { currencyCode: 'currency' }],
  ])('names %s', (_case, changes, fields) => {
    const refused = form(changes);
    expect(formProblems(refused, TAXES)).toEqual({ fields, lines: {} });
    expect(draftInput(refused, 'c1', TAXES)).toBeNull();
  });

  it.each<[string, Partial<EditorLine>, FormProblems['lines'][string]]>([
    ['a quantity of 0', { quantity: '0' }, { quantity: 'quantity' }],
    ['a price with a comma', { unitPrice: '1,50' }, { unitPrice: 'amount' }],
    ['a negative price', { unitPrice: '-2' }, { unitPrice: 'amount' }],
    ['a discount of 101', { discount: '101' }, { discount: 'percent' }],
    ['a blank description on a priced line', { description: ' ' }, { description: 'description' }],
    ['a tax no longer offered', { taxId: 'gone' }, { tax: 'tax' }],
  ])('names a line with %s', (_case, changes, problems) => {
    const refused = line(changes);
    const result = formProblems(form({ lines: [refused] }), TAXES);
    expect(result).toEqual({ fields: {}, lines: { [refused.key]: problems } });
    expect(hasProblems(result)).toBe(true);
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
