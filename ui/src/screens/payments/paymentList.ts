// The payments list's rules that need no screen: the filters and what a
// load asks for, the bulk actions a selection allows, and the texts of the
// confirmations.
import type { PaymentStatus } from '../../api/generated/contract';
import type { MessageKey } from '../../i18n/catalog';
import type { ListSorting } from '../common/listOrder';
import type { PaymentListQuery } from './paymentCommands';
import type { PaymentRow } from './paymentRecords';

export const PAYMENT_PAGE_SIZE = 20;

export type PaymentSortKey = PaymentListQuery['sortBy'];

export interface PaymentFilters extends ListSorting<PaymentSortKey> {
  search: string;
  status: PaymentListQuery['status'];
  method: string;
  archived: boolean;
}

/** The status filter's label of each payment status. */
export const PAYMENT_STATUS_LABELS: Readonly<Record<PaymentStatus, MessageKey>> = { posted: 'status.posted', reversed: 'status.reversed' };

export const NO_PAYMENT_FILTERS: PaymentFilters = {
  search: '',
  status: '',
  method: '',
  sortBy: 'payment_date',
  sortDirection: 'desc',
  archived: false,
  offset: 0,
};

/** The list's load for the filters, with the (deferred) search text as typed. */
export function paymentListQuery(filters: PaymentFilters, search: string): PaymentListQuery {
  return {
    search,
    status: filters.status,
    method: filters.method,
    sortBy: filters.sortBy === '' ? 'payment_date' : filters.sortBy,
    sortDirection: filters.sortDirection,
    archived: filters.archived,
    limit: PAYMENT_PAGE_SIZE,
    offset: filters.offset,
  };
}

/** The other view: the first page, the search kept, the status and method filters cleared. */
export function toggledArchive(filters: PaymentFilters): PaymentFilters {
  return { ...filters, archived: !filters.archived, status: '', method: '', offset: 0 };
}

/** Edit and reverse apply only when every selected payment is posted and active. */
export function canChangeSelection(rows: readonly PaymentRow[]): boolean {
  return rows.length > 0 && rows.every((row) => row.status === 'posted' && !row.isArchived);
}

export type PaymentConfirmKind = 'reverse' | 'archive' | 'restore';

export interface ConfirmTexts {
  title: MessageKey;
  message: MessageKey;
  confirm: MessageKey;
  success: MessageKey;
}

/** Title, message, confirm label and success toast of each confirmation. */
export const CONFIRM_TEXTS: Readonly<Record<PaymentConfirmKind, ConfirmTexts>> = {
  reverse: {
    title: 'payments.reverseSelected',
    message: 'payments.reverseConfirm',
    confirm: 'payments.reverseSelected',
    success: 'payments.reversedSuccess',
  },
  archive: {
    title: 'payments.archiveSelected',
    message: 'payments.archiveConfirm',
    confirm: 'common.archive',
    success: 'payments.archivedSuccess',
  },
  restore: {
    title: 'payments.restoreSelected',
    message: 'payments.restoreConfirm',
    confirm: 'common.restore',
    success: 'payments.restoredSuccess',
  },
};
