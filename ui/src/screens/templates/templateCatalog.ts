// One view over the three design catalogues (quotes and invoices, receipts,
// credit notes) for the screens that list, preview, pick and edit templates:
// the merged list of built-in designs and stored templates of one document
// type, the rendering of an entry with preview data, the editable starting
// source of an entry, and the company's default of each type.
import type { CreditNoteDetail, InvoiceTemplateRecord, PaymentDetail, TemplateDocumentType } from '../../api/types';
import { enumTexts, type DocumentKind } from '../../api/generated/contract';
import { DEFAULT_TEMPLATE_FIELDS } from '../common/templateChoices';
import type { CompanyProfile } from '../settings/profile';
import {
  combineCreditNoteTemplates,
  creditNoteToTemplateData,
  getEditableCreditNoteTemplateSource,
  renderCreditNoteTemplate,
  type CreditNoteDesign,
  type CreditNoteTemplateData,
} from './creditNoteDesigns';
import { logoOf, type SheetParties } from './documentFamily';
import {
  combineReceiptTemplates,
  getEditableReceiptTemplateSource,
  paymentToReceiptData,
  renderReceiptTemplate,
  type ReceiptDesign,
  type ReceiptTemplateData,
} from './receiptDesigns';
import {
  applyCompanyProfileToTemplateData,
  combineSalesDocumentTemplates,
  getEditableTemplateSource,
  renderInvoiceTemplate,
  type EditableTemplateSource,
  type TemplateData,
  type TemplateEntry,
} from './salesCatalog';
import { pickerSalesDocument, SAMPLE_QUOTE_NUMBER, sampleCreditNote, sampleReceipt, sampleSalesDocument } from './templateSamples';

export type { TemplateDocumentType } from '../../api/types';

/** The document types in the order the template screens show them. */
export const TEMPLATE_TYPES: readonly TemplateDocumentType[] = enumTexts.TemplateDocumentType;

export function isTemplateType(value: unknown): value is TemplateDocumentType {
  return typeof value === 'string' && (TEMPLATE_TYPES as readonly string[]).includes(value);
}

type Native =
  | { family: 'sales'; entry: TemplateEntry }
  | { family: 'receipt'; design: ReceiptDesign }
  | { family: 'credit_note'; design: CreditNoteDesign };

/** One template of a type: a built-in design or a stored template (then `record` is set). */
export interface CatalogEntry {
  id: string;
  name: string;
  /** The design's or the template's own description, or null when it has none. */
  description: string | null;
  record: InvoiceTemplateRecord | null;
  native: Native;
}

const ownDescription = (text: string | null | undefined): string | null =>
  text === undefined || text === null || text.trim() === '' ? null : text;

/** The built-in designs and the stored templates of one type, sorted by name. */
export function catalogEntries(type: TemplateDocumentType, stored: readonly InvoiceTemplateRecord[]): CatalogEntry[] {
  const own = stored.filter((record) => record.documentType === type);
  const byId = new Map(own.map((record) => [record.id, record]));
  if (type === 'receipt' || type === 'credit_note') {
    const designs = type === 'receipt' ? combineReceiptTemplates(own) : combineCreditNoteTemplates(own);
    return designs.map((design) => {
      const record = design.custom ?? null;
      return {
        id: design.id,
        name: design.name,
        description: record === null ? ownDescription(design.description) : ownDescription(record.description),
        record,
        native: type === 'receipt' ? { family: 'receipt', design } : { family: 'credit_note', design },
      };
    });
  }
  return combineSalesDocumentTemplates(type, own).map((entry) => ({
    id: entry.id,
    name: entry.name,
    description: ownDescription(entry.custom?.description ?? entry.description),
    record: entry.custom ?? byId.get(entry.id) ?? null,
    native: { family: 'sales', entry },
  }));
}

/** The built-in design a company of each type uses when it has chosen none. */
export function builtInDefaultId(type: TemplateDocumentType): string {
  if (type === 'receipt') return 'receipt:classic';
  if (type === 'credit_note') return 'credit:classic';
  return 'builtin:default';
}

/** The company's chosen default of the type, or null when none is chosen (or it was archived). */
export function companyDefaultId(profile: CompanyProfile | null | undefined, type: TemplateDocumentType): string | null {
  const id = profile?.[DEFAULT_TEMPLATE_FIELDS[type]] ?? null;
  return id === null || id.trim() === '' ? null : id;
}

/** The profile with the default of the type set to the id. */
export function profileWithDefault(profile: CompanyProfile, type: TemplateDocumentType, id: string): CompanyProfile {
  return { ...profile, [DEFAULT_TEMPLATE_FIELDS[type]]: id };
}

/** The data a preview is filled with, one builder per family, called only for the family rendered. */
export interface PreviewSamples {
  sales: (type: DocumentKind) => TemplateData;
  receipt: () => ReceiptTemplateData;
  creditNote: () => CreditNoteTemplateData;
}

