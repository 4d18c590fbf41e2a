import {
  Archive,
  ArchiveRestore,
  ArrowLeft,
  Ban,
  Check,
  Copy,
  Eye,
  FileDown,
  FileOutput,
  FileText,
  FolderOpen,
  Plus,
  Send,
  Trash2,
  X,
} from 'lucide-react';
import { useEffect, useId, useState, type FormEvent } from 'react';
import { enumChoice } from '../../api/enumChoice';
import type { DocumentStatus } from '../../api/generated/contract';
import { useApp } from '../../app/appContext';
import { InvoiceBalance } from '../../components/InvoiceBalance';
import { recordStatusKey } from '../../components/statusLabels';
import { StatusBadge } from '../../components/StatusBadge';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { ENTRY_DATE_MAX, ENTRY_DATE_MIN, useEntryDateRefusal } from '../../lib/entryDate';
import { formatCurrency, formatDate, toIsoDate } from '../../lib/format';
import { focusIfLost } from '../../lib/focus';
import { toast } from '../../lib/toast';
import { MAIN_CONTENT_ID } from '../../shell/AppShell';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import type { Navigate } from '../../shell/routes';
import { useGlobalSearchOpen } from '../../shell/searchOpenInbox';
import { BulkActionBar, ListButton, ListTable, ListToolbar, PageError, RowButton, RowSelectCell, SortableHeader } from '../common/ListControls';
import { useListScreen } from '../common/useListScreen';
import { BatchPdfDialog, DocumentPreviewDialog } from '../preview';
import { PREVIEW_TEXTS } from '../preview/previewTexts';
import {
  acceptQuote,
  archiveDocument,
  archiveDocuments,
  convertQuote,
  deleteDocument,
  deleteDocuments,
  duplicateDocument,
  issueDocument,
  listDocuments,
  rejectQuote,
  restoreDocument,
  restoreDocuments,
  voidInvoice,
  type DocumentKind,
  type DocumentPage,
  type DocumentRow,
} from './documentCommands';
import { ariaSort, sortedBy } from '../common/listOrder';
import {
  DOCUMENT_PAGE_SIZE,
  KIND_STATUSES,
  NO_DOCUMENT_FILTERS,
  listQuery,
  rowActions,
  type DocumentFilters,
  type RowAction,
  type SortKey,
} from './documentList';
import { DocumentEditorScreen } from './DocumentEditorScreen';
import { DOCUMENTS_TEXTS } from './documentsTexts';
import './documents.css';
import { PageHeading } from '../common/PageHeading';
import { DateInput } from '../../components/DateInput';

export interface DocumentListScreenProps {
  kind: DocumentKind;
  /** The archived documents ("quotes-archive", "invoices-archive") rather than the active ones. */
  archived?: boolean;
  /** Opens straight on a new document ("invoice-new"). */
  startNew?: boolean;
  /** Closing the editor leaves the screen (with startNew) instead of showing the list. */
  onExitEditor?: () => void;
  onNavigate: Navigate;
}

/** The document shown in the editor: its kind and id, none for a new one. */
interface EditorTarget {
  kind: DocumentKind;
  id: string | null;
}

type Dialog =
  | { kind: 'delete'; rows: DocumentRow[] }
  | { kind: 'void'; row: DocumentRow }
  | { kind: 'convert'; row: DocumentRow }
  | { kind: 'preview'; row: DocumentRow }
  | { kind: 'pdf'; rows: DocumentRow[] };

const ROW_ACTION_ICONS = { issue: Send, accept: Check, reject: X, convert: FileOutput, void: Ban } as const;
const ROW_ACTION_LABELS = {
  issue: 'issueNamed',
  accept: 'acceptNamed',
  reject: 'rejectNamed',
  convert: 'convertNamed',
  void: 'voidNamed',
} as const;

/**
 * The quotes or invoices of the active company, or the archived ones: search,
 * status filter, sortable columns, paging, selection with bulk actions, and
 * the row actions that duplicate, issue, decide, convert, void, archive,
 * restore and delete documents.
 */
