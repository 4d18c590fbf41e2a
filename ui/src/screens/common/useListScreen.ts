// The state every paged list screen holds: its filters, asked for deferred,
// the page read through `useCommandQuery`, a selection that belongs
// to the page it was made on, the dialog over the list (a confirmation most
// often), and the actions that run one at a time with the list busy and
// their failure shown on the page.
import { useCallback, useDeferredValue, useRef, useState, type SetStateAction } from 'react';
import { useCommandQuery, type CommandQuery } from '../../api/useCommandQuery';
import { toast, toastMessageFrom } from '../../lib/toast';

/** What every list's filters hold: the search text as typed and where the page starts. */
export interface ListFilters {
  search: string;
  offset: number;
}

/** One page of a list: its rows and how many match in all. */
export interface ListPage<R extends { id: string }> {
  items: readonly R[];
  total: number;
}

export interface ListScreenOptions<F extends ListFilters, P> {
  initialFilters: F;
  /**
   * What names the request beside the filters (the company, the kind, the
   * view); null asks for nothing (no company, or the list is hidden).
   */
  scope: readonly unknown[] | null;
  /** Reads one page; the filters as deferred. */
  load: (filters: F) => Promise<P>;
  /**
   * An action's failure stays while the same list is asked for, through its
   * reloads; by default it goes once a page arrives anew.
   */
  failureOutlastsReload?: boolean;
}

/** The message of a failed action, or how to make it from the failure. */
export type FailureText = string | ((error: unknown) => string);

export interface RunOptions {
  /** The failure shows on the page (by default it does). */
  page?: boolean;
  /** The failure shows as a toast (by default it does). */
  toast?: boolean;
  /** A failure closes the dialog too (by default it stays open to try again). */
  closeDialogOnFailure?: boolean;
}

interface Failure {
  message: string;
  shown: unknown;
  key: string | null;
}

interface Selection<P> {
  page: P | undefined;
  ids: ReadonlySet<string>;
}

const NOTHING_SELECTED: ReadonlySet<string> = new Set();

/** The dialog over a list and the actions on its rows: one at a time, with their failure on the page. */
export interface ListActions<D> {
  /** The dialog over the list, null when none is open. */
  dialog: D | null;
  openDialog: (dialog: D) => void;
  closeDialog: () => void;

  /** An action runs: the others wait, the confirmation's buttons are disabled. */
  busy: boolean;
  /**
   * Runs an action unless another is running. On success the dialog closes;
   * on failure the message shows on the page and as a toast. Answers whether
   * it succeeded.
   */
  run: (work: () => Promise<void>, failure: FailureText, options?: RunOptions) => Promise<boolean>;
  /** Shows a failure on the page and, unless told otherwise, as a toast. */
  fail: (message: string, options?: { toast?: boolean }) => void;
  /** The failed action's message while it still applies to the list shown. */
  failure: string | null;
}

export interface ListScreen<F extends ListFilters, P extends ListPage<R>, R extends { id: string }, D> extends ListActions<D> {
  filters: F;
  /** Replaces the filters as given (paging, or a change that sets its own offset). */
  setFilters: (update: SetStateAction<F>) => void;
  /** A change of search, filter or sort: back to the first page. */
  setFilter: (change: Partial<F>) => void;
  /** The request's key; null while nothing is asked. */
  listKey: string | null;
  list: CommandQuery<P>;
  page: P | undefined;
  items: readonly R[];
  reload: () => void;

  selected: ReadonlySet<string>;
  selectedRows: R[];
  allSelected: boolean;
  select: (id: string, on: boolean) => void;
  selectAll: (on: boolean) => void;
  clearSelection: () => void;

  /** The failed load's message, with the fallback when the failure has none. */
  loadError: (fallback: string) => string | null;
  /** The page's alert: the action's failure, else the load's. */
  pageError: (loadFallback: string) => string | null;
  /** What the list's surface shows: loading, the empty state once a page has come, or the rows. */
  surface: { loading: boolean; loaded: boolean; rows: number };
  /** What the page footer shows and does. */
  pagination: (pageSize: number) => { offset: number; rows: number; total: number; pageSize: number; onOffset: (offset: number) => void };
}

