// The catalogue keys of the statuses of documents, payments and credit notes,
// shared by their badges on screen and their printed designs.
import type { CreditNoteStatus, DocumentStatus, PaymentStatus } from '../api/generated/contract';
import type { MessageKey } from '../i18n/catalog';

/** A status of a document, payment or credit note. */
export type RecordStatus = DocumentStatus | PaymentStatus | CreditNoteStatus;

/** Message key of each document, payment and credit-note status. */
const STATUS_MESSAGE_KEYS: Readonly<Record<RecordStatus, MessageKey>> = {
  draft: 'status.draft',
  issued: 'status.issued',
  partially_paid: 'status.partiallyPaid',
  paid: 'status.paid',
  overdue: 'status.overdue',
  void: 'status.void',
  accepted: 'status.accepted',
  rejected: 'status.rejected',
  expired: 'status.expired',
  converted: 'status.converted',
  posted: 'status.posted',
  reversed: 'status.reversed',
  partially_applied: 'status.partiallyApplied',
  applied: 'status.applied',
};

/** The catalogue key of a document's, payment's or credit note's status; none for a status outside the list. */
export function statusLabelKey(status: string): MessageKey | undefined {
  return Object.prototype.hasOwnProperty.call(STATUS_MESSAGE_KEYS, status) ? STATUS_MESSAGE_KEYS[status as RecordStatus] : undefined;
}

/** The catalogue key of a status the contract names. */
export function recordStatusKey(status: RecordStatus): MessageKey {
  return STATUS_MESSAGE_KEYS[status];
}