export function DocumentListScreen({ kind, archived = false, startNew = false, onExitEditor, onNavigate }: DocumentListScreenProps) {
  const { bootstrap } = useApp();
  const { t } = useLanguage();
  const own = useTexts(DOCUMENTS_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const activeRoute = kind === 'quote' ? 'quotes' : 'invoices';
  const archiveRoute = kind === 'quote' ? 'quotes-archive' : 'invoices-archive';

  const [editor, setEditor] = useState<EditorTarget | null>(startNew ? { kind, id: null } : null);
  // The list shown again in place of the closed editor takes the focus the editor's button had.
  const listShown = editor === null;
  useEffect(() => {
    if (listShown) focusIfLost(document.getElementById(MAIN_CONTENT_ID));
  }, [listShown]);

  const list = useListScreen<DocumentFilters, DocumentPage, DocumentRow, Dialog>({
    initialFilters: NO_DOCUMENT_FILTERS,
    // Nothing loads while the editor is shown; closing it loads the list afresh.
    scope: companyId === '' || editor !== null ? null : [companyId, kind, archived],
    load: (filters) => listDocuments(companyId, kind, listQuery(filters, filters.search, archived)),
  });
  const { filters, setFilters, setFilter, items, reload, selected, selectedRows, selectAll, busy, dialog, openDialog: setDialog, closeDialog } = list;

  // A document chosen in the global search opens in the editor.
  useGlobalSearchOpen(archived ? null : activeRoute, 'document', (detail) => {
    if (detail.id !== undefined && detail.id !== '') setEditor({ kind, id: detail.id });
  });

  const numberOf = (row: DocumentRow) => row.number ?? t('status.draft');

  /** Runs an action; on success reloads and shows the toast the action names; either way the dialog closes. */
  const run = (work: () => Promise<string>) =>
    list.run(
      async () => {
        const message = await work();
        reload();
        toast.success(message);
      },
      t('documents.actionFailed'),
      { closeDialogOnFailure: true },
    );

  const completed = (action: string) => t('feedback.completed', { action });

  /** One row's copy opens in the editor; a selection's copies join the list. */
  const duplicateRows = (rows: DocumentRow[], bulk: boolean) =>
    run(async () => {
      const copies = await Promise.all(rows.map((row) => duplicateDocument(companyId, kind, row)));
      const [copy] = copies;
      if (!bulk && copy !== undefined) setEditor({ kind, id: copy.id });
      return completed(bulk ? `${t('documents.duplicate')} (${rows.length})` : t('documents.duplicate'));
    });

  const archiveRows = (rows: DocumentRow[], bulk: boolean) =>
    run(async () => {
      const [only] = rows;
      if (!bulk && only !== undefined) {
        await archiveDocument(companyId, kind, only);
        return t('feedback.archived', { item: numberOf(only) });
      }
      const count = await archiveDocuments(companyId, kind, rows);
      return t('documents.archivedCount', { count });
    });

  const restoreRows = (rows: DocumentRow[], bulk: boolean) =>
    run(async () => {
      const [only] = rows;
      if (!bulk && only !== undefined) {
        await restoreDocument(companyId, kind, only);
        return t('documents.restoreSuccess', { number: numberOf(only) });
      }
      const count = await restoreDocuments(companyId, kind, rows);
      return t('documents.restoredCount', { count });
    });

  const deleteRows = (rows: DocumentRow[]) =>
    run(async () => {
      const [only] = rows;
      if (rows.length === 1 && only !== undefined) await deleteDocument(companyId, kind, only);
      else await deleteDocuments(companyId, kind, rows);
      return t('documents.deletedCount', { count: rows.length });
    });

  /** A row's status action: issue, accept and reject run at once; void and convert ask first. */
  const rowAction = (action: RowAction, row: DocumentRow) => {
    if (action === 'void' || action === 'convert') {
      setDialog({ kind: action, row });
      return;
    }
    const send = { issue: () => issueDocument(companyId, kind, row), accept: () => acceptQuote(companyId, row), reject: () => rejectQuote(companyId, row) }[action];
    void run(async () => {
      await send();
      return completed(t(`documents.${action}`));
    });
  };

  const title = archived
    ? t(kind === 'quote' ? 'documents.archivedQuotes' : 'documents.archivedInvoices')
    : t(kind === 'quote' ? 'module.quotes.title' : 'module.invoices.title');
  const description = archived
    ? t('documents.archiveDescription')
    : t(kind === 'quote' ? 'module.quotes.description' : 'module.invoices.description');

  const sortHeader = (key: SortKey, label: string, numeric: boolean) => (
    <SortableHeader label={label} order={ariaSort(filters, key)} numeric={numeric} onSort={() => setFilters((current) => sortedBy(current, key))} />
  );

  const dialogView = () => {
    if (dialog === null) return null;
    switch (dialog.kind) {
      case 'delete':
        return (
          <ConfirmDialog
            title={t('documents.deleteTitle', { count: dialog.rows.length })}
            message={t('documents.deleteConfirm', { count: dialog.rows.length })}
            confirmLabel={busy ? t('documents.deleting') : t('documents.confirmDelete')}
            cancelLabel={t('common.cancel')}
            busy={busy}
            onCancel={closeDialog}
            onConfirm={() => void deleteRows(dialog.rows)}
          />
        );
      case 'void':
        return (
          <ConfirmDialog
            title={own('voidNamed', { number: numberOf(dialog.row) })}
            message={t('documents.voidConfirm')}
            confirmLabel={t('documents.void')}
            cancelLabel={t('common.cancel')}
            busy={busy}
            onCancel={closeDialog}
            onConfirm={() =>
              void run(async () => {
                await voidInvoice(companyId, dialog.row);
                return completed(t('documents.void'));
              })
            }
          />
        );
      case 'preview':
        return (
          <DocumentPreviewDialog
            companyId={companyId}
            sourceKind={kind}
            sourceId={dialog.row.id}
            displayNumber={numberOf(dialog.row)}
            platform={bootstrap?.platform ?? 'unknown'}
            onClose={closeDialog}
          />
        );
      case 'pdf':
        return (
          <BatchPdfDialog
            companyId={companyId}
            kind={kind}
            documents={dialog.rows.map((row) => ({ id: row.id, displayNumber: numberOf(row) }))}
            onClose={closeDialog}
            onComplete={() => {
              closeDialog();
              selectAll(false);
            }}
          />
        );
      case 'convert':
        return (
          <ConvertDialog
            number={numberOf(dialog.row)}
            busy={busy}
            defaultDueDate={dialog.row.dueDate >= dialog.row.issueDate ? dialog.row.dueDate : dialog.row.issueDate}
            onCancel={closeDialog}
            onConvert={(dueDate) =>
              void run(async () => {
                await convertQuote(companyId, dialog.row, dueDate);
                return completed(t('documents.convert'));
              })
            }
          />
        );
    }
  };

  if (editor !== null) {
    return (
      <DocumentEditorScreen
        key={`${editor.kind}:${editor.id ?? 'new'}`}
        kind={editor.kind}
        documentId={editor.id}
        onClose={() => {
          if (startNew && onExitEditor !== undefined) {
            onExitEditor();
            return;
          }
          setEditor(null);
          reload();
        }}
        onOpenDocument={(nextKind, id) => setEditor({ kind: nextKind, id })}
      />
    );
  }

  const newLabel = t(kind === 'quote' ? 'documents.newQuote' : 'documents.newInvoice');
  const openNew = () => setEditor({ kind, id: null });

  const emptyTitle = archived ? t('documents.noArchived') : t(kind === 'quote' ? 'documents.noQuotes' : 'documents.noInvoices');
  const emptyHint = archived ? t('documents.noArchivedHint') : t('documents.emptyHint');

  return (
    <div className="page documents-page" data-route={archived ? archiveRoute : activeRoute}>
      <PageHeading module title={title} subtitle={description}>
        <DocumentHeadingActions
          archived={archived}
          newLabel={newLabel}
          onBack={() => onNavigate(activeRoute)}
          onOpenArchive={() => onNavigate(archiveRoute)}
          onNew={openNew}
        />
      </PageHeading>

      <ListToolbar className="documents-toolbar" searchLabel={t('documents.search')} search={filters.search} onSearch={(search) => setFilter({ search })}>
        <DocumentStatusFilter kind={kind} status={filters.status} onChange={(status) => setFilter({ status })} />
      </ListToolbar>

      {selected.size > 0 && (
        <DocumentBulkBar
          count={selected.size}
          archived={archived}
          busy={busy}
          onClear={list.clearSelection}
          onRestore={() => void restoreRows(selectedRows, true)}
          onDuplicate={() => void duplicateRows(selectedRows, true)}
          onArchive={() => void archiveRows(selectedRows, true)}
          onPdf={() => setDialog({ kind: 'pdf', rows: selectedRows })}
          onDelete={() => setDialog({ kind: 'delete', rows: selectedRows })}
        />
      )}

      <PageError message={list.pageError(t('documents.loadFailed'))} />

      <ListTable
        list={list}
        className="documents-surface"
        title={title}
        loadingText={t('documents.loading')}
        emptyIcon={<FileText aria-hidden="true" />}
        emptyTitle={emptyTitle}
        emptyHint={emptyHint}
        emptyAction={
          !archived && (
            <ListButton icon={Plus} label={newLabel} tone="primary" onClick={openNew} />
          )
        }
        pagesLabel={own('pages')}
        pageSize={DOCUMENT_PAGE_SIZE}
        tableClassName="data-table card-table sortable-table documents-table"
        selectAllLabel={t('documents.selectAll')}
        columns={
          <>
            <th scope="col">{t('documents.number')}</th>
            <th scope="col">{t('table.customer')}</th>
            {sortHeader('issue_date', t('table.issueDate'), false)}
            {sortHeader('due_date', t('table.dueDate'), false)}
            <th scope="col">{t('table.status')}</th>
            {sortHeader('total', t('table.total'), true)}
            {sortHeader('balance', t('table.balance'), true)}
            <th scope="col">
              <span className="sr-only">{t('documents.actions')}</span>
            </th>
          </>
        }
      >

        {items.map((row) => (
          <DocumentListRow
            key={row.id}
            kind={kind}
            row={row}
            number={numberOf(row)}
            archived={archived}
            busy={busy}
            selected={selected.has(row.id)}
            onSelect={(on) => list.select(row.id, on)}
            onOpen={() => setEditor({ kind, id: row.id })}
            onPreview={() => setDialog({ kind: 'preview', row })}
            onRestore={() => void restoreRows([row], false)}
            onAction={(action) => rowAction(action, row)}
            onDuplicate={() => void duplicateRows([row], false)}
            onArchive={() => void archiveRows([row], false)}
            onDelete={() => setDialog({ kind: 'delete', rows: [row] })}
          />
        ))}
      </ListTable>
      {dialogView()}
    </div>
  );
}

interface ConvertDialogProps {
  number: string;
  busy: boolean;
  defaultDueDate: string;
  onCancel: () => void;
  onConvert: (dueDate: string) => void;
}

/** Asks for the due date of the invoice an accepted quote becomes. */
function ConvertDialog({ number, busy, defaultDueDate, onCancel, onConvert }: ConvertDialogProps) {
  const { t } = useLanguage();
  const own = useTexts(DOCUMENTS_TEXTS);
  const ids = useId();
  const [dueDate, setDueDate] = useState(defaultDueDate === '' ? toIsoDate(new Date()) : defaultDueDate);
  const dateRefusal = useEntryDateRefusal()(dueDate);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (dateRefusal === null) onConvert(dueDate);
  };
  return (
    <div className="dialog-backdrop" role="presentation">
      <form
        className="dialog convert-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${ids}-title`}
        aria-describedby={`${ids}-hint`}
        aria-busy={busy || undefined}
        onSubmit={submit}
      >
        <h2 id={`${ids}-title`}>{own('convertTitle', { number })}</h2>
        <p id={`${ids}-hint`}>{own('convertHint')}</p>
        <label className="field">
          <span>{own('invoiceDueDate')}</span>
          <DateInput
            name="dueDate"
            required
            min={ENTRY_DATE_MIN}
            max={ENTRY_DATE_MAX}
            value={dueDate}
            aria-invalid={dateRefusal !== null || undefined}
            aria-describedby={dateRefusal === null ? undefined : `${ids}-due-problem`}
            onChange={(event) => setDueDate(event.target.value)}
            autoFocus
          />
          {dateRefusal !== null && (
            <small className="field-problem" id={`${ids}-due-problem`}>
              {dateRefusal}
            </small>
          )}
        </label>
        <div className="dialog-actions">
          <button type="button" className="button button--secondary" disabled={busy} onClick={onCancel}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button button--primary" disabled={busy || dateRefusal !== null}>
            {t('documents.convert')}
          </button>
        </div>
      </form>
    </div>
  );
}

