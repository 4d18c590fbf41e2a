// A saved quote or invoice (or the company's current profile) as the flat,
// display-ready data that the sales designs and stored templates are filled
// with, and the rich-text rules of the HTML fragments it carries.
import type { DocumentKind, DocumentPresentation } from '../../api/generated/contract';
import type { SalesDocument } from '../../api/types';
import { formatDocumentMoney, formatScaledQuantity } from '../../lib/money';
import { printedTotals, taxRowLabel } from '../../lib/printedTotals';
import { rememberTexts } from '../../lib/rememberTexts';
import { CHOP_STYLES, type CompanyCustomField, type CompanyProfile } from '../settings/profile';
import { escapeHtml } from './documentHtml';

/** The logo of a company without one: none (the program's own mark is never printed for it). */
export const NO_LOGO = '';

/** What a document shows, every choice filled (the stored presentation with its defaults). */
export type PresentationChoices = Required<DocumentPresentation>;

export const DEFAULT_PRESENTATION: Readonly<PresentationChoices> = Object.freeze({
  showLineDiscount: true,
  showDocumentDiscount: true,
  showShipping: true,
  showTax: true,
  showSignature: true,
  chopLabel: '',
  chopStyle: 'classic',
});

export type CustomField = CompanyCustomField;

export interface TemplateLine {
  description: string;
  subDescription: string;
  quantity: string;
  unitPrice: string;
  /** The line's amount: quantity times price, less the line's discount. */
  total: string;
  /** "Line discount 10%" for a discounted line, else empty. */
  discount: string;
}

/** One tax row of the totals block: its label and formatted amount. */
export interface TemplateTaxRow {
  label: string;
  value: string;
}

/** What a sales renderer fills in; every text already formatted for display. */
export interface TemplateData {
  documentType: DocumentKind;
  number: string;
  issueDate: string;
  dueDate: string;
  status: string;
  currencyCode: string;
  customerReference: string;
  companyName: string;
  companyAddress: string;
  companyEmail: string;
  companyPhone: string;
  companyWebsite: string;
  companyTaxNumber: string;
  companyRegistrationNumber: string;
  /** An image address or data URL. */
  companyLogo: string;
  companyCustomFields: CustomField[];
  customerName: string;
  customerAddress: string;
  customerEmail: string;
  customerPhone: string;
  customerTaxNumber: string;
  lines: TemplateLine[];
  /** The sum of the line amounts. */
  subtotal: string;
  /** The lines' discounts together (already taken off the line amounts). */
  lineDiscount: string;
  documentDiscount: string;
  /** The taxes added to the total together. */
  tax: string;
  /** The added taxes, one row per tax when the document has several. */
  addedTaxes: TemplateTaxRow[];
  /** The taxes the prices include, shown after the total. */
  includedTaxes: TemplateTaxRow[];
  shipping: string;
  rounding: string;
  total: string;
  balance: string;
  notes: string;
  terms: string;
  businessAddressHtml: string;
  invoiceFooterHtml: string;
  termsHtml: string;
  bankDetailsHtml: string;
  signatureImage: string;
  companyChopImage: string;
  showQr: boolean;
  verificationCode: string;
  presentation: PresentationChoices;
}

// --- rich text -----------------------------------------------------------------------

const INVISIBLE = /[\u00a0\u200b-\u200d\ufeff]/g;

/** The fragment trimmed, or empty when its text is blank (no-break and zero-width spaces count as blank). */
export const visibleFragment = rememberTexts((html: string): string => {
  const trimmed = html.trim();
  if (trimmed === '') return '';
  const text = new DOMParser().parseFromString(trimmed, 'text/html').body.textContent ?? '';
  return text.replace(INVISIBLE, ' ').trim() === '' ? '' : trimmed;
});

/** Plain text as one escaped paragraph with line breaks; blank gives empty. */
export function plainTextToFragment(text: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  return `<p>${escapeHtml(trimmed).replace(/\r\n|\r|\n/g, '<br>')}</p>`;
}

/** The HTML when it has visible text, else the plain text as a paragraph. */
function fragmentOf(html: string | null | undefined, text: string | null | undefined): string {
  const fromHtml = visibleFragment(html ?? '');
  return fromHtml !== '' ? fromHtml : plainTextToFragment(text ?? '');
}

// --- parsing stored JSON texts -------------------------------------------------------------

function parseJson(text: string | null | undefined): unknown {
  if (text === null || text === undefined) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** A list of label and value pairs; anything else gives no fields. */
export function parseCustomFields(text: string | null | undefined): CustomField[] {
  const parsed = parseJson(text);
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null)
    .map((entry) => ({
      label: typeof entry.label === 'string' ? entry.label : '',
      value: typeof entry.value === 'string' ? entry.value : '',
    }))
    .filter((field) => field.label.trim() !== '' || field.value.trim() !== '');
}

/** The defaults with the stored presentation's values of the right type laid over them. */
export function parsePresentation(text: string | null | undefined): PresentationChoices {
  const presentation: PresentationChoices = { ...DEFAULT_PRESENTATION };
  const parsed = parseJson(text);
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return presentation;
  const source = parsed as Record<string, unknown>;
  for (const key of ['showLineDiscount', 'showDocumentDiscount', 'showShipping', 'showTax', 'showSignature'] as const) {
    if (typeof source[key] === 'boolean') presentation[key] = source[key];
  }
  if (typeof source.chopLabel === 'string') presentation.chopLabel = source.chopLabel;
  const chopStyle = CHOP_STYLES.find((style) => style === source.chopStyle);
  if (chopStyle !== undefined) presentation.chopStyle = chopStyle;
  return presentation;
}

