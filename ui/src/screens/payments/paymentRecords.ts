// The payment methods and the payment records of the payments screens.
import type { MessageKey } from '../../i18n/catalog';

/** The payment methods in the order every list of them shows. */
export const PAYMENT_METHODS = ['cash', 'bank_transfer', 'card', 'cheque', 'e_wallet', 'paypal', 'other'] as const;
export type PaymentMethod = (typeof PAYMENT_METHODS)[number];

export const isPaymentMethod = (value: string): value is PaymentMethod => (PAYMENT_METHODS as readonly string[]).includes(value);

/** The catalogue key of a method's label; a stored method outside the list reads as "Other". */
export function methodLabelKey(method: string): MessageKey {
  return `payments.method.${isPaymentMethod(method) ? method : 'other'}`;
}

// The records the payments screens hold are the program's answers as the
// contract gives them, read strictly by the command client.
export type {
  AllocationRecord as PaymentAllocation,
  CustomerCreditSummary as CustomerCredit,
  OpenInvoiceRecord as OpenInvoice,
  PagePaymentListRecord as PaymentPage,
  PaymentDetail,
  PaymentListRecord as PaymentRow,
} from '../../api/generated/contract';
