// The payments screens' commands, answering the records the screens hold.
// Argument objects are built by the API module; answers are read here.
import * as api from '../../api/client';
import {
  readCustomerCredit,
  readOpenInvoices,
  readPaymentDetail,
  type CustomerCredit,
  type OpenInvoice,
  type PaymentDetail,
} from './paymentRecords';
import type { RecordPaymentInput } from './paymentForm';

export async function recordPayment(input: RecordPaymentInput): Promise<PaymentDetail> {
  return readPaymentDetail(await api.recordPayment({ ...input }));
}

export async function getPayment(companyId: string, paymentId: string): Promise<PaymentDetail> {
  return readPaymentDetail(await api.getPayment(companyId, paymentId));
}

export async function reversePayment(companyId: string, paymentId: string, revision: number): Promise<PaymentDetail> {
  return readPaymentDetail(await api.reversePayment(companyId, paymentId, revision));
}

export async function listOpenInvoices(companyId: string, customerId: string): Promise<OpenInvoice[]> {
  return readOpenInvoices(await api.listOpenInvoices(companyId, customerId));
}

export async function getCustomerCredit(companyId: string, customerId: string, currencyCode: string): Promise<CustomerCredit> {
  return readCustomerCredit(await api.getCustomerCredit(companyId, customerId, currencyCode));
}
