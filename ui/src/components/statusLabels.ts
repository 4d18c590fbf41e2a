// The catalogue keys of the statuses of documents, payments and credit notes,
// shared by their badges on screen and their printed designs.
import type { MessageKey } from '../i18n/catalog';

/** Message key of each document, payment and credit-note status. */
const STATUS_MESSAGE_KEYS: Readonly<Partial<Record<string, MessageKey>>> = {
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
  return Object.prototype.hasOwnProperty.call(STATUS_MESSAGE_KEYS, status) ? STATUS_MESSAGE_KEYS[status] : undefined;
}

