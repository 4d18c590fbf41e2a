import { afterEach, describe, expect, it } from 'vitest';
import { companyProfile } from '../../test/records';
import type { InvoiceTemplateRecord, TemplateDocumentType } from '../../api/types';
import type { CompanyProfile } from '../settings/profile';
import { searchTemplates, selectorSamples } from './selectorPreview';
import { catalogEntries, companySamples, profileWithDefault, renderCatalogEntry } from './templateCatalog';
import {
  copyOfRecord,
  draftKey,
  draftOfCopy,
  editorFieldOf,
  editRequestOf,
  readDraft,
  removeDraft,
  startingCopy,
  writeDraft,
} from './templateEditor';
import {
  createRequestFor,
  defaultEntryId,
  editRequestFor,
  filterEntries,
  selectionAfterLoad,
  stageEntry,
} from './templateLibrary';

function stored(changes: Partial<InvoiceTemplateRecord> = {}): InvoiceTemplateRecord {
  return {
    id: 't1',
    companyId: 'c1',
    documentType: 'invoice',
    name: 'Acme Letterhead',
    description: null,
    htmlContent: '<h1>{{invoice.number}}</h1><p>{{company.name}}</p>',
    cssContent: 'h1 { color: #123456; }',
    revision: 2,
    updatedAt: '2026-08-24T10:00:00Z',
    ...changes,
  };
}

function profile(changes: Partial<CompanyProfile> = {}): CompanyProfile {
  return companyProfile({
    id: 'c1',
    name: 'Acme Trading',
    currencyCode: 'MYR',
    locale: 'en-MY',
    businessAddress: '1 Jalan Sentral',
    taxNumber: 'TX-77',
    defaultInvoiceTemplateId: 't1',
    defaultQuoteTemplateId: 'builtin:default',
    defaultReceiptTemplateId: 'receipt:classic',
    defaultCreditNoteTemplateId: 'credit:classic',
    revision: 3,
    ...changes,
  });
}

describe('the merged template list of a type', () => {
  it.each<[TemplateDocumentType, number, string]>([
    ['invoice', 31, 'builtin:default'],
    ['quote', 10, 'builtin:default'],
    ['receipt', 10, 'receipt:classic'],
    ['credit_note', 10, 'credit:classic'],
  ])('%s: every built-in design and the stored templates of that type only, sorted by name', (type, builtIn, first) => {
    const records = [stored({ documentType: type, id: 'own' }), stored({ documentType: type === 'quote' ? 'invoice' : 'quote', id: 'other' })];
    const entries = catalogEntries(type, records);
    expect(entries).toHaveLength(builtIn + 1);
    expect(entries.some((entry) => entry.id === first && entry.record === null)).toBe(true);
    expect(entries.find((entry) => entry.id === 'own')?.record?.id).toBe('own');
    expect(entries.some((entry) => entry.id === 'other')).toBe(false);
    const names = entries.map((entry) => entry.name);
    expect(names).toEqual([...names].sort((a, b) => a.localeCompare(b)));
  });

  it('renders a receipt preview with the company name, address and tax number', () => {
    const entry = catalogEntries('receipt', []).find((candidate) => candidate.id === 'receipt:classic')!;
    const html = renderCatalogEntry(entry, 'receipt', companySamples(profile()));
    expect(html).toContain('Acme Trading');
    expect(html).toContain('1 Jalan Sentral');
    expect(html).toContain('TX-77');
  });

  it('renders a stored template sanitised: its scripts and handlers never reach the preview', () => {
    const record = stored({ htmlContent: '<p onclick="alert(1)">{{company.name}}</p><script>alert(2)</script>' });
    const entry = catalogEntries('invoice', [record]).find((candidate) => candidate.id === 't1')!;
    const html = renderCatalogEntry(entry, 'invoice', companySamples(profile()));
    expect(html).toContain('Acme Trading');
    expect(html).not.toMatch(/<script|onclick/i);
  });
});

