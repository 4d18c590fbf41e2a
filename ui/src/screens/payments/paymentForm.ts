// The record-payment form: the texts the user typed, checked and turned into
// the command's input. Amounts are read with the payment currency's own
// minor-unit digits (a JPY "5000" is 5000, a KWD "12.500" is 12500), never a
// fixed factor of 100.
import type { RecordGroupPaymentsInput, RecordPaymentInput } from '../../api/generated/contract';
import { entryDateProblem } from '../../lib/entryDate';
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

export type { RecordGroupPaymentsInput, RecordPaymentInput };

export type PaymentFormProblem =
  | { field: 'customerId'; kind: 'required' }
  | { field: 'groupId'; kind: 'required' }
  | { field: 'amount'; kind: 'notAmount' | 'notPositive' }
  | { field: 'paymentDate'; kind: 'required' | 'date' }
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

/** The terms every payment shares: date, method, amount, currency, reference and notes trimmed (blank ones left out). */
export type PaymentTerms = Omit<RecordPaymentInput, 'customerId' | 'allocations'>;

/** The date and the amount checked; the terms when both read. */
function checkTerms(companyId: string, state: PaymentFormState, problems: PaymentFormProblem[]): PaymentTerms | null {
  // A date that is not one a person may enter (lib/entryDate) is 'date'; its reason is the date rule's.
  const dateProblem = entryDateProblem(state.paymentDate.trim());
  if (dateProblem !== null) problems.push({ field: 'paymentDate', kind: dateProblem === 'missing' ? 'required' : 'date' });
  const amountMinor = paymentAmountMinor(state.amountText, state.currencyCode);
  if (amountMinor === null) problems.push({ field: 'amount', kind: 'notAmount' });
  else if (amountMinor <= 0) problems.push({ field: 'amount', kind: 'notPositive' });
  if (amountMinor === null || amountMinor <= 0 || dateProblem !== null) return null;
  const reference = state.reference.trim();
  const notes = state.notes.trim();
  return {
    companyId,
    paymentDate: state.paymentDate.trim(),
    method: state.method,
    amountMinor,
    currencyCode: state.currencyCode,
    ...(reference === '' ? {} : { reference }),
    ...(notes === '' ? {} : { notes }),
  };
}

/** Checks the form against the open invoices and builds the command input when nothing is wrong. */
export function checkPaymentForm(companyId: string, state: PaymentFormState, invoices: readonly OpenInvoice[]): CheckedPayment {
  const problems: PaymentFormProblem[] = [];
  if (state.customerId === '') problems.push({ field: 'customerId', kind: 'required' });
  const terms = checkTerms(companyId, state, problems);
  const amountMinor = paymentAmountMinor(state.amountText, state.currencyCode);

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
  if (problems.length > 0 || terms === null) return { input: null, problems, allocatedMinor, unallocatedMinor };
  return { input: { ...terms, customerId: state.customerId, allocations }, problems, allocatedMinor, unallocatedMinor };
}

/**
 * Checks the form of a contact group's payments: one unallocated payment of
 * the amount for every active member, so no allocation is read.
 */
export function checkGroupPaymentForm(
  companyId: string,
  groupId: string,
  state: PaymentFormState,
): { input: RecordGroupPaymentsInput | null; problems: PaymentFormProblem[] } {
  const problems: PaymentFormProblem[] = [];
  if (groupId === '') problems.push({ field: 'groupId', kind: 'required' });
  const terms = checkTerms(companyId, state, problems);
  return { input: problems.length > 0 || terms === null ? null : { ...terms, groupId }, problems };
}

/**
 * The invoices whose number holds the typed text (any letter case; a blank
 * text keeps all), so a long list of open invoices narrows as the user types.
 */
export function matchingInvoices(invoices: readonly OpenInvoice[], text: string): OpenInvoice[] {
  const wanted = text.trim().toLocaleLowerCase();
  if (wanted === '') return [...invoices];
  return invoices.filter((invoice) => invoice.invoiceNumber.toLocaleLowerCase().includes(wanted));
}
