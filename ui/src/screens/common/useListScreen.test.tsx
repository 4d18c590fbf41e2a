import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { useListActions, useListScreen, type ListFilters, type ListPage, type ListScreenOptions, type RunOptions } from './useListScreen';

interface Filters extends ListFilters {
  status: string;
}

interface Row {
  id: string;
}

type Page = ListPage<Row>;

const NO_FILTERS: Filters = { search: '', status: '', offset: 0 };

/** A page whose rows are named after what was asked, so each answer is a new page. */
function pageFor(filters: Filters): Page {
  return { items: [{ id: `${filters.status}${filters.search}${filters.offset}-a` }, { id: `${filters.status}${filters.search}${filters.offset}-b` }], total: 45 };
}

function mount(options: Partial<ListScreenOptions<Filters, Page>> = {}) {
  const load = vi.fn(async (filters: Filters) => pageFor(filters));
  const view = renderHook(
    ({ scope }) => useListScreen<Filters, Page, Row, string>({ initialFilters: NO_FILTERS, scope, load, ...options }),
    { initialProps: { scope: ['c1'] as readonly unknown[] | null } },
  );
  const current = () => view.result.current;
  return { load, view, current };
}

async function loaded(current: () => ReturnType<typeof useListScreen<Filters, Page, Row, string>>) {
  await waitFor(() => expect(current().page).toBeDefined());
}

let toasts: ToastDetail[] = [];
const listen = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, listen);
});
afterEach(() => window.removeEventListener(TOAST_EVENT, listen));