/** The complete document of the entry filled with the samples of its family. */
export function renderCatalogEntry(entry: CatalogEntry, type: TemplateDocumentType, samples: PreviewSamples): string {
  switch (entry.native.family) {
    case 'receipt':
      return renderReceiptTemplate(entry.native.design, samples.receipt());
    case 'credit_note':
      return renderCreditNoteTemplate(entry.native.design, samples.creditNote());
    case 'sales':
      return renderInvoiceTemplate(entry.native.entry, samples.sales(type === 'quote' ? 'quote' : 'invoice'));
  }
}

/** A template that is not stored (yet) as an entry of the type, for previews of a working copy. */
export function entryOfRecord(record: InvoiceTemplateRecord): CatalogEntry {
  const type = record.documentType;
  return (
    catalogEntries(type, [record]).find((entry) => entry.record === record) ?? {
      id: record.id,
      name: record.name,
      description: record.description,
      record,
      native: { family: 'sales', entry: { id: record.id, name: record.name, collection: 'Custom', custom: record } },
    }
  );
}

/** What the editor starts from: the entry's editable source (the default custom source without an entry). */
export function editableSourceOf(entry: CatalogEntry | undefined): EditableTemplateSource {
  if (entry === undefined) return getEditableTemplateSource(null);
  switch (entry.native.family) {
    case 'receipt':
      return getEditableReceiptTemplateSource(entry.native.design);
    case 'credit_note':
      return getEditableCreditNoteTemplateSource(entry.native.design);
    case 'sales':
      return getEditableTemplateSource(entry.native.entry);
  }
}

// --- preview data with the company's details ----------------------------------------------

/** The sample's company part replaced by the profile's name, business address, tax number and logo. */
function withCompanyParties<Data extends SheetParties>(data: Data, profile: CompanyProfile | null): Data {
  if (profile === null) return data;
  return {
    ...data,
    companyName: profile.name,
    companyAddress: profile.businessAddress ?? '',
    companyTaxNumber: profile.taxNumber ?? '',
    companyLogo: logoOf(profile),
  };
}

/** The shared sales sample as a quote or an invoice, with the company's profile applied when known. */
export function librarySalesSample(type: DocumentKind, profile: CompanyProfile | null): TemplateData {
  const sample = sampleSalesDocument();
  const data: TemplateData = {
    ...sample,
    documentType: type,
    number: type === 'quote' ? SAMPLE_QUOTE_NUMBER : sample.number,
  };
  return profile === null ? data : applyCompanyProfileToTemplateData(data, profile);
}

/** The template editor's own sales sample: two lines, the QR and a round DRAFT chop. */
export function editorSalesSample(type: DocumentKind, profile: CompanyProfile | null): TemplateData {
  const sample = sampleSalesDocument();
  const data: TemplateData = {
    ...sample,
    documentType: type,
    lines: [
      ...sample.lines,
      { description: 'Implementation package', subDescription: '', quantity: '1', unitPrice: 'RM 1,800.00', total: 'RM 1,800.00', discount: '' },
    ],
    subtotal: 'RM 2,300.00',
    tax: 'RM 138.00',
    addedTaxes: [{ label: 'Tax', value: 'RM 138.00' }],
    total: 'RM 2,438.00',
    balance: 'RM 2,438.00',
    showQr: true,
    verificationCode: 'INV-DEMO-00001',
    presentation: { ...sample.presentation, chopLabel: 'DRAFT', chopStyle: 'round' },
  };
  if (profile === null) return data;
  // The profile decides the company's details; the sample keeps its QR.
  return { ...applyCompanyProfileToTemplateData(data, profile), showQr: true };
}

/** Samples carrying the company's details: the library's (shared sales sample) or the editor's. */
export function companySamples(profile: CompanyProfile | null, sales: 'library' | 'editor' = 'library'): PreviewSamples {
  return {
    sales: (type) => (sales === 'editor' ? editorSalesSample(type, profile) : librarySalesSample(type, profile)),
    receipt: () => withCompanyParties(sampleReceipt(), profile),
    creditNote: () => withCompanyParties(sampleCreditNote(), profile),
  };
}

/** The record a receipt or credit-note picker previews its designs with. */
export type PickerRecord = { payment: PaymentDetail } | { creditNote: CreditNoteDetail };

/**
 * The previews of a picker: quotes and invoices on the pickers' neutral
 * sample (as a quote numbered like one) with the company's profile applied;
 * a receipt or a credit note on the record being printed, in the language,
 * else on the shared sample with the company's details.
 */
export function pickerSamples(profile: CompanyProfile | null, language: string, record: PickerRecord | null = null): PreviewSamples {
  const shared = companySamples(profile);
  return {
    sales: (type) => {
      const data: TemplateData = { ...pickerSalesDocument(), documentType: type, number: type === 'quote' ? SAMPLE_QUOTE_NUMBER : 'INV-2026-00001' };
      return profile === null ? data : applyCompanyProfileToTemplateData(data, profile);
    },
    receipt: () => (record !== null && 'payment' in record ? paymentToReceiptData(record.payment, language, profile) : shared.receipt()),
    creditNote: () => (record !== null && 'creditNote' in record ? creditNoteToTemplateData(record.creditNote, language, profile) : shared.creditNote()),
  };
}
