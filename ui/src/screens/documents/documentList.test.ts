import { describe, expect, it } from 'vitest';
import type { DocumentStatus } from '../../api/generated/contract';
import type { DocumentRow } from './documentCommands';
import { ariaSort, sortedBy } from '../common/listOrder';
import { NO_DOCUMENT_FILTERS, listQuery, rowActions } from './documentList';

function row(status: DocumentStatus, changes: Partial<DocumentRow> = {}): DocumentRow {
  return {
    id: 'd1',
    number: 'INV-1',
    status,
    customerName: 'Harbour Lane',
    issueDate: '2026-01-01',
    dueDate: '2026-01-31',
    currencyCode: 'MYR',
    totalMinor: 1000,
    balanceMinor: 1000,
    revision: 2,
    updatedAt: '2026-01-01T00:00:00Z',
    ...changes,
  };
}

describe('sorting the documents list', () => {
  it('flips the active column, starts another ascending and returns to the first page', () => {
    const onPage3 = { ...NO_DOCUMENT_FILTERS, offset: 20 };
    const dueAsc = sortedBy(onPage3, 'due_date');
    expect(dueAsc).toMatchObject({ sortBy: 'due_date', sortDirection: 'asc', offset: 0 });
    const dueDesc = sortedBy(dueAsc, 'due_date');
    expect(dueDesc).toMatchObject({ sortBy: 'due_date', sortDirection: 'desc' });
    expect(sortedBy(dueDesc, 'due_date').sortDirection).toBe('asc');
    expect(sortedBy(dueDesc, 'total')).toMatchObject({ sortBy: 'total', sortDirection: 'asc' });
    expect([ariaSort(dueDesc, 'due_date'), ariaSort(dueAsc, 'due_date'), ariaSort(dueDesc, 'total')]).toEqual([
      'descending',
      'ascending',
      'none',
    ]);
  });

  it('sends no sort column, ascending, ten rows, until one is chosen', () => {
    expect(listQuery(NO_DOCUMENT_FILTERS, 'ha', true)).toEqual({
      search: 'ha',
      status: '',
      archived: true,
      sortBy: '',
      sortDirection: 'asc',
      limit: 10,
      offset: 0,
    });
  });
});

describe('the state changes a row offers', () => {
  it.each([
    ['invoice', row('draft'), ['issue']],
    ['quote', row('draft'), ['issue']],
    ['quote', row('issued'), ['accept', 'reject']],
    ['quote', row('accepted'), ['convert']],
    ['quote', row('expired'), []],
    ['quote', row('converted'), []],
    ['invoice', row('issued'), ['void']],
    ['invoice', row('overdue'), ['void']],
    ['invoice', row('partially_paid', { balanceMinor: 400 }), []],
    ['invoice', row('issued', { balanceMinor: 400 }), []],
    ['invoice', row('paid', { balanceMinor: 0 }), []],
    ['invoice', row('void'), []],
  ] as const)('%s %o', (kind, document, actions) => {
    expect(rowActions(kind, document)).toEqual(actions);
  });
});
