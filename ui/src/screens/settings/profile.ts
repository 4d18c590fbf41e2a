// The company profile and number sequences as the settings screen holds them.

import type { NumberSequenceRecord } from '../../api/client';

export interface CompanyCustomField {
  label: string;
  value: string;
}

export type TemplateContentScope = 'new_only' | 'all_templates';
export type DocumentDiscountType = 'none' | 'fixed' | 'percentage';
export type ChopStyle = 'none' | 'classic' | 'round' | 'minimal' | 'bold' | 'company';

export interface CompanyProfile {
  id: string;
  name: string;
  logoDataUrl: string | null;
  registrationNumber: string | null;
  taxNumber: string | null;
  businessAddress: string | null;
  businessAddressHtml: string | null;
  phone: string | null;
  email: string | null;
  website: string | null;
  currencyCode: string;
  locale: string;
  fiscalYearStartMonth: number;
  invoiceFooter: string | null;
  invoiceFooterHtml: string | null;
  termsAndConditions: string | null;
  termsAndConditionsHtml: string | null;
  bankDetails: string | null;
  bankDetailsHtml: string | null;
  signatureDataUrl: string | null;
  companyChopDataUrl: string | null;
  showInvoiceQr: boolean;
  templateContentScope: TemplateContentScope;
  defaultPaymentTermsDays: number;
  defaultInvoiceTemplateId: string | null;
  defaultQuoteTemplateId: string | null;
  defaultReceiptTemplateId: string | null;
  defaultCreditNoteTemplateId: string | null;
  defaultShowLineDiscount: boolean;
  defaultShowDocumentDiscount: boolean;
  defaultShowShipping: boolean;
  defaultShowTax: boolean;
  defaultShowSignature: boolean;
  defaultDocumentDiscountType: DocumentDiscountType;
  defaultShippingMinor: number;
  defaultRoundingMinor: number;
  defaultChopStyle: ChopStyle;
  customFields: CompanyCustomField[];
  revision: number;
}

/** The four formatted texts, each stored as HTML with a plain-text twin. */
export const RICH_TEXT_FIELDS = [
  { html: 'businessAddressHtml', text: 'businessAddress' },
  { html: 'invoiceFooterHtml', text: 'invoiceFooter' },
  { html: 'termsAndConditionsHtml', text: 'termsAndConditions' },
  { html: 'bankDetailsHtml', text: 'bankDetails' },
] as const;

export type RichTextHtmlKey = (typeof RICH_TEXT_FIELDS)[number]['html'];
export type RichTextPlainKey = (typeof RICH_TEXT_FIELDS)[number]['text'];

type Raw = Record<string, unknown>;

const text = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);
const optionalText = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const integer = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isSafeInteger(value) ? value : fallback;
const flag = (value: unknown, fallback: boolean): boolean => (typeof value === 'boolean' ? value : fallback);
const oneOf = <T extends string>(value: unknown, allowed: readonly T[], fallback: T): T =>
  allowed.includes(value as T) ? (value as T) : fallback;

/**
 * A profile answer as a complete record: every key present, with the new
 * company's defaults for any key an answer lacks.
 */
export function normalizeCompanyProfile(raw: unknown): CompanyProfile {
  const source: Raw = typeof raw === 'object' && raw !== null ? (raw as Raw) : {};
  const customFields = Array.isArray(source.customFields)
    ? source.customFields
        .filter((entry): entry is Raw => typeof entry === 'object' && entry !== null)
        .map((entry) => ({ label: text(entry.label), value: text(entry.value) }))
    : [];
  return {
    id: text(source.id),
    name: text(source.name),
    logoDataUrl: optionalText(source.logoDataUrl),
    registrationNumber: optionalText(source.registrationNumber),
    taxNumber: optionalText(source.taxNumber),
    businessAddress: optionalText(source.businessAddress),
    businessAddressHtml: optionalText(source.businessAddressHtml),
    phone: optionalText(source.phone),
    email: optionalText(source.email),
    website: optionalText(source.website),
    currencyCode: text(source.currencyCode, 'MYR'),
    locale: text(source.locale, 'en-MY'),
    fiscalYearStartMonth: integer(source.fiscalYearStartMonth, 1),
    invoiceFooter: optionalText(source.invoiceFooter),
    invoiceFooterHtml: optionalText(source.invoiceFooterHtml),
    termsAndConditions: optionalText(source.termsAndConditions),
    termsAndConditionsHtml: optionalText(source.termsAndConditionsHtml),
    bankDetails: optionalText(source.bankDetails),
    bankDetailsHtml: optionalText(source.bankDetailsHtml),
    signatureDataUrl: optionalText(source.signatureDataUrl),
    companyChopDataUrl: optionalText(source.companyChopDataUrl),
    showInvoiceQr: flag(source.showInvoiceQr, false),
    templateContentScope: oneOf(source.templateContentScope, ['new_only', 'all_templates'] as const, 'new_only'),
    defaultPaymentTermsDays: integer(source.defaultPaymentTermsDays, 30),
    defaultInvoiceTemplateId: optionalText(source.defaultInvoiceTemplateId),
    defaultQuoteTemplateId: optionalText(source.defaultQuoteTemplateId),
    defaultReceiptTemplateId: optionalText(source.defaultReceiptTemplateId),
    defaultCreditNoteTemplateId: optionalText(source.defaultCreditNoteTemplateId),
    defaultShowLineDiscount: flag(source.defaultShowLineDiscount, true),
    defaultShowDocumentDiscount: flag(source.defaultShowDocumentDiscount, true),
    defaultShowShipping: flag(source.defaultShowShipping, true),
    defaultShowTax: flag(source.defaultShowTax, true),
    defaultShowSignature: flag(source.defaultShowSignature, true),
    defaultDocumentDiscountType: oneOf(
      source.defaultDocumentDiscountType,
      ['none', 'fixed', 'percentage'] as const,
      'none',
    ),
    defaultShippingMinor: integer(source.defaultShippingMinor, 0),
    defaultRoundingMinor: integer(source.defaultRoundingMinor, 0),
    defaultChopStyle: oneOf(
      source.defaultChopStyle,
      ['none', 'classic', 'round', 'minimal', 'bold', 'company'] as const,
      'classic',
    ),
    customFields,
    revision: integer(source.revision, 1),
  };
}

/** Edits made while a save ran keep their content and take the saved record's identity and revision. */
export function mergeSavedProfile(saved: CompanyProfile, pending: CompanyProfile): CompanyProfile {
  return { ...pending, id: saved.id, revision: saved.revision };
}

export function normalizeNumberSequence(raw: unknown): NumberSequenceRecord {
  const source: Raw = typeof raw === 'object' && raw !== null ? (raw as Raw) : {};
  return {
    id: text(source.id),
    documentType: text(source.documentType),
    prefix: text(source.prefix),
    suffix: text(source.suffix),
    padding: integer(source.padding, 5),
    nextValue: integer(source.nextValue, 1),
    randomizeValue: flag(source.randomizeValue, false),
    resetYearly: flag(source.resetYearly, true),
    currentYear: typeof source.currentYear === 'number' ? source.currentYear : null,
    revision: integer(source.revision, 1),
  };
}
