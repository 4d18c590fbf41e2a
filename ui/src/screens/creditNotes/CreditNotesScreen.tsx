import { Archive, ArchiveRestore, ArrowLeft, FileCheck, Pencil, Plus, Search } from 'lucide-react';
import { useDeferredValue, useState } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { StatusBadge } from '../../components/StatusBadge';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatCurrency, formatDate } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import type { Navigate } from '../../shell/routes';
import { ListPagination, ListSurface, SortableHeader } from '../common/ListControls';
import { ariaSort } from '../documents/documentList';
import { CreateCreditNoteDialog } from './CreateCreditNoteDialog';
import { CreditNoteDialog } from './CreditNoteDialog';
import { getCreditNote, listCreditNotes, setCreditNoteArchived, setCreditNotesArchived } from './creditNoteCommands';
import { CREDIT_NOTE_PAGE_SIZE, NO_CREDIT_NOTE_FILTERS, listQuery, sortedBy, type CreditNoteFilters, type CreditSortKey } from './creditNoteList';
import { CREDIT_NOTE_STATUSES, type CreditNoteDetail, type CreditNotePage, type CreditNoteRow } from './creditNoteRecords';
import { CREDIT_NOTES_TEXTS } from './creditNotesTexts';
import './creditNotes.css';

export interface CreditNotesScreenProps {
  /** The archived credit notes ("credit-notes-archive") rather than the live ones. */
  archived?: boolean;
  onNavigate: Navigate;
}

const STATUS_KEYS: Readonly<Record<string, MessageKey>> = {
  draft: 'status.draft',
  issued: 'status.issued',
  partially_applied: 'status.partiallyApplied',
  applied: 'status.applied',
  void: 'status.void',
};

/** A failure of an action, shown until the list is loaded anew. */
interface ActionError {
  message: string;
  page: CreditNotePage | undefined;
}

/**
 * The credit notes of the active company, or the archived ones: search,
 * status filter, sortable columns, paging, selection with bulk archive or
 * restore; creating a draft from an invoice and opening a credit note in its
 * dialog. The same screen serves both routes, so moving between them keeps
 * the search, filter, sort, page and selection.
 */
