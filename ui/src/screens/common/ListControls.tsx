// The controls every paged list shares: a sortable column header that states
// its order to screen readers, and the footer that reads "Showing 1–20 of 45"
// with the previous and next page buttons.
import { ArrowDown, ArrowUp, ArrowUpDown, ChevronLeft, ChevronRight } from 'lucide-react';
import { useLanguage } from '../../i18n/useLanguage';
import { nextOffset, pageRange, previousOffset } from '../customers/contactList';
import './list-controls.css';

export type SortOrder = 'ascending' | 'descending' | 'none';

export interface SortableHeaderProps {
  label: string;
  order: SortOrder;
  /** Amount columns: the header aligns to the right like their cells. */
  numeric?: boolean;
  onSort: () => void;
}

/** A column header whose button sorts by the column; the arrow shows the order. */
export function SortableHeader({ label, order, numeric = false, onSort }: SortableHeaderProps) {
  const Icon = order === 'ascending' ? ArrowUp : order === 'descending' ? ArrowDown : ArrowUpDown;
  return (
    <th scope="col" aria-sort={order} className={numeric ? 'numeric' : undefined}>
      <button type="button" className={`table-sort-button${order === 'none' ? '' : ' is-active'}`} onClick={onSort}>
        {label}
        <Icon aria-hidden="true" />
      </button>
    </th>
  );
}

export interface ListPaginationProps {
  /** The navigation landmark's name ("Payment pages"). */
  label: string;
  offset: number;
  /** Rows shown on this page. */
  rows: number;
  total: number;
  pageSize: number;
  onOffset: (offset: number) => void;
}

/** Where the page stands in the list, and the buttons to the page before and after. */
export function ListPagination({ label, offset, rows, total, pageSize, onOffset }: ListPaginationProps) {
  const { t } = useLanguage();
  const range = pageRange(offset, rows, total);
  return (
    <nav className="pagination" aria-label={label}>
      <span>{range.total === 0 ? t('pagination.empty') : t('pagination.showing', { start: range.start, end: range.end, total: range.total })}</span>
      <button
        type="button"
        className="icon-button"
        aria-label={t('pagination.previous')}
        disabled={!range.hasPrevious}
        onClick={() => onOffset(previousOffset(offset, pageSize))}
      >
        <ChevronLeft aria-hidden="true" />
      </button>
      <button type="button" className="icon-button" aria-label={t('pagination.next')} disabled={!range.hasNext} onClick={() => onOffset(nextOffset(offset, pageSize))}>
        <ChevronRight aria-hidden="true" />
      </button>
    </nav>
  );
}