interface DocumentListRowProps {
  kind: DocumentKind;
  row: DocumentRow;
  /** The document's number, or the draft's name. */
  number: string;
  archived: boolean;
  busy: boolean;
  selected: boolean;
  onSelect: (on: boolean) => void;
  onOpen: () => void;
  onPreview: () => void;
  onRestore: () => void;
  onAction: (action: RowAction) => void;
  onDuplicate: () => void;
  onArchive: () => void;
  onDelete: () => void;
}

/** One document of the list: number, customer, dates, status, amounts and the actions its status allows. */
function DocumentListRow({ kind, row, number, archived, busy, selected, onSelect, onOpen, onPreview, onRestore, onAction, onDuplicate, onArchive, onDelete }: DocumentListRowProps) {
  const { t, intlLocale } = useLanguage();
  const own = useTexts(DOCUMENTS_TEXTS);
  const previewTexts = useTexts(PREVIEW_TEXTS);
  return (
    <tr>
      <RowSelectCell label={t('documents.selectNamed', { number })} checked={selected} onChange={onSelect} />
      <td>
        {archived ? (
          <strong>{number}</strong>
        ) : (
          <button type="button" className="link-button document-number-link" onClick={onOpen}>
            <strong>{number}</strong>
          </button>
        )}
      </td>
      <td className="document-customer">{row.customerName}</td>
      <td data-label={t('table.issueDate')}>{formatDate(row.issueDate, intlLocale)}</td>
      <td data-label={t('table.dueDate')}>{formatDate(row.dueDate, intlLocale)}</td>
      <td>
        <StatusBadge status={row.status} />
      </td>
      <td className="numeric amount" data-label={t('table.total')}>
        {formatCurrency({ minorUnits: row.totalMinor, currencyCode: row.currencyCode }, intlLocale)}
      </td>
      <td className="numeric amount" data-label={t('table.balance')}>
        <InvoiceBalance status={row.status} balance={{ minorUnits: row.balanceMinor, currencyCode: row.currencyCode }} />
      </td>
      <td>
        <div className="row-actions">
          <RowButton
            icon={Eye}
            label={previewTexts('previewNamed', { number })}
            className="preview-button"
            onClick={onPreview}
          />
          {archived ? (
            <RowButton
              icon={ArchiveRestore}
              label={t('documents.restoreNamed', { number })}
              className="restore-button"
              disabled={busy}
              onClick={onRestore}
            />
          ) : (
            <>
              <RowButton icon={FolderOpen} label={t('documents.open')} onClick={onOpen} />
              {rowActions(kind, row).map((action) => {
                const Icon = ROW_ACTION_ICONS[action];
                return (
                  <button
                    key={action}
                    type="button"
                    className={`icon-button ${action}-button`}
                    aria-label={own(ROW_ACTION_LABELS[action], { number })}
                    disabled={busy}
                    onClick={() => onAction(action)}
                  >
                    <Icon aria-hidden="true" />
                  </button>
                );
              })}
              <RowButton
                icon={Copy}
                label={own('duplicateNamed', { number })}
                disabled={busy}
                onClick={onDuplicate}
              />
              <RowButton
                icon={Archive}
                label={t('documents.archiveNamed', { number })}
                className="archive-button"
                disabled={busy}
                onClick={onArchive}
              />
            </>
          )}
          <RowButton
            icon={Trash2}
            label={t('documents.deleteNamed', { number })}
            className="delete-button"
            disabled={busy}
            onClick={onDelete}
          />
        </div>
      </td>
    </tr>
  );
}