// --- mapping -------------------------------------------------------------------------------

const orEmpty = (value: string | null | undefined): string => value ?? '';

/** The document's data, every amount as documents print it (lib/money). */
export function documentToTemplateData(document: SalesDocument): TemplateData {
  const money = (minorUnits: number) => formatDocumentMoney(minorUnits, document.currencyCode);
  const printed = printedTotals(document.lines);
  const words = { tax: 'Tax', inclusive: 'inclusive' };
  const taxRow = (tax: (typeof printed.addedTaxes)[number]) => ({ label: taxRowLabel(tax, printed, words), value: money(tax.amountMinor) });
  return {
    documentType: document.kind,
    number: document.number ?? 'Draft',
    issueDate: document.issueDate,
    dueDate: document.dueDate,
    status: document.status.replace(/_/g, ' '),
    currencyCode: document.currencyCode,
    customerReference: orEmpty(document.customerReference),
    companyName: document.companyName,
    companyAddress: orEmpty(document.companyAddress),
    companyEmail: orEmpty(document.companyEmail),
    companyPhone: orEmpty(document.companyPhone),
    companyWebsite: orEmpty(document.companyWebsite),
    companyTaxNumber: orEmpty(document.companyTaxNumber),
    companyRegistrationNumber: orEmpty(document.companyRegistrationNumber),
    companyLogo: document.companyLogo !== null && document.companyLogo.trim() !== '' ? document.companyLogo : NO_LOGO,
    companyCustomFields: parseCustomFields(document.companyCustomFieldsJson),
    customerName: document.customerName,
    customerAddress: orEmpty(document.customerAddress),
    customerEmail: orEmpty(document.customerEmail),
    customerPhone: orEmpty(document.customerPhone),
    customerTaxNumber: orEmpty(document.customerTaxNumber),
    lines: document.lines.map((line, index) => ({
      description: line.description,
      subDescription: orEmpty(line.subDescription),
      quantity: formatScaledQuantity(line.quantityScaled, line.quantityScale),
      unitPrice: money(line.unitPriceMinor),
      total: money(printed.lineAmounts[index] ?? 0),
      discount: line.discountBasisPoints > 0 ? `Line discount ${formatScaledQuantity(line.discountBasisPoints, 100)}%` : '',
    })),
    subtotal: money(printed.subtotalMinor),
    lineDiscount: money(document.lineDiscountMinor),
    documentDiscount: money(document.documentDiscountMinor),
    tax: money(printed.addedTaxMinor),
    addedTaxes: printed.addedTaxes.map(taxRow),
    includedTaxes: printed.includedTaxes.map(taxRow),
    shipping: money(document.shippingMinor),
    rounding: money(document.roundingMinor),
    total: money(document.totalMinor),
    // A void invoice owes nothing, whatever its record still carries.
    balance: money(document.status === 'void' ? 0 : document.balanceMinor),
    notes: orEmpty(document.customerNotes),
    terms: orEmpty(document.terms),
    businessAddressHtml: visibleFragment(fragmentOf(document.companyAddressHtml, document.companyAddress)),
    termsHtml: visibleFragment(fragmentOf(document.companyTermsHtml, document.terms)),
    invoiceFooterHtml: visibleFragment(orEmpty(document.companyInvoiceFooterHtml)),
    bankDetailsHtml: visibleFragment(orEmpty(document.companyBankDetailsHtml)),
    signatureImage: orEmpty(document.companySignature),
    companyChopImage: orEmpty(document.companyChop),
    showQr: document.showInvoiceQr,
    verificationCode: orEmpty(document.verificationCode),
    presentation: parsePresentation(document.presentationJson),
  };
}

/** The data with the company part taken from the company's current profile. */
export function applyCompanyProfileToTemplateData(data: TemplateData, profile: CompanyProfile): TemplateData {
  const logo = profile.logoDataUrl ?? '';
  return {
    ...data,
    currencyCode: profile.currencyCode,
    companyName: profile.name,
    companyAddress: orEmpty(profile.businessAddress),
    companyEmail: orEmpty(profile.email),
    companyPhone: orEmpty(profile.phone),
    companyWebsite: orEmpty(profile.website),
    companyTaxNumber: orEmpty(profile.taxNumber),
    companyRegistrationNumber: orEmpty(profile.registrationNumber),
    companyLogo: logo.trim() !== '' ? logo : NO_LOGO,
    companyCustomFields: profile.customFields.map((field) => ({ label: field.label, value: field.value })),
    businessAddressHtml: visibleFragment(fragmentOf(profile.businessAddressHtml, profile.businessAddress)),
    invoiceFooterHtml: visibleFragment(fragmentOf(profile.invoiceFooterHtml, profile.invoiceFooter)),
    termsHtml: visibleFragment(fragmentOf(profile.termsAndConditionsHtml, profile.termsAndConditions)),
    bankDetailsHtml: visibleFragment(fragmentOf(profile.bankDetailsHtml, profile.bankDetails)),
    terms: (profile.termsAndConditions ?? '').trim(),
    signatureImage: orEmpty(profile.signatureDataUrl),
    companyChopImage: orEmpty(profile.companyChopDataUrl),
    showQr: profile.showInvoiceQr,
  };
}
