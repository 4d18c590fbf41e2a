// The payment records' parts other screens read: the methods a payment may take and their labels.
export { isPaymentMethod, methodLabelKey } from './paymentRecords';
