import { Archive, ArchiveRestore, ArrowLeft, CreditCard, Pencil, Plus, Search } from 'lucide-react';
import { useDeferredValue, useState, type MouseEvent } from 'react';
import { useCommandQuery } from '../../api/useCommandQuery';
import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { StatusBadge } from '../../components/StatusBadge';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatCurrency, formatDate } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { ListPagination, ListSurface, SortableHeader } from '../common/ListControls';
import { ariaSort, sortedBy } from '../documents/documentList';
import { PaymentBulkEditDialog, PaymentEditDialog } from './PaymentEditDialogs';
import { PaymentDetailDialog } from './PaymentDetailDialog';
import { RecordPaymentDialog } from './RecordPaymentDialog';
import { bulkReversePayments, getPayment, listPayments, setPaymentsArchived } from './paymentCommands';
import {
  CONFIRM_TEXTS,
  NO_PAYMENT_FILTERS,
  PAYMENT_PAGE_SIZE,
  canChangeSelection,
  paymentListQuery,
  toggledArchive,
  type PaymentConfirmKind,
  type PaymentFilters,
  type PaymentSortKey,
} from './paymentList';
import { PAYMENT_METHODS, methodLabelKey, type PaymentDetail, type PaymentPage, type PaymentRow } from './paymentRecords';
import { PAYMENTS_TEXTS } from './paymentsTexts';
import './payments.css';

/** The selected rows, valid only for the page they were chosen on. */
interface Selection {
  page: PaymentPage | undefined;
  ids: ReadonlySet<string>;
}

type Modal = { kind: 'record' } | { kind: 'edit'; payment: PaymentDetail } | { kind: 'bulkEdit'; rows: PaymentRow[] };

interface Confirmation {
  kind: PaymentConfirmKind;
  rows: PaymentRow[];
}

/** A failure of the page, shown until the list is loaded anew. */
interface PageFailure {
  message: string;
  page: PaymentPage | undefined;
}

/**
 * The active company's payments, twenty at a time, or the archived ones:
 * search, status and method filters, sortable columns, paging, selection
 * with bulk edit, reverse, archive and restore; a row opens its receipt, the
 * heading records a new payment.
 */
