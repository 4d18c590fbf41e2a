// The credit-note list's rules that need no screen: the filters, how a click
// on a sortable header changes the order and the query of a load.
import { sortedBy as sortedByInOrder } from '../common/listOrder';
import type { DocumentStatus } from '../../api/generated/contract';
import type { CreditNoteListQuery } from './creditNoteCommands';

export const CREDIT_NOTE_PAGE_SIZE = 20;

export type CreditSortKey = CreditNoteListQuery['sortBy'];
export type SortDirection = CreditNoteListQuery['sortDirection'];

export interface CreditNoteFilters {
  search: string;
  status: CreditNoteListQuery['status'];
  sortBy: CreditSortKey;
  sortDirection: SortDirection;
  offset: number;
}

export const NO_CREDIT_NOTE_FILTERS: CreditNoteFilters = { search: '', status: '', sortBy: 'credit_date', sortDirection: 'desc', offset: 0 };

/** A click on a sortable header: the active key flips its direction, another key becomes active descending; back to the first page. */
export function sortedBy(filters: CreditNoteFilters, key: CreditSortKey): CreditNoteFilters {
  return sortedByInOrder(filters, key, 'desc');
}

export function listQuery(filters: CreditNoteFilters, search: string, archived: boolean): CreditNoteListQuery {
  return {
    search,
    status: filters.status,
    archived,
    sortBy: filters.sortBy,
    sortDirection: filters.sortDirection,
    limit: CREDIT_NOTE_PAGE_SIZE,
    offset: filters.offset,
  };
}

/** Invoice statuses a credit note can be made from. */
export const CREDITABLE_STATUSES: ReadonlySet<DocumentStatus> = new Set<DocumentStatus>(['issued', 'partially_paid', 'paid', 'overdue']);

/** The invoices of one search: up to 100 unarchived invoices whose number or customer matches, in the list's own order. */
export const INVOICE_SEARCH_LIMIT = 100;
