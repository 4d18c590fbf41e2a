// The controls every paged list shares: the toolbar with its search, the bar
// of bulk actions over a selection, the selection checkboxes, the page's
// alert, the table of a page with its selection column, the surface that holds the list with its loading and empty states, a
// sortable column header that states its order to screen readers, and the
// footer that reads "Showing 1–20 of 45" with the previous and next page
// buttons.
import { ArrowDown, ArrowUp, ArrowUpDown, ChevronLeft, ChevronRight, Search, type LucideIcon } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { useLanguage } from '../../i18n/useLanguage';
import type { ListScreen } from './useListScreen';
import { nextOffset, pageRange, previousOffset } from './listOrder';
import './list-controls.css';

export interface ListButtonProps {
  icon: LucideIcon;
  /** The button's text. */
  label: string;
  tone?: 'primary' | 'secondary' | 'danger';
  /** The name it states to screen readers, where the list states one beside the text. */
  ariaLabel?: string;
  disabled?: boolean;
  onClick: () => void;
}

/** A list screen's action with its icon and text: in the heading, the bulk bar or the empty state. */
export function ListButton({ icon: Icon, label, tone = 'secondary', ariaLabel, disabled, onClick }: ListButtonProps) {
  return (
    <button type="button" className={`button button--${tone}`} aria-label={ariaLabel} disabled={disabled} onClick={onClick}>
      <Icon aria-hidden="true" />
      {label}
    </button>
  );
}

export interface RowButtonProps {
  icon: LucideIcon;
  /** The action's name, with the row's ("Edit ACME"). */
  label: string;
  /** The button's own class beside "icon-button" ("archive-button"). */
  className?: string;
  disabled?: boolean;
  onClick: () => void;
}

/** An icon button among a row's actions. */
export function RowButton({ icon: Icon, label, className, disabled, onClick }: RowButtonProps) {
  return (
    <button type="button" className={className === undefined ? 'icon-button' : `icon-button ${className}`} aria-label={label} disabled={disabled} onClick={onClick}>
      <Icon aria-hidden="true" />
    </button>
  );
}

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

export interface ListToolbarProps {
  /** The toolbar's own class beside "module-toolbar". */
  className: string;
  /** The search field's name for screen readers, and its placeholder. */
  searchLabel: string;
  search: string;
  onSearch: (search: string) => void;
  /** The filters after the search field. */
  children?: ReactNode;
}

/** The row above a list: the search field, then the list's own filters. */
export function ListToolbar({ className, searchLabel, search, onSearch, children }: ListToolbarProps) {
  return (
    <div className={`module-toolbar ${className}`}>
      <label>
        <Search aria-hidden="true" />
        <span className="sr-only">{searchLabel}</span>
        <input type="search" name="search" placeholder={searchLabel} value={search} onChange={(event) => onSearch(event.target.value)} />
      </label>
      {children}
    </div>
  );
}

export interface BulkActionBarProps {
  /** The bar's name for screen readers ("Bulk actions"). */
  label: string;
  /** How many rows are selected, as said ("2 selected"). */
  summary: string;
  clearLabel: string;
  onClear: () => void;
  clearDisabled?: boolean;
  /** A landmark region by default; a toolbar where the list names it so. */
  role?: 'region' | 'toolbar';
  /** The actions on the selection. */
  children: ReactNode;
}

/** The actions on the selected rows, shown while any are selected, with the button that clears the selection. */
export function BulkActionBar({ label, summary, clearLabel, onClear, clearDisabled = false, role = 'region', children }: BulkActionBarProps) {
  return (
    <div className="bulk-action-bar" role={role} aria-label={label}>
      <strong>{summary}</strong>
      {children}
      <button type="button" className="text-button" disabled={clearDisabled} onClick={onClear}>
        {clearLabel}
      </button>
    </div>
  );
}

export interface SelectionCellProps {
  /** The checkbox's name ("Select all", "Select INV-0001"). */
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

/** The header cell whose checkbox selects every row of the page. */
export function SelectAllCell({ label, checked, onChange }: SelectionCellProps) {
  return (
    <th scope="col" className="selection-cell">
      <input type="checkbox" className="row-selector" aria-label={label} checked={checked} onChange={(event) => onChange(event.target.checked)} />
    </th>
  );
}

/** A row's selection cell; an isolated one keeps its clicks from a clickable row. */
export function RowSelectCell({ label, checked, onChange, isolated = false }: SelectionCellProps & { isolated?: boolean }) {
  return (
    <td className="selection-cell" onClick={isolated ? (event) => event.stopPropagation() : undefined}>
      <input type="checkbox" className="row-selector" aria-label={label} checked={checked} onChange={(event) => onChange(event.target.checked)} />
    </td>
  );
}

export { PageError } from './Alerts';

export interface ListTableProps extends Omit<ListSurfaceProps, 'loading' | 'loaded' | 'rows' | 'footer'> {
  /** The list screen the table shows a page of. */
  list: Pick<ListScreen<never, never, never, never>, 'surface' | 'pagination' | 'allSelected' | 'selectAll'>;
  /** The page footer's landmark name ("Payment pages"). */
  pagesLabel: string;
  pageSize: number;
  tableClassName: string;
  /** The name of the checkbox that selects the page's rows. */
  selectAllLabel: string;
  /** The column headers after the selection column. */
  columns: ReactNode;
  /** The rows, each opening with its selection cell. */
  children: ReactNode;
}

/** A page of a list as a table whose first column selects rows, in its surface with the page footer. */
export function ListTable({ list, pagesLabel, pageSize, tableClassName, selectAllLabel, columns, children, ...surface }: ListTableProps) {
  return (
    <ListSurface {...surface} {...list.surface} footer={<ListPagination label={pagesLabel} {...list.pagination(pageSize)} />}>
      <table className={tableClassName}>
        <thead>
          <tr>
            <SelectAllCell label={selectAllLabel} checked={list.allSelected} onChange={list.selectAll} />
            {columns}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </ListSurface>
  );
}
