// The stored quote or invoice and the calculation preview as the editor holds
// them, read from the commands' answers into complete records (absent texts
// as null, absent amounts 0), so the editor never meets a half-filled answer.
import type { DocumentLineRecord, SalesDocument as StoredDocument } from '../../api/types';

export type DiscountType = 'none' | 'fixed' | 'percentage';

/** One stored line with the amounts the calculator gave it (the fields the editor uses). */
export type DocumentLine = Pick<
  DocumentLineRecord,
  | 'id'
  | 'itemId'
  | 'description'
  | 'subDescription'
  | 'unit'
  | 'quantityScaled'
  | 'quantityScale'
  | 'unitPriceMinor'
  | 'discountBasisPoints'
  | 'taxId'
  | 'taxName'
  | 'taxRateBasisPoints'
  | 'taxCalculationType'
  | 'subtotalMinor'
  | 'lineDiscountMinor'
  | 'taxMinor'
  | 'totalMinor'
>;

/** The document as every document command answers it (the fields the editor uses). */
export type SalesDocument = Pick<
  StoredDocument,
  | 'id'
  | 'kind'
  | 'number'
  | 'status'
  | 'companyId'
  | 'customerId'
  | 'sourceQuoteId'
  | 'convertedInvoiceId'
  | 'issueDate'
  | 'dueDate'
  | 'customerReference'
  | 'currencyCode'
  | 'customerName'
  | 'customerAddress'
  | 'customerTaxNumber'
  | 'customerEmail'
  | 'customerPhone'
  | 'companyName'
  | 'companyAddress'
  | 'companyTaxNumber'
  | 'companyEmail'
  | 'companyPhone'
  | 'companyWebsite'
  | 'companyLogo'
  | 'presentationJson'
  | 'invoiceTemplateId'
  | 'documentDiscountValue'
  | 'subtotalMinor'
  | 'lineDiscountMinor'
  | 'documentDiscountMinor'
  | 'taxMinor'
  | 'shippingMinor'
  | 'roundingMinor'
  | 'totalMinor'
  | 'balanceMinor'
  | 'customerNotes'
  | 'internalNotes'
  | 'terms'
  | 'revision'
> & { documentDiscountType: DiscountType; lines: DocumentLine[] };

/** A line's figures from the calculator. */
export interface CalculatedLine {
  subtotalMinor: number;
  /** The line's own discount. */
  lineDiscountMinor: number;
  taxMinor: number;
  totalMinor: number;
}

/** The figures of the calculation preview. */
export interface DocumentCalculation {
  currencyCode: string;
  lines: CalculatedLine[];
  subtotalMinor: number;
  lineDiscountMinor: number;
  documentDiscountMinor: number;
  taxMinor: number;
  shippingMinor: number;
  roundingMinor: number;
  totalMinor: number;
}

type Raw = Record<string, unknown>;

const record = (value: unknown): Raw => (typeof value === 'object' && value !== null ? (value as Raw) : {});
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);
const discountType = (value: unknown): DiscountType => (value === 'fixed' || value === 'percentage' ? value : 'none');

function readLine(raw: unknown): DocumentLine {
  const line = record(raw);
  return {
    id: text(line.id),
    itemId: textOrNull(line.itemId),
    description: text(line.description),
    subDescription: textOrNull(line.subDescription),
    unit: textOrNull(line.unit),
    quantityScaled: whole(line.quantityScaled),
    quantityScale: whole(line.quantityScale) || 1,
    unitPriceMinor: whole(line.unitPriceMinor),
    discountBasisPoints: whole(line.discountBasisPoints),
    taxId: textOrNull(line.taxId),
    taxName: textOrNull(line.taxName),
    taxRateBasisPoints: whole(line.taxRateBasisPoints),
    taxCalculationType: line.taxCalculationType === 'inclusive' ? 'inclusive' : 'exclusive',
    subtotalMinor: whole(line.subtotalMinor),
    lineDiscountMinor: whole(line.lineDiscountMinor),
    taxMinor: whole(line.taxMinor),
    totalMinor: whole(line.totalMinor),
  };
}