interface DocumentBulkBarProps {
  /** How many documents are selected. */
  count: number;
  archived: boolean;
  busy: boolean;
  onClear: () => void;
  onRestore: () => void;
  onDuplicate: () => void;
  onArchive: () => void;
  onPdf: () => void;
  onDelete: () => void;
}

/** What can be done to the selected documents at once. */
function DocumentBulkBar({ count, archived, busy, onClear, onRestore, onDuplicate, onArchive, onPdf, onDelete }: DocumentBulkBarProps) {
  const { t } = useLanguage();
  return (
    <BulkActionBar
      label={t('documents.bulkActions')}
      summary={t('documents.selected', { count })}
      clearLabel={t('documents.clearSelection')}
      onClear={onClear}
    >
      {archived ? (
        <ListButton
          icon={ArchiveRestore}
          label={t('documents.restoreSelected')}
          disabled={busy}
          onClick={onRestore}
        />
      ) : (
        <>
          <ListButton
            icon={Copy}
            label={t('documents.duplicateSelected')}
            disabled={busy}
            onClick={onDuplicate}
          />
          <ListButton
            icon={Archive}
            label={t('documents.archiveSelected')}
            disabled={busy}
            onClick={onArchive}
          />
        </>
      )}
      <ListButton icon={FileDown} label={t('documents.bulkPdf')} disabled={busy} onClick={onPdf} />
      <ListButton
        icon={Trash2}
        label={t('documents.deleteSelected')}
        tone="danger"
        disabled={busy}
        onClick={onDelete}
      />
    </BulkActionBar>
  );
}

