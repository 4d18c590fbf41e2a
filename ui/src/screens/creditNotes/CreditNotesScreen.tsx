import { Archive, ArchiveRestore, ArrowLeft, FileCheck, Pencil, Plus } from 'lucide-react';
import { useState } from 'react';
import { enumChoice } from '../../api/enumChoice';
import type { CreditNoteStatus } from '../../api/generated/contract';
import { useApp } from '../../app/appContext';
import { StatusBadge } from '../../components/StatusBadge';
import type { MessageKey } from '../../i18n/catalog';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatCurrency, formatDate } from '../../lib/format';
import { toast } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import type { Navigate } from '../../shell/routes';
import { BulkActionBar, ListButton, ListTable, ListToolbar, PageError, RowButton, RowSelectCell, SortableHeader } from '../common/ListControls';
import { useListScreen } from '../common/useListScreen';
import { ariaSort } from '../common/listOrder';
import { CreateCreditNoteDialog } from './CreateCreditNoteDialog';
import { CreditNoteDialog } from './CreditNoteDialog';
import { getCreditNote, listCreditNotes, setCreditNoteArchived, setCreditNotesArchived } from './creditNoteCommands';
import { CREDIT_NOTE_PAGE_SIZE, NO_CREDIT_NOTE_FILTERS, listQuery, sortedBy, type CreditNoteFilters, type CreditSortKey } from './creditNoteList';
import { creditNoteStatuses, type CreditNoteDetail, type CreditNotePage, type CreditNoteRow } from './creditNoteRecords';
import { CREDIT_NOTES_TEXTS } from './creditNotesTexts';
import './creditNotes.css';
import { PageHeading } from '../common/PageHeading';

export interface CreditNotesScreenProps {
  /** The archived credit notes ("credit-notes-archive") rather than the live ones. */
  archived?: boolean;
  onNavigate: Navigate;
}

const STATUS_KEYS: Readonly<Record<CreditNoteStatus, MessageKey>> = {
  draft: 'status.draft',
  issued: 'status.issued',
  partially_applied: 'status.partiallyApplied',
  applied: 'status.applied',
  void: 'status.void',
};

/**
 * The credit notes of the active company, or the archived ones: search,
 * status filter, sortable columns, paging, selection with bulk archive or
 * restore; creating a draft from an invoice and opening a credit note in its
 * dialog. The same screen serves both routes, so moving between them keeps
 * the search, filter, sort and page; the selection belongs to the page it
 * was made on.
 */
