import { describe, expect, it } from 'vitest';
import { ariaSort, nextOffset, pageRange, previousOffset, sortedBy, type ListSorting } from './listOrder';

describe('paging', () => {
  it.each([
    [0, 10, 25, { start: 1, end: 10, hasPrevious: false, hasNext: true }],
    [20, 5, 25, { start: 21, end: 25, hasPrevious: true, hasNext: false }],
    [0, 0, 0, { start: 1, end: 0, hasPrevious: false, hasNext: false }],
  ])('offset %i with %i rows of %i', (offset, rows, total, expected) => {
    expect(pageRange(offset, rows, total)).toMatchObject(expected);
  });

  it('moves a page back, never before the first row, and a page on', () => {
    expect([previousOffset(20, 20), previousOffset(10, 20), nextOffset(20, 20)]).toEqual([0, 0, 40]);
  });
});

describe('sorting', () => {
  const filters: ListSorting<'date' | 'total'> = { sortBy: '', sortDirection: 'asc', offset: 40 };

  it.each([
    ['asc', ['asc', 'desc', 'asc']],
    ['desc', ['desc', 'asc', 'desc']],
  ] as const)('starts a column %s, then flips it, back on the first page', (first, directions) => {
    const once = sortedBy(filters, 'date', first);
    const twice = sortedBy(once, 'date', first);
    const thrice = sortedBy(twice, 'date', first);
    expect([once, twice, thrice].map((step) => step.sortDirection)).toEqual(directions);
    expect(once.offset).toBe(0);
    expect(sortedBy(twice, 'total', first)).toMatchObject({ sortBy: 'total', sortDirection: first });
    expect([ariaSort(once, 'date'), ariaSort(once, 'total')]).toEqual([first === 'asc' ? 'ascending' : 'descending', 'none']);
  });
});
