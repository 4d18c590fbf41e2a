// The payments screens' commands, answering the records the screens hold.
// Argument objects are built by the API module, which reads the answers strictly.
import * as api from '../../api/client';
import type { PaymentSort, PaymentStatus, SortDirection } from '../../api/generated/contract';
import type { CustomerCredit, OpenInvoice, PaymentDetail, PaymentPage } from './paymentRecords';
import type { RecordGroupPaymentsInput, RecordPaymentInput } from './paymentForm';

/** What the screen asks the list for. */
export interface PaymentListQuery {
  search: string;
  /** "" for every status. */
  status: PaymentStatus | '';
  method: string;
  sortBy: PaymentSort;
  sortDirection: SortDirection;
  archived: boolean;
  limit: number;
  offset: number;
}

/** A payment named by a selection, at the revision the screen last saw. */
export interface PaymentRef {
  id: string;
  revision: number;
}

export async function listPayments(companyId: string, query: PaymentListQuery): Promise<PaymentPage> {
  return api.listPayments(companyId, { ...query, status: query.status || null });
}

export async function recordPayment(input: RecordPaymentInput): Promise<PaymentDetail> {
  return api.recordPayment({ ...input });
}

/** One unallocated payment for every active member of a contact group; answers how many were recorded. */
export async function recordGroupPayments(input: RecordGroupPaymentsInput): Promise<number> {
  return (await api.recordGroupPayments({ ...input })).count;
}

export async function getPayment(companyId: string, paymentId: string): Promise<PaymentDetail> {
  return api.getPayment(companyId, paymentId);
}

export async function reversePayment(companyId: string, paymentId: string, revision: number): Promise<PaymentDetail> {
  return api.reversePayment(companyId, paymentId, revision);
}

/** Allocates part of a posted payment's unallocated rest to one open invoice. */
export async function allocatePayment(companyId: string, payment: PaymentRef, invoiceId: string, amountMinor: number): Promise<PaymentDetail> {
  return api.allocatePayment({ companyId, paymentId: payment.id, revision: payment.revision, allocations: [{ invoiceId, amountMinor }] });
}

export interface PaymentDetailsChange {
  paymentDate: string;
  method: string;
  reference: string;
  notes: string;
}

/** Stores the descriptive details of a posted payment; blank reference or notes are left out (cleared). */
export async function updatePayment(companyId: string, payment: PaymentRef, change: PaymentDetailsChange): Promise<PaymentDetail> {
  const reference = change.reference.trim();
  const notes = change.notes.trim();
  return api.updatePayment({
    companyId,
    paymentId: payment.id,
    revision: payment.revision,
    paymentDate: change.paymentDate.trim(),
    method: change.method,
    ...(reference === '' ? {} : { reference }),
    ...(notes === '' ? {} : { notes }),
  });
}

const selection = (payments: readonly PaymentRef[]) => payments.map((payment) => ({ paymentId: payment.id, revision: payment.revision }));

/** A common date, method or both on every selected payment; a blank one is left out. Answers the count changed. */
export async function bulkUpdatePayments(companyId: string, payments: readonly PaymentRef[], paymentDate: string, method: string): Promise<number> {
  return api.bulkUpdatePayments({
    companyId,
    payments: selection(payments),
    ...(paymentDate.trim() === '' ? {} : { paymentDate: paymentDate.trim() }),
    ...(method === '' ? {} : { method }),
  });
}

export async function bulkReversePayments(companyId: string, payments: readonly PaymentRef[]): Promise<number> {
  return api.bulkReversePayments(companyId, selection(payments));
}

export async function setPaymentsArchived(companyId: string, payments: readonly PaymentRef[], archived: boolean): Promise<number> {
  return api.setPaymentsArchived(companyId, payments.map(({ id, revision }) => ({ id, revision })), archived);
}

export async function listOpenInvoices(companyId: string, customerId: string): Promise<OpenInvoice[]> {
  return api.listOpenInvoices(companyId, customerId);
}

export async function getCustomerCredit(companyId: string, customerId: string, currencyCode: string): Promise<CustomerCredit> {
  return api.getCustomerCredit(companyId, customerId, currencyCode);
}
