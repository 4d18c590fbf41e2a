// The documents list's rules that need no screen: the statuses each kind can
// be filtered by, the sortable columns and how a click changes the order, the
// query of a load, and which row actions a document's status allows.
import type { DocumentSort, DocumentStatus } from '../../api/generated/contract';
import type { SortDirection } from '../common/listOrder';
import type { DocumentKind, DocumentListQuery, DocumentRow } from './documentCommands';

export const DOCUMENT_PAGE_SIZE = 10;

/** The status filter's choices after "All statuses", in their order. */
export const KIND_STATUSES: Readonly<Record<DocumentKind, readonly DocumentStatus[]>> = {
  quote: ['draft', 'issued', 'accepted', 'rejected', 'expired', 'converted'],
  invoice: ['draft', 'issued', 'partially_paid', 'paid', 'overdue', 'void'],
};

export type SortKey = DocumentSort;

export interface DocumentFilters {
  search: string;
  /** "" for every status. */
  status: DocumentStatus | '';
  sortBy: SortKey | '';
  sortDirection: SortDirection;
  offset: number;
}

export const NO_DOCUMENT_FILTERS: DocumentFilters = { search: '', status: '', sortBy: '', sortDirection: 'asc', offset: 0 };

export function listQuery(filters: DocumentFilters, search: string, archived: boolean): DocumentListQuery {
  return {
    search,
    status: filters.status,
    archived,
    sortBy: filters.sortBy,
    sortDirection: filters.sortDirection,
    limit: DOCUMENT_PAGE_SIZE,
    offset: filters.offset,
  };
}

export type RowAction = 'issue' | 'accept' | 'reject' | 'convert' | 'void';

/**
 * The state changes a row offers besides duplicate, archive and delete: a
 * draft can be issued; an issued quote accepted or rejected, an accepted one
 * converted; an issued or overdue invoice with nothing paid voided. The
 * program checks each again against the stored document.
 */
export function rowActions(kind: DocumentKind, row: DocumentRow): RowAction[] {
  if (row.status === 'draft') return ['issue'];
  if (kind === 'quote') {
    if (row.status === 'issued') return ['accept', 'reject'];
    if (row.status === 'accepted') return ['convert'];
    return [];
  }
  if ((row.status === 'issued' || row.status === 'overdue') && row.balanceMinor === row.totalMinor) return ['void'];
  return [];
}