export function readSalesDocument(raw: unknown): SalesDocument {
  const document = record(raw);
  return {
    id: text(document.id),
    kind: document.kind === 'quote' ? 'quote' : 'invoice',
    number: textOrNull(document.number),
    status: text(document.status),
    companyId: text(document.companyId),
    customerId: text(document.customerId),
    sourceQuoteId: textOrNull(document.sourceQuoteId),
    convertedInvoiceId: textOrNull(document.convertedInvoiceId),
    issueDate: text(document.issueDate),
    dueDate: text(document.dueDate),
    customerReference: textOrNull(document.customerReference),
    currencyCode: text(document.currencyCode),
    customerName: text(document.customerName),
    customerAddress: textOrNull(document.customerAddress),
    customerTaxNumber: textOrNull(document.customerTaxNumber),
    customerEmail: textOrNull(document.customerEmail),
    customerPhone: textOrNull(document.customerPhone),
    companyName: text(document.companyName),
    companyAddress: textOrNull(document.companyAddress),
    companyTaxNumber: textOrNull(document.companyTaxNumber),
    companyEmail: textOrNull(document.companyEmail),
    companyPhone: textOrNull(document.companyPhone),
    companyWebsite: textOrNull(document.companyWebsite),
    companyLogo: textOrNull(document.companyLogo),
    presentationJson: text(document.presentationJson),
    invoiceTemplateId: textOrNull(document.invoiceTemplateId),
    documentDiscountType: discountType(document.documentDiscountType),
    documentDiscountValue: whole(document.documentDiscountValue),
    subtotalMinor: whole(document.subtotalMinor),
    lineDiscountMinor: whole(document.lineDiscountMinor),
    documentDiscountMinor: whole(document.documentDiscountMinor),
    taxMinor: whole(document.taxMinor),
    shippingMinor: whole(document.shippingMinor),
    roundingMinor: whole(document.roundingMinor),
    totalMinor: whole(document.totalMinor),
    balanceMinor: whole(document.balanceMinor),
    customerNotes: textOrNull(document.customerNotes),
    internalNotes: textOrNull(document.internalNotes),
    terms: textOrNull(document.terms),
    revision: whole(document.revision),
    lines: Array.isArray(document.lines) ? document.lines.map(readLine) : [],
  };
}

export function readCalculation(raw: unknown): DocumentCalculation {
  const calculation = record(raw);
  return {
    currencyCode: text(calculation.currencyCode),
    lines: Array.isArray(calculation.lines)
      ? calculation.lines.map((raw) => {
          const line = record(raw);
          return {
            subtotalMinor: whole(line.subtotalMinor),
            lineDiscountMinor: whole(line.discountMinor),
            taxMinor: whole(line.taxMinor),
            totalMinor: whole(line.totalMinor),
          };
        })
      : [],
    subtotalMinor: whole(calculation.subtotalMinor),
    lineDiscountMinor: whole(calculation.lineDiscountMinor),
    documentDiscountMinor: whole(calculation.documentDiscountMinor),
    taxMinor: whole(calculation.taxMinor),
    shippingMinor: whole(calculation.shippingMinor),
    roundingMinor: whole(calculation.roundingMinor),
    totalMinor: whole(calculation.totalMinor),
  };
}

/** The stored figures of a document in the form of a calculation (the totals' fallback). */
export function storedCalculation(document: SalesDocument): DocumentCalculation {
  return {
    currencyCode: document.currencyCode,
    lines: document.lines.map((line) => ({
      subtotalMinor: line.subtotalMinor,
      lineDiscountMinor: line.lineDiscountMinor,
      taxMinor: line.taxMinor,
      totalMinor: line.totalMinor,
    })),
    subtotalMinor: document.subtotalMinor,
    lineDiscountMinor: document.lineDiscountMinor,
    documentDiscountMinor: document.documentDiscountMinor,
    taxMinor: document.taxMinor,
    shippingMinor: document.shippingMinor,
    roundingMinor: document.roundingMinor,
    totalMinor: document.totalMinor,
  };
}