export function useListScreen<F extends ListFilters, P extends ListPage<R>, R extends { id: string } = P['items'][number], D = never>(
  options: ListScreenOptions<F, P>,
): ListScreen<F, P, R, D> {
  const { initialFilters, scope, load, failureOutlastsReload = false } = options;
  const [filters, setFilters] = useState<F>(initialFilters);
  // The filters are asked for together once the page has caught up with a
  // change, so that a new search and its return to the first page make one
  // request, never one for the old search on the first page.
  const asked = useDeferredValue(filters);
  const listKey = scope === null ? null : JSON.stringify([...scope, asked]);
  const list = useCommandQuery<P>(listKey, () => load(asked));
  const { reload } = list;
  const page = list.data;
  const items: readonly R[] = page?.items ?? [];

  const [selection, setSelection] = useState<Selection<P>>({ page: undefined, ids: NOTHING_SELECTED });
  const actions = useListActions<D>(page, listKey, failureOutlastsReload);

  const selected = selection.page === page && page !== undefined ? selection.ids : NOTHING_SELECTED;
  const selectedRows = items.filter((row) => selected.has(row.id));
  const allSelected = items.length > 0 && items.every((row) => selected.has(row.id));
  const select = (id: string, on: boolean) => {
    const ids = new Set(selected);
    if (on) ids.add(id);
    else ids.delete(id);
    setSelection({ page, ids });
  };
  const selectAll = (on: boolean) => setSelection({ page, ids: on ? new Set(items.map((row) => row.id)) : NOTHING_SELECTED });
  const clearSelection = () => selectAll(false);

  const setFilter = useCallback((change: Partial<F>) => setFilters((current) => ({ ...current, ...change, offset: 0 })), []);
  const loadError = (fallback: string) => (list.error === null ? null : toastMessageFrom(list.error, fallback));

  return {
    ...actions,
    filters,
    setFilters,
    setFilter,
    listKey,
    list,
    page,
    items,
    reload,
    selected,
    selectedRows,
    allSelected,
    select,
    selectAll,
    clearSelection,
    loadError,
    pageError: (loadFallback) => actions.failure ?? loadError(loadFallback),
    surface: { loading: list.loading, loaded: page !== undefined, rows: items.length },
    pagination: (pageSize) => ({
      offset: filters.offset,
      rows: items.length,
      total: page?.total ?? 0,
      pageSize,
      onOffset: (offset) => setFilters((current) => ({ ...current, offset })),
    }),
  };
}

/**
 * The dialog and the actions of a list whose rows are `shown` (the answer on
 * screen) for the request `key`. A failure applies while the same request is
 * shown: until another answer arrives, or with `outlastsReload` until another
 * request is made.
 */
export function useListActions<D = never>(shown: unknown, key: string | null, outlastsReload = false): ListActions<D> {
  const [dialog, setDialog] = useState<D | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [failed, setFailed] = useState<Failure | null>(null);
  const closeDialog = useCallback(() => setDialog(null), []);

  const fail = (message: string, failOptions: { toast?: boolean } = {}) => {
    setFailed({ message, shown, key });
    if (failOptions.toast !== false) toast.error({ message }, message);
  };

  const run = async (work: () => Promise<void>, failure: FailureText, runOptions: RunOptions = {}) => {
    if (running.current) return false;
    running.current = true;
    setBusy(true);
    setFailed(null);
    try {
      await work();
      setDialog(null);
      return true;
    } catch (error) {
      if (runOptions.closeDialogOnFailure === true) setDialog(null);
      const message = typeof failure === 'function' ? failure(error) : toastMessageFrom(error, failure);
      if (runOptions.page !== false) setFailed({ message, shown, key });
      if (runOptions.toast !== false) toast.error({ message }, message);
      return false;
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const applies = failed !== null && failed.key === key && (outlastsReload || failed.shown === shown);
  return { dialog, openDialog: setDialog, closeDialog, busy, run, fail, failure: applies ? failed.message : null };
}