describe('useListScreen', () => {
  it('asks for the filters with the search text under its scope, and nothing without a scope', async () => {
    const { load, view, current } = mount();
    await loaded(current);
    expect(load).toHaveBeenLastCalledWith(NO_FILTERS);
    expect(current().listKey).toBe(JSON.stringify(['c1', NO_FILTERS]));

    act(() => current().setFilter({ search: 'acme' }));
    await waitFor(() => expect(load).toHaveBeenLastCalledWith({ ...NO_FILTERS, search: 'acme' }));

    const calls = load.mock.calls.length;
    view.rerender({ scope: null });
    expect(current()).toMatchObject({ listKey: null, page: undefined, items: [] });
    expect(load).toHaveBeenCalledTimes(calls);
  });

  it.each([
    ['a filter', (list: Lists) => list.setFilter({ status: 'posted' }), { ...NO_FILTERS, status: 'posted' }],
    ['the search', (list: Lists) => list.setFilter({ search: 'x' }), { ...NO_FILTERS, status: 'draft', search: 'x', offset: 0 }],
    ['the page', (list: Lists) => list.pagination(20).onOffset(40), { ...NO_FILTERS, status: 'draft', offset: 40 }],
    ['a sort that sets its own offset', (list: Lists) => list.setFilters((current) => ({ ...current, offset: 5 })), { ...NO_FILTERS, status: 'draft', offset: 5 }],
  ])('changing %s asks for the filters it names and clears the selection', async (_name, change, expected) => {
    const { current } = mount();
    act(() => current().setFilters({ ...NO_FILTERS, status: 'draft', offset: 20 }));
    await loaded(current);
    act(() => current().selectAll(true));
    expect(current().selected.size).toBe(2);

    act(() => change(current()));
    expect(current().filters).toEqual(expected);
    expect(current().selected.size).toBe(0);
    await loaded(current);
    expect(current()).toMatchObject({ selectedRows: [], allSelected: false });
  });

  it('selects rows one by one and all at once, for the page they were chosen on', async () => {
    const { current } = mount();
    await loaded(current);
    const [first, second] = current().items;
    act(() => current().select(first!.id, true));
    expect(current()).toMatchObject({ selectedRows: [first], allSelected: false });
    act(() => current().select(second!.id, true));
    expect(current().allSelected).toBe(true);
    act(() => current().select(first!.id, false));
    expect(current().selectedRows).toEqual([second]);
    act(() => current().clearSelection());
    expect(current().selected.size).toBe(0);

    // A reload brings a new page: the selection belonged to the old one.
    act(() => current().selectAll(true));
    const before = current().page;
    act(() => current().reload());
    await waitFor(() => expect(current().page).not.toBe(before));
    expect(current().selected.size).toBe(0);
  });

  it('states where the page stands for its footer', async () => {
    const { current } = mount();
    await loaded(current);
    expect(current().pagination(20)).toMatchObject({ offset: 0, rows: 2, total: 45, pageSize: 20 });
  });

  type Lists = ReturnType<typeof useListScreen<Filters, Page, Row, string>>;
  const refused = { code: 'conflict', message: 'Changed elsewhere.' };

  it.each<[string, RunOptions, string | ((error: unknown) => string), { dialog: string | null; failure: string | null; toast: string | null; error?: unknown }]>([
    ['by default', {}, 'Could not archive.', { dialog: 'confirm', failure: 'Changed elsewhere.', toast: 'Changed elsewhere.' }],
    ['as a toast only', { page: false }, 'Could not archive.', { dialog: 'confirm', failure: null, toast: 'Changed elsewhere.' }],
    ['on the page only', { toast: false }, 'Could not open.', { dialog: 'confirm', failure: 'Changed elsewhere.', toast: null }],
    ['with the fallback when the failure has none', {}, 'Could not archive.', { dialog: 'confirm', failure: 'Could not archive.', toast: 'Could not archive.', error: {} }],
    ['closing the dialog', { closeDialogOnFailure: true }, 'Could not archive.', { dialog: null, failure: 'Changed elsewhere.', toast: 'Changed elsewhere.' }],
    ['with its own message', {}, () => 'In use: cannot delete.', { dialog: 'confirm', failure: 'In use: cannot delete.', toast: 'In use: cannot delete.' }],
  ])('a failed action shows its message %s', async (_name, options, failure, expected) => {
    const { current } = mount();
    await loaded(current);
    act(() => current().openDialog('confirm'));
    let succeeded: boolean | undefined;
    await act(async () => {
      succeeded = await current().run(() => Promise.reject('error' in expected ? expected.error : refused), failure, options);
    });
    expect(succeeded).toBe(false);
    expect(current()).toMatchObject({ busy: false, dialog: expected.dialog, failure: expected.failure });
    expect(current().pageError('Could not load.')).toBe(expected.failure);
    expect(toasts).toEqual(expected.toast === null ? [] : [expect.objectContaining({ kind: 'error', message: expected.toast })]);
  });

  it('runs one action at a time, busy meanwhile, and closes the dialog when it succeeds', async () => {
    const { current } = mount();
    await loaded(current);
    act(() => current().openDialog('confirm'));
    let release!: () => void;
    const work = vi.fn(() => new Promise<void>((resolve) => (release = resolve)));
    let first!: Promise<boolean>;
    act(() => {
      first = current().run(work, 'Could not archive.');
    });
    expect(current().busy).toBe(true);
    let second: boolean | undefined;
    await act(async () => {
      second = await current().run(work, 'Could not archive.');
    });
    expect(second).toBe(false);
    expect(work).toHaveBeenCalledTimes(1);
    await act(async () => {
      release();
      expect(await first).toBe(true);
    });
    expect(current()).toMatchObject({ busy: false, dialog: null, failure: null });
  });

  it.each([
    ['goes when the list is loaded anew', false, null],
    ['stays through a reload of the same list', true, 'Changed elsewhere.'],
  ])('an action failure %s, and always with another list', async (_name, failureOutlastsReload, afterReload) => {
    const { current } = mount({ failureOutlastsReload });
    await loaded(current);
    await act(async () => {
      await current().run(() => Promise.reject(refused), 'Could not archive.');
    });
    expect(current().failure).toBe('Changed elsewhere.');
    const before = current().page;
    act(() => current().reload());
    await waitFor(() => expect(current().page).not.toBe(before));
    expect(current().failure).toBe(afterReload);
    act(() => current().setFilter({ status: 'void' }));
    expect(current().failure).toBeNull();
  });

  it('shows a failure of its own on the page, with or without a toast, and the load failure after it', async () => {
    const load = vi.fn<(filters: Filters) => Promise<Page>>().mockRejectedValue({ message: '' });
    const view = renderHook(() => useListScreen<Filters, Page>({ initialFilters: NO_FILTERS, scope: ['c1'], load }));
    await waitFor(() => expect(view.result.current.list.error).not.toBeNull());
    expect(view.result.current.pageError('Could not load.')).toBe('Could not load.');
    act(() => view.result.current.fail('Receipt unreadable.', { toast: false }));
    expect(view.result.current.pageError('Could not load.')).toBe('Receipt unreadable.');
    expect(toasts).toEqual([]);
    act(() => view.result.current.fail('Receipt unreadable.'));
    expect(toasts).toEqual([expect.objectContaining({ kind: 'error', message: 'Receipt unreadable.' })]);
  });

  it('serves a list without pages: its failure lasts while the same answer is shown for the same request', async () => {
    const first = { projects: ['a'] };
    const view = renderHook(({ shown, key }) => useListActions(shown, key), { initialProps: { shown: first as object, key: 'c1' as string | null } });
    await act(async () => {
      await view.result.current.run(() => Promise.reject(refused), 'Could not start the timer.');
    });
    expect(view.result.current.failure).toBe('Changed elsewhere.');
    view.rerender({ shown: first, key: 'c2' });
    expect(view.result.current.failure).toBeNull();
    view.rerender({ shown: first, key: 'c1' });
    expect(view.result.current.failure).toBe('Changed elsewhere.');
    view.rerender({ shown: { projects: ['a'] }, key: 'c1' });
    expect(view.result.current.failure).toBeNull();
  });
});