export function CreditNotesScreen({ archived = false, onNavigate }: CreditNotesScreenProps) {
  const { bootstrap } = useApp();
  const { t, intlLocale } = useLanguage();
  const own = useTexts(CREDIT_NOTES_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';

  const [creating, setCreating] = useState(false);
  const [open, setOpen] = useState<CreditNoteDetail | null>(null);

  // Paging, sorting, searching and filtering bring another page: the selection belongs to the old one.
  const list = useListScreen<CreditNoteFilters, CreditNotePage, CreditNoteRow, CreditNoteRow[]>({
    initialFilters: NO_CREDIT_NOTE_FILTERS,
    scope: companyId === '' ? null : [companyId, archived],
    load: (filters) => listCreditNotes(companyId, listQuery(filters, filters.search, archived)),
  });
  const { filters, setFilters, setFilter, items, reload, selected, selectedRows, busy, dialog: bulk } = list;

  const numberOf = (row: CreditNoteRow) => row.creditNoteNumber ?? t('status.draft');
  const money = (row: CreditNoteRow, minorUnits: number) => formatCurrency({ minorUnits, currencyCode: row.currencyCode }, intlLocale);

  const openRow = (row: CreditNoteRow) => {
    if (archived) return;
    void list.run(async () => setOpen(await getCreditNote(companyId, row.id)), t('credits.loadFailed'), { toast: false });
  };

  const countMessage = (count: number) => (archived ? t('credits.restoredSuccess', { count }) : t('credits.archivedSuccess', { count }));

  const archiveRows = (rows: CreditNoteRow[], bulkAction: boolean) =>
    void list.run(async () => {
      const [only] = rows;
      let count = 1;
      if (bulkAction || only === undefined) count = await setCreditNotesArchived(companyId, rows, !archived);
      else await setCreditNoteArchived(companyId, only, !archived);
      toast.success(countMessage(count));
      reload();
    }, t('credits.actionFailed'));

  const sortHeader = (key: CreditSortKey, label: string, numeric: boolean) => (
    <SortableHeader label={label} order={ariaSort(filters, key)} numeric={numeric} onSort={() => setFilters((current) => sortedBy(current, key))} />
  );

  const title = archived ? t('credits.archivedTitle') : t('module.creditNotes.title');
  const createButton = (
    <ListButton icon={Plus} label={t('credits.create')} tone="primary" onClick={() => setCreating(true)} />
  );

  return (
    <div className="page credit-notes-page" data-route={archived ? 'credit-notes-archive' : 'credit-notes'}>
      <PageHeading module title={title} subtitle={archived ? t('credits.archivedSubtitle') : t('module.creditNotes.description')}>
        <div className="heading-actions">
          {archived ? (
            <ListButton icon={ArrowLeft} label={t('credits.backToActive')} onClick={() => onNavigate('credit-notes')} />
          ) : (
            <>
              <ListButton icon={Archive} label={t('credits.openArchive')} onClick={() => onNavigate('credit-notes-archive')} />
              {createButton}
            </>
          )}
        </div>
      </PageHeading>

      <ListToolbar className="documents-toolbar" searchLabel={t('credits.search')} search={filters.search} onSearch={(search) => setFilter({ search })}>
        <select name="status" aria-label={t('table.status')} value={filters.status} onChange={(event) => setFilter({ status: enumChoice('CreditNoteStatus', event.target.value) ?? '' })}>
          <option value="">{t('common.allStatuses')}</option>
          {creditNoteStatuses.map((status) => (
            <option key={status} value={status}>
              {t(STATUS_KEYS[status])}
            </option>
          ))}
        </select>
      </ListToolbar>

      {selectedRows.length > 0 && (
        <BulkActionBar
          label={t('credits.bulkActions')}
          summary={t('credits.selected', { count: selectedRows.length })}
          clearLabel={t('credits.clearSelection')}
          onClear={list.clearSelection}
        >
          <button type="button" className="button button--secondary" disabled={busy} onClick={() => list.openDialog(selectedRows)}>
            {archived ? <ArchiveRestore aria-hidden="true" /> : <Archive aria-hidden="true" />}
            {archived ? t('credits.restoreSelected') : t('credits.archiveSelected')}
          </button>
        </BulkActionBar>
      )}

      <PageError message={list.pageError(t('credits.loadFailed'))} />

      <ListTable
        list={list}
        className="documents-surface"
        title={title}
        loadingText={t('credits.loading')}
        emptyIcon={<FileCheck aria-hidden="true" />}
        emptyTitle={archived ? t('credits.noArchived') : t('credits.none')}
        emptyHint={archived ? t('credits.noArchivedHint') : t('credits.noneHint')}
        emptyAction={!archived && createButton}
        pagesLabel={own('pages')}
        pageSize={CREDIT_NOTE_PAGE_SIZE}
        tableClassName="data-table card-table documents-table credit-notes-table"
        selectAllLabel={t('credits.selectAll')}
        columns={
          <>
            <th scope="col">{t('credits.number')}</th>
            <th scope="col">{t('credits.sourceInvoice')}</th>
            <th scope="col">{t('table.customer')}</th>
            {sortHeader('credit_date', t('credits.issueDate'), false)}
            <th scope="col">{t('table.status')}</th>
            {sortHeader('total', t('table.total'), true)}
            {sortHeader('available', t('credits.available'), true)}
            <th scope="col">{t('credits.actions')}</th>
          </>
        }
      >
        {items.map((row) => {
          const number = numberOf(row);
          return (
            <tr key={row.id} className={archived ? undefined : 'is-clickable'} onClick={archived ? undefined : () => openRow(row)}>
              <RowSelectCell label={t('credits.selectNamed', { number })} checked={selected.has(row.id)} onChange={(on) => list.select(row.id, on)} isolated />
              <td>
                {archived ? (
                  <strong>{number}</strong>
                ) : (
                  <button
                    type="button"
                    className="text-button"
                    onClick={(event) => {
                      event.stopPropagation();
                      openRow(row);
                    }}
                  >
                    <strong>{number}</strong>
                  </button>
                )}
              </td>
              <td data-label={t('credits.sourceInvoice')}>{row.invoiceNumber ?? '—'}</td>
              <td>{row.customerName}</td>
              <td data-label={t('credits.issueDate')}>{formatDate(row.issueDate, intlLocale)}</td>
              <td>
                <StatusBadge status={row.status} />
              </td>
              <td className="numeric amount" data-label={t('table.total')}>
                {money(row, row.totalMinor)}
              </td>
              <td className="numeric amount" data-label={t('credits.available')}>
                {money(row, row.availableMinor)}
              </td>
              <td onClick={(event) => event.stopPropagation()}>
                <div className="row-actions">
                  {!archived && row.status === 'draft' && (
                    <RowButton icon={Pencil} label={t('credits.editNamed', { number })} disabled={busy} onClick={() => openRow(row)} />
                  )}
                  <button
                    type="button"
                    className={`icon-button ${archived ? 'restore-button' : 'archive-button'}`}
                    aria-label={archived ? t('credits.restoreNamed', { number }) : t('credits.archiveNamed', { number })}
                    disabled={busy}
                    onClick={() => archiveRows([row], false)}
                  >
                    {archived ? <ArchiveRestore aria-hidden="true" /> : <Archive aria-hidden="true" />}
                  </button>
                </div>
              </td>
            </tr>
          );
        })}
      </ListTable>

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
          onCancel={list.closeDialog}
          onConfirm={() => archiveRows(bulk, true)}
        />
      )}
    </div>
  );
}