export function CreditNotesScreen({ archived = false, onNavigate }: CreditNotesScreenProps) {
  const { bootstrap } = useApp();
  const { t, intlLocale } = useLanguage();
  const own = useTexts(CREDIT_NOTES_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';

  const [filters, setFilters] = useState<CreditNoteFilters>(NO_CREDIT_NOTE_FILTERS);
  const deferredSearch = useDeferredValue(filters.search);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState<ActionError | null>(null);
  const [creating, setCreating] = useState(false);
  const [open, setOpen] = useState<CreditNoteDetail | null>(null);
  const [bulk, setBulk] = useState<CreditNoteRow[] | null>(null);

  const query = listQuery(filters, deferredSearch, archived);
  const listKey = companyId === '' ? null : JSON.stringify([companyId, query]);
  const list = useCommandQuery<CreditNotePage>(listKey, () => listCreditNotes(companyId, query));
  const { reload } = list;

  const page = list.data;
  const items = page?.items ?? [];
  const selectedRows = items.filter((row) => selected.has(row.id));

  let pageError: string | null = null;
  if (actionError !== null && actionError.page === page) pageError = actionError.message;
  else if (list.error !== null) pageError = toastMessageFrom(list.error, t('credits.loadFailed'));

  const numberOf = (row: CreditNoteRow) => row.creditNoteNumber ?? t('status.draft');
  const money = (row: CreditNoteRow, minorUnits: number) => formatCurrency({ minorUnits, currencyCode: row.currencyCode }, intlLocale);

  const failed = (error: unknown, fallback: string) => {
    setActionError({ message: toastMessageFrom(error, fallback), page });
    toast.error(error, fallback);
  };

  /** Paging, sorting, searching and filtering clear the selection. */
  const changeFilters = (change: (current: CreditNoteFilters) => CreditNoteFilters) => {
    setFilters(change);
    setSelected(new Set());
  };
  const setFilter = (change: Partial<CreditNoteFilters>) => changeFilters((current) => ({ ...current, ...change, offset: 0 }));
  const select = (id: string, on: boolean) => {
    const next = new Set(selected);
    if (on) next.add(id);
    else next.delete(id);
    setSelected(next);
  };
  const allSelected = items.length > 0 && items.every((row) => selected.has(row.id));
  const selectAll = (on: boolean) => setSelected(on ? new Set(items.map((row) => row.id)) : new Set());

  const openRow = async (row: CreditNoteRow) => {
    if (archived || companyId === '' || busy) return;
    setBusy(true);
    try {
      setOpen(await getCreditNote(companyId, row.id));
    } catch (error) {
      setActionError({ message: toastMessageFrom(error, t('credits.loadFailed')), page });
    } finally {
      setBusy(false);
    }
  };

  const countMessage = (count: number) => (archived ? t('credits.restoredSuccess', { count }) : t('credits.archivedSuccess', { count }));

  const archiveOne = async (row: CreditNoteRow) => {
    if (companyId === '' || busy) return;
    setBusy(true);
    try {
      await setCreditNoteArchived(companyId, row, !archived);
      toast.success(countMessage(1));
      setSelected(new Set());
      reload();
    } catch (error) {
      failed(error, t('credits.actionFailed'));
    } finally {
      setBusy(false);
    }
  };

  const archiveSelected = async (rows: CreditNoteRow[]) => {
    if (companyId === '' || busy) return;
    setBusy(true);
    try {
      const count = await setCreditNotesArchived(companyId, rows, !archived);
      toast.success(countMessage(count));
      setBulk(null);
      setSelected(new Set());
      reload();
    } catch (error) {
      failed(error, t('credits.actionFailed'));
    } finally {
      setBusy(false);
    }
  };

  const sortHeader = (key: CreditSortKey, label: string, numeric: boolean) => (
    <SortableHeader label={label} order={ariaSort(filters, key)} numeric={numeric} onSort={() => changeFilters((current) => sortedBy(current, key))} />
  );

  const title = archived ? t('credits.archivedTitle') : t('module.creditNotes.title');
  const createButton = (
    <button type="button" className="button button--primary" onClick={() => setCreating(true)}>
      <Plus aria-hidden="true" />
      {t('credits.create')}
    </button>
  );

  return (
    <div className="page credit-notes-page" data-route={archived ? 'credit-notes-archive' : 'credit-notes'}>
      <header className="page-heading module-heading">
        <div>
          <h1>{title}</h1>
          <p>{archived ? t('credits.archivedSubtitle') : t('module.creditNotes.description')}</p>
        </div>
        <div className="heading-actions">
          {archived ? (
            <button type="button" className="button button--secondary" onClick={() => onNavigate('credit-notes')}>
              <ArrowLeft aria-hidden="true" />
              {t('credits.backToActive')}
            </button>
          ) : (
            <>
              <button type="button" className="button button--secondary" onClick={() => onNavigate('credit-notes-archive')}>
                <Archive aria-hidden="true" />
                {t('credits.openArchive')}
              </button>
              {createButton}
            </>
          )}
        </div>
      </header>

      <div className="module-toolbar documents-toolbar">
        <label>
          <Search aria-hidden="true" />
          <span className="sr-only">{t('credits.search')}</span>
          <input type="search" name="search" placeholder={t('credits.search')} value={filters.search} onChange={(event) => setFilter({ search: event.target.value })} />
        </label>
        <select name="status" aria-label={t('table.status')} value={filters.status} onChange={(event) => setFilter({ status: event.target.value })}>
          <option value="">{t('common.allStatuses')}</option>
          {CREDIT_NOTE_STATUSES.map((status) => (
            <option key={status} value={status}>
              {t(STATUS_KEYS[status] ?? 'status.draft')}
            </option>
          ))}
        </select>
      </div>

      {selectedRows.length > 0 && (
        <div className="bulk-action-bar" role="region" aria-label={t('credits.bulkActions')}>
          <strong>{t('credits.selected', { count: selectedRows.length })}</strong>
          <button type="button" className="button button--secondary" disabled={busy} onClick={() => setBulk(selectedRows)}>
            {archived ? <ArchiveRestore aria-hidden="true" /> : <Archive aria-hidden="true" />}
            {archived ? t('credits.restoreSelected') : t('credits.archiveSelected')}
          </button>
          <button type="button" className="text-button" onClick={() => selectAll(false)}>
            {t('credits.clearSelection')}
          </button>
        </div>
      )}

      {pageError !== null && (
        <p className="page-error" role="alert">
          {pageError}
        </p>
      )}

      <ListSurface
        className="documents-surface"
        title={title}
        loading={list.loading}
        loaded={page !== undefined}
        loadingText={t('credits.loading')}
        rows={items.length}
        emptyIcon={<FileCheck aria-hidden="true" />}
        emptyTitle={archived ? t('credits.noArchived') : t('credits.none')}
        emptyHint={archived ? t('credits.noArchivedHint') : t('credits.noneHint')}
        emptyAction={!archived && createButton}
        footer={
          <ListPagination
            label={own('pages')}
            offset={filters.offset}
            rows={items.length}
            total={page?.total ?? 0}
            pageSize={CREDIT_NOTE_PAGE_SIZE}
            onOffset={(offset) => changeFilters((current) => ({ ...current, offset }))}
          />
        }
      >
        <table className="data-table card-table documents-table credit-notes-table">
          <thead>
            <tr>
              <th scope="col" className="selection-cell">
                <input type="checkbox" className="row-selector" aria-label={t('credits.selectAll')} checked={allSelected} onChange={(event) => selectAll(event.target.checked)} />
              </th>
              <th scope="col">{t('credits.number')}</th>
              <th scope="col">{t('credits.sourceInvoice')}</th>
              <th scope="col">{t('table.customer')}</th>
              {sortHeader('credit_date', t('credits.issueDate'), false)}
              <th scope="col">{t('table.status')}</th>
              {sortHeader('total', t('table.total'), true)}
              {sortHeader('available', t('credits.available'), true)}
              <th scope="col">{t('credits.actions')}</th>
            </tr>
          </thead>
          <tbody>
            {items.map((row) => {
              const number = numberOf(row);
              return (
                <tr key={row.id} className={archived ? undefined : 'is-clickable'} onClick={archived ? undefined : () => void openRow(row)}>
                  <td className="selection-cell" onClick={(event) => event.stopPropagation()}>
                    <input
                      type="checkbox"
                      className="row-selector"
                      aria-label={t('credits.selectNamed', { number })}
                      checked={selected.has(row.id)}
                      onChange={(event) => select(row.id, event.target.checked)}
                    />
                  </td>
                  <td>
                    {archived ? (
                      <strong>{number}</strong>
                    ) : (
                      <button
                        type="button"
                        className="text-button"
                        onClick={(event) => {
                          event.stopPropagation();
                          void openRow(row);
                        }}
                      >
                        <strong>{number}</strong>
                      </button>
                    )}
                  </td>
                  <td>{row.invoiceNumber ?? '—'}</td>
                  <td>{row.customerName}</td>
                  <td>{formatDate(row.issueDate, intlLocale)}</td>
                  <td>
                    <StatusBadge status={row.status} />
                  </td>
                  <td className="numeric amount">{money(row, row.totalMinor)}</td>
                  <td className="numeric amount">{money(row, row.availableMinor)}</td>
                  <td onClick={(event) => event.stopPropagation()}>
                    <div className="row-actions">
                      {!archived && row.status === 'draft' && (
                        <button type="button" className="icon-button" aria-label={t('credits.editNamed', { number })} disabled={busy} onClick={() => void openRow(row)}>
                          <Pencil aria-hidden="true" />
                        </button>
                      )}
                      <button
                        type="button"
                        className={`icon-button ${archived ? 'restore-button' : 'archive-button'}`}
                        aria-label={archived ? t('credits.restoreNamed', { number }) : t('credits.archiveNamed', { number })}
                        disabled={busy}
                        onClick={() => void archiveOne(row)}
                      >
                        {archived ? <ArchiveRestore aria-hidden="true" /> : <Archive aria-hidden="true" />}
                      </button>
                    </div>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </ListSurface>

      {creating && companyId !== '' && (
        <CreateCreditNoteDialog
          companyId={companyId}
          onClose={() => setCreating(false)}
          onCreated={(credit) => {
            setCreating(false);
            setOpen(credit);
            reload();
          }}
        />
      )}
      {open !== null && (
        <CreditNoteDialog
          credit={open}
          onChanged={(credit) => {
            setOpen(credit);
            reload();
          }}
          onClose={() => setOpen(null)}
        />
      )}
      {bulk !== null && (
        <ConfirmDialog
          title={archived ? t('credits.restoreSelected') : t('credits.archiveSelected')}
          message={archived ? t('credits.restoreConfirm') : t('credits.archiveConfirm')}
          confirmLabel={archived ? t('common.restore') : t('common.archive')}
          cancelLabel={t('common.cancel')}
          busy={busy}
          onCancel={() => setBulk(null)}
          onConfirm={() => void archiveSelected(bulk)}
        />
      )}
    </div>
  );
}