/** Back from the archive, or the archive and a new document. */
function DocumentHeadingActions({
  archived,
  newLabel,
  onBack,
  onOpenArchive,
  onNew,
}: {
  archived: boolean;
  newLabel: string;
  onBack: () => void;
  onOpenArchive: () => void;
  onNew: () => void;
}) {
  const { t } = useLanguage();
  return (
    <div className="heading-actions">
      {archived ? (
        <ListButton icon={ArrowLeft} label={t('documents.backToActive')} onClick={onBack} />
      ) : (
        <>
          <ListButton icon={Archive} label={t('documents.openArchive')} onClick={onOpenArchive} />
          <ListButton icon={Plus} label={newLabel} tone="primary" onClick={onNew} />
        </>
      )}
    </div>
  );
}

/** The list's filter by the statuses documents of the kind take. */
function DocumentStatusFilter({ kind, status, onChange }: { kind: DocumentKind; status: DocumentStatus | ''; onChange: (status: DocumentStatus | '') => void }) {
  const { t } = useLanguage();
  return (
    <select name="status" aria-label={t('table.status')} value={status} onChange={(event) => onChange(enumChoice('DocumentStatus', event.target.value) ?? '')}>
      <option value="">{t('common.allStatuses')}</option>
      {KIND_STATUSES[kind].map((entry) => (
        <option key={entry} value={entry}>
          {t(recordStatusKey(entry))}
        </option>
      ))}
    </select>
  );
}
