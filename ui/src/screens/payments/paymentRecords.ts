// The payment records as the payments screens hold them, read from the
// commands' answers into complete records (absent texts as null, absent
// amounts 0), so the screens never meet a half-filled answer.

export const PAYMENT_METHODS = ['bank_transfer', 'cash', 'card', 'cheque', 'e_wallet', 'paypal'] as const;
export type PaymentMethod = (typeof PAYMENT_METHODS)[number];

export interface PaymentAllocation {
  id: string;
  invoiceId: string;
  invoiceNumber: string;
  amountMinor: number;
}

/** One payment as every command that acts on one payment answers it. */
export interface PaymentDetail {
  id: string;
  customerId: string;
  paymentNumber: string;
  paymentDate: string;
  method: string;
  amountMinor: number;
  allocatedMinor: number;
  unallocatedMinor: number;
  currencyCode: string;
  reference: string | null;
  notes: string | null;
  status: 'posted' | 'reversed';
  customerName: string;
  reversedAt: string | null;
  revision: number;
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

export function readPaymentDetail(value: unknown): PaymentDetail {
  const raw = asRecord(value);
  return {
    id: text(raw.id),
    customerId: text(raw.customerId),
    paymentNumber: text(raw.paymentNumber),
    paymentDate: text(raw.paymentDate),
    method: text(raw.method),
    amountMinor: count(raw.amountMinor),
    allocatedMinor: count(raw.allocatedMinor),
    unallocatedMinor: count(raw.unallocatedMinor),
    currencyCode: text(raw.currencyCode),
    reference: textOrNull(raw.reference),
    notes: textOrNull(raw.notes),
    status: raw.status === 'reversed' ? 'reversed' : 'posted',
    customerName: text(raw.customerName),
    reversedAt: textOrNull(raw.reversedAt),
    revision: count(raw.revision),
    allocations: Array.isArray(raw.allocations)
      ? raw.allocations.map((entry) => {
          const allocation = asRecord(entry);
          return {
            id: text(allocation.id),
            invoiceId: text(allocation.invoiceId),
            invoiceNumber: text(allocation.invoiceNumber),
            amountMinor: count(allocation.amountMinor),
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
