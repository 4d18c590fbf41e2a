// The record-payment form: the texts the user typed, checked and turned into
// the command's input. Amounts are read with the payment currency's own
// minor-unit digits (a JPY "5000" is 5000, a KWD "12.500" is 12500), never a
// fixed factor of 100.
import { formatMinorUnits, parseMinorUnits } from '../../lib/money';
import type { OpenInvoice, PaymentMethod } from './paymentRecords';

export interface PaymentFormState {
  customerId: string;
  currencyCode: string;
  amountText: string;
  paymentDate: string;
  method: PaymentMethod;
  reference: string;
  notes: string;
  /** Typed allocation per invoice id; a blank text allocates nothing. */
  allocationTexts: Record<string, string>;
}

export interface RecordPaymentInput {
  companyId: string;
  customerId: string;
  paymentDate: string;
  method: string;
  amountMinor: number;
  currencyCode: string;
  reference?: string;
  notes?: string;
  allocations: { invoiceId: string; amountMinor: number }[];
}

export type PaymentFormProblem =
  | { field: 'customerId'; kind: 'required' }
  | { field: 'amount'; kind: 'notAmount' | 'notPositive' }
  | { field: 'paymentDate'; kind: 'required' }
  | { field: 'allocation'; invoiceId: string; kind: 'notAmount' | 'overBalance' }
  | { field: 'allocations'; kind: 'overAmount' };

/** Minor units of a typed payment amount, or null when the text is not one in that currency. */
export function paymentAmountMinor(text: string, currencyCode: string): number | null {
  return parseMinorUnits(text, currencyCode);
}

/**
 * Fills the open invoices oldest-due first with the typed amount, each up to
 * its balance; the texts are in the currency's digits. An amount that is not
 * one allocates nothing.
 */
export function autoAllocate(amountText: string, currencyCode: string, invoices: readonly OpenInvoice[]): Record<string, string> {
  let left = paymentAmountMinor(amountText, currencyCode) ?? 0;
  const texts: Record<string, string> = {};
  for (const invoice of invoices) {
    const share = Math.min(left, invoice.balanceMinor);
    texts[invoice.id] = share > 0 ? formatMinorUnits(share, currencyCode) : '';
    left -= Math.max(share, 0);
  }
  return texts;
}

export interface CheckedPayment {
  input: RecordPaymentInput | null;
  problems: PaymentFormProblem[];
  /** Allocated and unallocated (kept as customer credit) minor units, when the amounts read. */
  allocatedMinor: number;
  unallocatedMinor: number;
}

/** Checks the form against the open invoices and builds the command input when nothing is wrong. */
export function checkPaymentForm(companyId: string, state: PaymentFormState, invoices: readonly OpenInvoice[]): CheckedPayment {
  const problems: PaymentFormProblem[] = [];
  if (state.customerId === '') problems.push({ field: 'customerId', kind: 'required' });
  if (state.paymentDate.trim() === '') problems.push({ field: 'paymentDate', kind: 'required' });
  const amountMinor = paymentAmountMinor(state.amountText, state.currencyCode);
  if (amountMinor === null) problems.push({ field: 'amount', kind: 'notAmount' });
  else if (amountMinor <= 0) problems.push({ field: 'amount', kind: 'notPositive' });

  const allocations: RecordPaymentInput['allocations'] = [];
  for (const invoice of invoices) {
    const typed = (state.allocationTexts[invoice.id] ?? '').trim();
    if (typed === '') continue;
    const share = paymentAmountMinor(typed, state.currencyCode);
    if (share === null) {
      problems.push({ field: 'allocation', invoiceId: invoice.id, kind: 'notAmount' });
      continue;
    }
    if (share === 0) continue;
    if (share > invoice.balanceMinor) problems.push({ field: 'allocation', invoiceId: invoice.id, kind: 'overBalance' });
    allocations.push({ invoiceId: invoice.id, amountMinor: share });
  }
  const allocatedMinor = allocations.reduce((sum, entry) => sum + entry.amountMinor, 0);
  if (amountMinor !== null && allocatedMinor > amountMinor) problems.push({ field: 'allocations', kind: 'overAmount' });
  const unallocatedMinor = amountMinor !== null ? Math.max(amountMinor - allocatedMinor, 0) : 0;
  if (problems.length > 0 || amountMinor === null) return { input: null, problems, allocatedMinor, unallocatedMinor };

  const reference = state.reference.trim();
  const notes = state.notes.trim();
  return {
    input: {
      companyId,
      customerId: state.customerId,
      paymentDate: state.paymentDate.trim(),
      method: state.method,
      amountMinor,
      currencyCode: state.currencyCode,
      ...(reference === '' ? {} : { reference }),
      ...(notes === '' ? {} : { notes }),
      allocations,
    },
    problems,
    allocatedMinor,
    unallocatedMinor,
  };
}
