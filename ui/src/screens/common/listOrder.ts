// Where a paged list stands and how a click on a sortable header changes its
// order: the rules every list screen shares, without a screen.

export interface PageRange {
  start: number;
  end: number;
  total: number;
  hasPrevious: boolean;
  hasNext: boolean;
}

/** The page that starts at `offset` and shows `rows` of `total`, counted from 1. */
export function pageRange(offset: number, rows: number, total: number): PageRange {
  const end = Math.min(offset + rows, total);
  return { start: offset + 1, end, total, hasPrevious: offset > 0, hasNext: end < total };
}

export const previousOffset = (offset: number, size: number) => Math.max(0, offset - size);
export const nextOffset = (offset: number, size: number) => offset + size;

export type { SortDirection } from '../../api/generated/contract';
import type { SortDirection } from '../../api/generated/contract';

/** The sort part of a list's filters. */
export interface ListSorting<K extends string> {
  sortBy: K | '';
  sortDirection: SortDirection;
  offset: number;
}

/**
 * A click on a sortable header: the active column flips, another becomes
 * active in `firstDirection` (ascending unless the list says otherwise); back
 * to the first page.
 */
export function sortedBy<F extends ListSorting<string>>(filters: F, key: Exclude<F['sortBy'], ''>, firstDirection: SortDirection = 'asc'): F {
  const flipped: SortDirection = firstDirection === 'asc' ? 'desc' : 'asc';
  const sortDirection = filters.sortBy === key && filters.sortDirection === firstDirection ? flipped : firstDirection;
  return { ...filters, sortBy: key, sortDirection, offset: 0 };
}

/** What a header states to screen readers. */
export function ariaSort<F extends ListSorting<string>>(filters: F, key: Exclude<F['sortBy'], ''>): 'ascending' | 'descending' | 'none' {
  if (filters.sortBy !== key) return 'none';
  return filters.sortDirection === 'asc' ? 'ascending' : 'descending';
}
