import type { MessageKey } from '../i18n/catalog';
import { useLanguage } from '../i18n/useLanguage';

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

/** The status label of documents, payments and credit notes, coloured by its "status--" class. */
export function StatusBadge({ status }: { status: string }) {
  const { t } = useLanguage();
  const key = STATUS_MESSAGE_KEYS[status];
  const text = key === undefined ? status.replace(/_/g, ' ') : t(key);
  return <span className={`status status--${status}`}>{text}</span>;
}
