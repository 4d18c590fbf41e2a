import { describe, expect, it } from 'vitest';
import { calculation, lineAmounts } from '../../test/records';
import type { TaxRecord } from '../settings/taxRates';
import { documentLine, salesDocument } from '../templates/testing';
import type { CustomerChoice, ItemChoice } from './documentCommands';
import {
  billFromOf,
  editDocumentForm,
  editorScreenReducer,
  INITIAL_EDITOR_STATE,
  printedFigures,
  type EditorScreenEvent,
  type FormEdit,
} from './documentEditorReducer';
import { newDocumentForm, newLine, type EditorForm, type EditorLine } from './editorForm';

const TAXES: TaxRecord[] = [
  { id: 'sst', name: 'SST', rateBasisPoints: 600, calculationType: 'exclusive', taxCategory: 'standard', isDefault: true, isArchived: false },
  { id: 'gst', name: 'GST', rateBasisPoints: 825, calculationType: 'inclusive', taxCategory: 'standard', isDefault: false, isArchived: false },
];

function line(changes: Partial<EditorLine> = {}): EditorLine {
  return { ...newLine(TAXES), key: 'k1', description: 'Design', quantity: '2', unitPrice: '150.00', discount: '10', ...changes };
}

function form(changes: Partial<EditorForm> = {}): EditorForm {
  const base = newDocumentForm('invoice', '2026-03-01', null, TAXES);
  return { ...base, customer: { ...base.customer, name: 'Acme Sdn Bhd' }, lines: [line()], ...changes };
}

const ITEM: ItemChoice = { id: 'i1', name: 'Widget', sku: 'W-1', description: 'Blue', unit: 'pc', sellingPriceMinor: 1250, currencyCode: 'MYR', defaultTaxId: 'gst' };

const BUYER: CustomerChoice = {
  id: 'cu1',
  displayName: 'Beta Ltd',
  email: 'beta@example.com',
  phone: '+601',
  address: 'Jalan 1',
  taxNumber: 'T1',
  currencyCode: 'USD',
  paymentTermsDays: 7,
};

