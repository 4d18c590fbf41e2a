import { render, screen, waitFor, within } from '@testing-library/react';
import type { DocumentListRecord } from '../../api/generated/contract';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import * as api from '../../api/client';
import { TOAST_EVENT } from '../../lib/events';
import type { ToastDetail } from '../../lib/toast';
import { GLOBAL_SEARCH_OPEN_EVENT } from '../../shell/windowEvents';
import { AppContextHarness, bootstrapPayload, harnessActions } from '../../test/appContextHarness';
import { without } from '../../test/records';
import { programAnswers, setDesktopRuntime } from '../../test/runtime';
import { salesDocument } from '../templates/testing';
import { DocumentListScreen } from './DocumentListScreen';

vi.mock('../../api/client', () => ({
  listDocuments: vi.fn(),
  duplicateDocument: vi.fn(),
  archiveDocument: vi.fn(),
  restoreDocument: vi.fn(),
  deleteDocument: vi.fn(),
  archiveDocuments: vi.fn(),
  restoreDocuments: vi.fn(),
  deleteDocuments: vi.fn(),
  issueDocument: vi.fn(),
  voidInvoice: vi.fn(),
  acceptQuote: vi.fn(),
  rejectQuote: vi.fn(),
  convertQuote: vi.fn(),
}));

const mocked = vi.mocked(api);
const actual = await vi.importActual<typeof import('../../api/client')>('../../api/client');

function document(index: number, changes: Partial<DocumentListRecord> = {}): DocumentListRecord {
  return {
    id: `d${index}`,
    number: `INV-${String(index).padStart(4, '0')}`,
    status: 'issued',
    customerName: `Customer ${index}`,
    issueDate: '2026-03-01',
    dueDate: '2026-03-31',
    currencyCode: 'MYR',
    totalMinor: 123456,
    balanceMinor: 123456,
    revision: 2,
    updatedAt: '2026-03-01 10:00:00',
    ...changes,
  };
}

/** 23 matching documents, answered ten at a time at the offset asked for. */
function answerPages(total = 23) {
  const all = Array.from({ length: total }, (_, index) => document(index + 1));
  mocked.listDocuments.mockImplementation(async (_company, _kind, filters = {}) => {
    const offset = Number(filters.offset ?? 0);
    return { items: all.slice(offset, offset + 10), total, limit: 10, offset };
  });
}

function renderScreen(kind: 'quote' | 'invoice' = 'invoice', archived = false) {
  render(
    <AppContextHarness initial={bootstrapPayload()} actions={harnessActions()}>
      <main id="main-content" tabIndex={-1}>
        <DocumentListScreen kind={kind} archived={archived} onNavigate={vi.fn()} />
      </main>
    </AppContextHarness>,
  );
  return userEvent.setup();
}

const lastQuery = () => mocked.listDocuments.mock.lastCall?.[2];

beforeEach(() => {
  vi.clearAllMocks();
  answerPages();
});

afterEach(() => {
  setDesktopRuntime(false);
  vi.unstubAllGlobals();
});

