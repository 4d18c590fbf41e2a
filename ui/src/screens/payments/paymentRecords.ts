// The payment records as the payments screens hold them, read from the
// commands' answers into complete records (absent texts as null, absent
// amounts 0), so the screens never meet a half-filled answer.
import type { MessageKey } from '../../i18n/catalog';

/** The payment methods in the order every list of them shows. */
export const PAYMENT_METHODS = ['cash', 'bank_transfer', 'card', 'cheque', 'e_wallet', 'paypal', 'other'] as const;
export type PaymentMethod = (typeof PAYMENT_METHODS)[number];

export const isPaymentMethod = (value: string): value is PaymentMethod => (PAYMENT_METHODS as readonly string[]).includes(value);

/** The catalogue key of a method's label; a stored method outside the list reads as "Other". */
export function methodLabelKey(method: string): MessageKey {
  return `payments.method.${isPaymentMethod(method) ? method : 'other'}`;
}

export interface PaymentAllocation {
  id: string;
  invoiceId: string;
  invoiceNumber: string;
  amountMinor: number;
  createdAt: string;
}

/** One row of the payments list. */
export interface PaymentRow {
  id: string;
  paymentNumber: string;
  paymentDate: string;
  customerName: string;
  method: string;
  amountMinor: number;
  allocatedMinor: number;
  unallocatedMinor: number;
  currencyCode: string;
  reference: string | null;
  status: 'posted' | 'reversed';
  revision: number;
  isArchived: boolean;
}

/** One page of the payments list with the number of matching payments. */
export interface PaymentPage {
  items: PaymentRow[];
  total: number;
}

/** One payment as every command that acts on one payment answers it. */
export interface PaymentDetail extends PaymentRow {
  companyId: string;
  customerId: string;
  notes: string | null;
  customerEmail: string | null;
  customerAddress: string | null;
  customerTaxNumber: string | null;
  companyName: string;
  companyAddress: string | null;
  companyTaxNumber: string | null;
  reversedAt: string | null;
  createdAt: string;
  updatedAt: string;
  allocations: PaymentAllocation[];
}

/** An invoice of the customer that can still take an allocation. */
export interface OpenInvoice {
  id: string;
  invoiceNumber: string;
  issueDate: string;
  dueDate: string;
  currencyCode: string;
  totalMinor: number;
  balanceMinor: number;
}

/** What the customer has on account in one currency. */
export interface CustomerCredit {
  unallocatedPaymentMinor: number;
  availableCreditNoteMinor: number;
  totalCreditMinor: number;
  currencyCode: string;
}

type Raw = Record<string, unknown>;

const asRecord = (value: unknown): Raw => (typeof value === 'object' && value !== null ? (value as Raw) : {});
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const count = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);

export function readPaymentRow(value: unknown): PaymentRow {
  const raw = asRecord(value);
  return {
    id: text(raw.id),
    paymentNumber: text(raw.paymentNumber),
    paymentDate: text(raw.paymentDate),
    customerName: text(raw.customerName),
    method: text(raw.method),
    amountMinor: count(raw.amountMinor),
    allocatedMinor: count(raw.allocatedMinor),
    unallocatedMinor: count(raw.unallocatedMinor),
    currencyCode: text(raw.currencyCode),
    reference: textOrNull(raw.reference),
    status: raw.status === 'reversed' ? 'reversed' : 'posted',
    revision: count(raw.revision),
    isArchived: raw.isArchived === true,
  };
}

export function readPaymentPage(value: unknown): PaymentPage {
  const raw = asRecord(value);
  return { items: Array.isArray(raw.items) ? raw.items.map(readPaymentRow) : [], total: count(raw.total) };
}

export function readPaymentDetail(value: unknown): PaymentDetail {
  const raw = asRecord(value);
  return {
    ...readPaymentRow(raw),
    companyId: text(raw.companyId),
    customerId: text(raw.customerId),
    notes: textOrNull(raw.notes),
    customerEmail: textOrNull(raw.customerEmail),
    customerAddress: textOrNull(raw.customerAddress),
    customerTaxNumber: textOrNull(raw.customerTaxNumber),
    companyName: text(raw.companyName),
    companyAddress: textOrNull(raw.companyAddress),
    companyTaxNumber: textOrNull(raw.companyTaxNumber),
    reversedAt: textOrNull(raw.reversedAt),
    createdAt: text(raw.createdAt),
    updatedAt: text(raw.updatedAt),
    allocations: Array.isArray(raw.allocations)
      ? raw.allocations.map((entry) => {
          const allocation = asRecord(entry);
          return {
            id: text(allocation.id),
            invoiceId: text(allocation.invoiceId),
            invoiceNumber: text(allocation.invoiceNumber),
            amountMinor: count(allocation.amountMinor),
            createdAt: text(allocation.createdAt),
          };
        })
      : [],
  };
}

export function readOpenInvoices(value: unknown): OpenInvoice[] {
  if (!Array.isArray(value)) return [];
  return value.map((entry) => {
    const raw = asRecord(entry);
    return {
      id: text(raw.id),
      invoiceNumber: text(raw.invoiceNumber),
      issueDate: text(raw.issueDate),
      dueDate: text(raw.dueDate),
      currencyCode: text(raw.currencyCode),
      totalMinor: count(raw.totalMinor),
      balanceMinor: count(raw.balanceMinor),
    };
  });
}

export function readCustomerCredit(value: unknown): CustomerCredit {
  const raw = asRecord(value);
  return {
    unallocatedPaymentMinor: count(raw.unallocatedPaymentMinor),
    availableCreditNoteMinor: count(raw.availableCreditNoteMinor),
    totalCreditMinor: count(raw.totalCreditMinor),
    currencyCode: text(raw.currencyCode),
  };
}