export function PaymentsPage() {
  const { bootstrap } = useApp();
  const { t, intlLocale } = useLanguage();
  const own = useTexts(PAYMENTS_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const companyCurrency = currencyOfCompany(bootstrap, companyId);

  const [filters, setFilters] = useState<PaymentFilters>(NO_PAYMENT_FILTERS);
  const deferredSearch = useDeferredValue(filters.search);
  const [selection, setSelection] = useState<Selection>({ page: undefined, ids: new Set() });
  const [receipt, setReceipt] = useState<PaymentDetail | null>(null);
  const [modal, setModal] = useState<Modal | null>(null);
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<PageFailure | null>(null);

  const query = paymentListQuery(filters, deferredSearch);
  const listKey = companyId === '' ? null : JSON.stringify([companyId, query]);
  const list = useCommandQuery<PaymentPage>(listKey, () => listPayments(companyId, query));
  const { reload } = list;

  const page = list.data;
  const items = page?.items ?? [];
  const selected = selection.page === page && page !== undefined ? selection.ids : new Set<string>();
  const selectedRows = items.filter((row) => selected.has(row.id));
  const archived = filters.archived;

  let pageError: string | null = null;
  if (failure !== null && failure.page === page) pageError = failure.message;
  else if (list.error !== null) pageError = toastMessageFrom(list.error, t('payments.loadFailed'));

  const clearSelection = () => setSelection({ page, ids: new Set() });
  /** A change of filter, sort or view: back to the first page; the selection belongs to the old page. */
  const setFilter = (change: Partial<PaymentFilters>) => setFilters((current) => ({ ...current, ...change, offset: 0 }));
  const select = (id: string, on: boolean) => {
    const next = new Set(selected);
    if (on) next.add(id);
    else next.delete(id);
    setSelection({ page, ids: next });
  };
  const allSelected = items.length > 0 && items.every((row) => selected.has(row.id));
  const selectAll = (on: boolean) => setSelection({ page, ids: on ? new Set(items.map((row) => row.id)) : new Set() });
  const changeable = canChangeSelection(selectedRows);

  const openPayment = async (row: PaymentRow, then: (payment: PaymentDetail) => void, onFailure: (error: unknown) => void) => {
    try {
      then(await getPayment(companyId, row.id));
    } catch (error) {
      onFailure(error);
    }
  };
  const openReceipt = (row: PaymentRow) =>
    void openPayment(row, setReceipt, (error) => setFailure({ message: toastMessageFrom(error, t('payments.loadFailed')), page }));
  const openEdit = (row: PaymentRow) =>
    void openPayment(
      row,
      (payment) => setModal({ kind: 'edit', payment }),
      (error) => toast.error(error, t('payments.loadFailed')),
    );

  const rowClicked = (event: MouseEvent<HTMLTableRowElement>, row: PaymentRow) => {
    if ((event.target as HTMLElement).closest('input, button, a, label') !== null) return;
    openReceipt(row);
  };

  const confirm = async () => {
    if (confirmation === null || companyId === '') return;
    const { kind, rows } = confirmation;
    setBusy(true);
    try {
      if (kind === 'reverse') await bulkReversePayments(companyId, rows);
      else await setPaymentsArchived(companyId, rows, kind === 'archive');
      toast.success(t(CONFIRM_TEXTS[kind].success, { count: rows.length }));
      setConfirmation(null);
      clearSelection();
      setReceipt(null);
      reload();
    } catch (error) {
      toast.error(error, t('payments.actionFailed'));
    } finally {
      setBusy(false);
    }
  };

  const title = archived ? t('payments.archivedTitle') : t('module.payments.title');
  const description = archived ? t('payments.archivedSubtitle') : t('module.payments.description');
  const money = (row: PaymentRow, minorUnits: number) => formatCurrency({ minorUnits, currencyCode: row.currencyCode }, intlLocale);

  const sortHeader = (key: PaymentSortKey, label: string, numeric: boolean) => (
    <SortableHeader label={label} order={ariaSort(filters, key)} numeric={numeric} onSort={() => setFilters((current) => sortedBy(current, key))} />
  );

  const recordButton = (
    <button type="button" className="button button--primary" onClick={() => setModal({ kind: 'record' })}>
      <Plus aria-hidden="true" />
      {t('payments.record')}
    </button>
  );

  const modalView = () => {
    if (modal === null) return null;
    switch (modal.kind) {
      case 'record':
        return (
          <RecordPaymentDialog
            companyId={companyId}
            companyCurrency={companyCurrency}
            onClose={() => setModal(null)}
            onRecorded={(payment) => {
              setModal(null);
              setReceipt(payment);
              reload();
            }}
          />
        );
      case 'edit':
        return (
          <PaymentEditDialog
            companyId={companyId}
            payment={modal.payment}
            onClose={() => setModal(null)}
            onSaved={(payment) => {
              setModal(null);
              setReceipt(payment);
              reload();
            }}
          />
        );
      case 'bulkEdit':
        return (
          <PaymentBulkEditDialog
            companyId={companyId}
            payments={modal.rows}
            onClose={() => setModal(null)}
            onApplied={() => {
              setModal(null);
              clearSelection();
              reload();
            }}
          />
        );
    }
  };

  return (
    <div className="page payments-page" data-route="payments" data-view={archived ? 'archive' : 'active'}>
      <header className="page-heading module-heading">
        <div>
          <h1>{title}</h1>
          <p>{description}</p>
        </div>
        <div className="heading-actions">
          <button type="button" className="button button--secondary" onClick={() => setFilters(toggledArchive)}>
            {archived ? <ArrowLeft aria-hidden="true" /> : <Archive aria-hidden="true" />}
            {archived ? t('payments.backToActive') : t('payments.openArchive')}
          </button>
          {!archived && recordButton}
        </div>
      </header>

      <div className="module-toolbar payments-toolbar">
        <label>
          <Search aria-hidden="true" />
          <span className="sr-only">{t('payments.search')}</span>
          <input
            type="search"
            name="search"
            placeholder={t('payments.search')}
            value={filters.search}
            onChange={(event) => setFilter({ search: event.target.value })}
          />
        </label>
        <select
          name="status"
          aria-label={t('table.status')}
          value={filters.status}
          onChange={(event) => setFilter({ status: event.target.value === 'posted' || event.target.value === 'reversed' ? event.target.value : '' })}
        >
          <option value="">{t('common.allStatuses')}</option>
          <option value="posted">{t('status.posted')}</option>
          <option value="reversed">{t('status.reversed')}</option>
        </select>
        <select name="method" aria-label={t('payments.method')} value={filters.method} onChange={(event) => setFilter({ method: event.target.value })}>
          <option value="">{t('payments.allMethods')}</option>
          {PAYMENT_METHODS.map((method) => (
            <option key={method} value={method}>
              {t(methodLabelKey(method))}
            </option>
          ))}
        </select>
      </div>

      {selected.size > 0 && (
        <div className="bulk-action-bar" role="region" aria-label={t('payments.bulkActions')}>
          <strong>{t('payments.selected', { count: selected.size })}</strong>
          {archived ? (
            <button type="button" className="button button--secondary" onClick={() => setConfirmation({ kind: 'restore', rows: selectedRows })}>
              <ArchiveRestore aria-hidden="true" />
              {t('payments.restoreSelected')}
            </button>
          ) : (
            <>
              <button type="button" className="button button--secondary" disabled={!changeable} onClick={() => setModal({ kind: 'bulkEdit', rows: selectedRows })}>
                <Pencil aria-hidden="true" />
                {t('payments.editSelected')}
              </button>
              <button type="button" className="button button--danger" disabled={!changeable} onClick={() => setConfirmation({ kind: 'reverse', rows: selectedRows })}>
                {t('payments.reverseSelected')}
              </button>
              <button type="button" className="button button--secondary" onClick={() => setConfirmation({ kind: 'archive', rows: selectedRows })}>
                <Archive aria-hidden="true" />
                {t('payments.archiveSelected')}
              </button>
            </>
          )}
          <button type="button" className="text-button" onClick={clearSelection}>
            {t('payments.clearSelection')}
          </button>
        </div>
      )}

      {pageError !== null && (
        <p className="page-error" role="alert">
          {pageError}
        </p>
      )}

      <ListSurface
        className="payments-surface"
        title={title}
        loading={list.loading}
        loaded={page !== undefined}
        loadingText={t('payments.loading')}
        rows={items.length}
        emptyIcon={<CreditCard aria-hidden="true" />}
        emptyTitle={archived ? t('payments.noArchived') : t('payments.none')}
        emptyHint={archived ? t('payments.noArchivedHint') : t('payments.noneHint')}
        emptyAction={!archived && recordButton}
        footer={
          <ListPagination
            label={own('pages')}
            offset={filters.offset}
            rows={items.length}
            total={page?.total ?? 0}
            pageSize={PAYMENT_PAGE_SIZE}
            onOffset={(offset) => setFilters((current) => ({ ...current, offset }))}
          />
        }
      >
        <table className="data-table card-table sortable-table payments-table">
          <thead>
            <tr>
              <th scope="col" className="selection-cell">
                <input
                  type="checkbox"
                  className="row-selector"
                  aria-label={t('payments.selectAll')}
                  checked={allSelected}
                  onChange={(event) => selectAll(event.target.checked)}
                />
              </th>
              <th scope="col">{t('payments.receiptNumber')}</th>
              <th scope="col">{t('table.customer')}</th>
              {sortHeader('payment_date', t('payments.date'), false)}
              <th scope="col">{t('payments.method')}</th>
              <th scope="col">{t('table.status')}</th>
              {sortHeader('amount', t('payments.amount'), true)}
              {sortHeader('unallocated', t('payments.unallocated'), true)}
              <th scope="col">{t('payments.actions')}</th>
            </tr>
          </thead>
          <tbody>
            {items.map((row) => {
              const number = row.paymentNumber;
              return (
                <tr key={row.id} className="clickable-row" onClick={(event) => rowClicked(event, row)}>
                  <td className="selection-cell">
                    <input
                      type="checkbox"
                      className="row-selector"
                      aria-label={t('payments.selectNamed', { number })}
                      checked={selected.has(row.id)}
                      onChange={(event) => select(row.id, event.target.checked)}
                    />
                  </td>
                  <td>
                    <button type="button" className="table-link" onClick={() => openReceipt(row)}>
                      {number}
                    </button>
                  </td>
                  <td>{row.customerName}</td>
                  <td>{formatDate(row.paymentDate, intlLocale)}</td>
                  <td>{t(methodLabelKey(row.method))}</td>
                  <td>
                    <StatusBadge status={row.status} />
                  </td>
                  <td className="numeric amount">{money(row, row.amountMinor)}</td>
                  <td className="numeric amount">{money(row, row.unallocatedMinor)}</td>
                  <td>
                    <div className="row-actions">
                      {!archived && row.status === 'posted' && (
                        <button type="button" className="icon-button" aria-label={`${t('payments.edit')} ${number}`} onClick={() => openEdit(row)}>
                          <Pencil aria-hidden="true" />
                        </button>
                      )}
                      {archived ? (
                        <button
                          type="button"
                          className="icon-button restore-button"
                          aria-label={`${t('common.restore')} ${number}`}
                          onClick={() => setConfirmation({ kind: 'restore', rows: [row] })}
                        >
                          <ArchiveRestore aria-hidden="true" />
                        </button>
                      ) : (
                        <button
                          type="button"
                          className="icon-button archive-button"
                          aria-label={`${t('common.archive')} ${number}`}
                          onClick={() => setConfirmation({ kind: 'archive', rows: [row] })}
                        >
                          <Archive aria-hidden="true" />
                        </button>
                      )}
                    </div>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </ListSurface>

      {receipt !== null && (
        <PaymentDetailDialog
          companyId={companyId}
          payment={receipt}
          onClose={() => setReceipt(null)}
          onChanged={(payment) => {
            setReceipt(payment);
            reload();
          }}
        />
      )}
      {modalView()}
      {confirmation !== null && (
        <ConfirmDialog
          title={t(CONFIRM_TEXTS[confirmation.kind].title)}
          message={t(CONFIRM_TEXTS[confirmation.kind].message)}
          confirmLabel={t(CONFIRM_TEXTS[confirmation.kind].confirm)}
          cancelLabel={t('common.cancel')}
          busy={busy}
          onCancel={() => setConfirmation(null)}
          onConfirm={() => void confirm()}
        />
      )}
    </div>
  );
}
