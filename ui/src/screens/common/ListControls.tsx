// The controls every paged list shares: the surface that holds the list with
// its loading and empty states, a sortable column header that states its
// order to screen readers, and the footer that reads "Showing 1–20 of 45"
// with the previous and next page buttons.
import { ArrowDown, ArrowUp, ArrowUpDown, ChevronLeft, ChevronRight } from 'lucide-react';
import { useId, type ReactNode } from 'react';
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

export interface ListSurfaceProps {
  /** The list's own class beside "module-surface". */
  className: string;
  /** The hidden heading that names the list for screen readers. */
  title: string;
  loading: boolean;
  /** A page has arrived (the empty state and the footer show only then). */
  loaded: boolean;
  loadingText: string;
  /** Rows on this page: the table shows when there are any. */
  rows: number;
  emptyIcon: ReactNode;
  emptyTitle: string;
  emptyHint: string;
  emptyAction?: ReactNode;
  footer: ReactNode;
  /** The table. */
  children: ReactNode;
}

/** A paged list's region: loading, empty or the table, then the page footer. */
export function ListSurface(props: ListSurfaceProps) {
  const headingId = useId();
  const { className, title, loading, loaded, loadingText, rows, emptyIcon, emptyTitle, emptyHint, emptyAction, footer, children } = props;
  return (
    <section className={`module-surface ${className}`} aria-labelledby={headingId} aria-busy={loading}>
      <h2 id={headingId} className="sr-only">
        {title}
      </h2>
      {!loaded && loading && (
        <div className="module-empty" role="status">
          <p>{loadingText}</p>
        </div>
      )}
      {loaded && rows === 0 && (
        <div className="module-empty">
          <div>{emptyIcon}</div>
          <h2>{emptyTitle}</h2>
          <p>{emptyHint}</p>
          {emptyAction}
        </div>
      )}
      {rows > 0 && <div className="module-table-wrap">{children}</div>}
      {loaded && footer}
    </section>
  );
}