describe('the documents list', () => {
  it('shows a row without its revision as a failed load instead of filling in a default', async () => {
    // The list's read goes through the real client, which gets the program's answer.
    mocked.listDocuments.mockImplementation(actual.listDocuments);
    programAnswers({ document_list: { items: [without(document(1), 'revision')], total: 1, limit: 10, offset: 0 } });
    renderScreen();
    expect(await screen.findByRole('alert')).toHaveTextContent('$.items[0].revision');
    expect(screen.queryByText('INV-0001')).toBeNull();
  });

  it('pages through 23 documents ten at a time; a new search returns to the first page', async () => {
    const user = renderScreen();
    await screen.findByRole('row', { name: /INV-0001/ });
    expect(mocked.listDocuments).toHaveBeenLastCalledWith('c1', 'invoice', expect.objectContaining({ archived: false, limit: 10, offset: 0, sortBy: null, sortDirection: 'asc' }));
    expect(screen.getByText('Showing 1–10 of 23')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Previous page' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    expect(await screen.findByText('Showing 11–20 of 23')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Next page' }));
    expect(await screen.findByText('Showing 21–23 of 23')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next page' })).toBeDisabled();
    expect(screen.getByRole('row', { name: /INV-0023/ })).toHaveTextContent('MYR 1,234.56');

    await user.type(screen.getByRole('searchbox'), 'ha');
    await waitFor(() => expect(lastQuery()).toMatchObject({ search: 'ha', offset: 0 }));
  });

  it('shows no balance on a void invoice, and the balance of any other', async () => {
    mocked.listDocuments.mockResolvedValue({
      items: [document(1, { status: 'void' }), document(2, { status: 'partially_paid', balanceMinor: 23456 })],
      total: 2,
      limit: 10,
      offset: 0,
    });
    renderScreen();
    const balance = (number: string) => within(screen.getByRole('row', { name: new RegExp(number) })).getAllByRole('cell')[7];
    await screen.findByRole('row', { name: /INV-0001/ });
    expect(balance('INV-0001')).toHaveTextContent('No balance: the invoice is void');
    expect(balance('INV-0001')).not.toHaveTextContent('1,234.56');
    expect(balance('INV-0002')).toHaveTextContent('MYR 234.56');
  });

  it('sorts by a clicked column, flips it on a second click and tells screen readers', async () => {
    const user = renderScreen();
    await screen.findByRole('row', { name: /INV-0001/ });
    const due = () => screen.getByRole('columnheader', { name: 'Due date' });
    expect(due()).toHaveAttribute('aria-sort', 'none');
    await user.click(within(due()).getByRole('button'));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sortBy: 'due_date', sortDirection: 'asc' }));
    await user.click(within(due()).getByRole('button'));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sortBy: 'due_date', sortDirection: 'desc' }));
    expect(due()).toHaveAttribute('aria-sort', 'descending');
    await user.click(within(screen.getByRole('columnheader', { name: 'Total' })).getByRole('button'));
    await waitFor(() => expect(lastQuery()).toMatchObject({ sortBy: 'total', sortDirection: 'asc' }));
  });

  it('filters by the statuses of the kind', async () => {
    const user = renderScreen('quote');
    await screen.findByRole('row', { name: /INV-0001/ });
    const status = screen.getByRole('combobox', { name: 'Status' });
    expect(within(status).getAllByRole('option').map((option) => option.textContent)).toEqual([
      'All statuses',
      'Draft',
      'Issued',
      'Accepted',
      'Rejected',
      'Expired',
      'Converted',
    ]);
    await user.selectOptions(status, 'accepted');
    await waitFor(() => expect(mocked.listDocuments).toHaveBeenLastCalledWith('c1', 'quote', expect.objectContaining({ status: 'accepted', offset: 0 })));
  });

  it('shows a draft as "Draft" in its number and its action labels, and issues it against its revision', async () => {
    mocked.listDocuments.mockResolvedValue({ items: [document(1, { number: null, status: 'draft', revision: 4 })], total: 1, limit: 10, offset: 0 });
    mocked.issueDocument.mockResolvedValue(salesDocument({ id: 'd1', status: 'issued', revision: 5 }));
    const user = renderScreen();
    const row = await screen.findByRole('row', { name: /Customer 1/ });
    expect(within(row).getByRole('checkbox', { name: 'Select Draft' })).toBeInTheDocument();
    expect(within(row).getByRole('button', { name: 'Delete Draft' })).toBeInTheDocument();
    await user.click(within(row).getByRole('button', { name: 'Issue Draft' }));
    await waitFor(() => expect(mocked.listDocuments).toHaveBeenCalledTimes(2));
    expect(mocked.issueDocument).toHaveBeenCalledWith({ companyId: 'c1', kind: 'invoice', documentId: 'd1', revision: 4 });
  });

  it('opens a row, a single row’s copy and a new document in the editor, and reloads the list when it closes', async () => {
    mocked.duplicateDocument.mockResolvedValue(salesDocument({ id: 'd-copy', kind: 'invoice', number: null, status: 'draft', revision: 1, lines: [] }));
    const user = renderScreen();
    const row = await screen.findByRole('row', { name: /INV-0001/ });
    for (const open of [
      () => user.click(within(row).getByRole('button', { name: 'INV-0001' })),
      () => user.click(within(screen.getByRole('row', { name: /INV-0001/ })).getByRole('button', { name: 'Duplicate INV-0001' })),
      () => user.click(screen.getByRole('button', { name: 'New invoice' })),
    ]) {
      const loads = mocked.listDocuments.mock.calls.length;
      await open();
      // The button that opened the editor is gone: focus goes to the editor (its heading, or its close
      // button while a stored document loads), and back to the page's main region.
      const close = await screen.findByRole('button', { name: 'Close editor' });
      await waitFor(() => expect(screen.queryByRole('heading', { level: 1 }) ?? close).toHaveFocus());
      await user.click(close);
      await screen.findByRole('row', { name: /INV-0001/ });
      expect(screen.getByRole('main')).toHaveFocus();
      expect(mocked.listDocuments.mock.calls.length).toBeGreaterThan(loads);
    }
    expect(mocked.duplicateDocument).toHaveBeenCalledWith({ companyId: 'c1', kind: 'invoice', documentId: 'd1', revision: 2 });
  });

  it.each([
    ['one row', 'row', 1, 'deleteDocument', 'Delete 1 document?', 'Deleted 1 document.'],
    ['a selection of one', 'selection', 1, 'deleteDocument', 'Delete 1 document?', 'Deleted 1 document.'],
    ['a selection of two', 'selection', 2, 'deleteDocuments', 'Delete 2 documents?', 'Deleted 2 documents.'],
  ] as const)('deletes %s after confirmation through %s, counting in the singular for one', async (_name, from, count, command, title, done) => {
    const toasts: ToastDetail[] = [];
    const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);
    window.addEventListener(TOAST_EVENT, onToast);
    onTestFinished(() => window.removeEventListener(TOAST_EVENT, onToast));
    mocked.deleteDocument.mockResolvedValue(null);
    mocked.deleteDocuments.mockResolvedValue(count);
    const user = renderScreen();
    await screen.findByRole('row', { name: /INV-0001/ });
    if (from === 'row') {
      await user.click(screen.getByRole('button', { name: 'Delete INV-0001' }));
    } else {
      for (let index = 1; index <= count; index += 1) await user.click(screen.getByRole('checkbox', { name: `Select INV-000${index}` }));
      const bar = screen.getByRole('region', { name: 'Bulk document actions' });
      expect(bar).toHaveTextContent(`${count} selected`);
      await user.click(within(bar).getByRole('button', { name: 'Delete selected' }));
    }
    const confirm = screen.getByRole('dialog', { name: title });
    await user.click(within(confirm).getByRole('button', { name: 'Confirm delete' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(mocked[command]).toHaveBeenCalledTimes(1);
    expect(mocked[command === 'deleteDocument' ? 'deleteDocuments' : 'deleteDocument']).not.toHaveBeenCalled();
    if (command === 'deleteDocuments') {
      expect(mocked.deleteDocuments).toHaveBeenCalledWith({
        companyId: 'c1',
        kind: 'invoice',
        documents: [
          { documentId: 'd1', revision: 2 },
          { documentId: 'd2', revision: 2 },
        ],
      });
    }
    await waitFor(() => expect(mocked.listDocuments).toHaveBeenCalledTimes(2));
    expect(toasts).toContainEqual(expect.objectContaining({ kind: 'success', message: done }));
  });

  it('shows a stale row’s conflict in the banner and does not reload', async () => {
    mocked.archiveDocument.mockRejectedValue({ code: 'conflict', message: 'The document was changed elsewhere. Reload it and try again.' });
    const user = renderScreen();
    await user.click(await screen.findByRole('button', { name: 'Archive INV-0001' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The document was changed elsewhere.');
    expect(mocked.listDocuments).toHaveBeenCalledTimes(1);
  });

  it('restores the selection on the archive route and counts what the program answered', async () => {
    mocked.restoreDocuments.mockResolvedValue(10);
    const user = renderScreen('invoice', true);
    await user.click(await screen.findByRole('checkbox', { name: 'Select all documents on this page' }));
    const bar = screen.getByRole('region', { name: 'Bulk document actions' });
    expect(within(bar).queryByRole('button', { name: 'Archive selected' })).not.toBeInTheDocument();
    await user.click(within(bar).getByRole('button', { name: 'Restore selected' }));
    await waitFor(() => expect(mocked.listDocuments).toHaveBeenCalledTimes(2));
    expect(mocked.restoreDocuments.mock.lastCall?.[0].documents).toHaveLength(10);
    expect(screen.queryByRole('region', { name: 'Bulk document actions' })).not.toBeInTheDocument();
  });

  it('converts an accepted quote with the due date the user chose', async () => {
    mocked.listDocuments.mockResolvedValue({ items: [document(1, { number: 'QUO-1', status: 'accepted' })], total: 1, limit: 10, offset: 0 });
    mocked.convertQuote.mockResolvedValue(salesDocument({ id: 'i9' }));
    const user = renderScreen('quote');
    await user.click(await screen.findByRole('button', { name: 'Convert QUO-1 to an invoice' }));
    const dialog = screen.getByRole('dialog', { name: 'Convert QUO-1 to an invoice' });
    const due = within(dialog).getByLabelText('Invoice due date');
    expect(due).toHaveValue('2026-03-31');
    await user.clear(due);
    await user.type(due, '0055-04-15');
    expect(due).toHaveAccessibleDescription('Use a date between 1900 and 2999.');
    expect(within(dialog).getByRole('button', { name: 'Convert to invoice' })).toBeDisabled();
    await user.clear(due);
    await user.type(due, '2026-04-15');
    expect(due).not.toHaveAccessibleDescription();
    await user.click(within(dialog).getByRole('button', { name: 'Convert to invoice' }));
    await waitFor(() => expect(mocked.convertQuote).toHaveBeenCalledWith('c1', 'd1', 2, '2026-04-15'));
  });

  it('takes a global search hit for its route only, and not on the archive route', async () => {
    renderScreen('invoice', true);
    await screen.findByRole('row', { name: /INV-0001/ });
    window.dispatchEvent(new CustomEvent(GLOBAL_SEARCH_OPEN_EVENT, { detail: { route: 'invoices', entity: 'document', id: 'd5', query: 'INV-0005' } }));
    expect(screen.getByRole('searchbox')).toHaveValue('');
  });
});