describe('the library list', () => {
  const entries = catalogEntries('invoice', [stored(), stored({ id: 't2', name: 'Zebra Stripes', description: 'Bold bands' })]);

  it.each([
    ['all', '', 33],
    ['custom', '', 2],
    ['built-in', '', 31],
    ['custom', '  BANDS ', 1],
    ['all', 'acme letterhead', 1],
    ['built-in', 'acme', 0],
    ['all', 'no design is called this', 0],
  ] as const)('filter %s with search "%s" shows %i entries', (filter, query, count) => {
    expect(filterEntries(entries, filter, query)).toHaveLength(count);
  });

  it.each([
    ['keeps a selection still listed', 't2', profile(), 't2'],
    ['falls back to the company default', 'gone', profile(), 't1'],
    ['falls back to the built-in default when the default was archived', null, profile({ defaultInvoiceTemplateId: null }), 'builtin:default'],
    ['falls back to the built-in default when the default is not listed', null, profile({ defaultInvoiceTemplateId: 'archived' }), 'builtin:default'],
  ] as const)('the selection after a load %s', (_name, selected, company, expected) => {
    expect(selectionAfterLoad(entries, selected, company, 'invoice')).toBe(expected);
  });

  it('marks the default only when the company has one in the list', () => {
    expect(defaultEntryId(entries, profile(), 'invoice')).toBe('t1');
    expect(defaultEntryId(entries, profile({ defaultInvoiceTemplateId: null }), 'invoice')).toBeNull();
    expect(defaultEntryId(entries, profile({ defaultInvoiceTemplateId: 'archived' }), 'invoice')).toBeNull();
  });

  it('keeps the stage on the first entry of the whole list when nothing is selected, whatever the search', () => {
    expect(filterEntries(entries, 'all', 'nothing matches')).toEqual([]);
    expect(stageEntry(entries, null)).toBe(entries[0]);
    expect(stageEntry(entries, 't2')?.id).toBe('t2');
    expect(stageEntry([], null)).toBeNull();
  });

  it('asks the editor to edit a stored template, to customize a built-in one and to create from the selection', () => {
    const own = entries.find((entry) => entry.id === 't1')!;
    const builtIn = entries.find((entry) => entry.id === 'builtin:default')!;
    expect(editRequestFor(own, 'invoice')).toEqual({ mode: 'edit', documentType: 'invoice', templateId: 't1' });
    expect(editRequestFor(builtIn, 'invoice')).toEqual({ mode: 'create', documentType: 'invoice', templateId: 'builtin:default' });
    expect(createRequestFor(own, 'invoice')).toEqual({ mode: 'create', documentType: 'invoice', templateId: 't1' });
  });

  it('sets the default of the one type in the profile', () => {
    const changed = profileWithDefault(profile(), 'credit_note', 'credit:modern');
    expect(changed.defaultCreditNoteTemplateId).toBe('credit:modern');
    expect(changed.defaultInvoiceTemplateId).toBe('t1');
    expect(changed.revision).toBe(3);
  });
});