describe('editing the document form', () => {
  it.each<[string, FormEdit, Partial<EditorForm>]>([
    ['a due date typed by hand is kept when a customer is chosen later', { type: 'text', name: 'dueDate', value: '2026-04-01' }, { dueDate: '2026-04-01', dueDateSet: true }],
    ['another text leaves the due date free to follow', { type: 'text', name: 'reference', value: 'PO-9' }, { reference: 'PO-9', dueDateSet: false }],
    ['a typed currency is taken in capitals and counts as set', { type: 'currency', typed: 'usd' }, { currencyCode: 'USD', currencySet: true }],
    ['a typed customer name unlinks the customer and waits to be confirmed', { type: 'typeCustomer', name: 'Gamma' }, { customer: { ...form().customer, id: null, name: 'Gamma' }, customerPending: true }],
    ['a template chosen', { type: 'template', id: 't9' }, { templateId: 't9' }],
    ['a discount type chosen', { type: 'discountType', value: 'percentage' }, { discountType: 'percentage' }],
  ])('%s', (_case, edit, expected) => {
    expect(editDocumentForm(form(), edit)).toMatchObject(expected);
  });

  it('types a line price by hand: the catalogue price currency is dropped', () => {
    const before = form({ lines: [line({ itemId: 'i1', priceCurrency: 'USD' })] });
    const after = editDocumentForm(before, { type: 'lineText', key: 'k1', name: 'unitPrice', value: '20.00' });
    expect(after.lines[0]).toMatchObject({ unitPrice: '20.00', priceCurrency: null, itemId: 'i1' });
    expect(editDocumentForm(before, { type: 'lineText', key: 'k1', name: 'quantity', value: '3' }).lines[0]).toMatchObject({ quantity: '3', priceCurrency: 'USD' });
  });

  it('adds lines and never removes the last one', () => {
    const two = editDocumentForm(form(), { type: 'addLine', line: line({ key: 'k2' }) });
    expect(two.lines.map((entry) => entry.key)).toEqual(['k1', 'k2']);
    const one = editDocumentForm(two, { type: 'removeLine', key: 'k1' });
    expect(one.lines.map((entry) => entry.key)).toEqual(['k2']);
    expect(editDocumentForm(one, { type: 'removeLine', key: 'k2' })).toBe(one);
  });

  it.each<[string, string, Partial<EditorLine>]>([
    ['in the document’s currency takes its price, tax and description', 'MYR', { unitPrice: '12.50', priceCurrency: 'MYR', taxId: 'gst', subDescription: 'Blue', showSubDescription: true }],
    ['in another currency takes no price and says which it was', 'USD', { unitPrice: '0.00', priceCurrency: 'USD' }],
  ])('a chosen catalogue item %s', (_case, itemCurrency, expected) => {
    const after = editDocumentForm(form(), { type: 'chooseItem', key: 'k1', item: { ...ITEM, currencyCode: itemCurrency }, currency: 'MYR', taxes: TAXES });
    expect(after.lines[0]).toMatchObject({ itemId: 'i1', description: 'Widget', unit: 'pc', ...expected });
  });

  it('drops a catalogue item’s tax the company does not offer', () => {
    const after = editDocumentForm(form(), { type: 'chooseItem', key: 'k1', item: { ...ITEM, defaultTaxId: 'gone' }, currency: 'MYR', taxes: TAXES });
    expect(after.lines[0]?.taxId).toBe('');
  });

  it('puts a chosen price on the line; a manual price leaves the amount empty', () => {
    const offer = { itemId: 'i2', name: 'Widget', variant: 'Large', description: 'Big one', sku: 'W-L', list: 'Retail', unit: 'box', amountMinorUnits: 990, taxId: 'sst', currencyCode: 'myr' };
    expect(editDocumentForm(form(), { type: 'applyPrice', key: 'k1', offer }).lines[0]).toMatchObject({
      itemId: 'i2',
      subDescription: 'Big one',
      showSubDescription: true,
      unit: 'box',
      unitPrice: '9.90',
      priceCurrency: 'MYR',
      taxId: 'sst',
    });
    expect(editDocumentForm(form(), { type: 'applyPrice', key: 'k1', offer: { ...offer, amountMinorUnits: null, taxId: null } }).lines[0]).toMatchObject({
      unitPrice: '',
      priceCurrency: null,
      taxId: '',
    });
  });

  it.each<[string, string, Partial<EditorLine>]>([
    ['the item’s own price keeps what the item gave the line', 'i1', { itemId: 'i1', description: 'Widget', unit: 'pc', subDescription: 'Blue', unitPrice: '9.90', taxId: 'sst' }],
    ['a variant’s price fills the line as choosing it would', 'i1-large', { itemId: 'i1-large', description: 'Widget — Large', unit: 'box', subDescription: '', unitPrice: '9.90', taxId: 'sst' }],
  ])('the one price of a chosen item: %s', (_case, offerItem, expected) => {
    const chosen = editDocumentForm(form(), { type: 'chooseItem', key: 'k1', item: ITEM, currency: 'MYR', taxes: TAXES });
    const offer = { itemId: offerItem, name: 'Widget', variant: offerItem === 'i1' ? 'Default' : 'Large', description: '', sku: 'W-1', list: 'Retail', unit: 'box', amountMinorUnits: 990, taxId: 'sst', currencyCode: 'MYR' };
    expect(editDocumentForm(chosen, { type: 'applyPrice', key: 'k1', offer, forItem: 'i1' }).lines[0]).toMatchObject(expected);
    // An answer for an item the line no longer holds changes nothing.
    const retyped = editDocumentForm(chosen, { type: 'line', key: 'k1', change: { itemId: null, description: 'Typed' } });
    expect(editDocumentForm(retyped, { type: 'applyPrice', key: 'k1', offer, forItem: 'i1' })).toBe(retyped);
  });

  it('fills a chosen customer and follows their currency and terms; none confirms the typed name', () => {
    const chosen = editDocumentForm(form({ customerPending: true }), { type: 'chooseCustomer', customer: BUYER });
    expect(chosen).toMatchObject({
      customerPending: false,
      customer: { id: 'cu1', name: 'Beta Ltd', email: 'beta@example.com', phone: '+601', address: 'Jalan 1', taxNumber: 'T1' },
      currencyCode: 'USD',
      dueDate: '2026-03-08',
    });
    const typed = form({ customerPending: true, customer: { ...form().customer, name: 'New one' } });
    expect(editDocumentForm(typed, { type: 'chooseCustomer', customer: undefined })).toMatchObject({ customerPending: false, customer: { id: null, name: 'New one' } });
  });

  it.each<[string, EditorForm, FormEdit[], string, string]>([
    ['an invoice’s own 30 days', form(), [], '2026-04-10', '2026-05-10'],
    ['a quote’s own 14 days', newDocumentForm('quote', '2026-03-01', null, TAXES), [], '2026-04-10', '2026-04-24'],
    ['the 7 days of the customer chosen', form(), [{ type: 'chooseCustomer', customer: BUYER }], '2026-04-10', '2026-04-17'],
    ['nothing: a due date typed by hand stays', form(), [{ type: 'text', name: 'dueDate', value: '2026-03-20' }, { type: 'chooseCustomer', customer: BUYER }], '2026-04-10', '2026-03-20'],
    ['nothing while the year is still being typed', form(), [], '0020-04-10', '2026-03-31'],
  ])('a new issue date moves the due date by %s', (_case, start, edits, issueDate, due) => {
    const before = edits.reduce(editDocumentForm, start);
    const typed = editDocumentForm(before, { type: 'text', name: 'issueDate', value: issueDate });
    expect(typed).toMatchObject({ issueDate, dueDate: due });
  });

  it('moves a due date of the customer’s terms with every issue date a person may enter, years back included', () => {
    const chosen = editDocumentForm(form(), { type: 'chooseCustomer', customer: BUYER });
    const dated = ['1925-12-18', '2999-12-31'].map((issueDate) => editDocumentForm(chosen, { type: 'text', name: 'issueDate', value: issueDate }));
    expect(dated.map((entry) => [entry.issueDate, entry.dueDate])).toEqual([
      ['1925-12-18', '1925-12-25'],
      ['2999-12-31', '3000-01-07'],
    ]);
  });

  it('clears the customer when the document is made for a group', () => {
    const chosen = editDocumentForm(form(), { type: 'chooseCustomer', customer: BUYER });
    expect(editDocumentForm(chosen, { type: 'clearCustomer' }).customer).toEqual({ id: null, name: '', email: '', phone: '', address: '', taxNumber: '' });
  });
});

