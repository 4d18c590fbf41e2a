// The credit-note records as the credit-note screens hold them, read from the
// commands' answers into complete records (absent texts as null, absent
// amounts 0), so the screens never meet a half-filled answer.
import type { AllocationRecord, CreditNoteDetail, CreditNoteLineRecord, CreditNoteStatus, RefundRecord } from '../../api/types';

export type { CreditNoteDetail, CreditNoteLineRecord, RefundRecord };

export const CREDIT_NOTE_STATUSES: readonly CreditNoteStatus[] = ['draft', 'issued', 'partially_applied', 'applied', 'void'];

/** Refund methods in the order the refund form offers them; the first is preselected. */
export const REFUND_METHODS = ['cash', 'bank_transfer', 'card', 'cheque', 'e_wallet', 'paypal', 'other'] as const;
export type RefundMethod = (typeof REFUND_METHODS)[number];

/** One row of the credit-note list. */
export interface CreditNoteRow {
  id: string;
  creditNoteNumber: string | null;
  status: string;
  issueDate: string;
  customerName: string;
  invoiceNumber: string | null;
  currencyCode: string;
  totalMinor: number;
  availableMinor: number;
  revision: number;
  isArchived: boolean;
}

export interface CreditNotePage {
  items: CreditNoteRow[];
  total: number;
}

type Raw = Record<string, unknown>;

const asRecord = (value: unknown): Raw => (typeof value === 'object' && value !== null ? (value as Raw) : {});
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);
const list = <T>(value: unknown, read: (raw: Raw) => T): T[] => (Array.isArray(value) ? value.map((entry) => read(asRecord(entry))) : []);
const isStatus = (value: unknown): value is CreditNoteStatus => (CREDIT_NOTE_STATUSES as readonly unknown[]).includes(value);

function readLine(raw: Raw): CreditNoteLineRecord {
  return {
    id: text(raw.id),
    invoiceItemId: textOrNull(raw.invoiceItemId),
    description: text(raw.description),
    unit: textOrNull(raw.unit),
    quantityScaled: whole(raw.quantityScaled),
    quantityScale: whole(raw.quantityScale) || 1000,
    unitPriceMinor: whole(raw.unitPriceMinor),
    discountBasisPoints: whole(raw.discountBasisPoints),
    taxId: textOrNull(raw.taxId),
    taxName: textOrNull(raw.taxName),
    taxRateBasisPoints: whole(raw.taxRateBasisPoints),
    taxCalculationType: text(raw.taxCalculationType),
    subtotalMinor: whole(raw.subtotalMinor),
    discountMinor: whole(raw.discountMinor),
    taxableMinor: whole(raw.taxableMinor),
    taxMinor: whole(raw.taxMinor),
    totalMinor: whole(raw.totalMinor),
  };
}

function readAllocation(raw: Raw): AllocationRecord {
  return {
    id: text(raw.id),
    invoiceId: text(raw.invoiceId),
    invoiceNumber: text(raw.invoiceNumber),
    amountMinor: whole(raw.amountMinor),
    createdAt: text(raw.createdAt),
  };
}

function readRefund(raw: Raw): RefundRecord {
  return {
    id: text(raw.id),
    refundDate: text(raw.refundDate),
    amountMinor: whole(raw.amountMinor),
    method: text(raw.method),
    reference: textOrNull(raw.reference),
    notes: textOrNull(raw.notes),
    status: raw.status === 'reversed' ? 'reversed' : 'posted',
    reversedAt: textOrNull(raw.reversedAt),
    revision: whole(raw.revision),
    createdAt: text(raw.createdAt),
  };
}

export function readCreditNoteDetail(value: unknown): CreditNoteDetail {
  const raw = asRecord(value);
  return {
    id: text(raw.id),
    companyId: text(raw.companyId),
    customerId: text(raw.customerId),
    invoiceId: textOrNull(raw.invoiceId),
    invoiceNumber: textOrNull(raw.invoiceNumber),
    creditNoteNumber: textOrNull(raw.creditNoteNumber),
    status: isStatus(raw.status) ? raw.status : 'draft',
    issueDate: text(raw.issueDate),
    currencyCode: text(raw.currencyCode),
    customerName: text(raw.customerName),
    customerAddress: textOrNull(raw.customerAddress),
    customerTaxNumber: textOrNull(raw.customerTaxNumber),
    companyName: text(raw.companyName),
    companyAddress: textOrNull(raw.companyAddress),
    companyTaxNumber: textOrNull(raw.companyTaxNumber),
    reason: textOrNull(raw.reason),
    notes: textOrNull(raw.notes),
    internalNotes: textOrNull(raw.internalNotes),
    subtotalMinor: whole(raw.subtotalMinor),
    taxMinor: whole(raw.taxMinor),
    totalMinor: whole(raw.totalMinor),
    appliedMinor: whole(raw.appliedMinor),
    refundedMinor: whole(raw.refundedMinor),
    availableMinor: whole(raw.availableMinor),
    issuedAt: textOrNull(raw.issuedAt),
    voidedAt: textOrNull(raw.voidedAt),
    revision: whole(raw.revision),
    createdAt: text(raw.createdAt),
    updatedAt: text(raw.updatedAt),
    isArchived: raw.isArchived === true,
    lines: list(raw.lines, readLine),
    allocations: list(raw.allocations, readAllocation),
    refunds: list(raw.refunds, readRefund),
  };
}

export function readCreditNoteRow(value: unknown): CreditNoteRow {
  const raw = asRecord(value);
  return {
    id: text(raw.id),
    creditNoteNumber: textOrNull(raw.creditNoteNumber),
    status: text(raw.status),
    issueDate: text(raw.issueDate),
    customerName: text(raw.customerName),
    invoiceNumber: textOrNull(raw.invoiceNumber),
    currencyCode: text(raw.currencyCode),
    totalMinor: whole(raw.totalMinor),
    availableMinor: whole(raw.availableMinor),
    revision: whole(raw.revision),
    isArchived: raw.isArchived === true,
  };
}

export function readCreditNotePage(value: unknown): CreditNotePage {
  const raw = asRecord(value);
  return { items: list(raw.items, readCreditNoteRow), total: whole(raw.total) };
}