describe('the editor working copy', () => {
  afterEach(() => window.sessionStorage.clear());

  it.each([
    [{ mode: 'edit', documentType: 'quote', templateId: 'x' }, { mode: 'edit', documentType: 'quote', templateId: 'x' }],
    [{ mode: 'edit', documentType: 'receipt' }, { mode: 'create', documentType: 'receipt', templateId: null }],
    [{ documentType: 'letter', templateId: '' }, { mode: 'create', documentType: 'invoice', templateId: null }],
    [null, { mode: 'create', documentType: 'invoice', templateId: null }],
  ])('reads the request %j', (raw, expected) => {
    expect(editRequestOf(raw)).toEqual(expected);
  });

  it('customizing a built-in design starts a new template named after it with " Custom"', () => {
    const copy = startingCopy({ mode: 'create', documentType: 'receipt', templateId: 'receipt:modern' }, [], profile());
    expect(copy.id).toBe('');
    expect(copy.revision).toBe(0);
    expect(copy.name).toBe('Modern Receipt Custom');
    expect(copy.htmlContent).toContain('{{receipt.number}}');
    expect(copy.htmlContent).toContain('data-tallowen="allocation-template"');
  });

  it('editing a stored template starts from the template itself', () => {
    const record = stored();
    expect(startingCopy({ mode: 'edit', documentType: 'invoice', templateId: 't1' }, [record], profile())).toEqual(copyOfRecord(record));
  });

  it('a new template without a source starts from the company default, else the first design', () => {
    const fromDefault = startingCopy({ mode: 'create', documentType: 'invoice', templateId: null }, [stored()], profile());
    expect(fromDefault.name).toBe('Acme Letterhead Custom');
    expect(fromDefault.htmlContent).toBe(stored().htmlContent);
    const unknown = startingCopy({ mode: 'create', documentType: 'credit_note', templateId: 'gone' }, [], profile());
    expect(unknown.name).toMatch(/ Custom$/);
    expect(unknown.htmlContent).toContain('{{credit.number}}');
  });

  it('sends a new template without id and revision and a blank description as null', () => {
    const copy = { id: '', revision: 0, name: 'Mine', description: '  ', htmlContent: '<p>x</p>', cssContent: '' };
    expect(draftOfCopy(copy, 'c1', 'quote')).toEqual({
      id: null,
      revision: null,
      companyId: 'c1',
      documentType: 'quote',
      name: 'Mine',
      description: null,
      htmlContent: '<p>x</p>',
      cssContent: '',
    });
    expect(draftOfCopy({ ...copy, id: 't9', revision: 4, description: 'Kept' }, 'c1', 'quote')).toMatchObject({
      id: 't9',
      revision: 4,
      description: 'Kept',
    });
  });

  it('names the field of a refusal only when the editor shows that field', () => {
    expect(editorFieldOf({ code: 'validation', field: 'htmlContent', message: 'no' })).toBe('htmlContent');
    expect(editorFieldOf({ code: 'validation', field: 'companyId', message: 'no' })).toBeNull();
    expect(editorFieldOf(new Error('offline'))).toBeNull();
  });

  it('keeps an unsaved copy per template for the session and forgets it when removed', () => {
    const request = { mode: 'create', documentType: 'invoice', templateId: 'builtin:default' } as const;
    const copy = { id: '', revision: 0, name: 'Mine', description: '', htmlContent: '<p>x</p>', cssContent: '' };
    const key = draftKey('c1', 'invoice', copy, request);
    expect(draftKey('c1', 'invoice', { ...copy, id: 't5' }, request)).not.toBe(key);
    expect(readDraft(key)).toBeNull();
    writeDraft(key, copy);
    expect(readDraft(key)).toEqual(copy);
    window.sessionStorage.setItem(key, '{"id":1}');
    expect(readDraft(key)).toBeNull();
    writeDraft(key, copy);
    removeDraft(key);
    expect(readDraft(key)).toBeNull();
  });
});

describe('the preview data of the default-template selector', () => {
  const input = {
    companyName: '  ',
    currencyCode: 'SGD',
    logoDataUrl: '',
    presentation: { showLineDiscount: false, showDocumentDiscount: true, showShipping: false, showTax: true },
  };

  it('shows a neutral company, the currency on every amount and the display choices', () => {
    const samples = selectorSamples(input);
    const quote = samples.sales('quote');
    expect(quote).toMatchObject({ companyName: 'Your Company', companyLogo: '', number: 'QUO-2026-00001', total: 'SGD 530.00' });
    expect(quote.presentation).toMatchObject({ showLineDiscount: false, showShipping: false, showTax: true });
    expect(quote.lines.every((line) => line.unitPrice === 'SGD 250.00' && line.total === 'SGD 500.00')).toBe(true);
    expect(samples.sales('invoice').number).toBe('INV-2026-00001');
    expect(samples.receipt()).toMatchObject({ amount: 'SGD 530.00', unallocated: 'SGD 0.00', companyName: 'Your Company' });
    expect(samples.creditNote().lines[0]).toMatchObject({ tax: 'SST 6% · SGD 6.00', total: 'SGD 100.00' });
  });

  it('applies the saved profile in the settings screen', () => {
    const samples = selectorSamples({ ...input, companyName: 'Acme Trading', companyProfile: profile() });
    expect(samples.sales('invoice')).toMatchObject({ companyName: 'Acme Trading', companyTaxNumber: 'TX-77', currencyCode: 'MYR' });
    expect(samples.receipt()).toMatchObject({ companyAddress: '1 Jalan Sentral', companyTaxNumber: 'TX-77' });
  });

  it('searches name and description and sorts by name', () => {
    const entries = catalogEntries('receipt', []);
    expect(searchTemplates(entries, '', 'en')).toHaveLength(10);
    const found = searchTemplates(entries, 'MODERN', 'en').map((entry) => entry.name);
    expect(found).toContain('Modern Receipt');
    expect(found).toEqual([...found].sort((a, b) => a.localeCompare(b)));
    expect(searchTemplates(entries, 'zzz', 'en')).toEqual([]);
  });
});