describe('the editor screen’s state', () => {
  const run = (...events: EditorScreenEvent[]) => events.reduce(editorScreenReducer, INITIAL_EDITOR_STATE);

  it('clears the last refusal when an action starts, not when closing starts', () => {
    const refused = run({ type: 'started', clearError: true }, { type: 'actionFailed', message: 'No' }, { type: 'finished' });
    expect(refused).toMatchObject({ busy: false, actionError: 'No' });
    expect(editorScreenReducer(refused, { type: 'started', clearError: false })).toMatchObject({ busy: true, actionError: 'No' });
    expect(editorScreenReducer(refused, { type: 'started', clearError: true })).toMatchObject({ busy: true, actionError: null });
  });

  it('forgets a failed save once a save succeeds, and shows the saved document', () => {
    const document = salesDocument();
    const state = run({ type: 'saveFailed', message: 'Bad date', field: 'issueDate' }, { type: 'saved', document });
    expect(state.saveError).toBeNull();
    expect(state.document).toBe(document);
  });

  it('remembers every customer chosen in the session by id', () => {
    const state = run({ type: 'customerChosen', customer: BUYER }, { type: 'customerChosen', customer: { ...BUYER, id: 'cu2' } });
    expect(Object.keys(state.chosenCustomers)).toEqual(['cu1', 'cu2']);
  });
});

describe('what the editor prints', () => {
  it('reads a draft’s live figures with each line’s tax, and a read-only document’s stored lines', () => {
    const live = calculation([lineAmounts(28620, { subtotalMinor: 30000, discountMinor: 3000, taxableMinor: 27000, taxMinor: 1620 })]);
    const drafted = printedFigures(true, live, form(), TAXES, null);
    expect(drafted).toMatchObject({ lineAmounts: [27000], subtotalMinor: 27000 });
    expect(drafted?.addedTaxes).toHaveLength(1);
    const document = salesDocument({ lines: [documentLine({ subtotalMinor: 5000, lineDiscountMinor: 0, taxMinor: 0 })] });
    expect(printedFigures(false, null, form(), TAXES, document)?.lineAmounts).toEqual([5000]);
    expect(printedFigures(true, null, form(), TAXES, null)).toBeNull();
  });

  it('names the issuer as the document recorded it, else as the profile reads now', () => {
    expect(billFromOf(null, null)).toEqual({ name: '', contact: '', taxNumber: '', logo: '/logo.png' });
    const document = salesDocument({ companyName: 'Tallow Co', companyAddress: 'Jalan 2', companyPhone: ' ', companyEmail: 'a@b.c', companyWebsite: null, companyTaxNumber: 'TX' });
    expect(billFromOf(document, null)).toMatchObject({ name: 'Tallow Co', contact: 'Jalan 2 · a@b.c', taxNumber: 'TX' });
  });
});
