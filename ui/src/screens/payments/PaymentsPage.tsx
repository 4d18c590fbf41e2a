import { Archive, ArchiveRestore, ArrowLeft, CreditCard, Pencil, Plus } from 'lucide-react';
import { useState, type MouseEvent } from 'react';
import { enumChoice } from '../../api/enumChoice';
import { enumTexts } from '../../api/generated/contract';
import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { StatusBadge } from '../../components/StatusBadge';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatCurrency, formatDate } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import { BulkActionBar, ListButton, ListTable, ListToolbar, PageError, RowButton, RowSelectCell, SortableHeader } from '../common/ListControls';
import { useListScreen } from '../common/useListScreen';
import { ariaSort, sortedBy } from '../common/listOrder';
import { PaymentBulkEditDialog, PaymentEditDialog } from './PaymentEditDialogs';
import { PaymentDetailDialog } from './PaymentDetailDialog';
import { RecordPaymentDialog } from './RecordPaymentDialog';
import { bulkReversePayments, getPayment, listPayments, setPaymentsArchived } from './paymentCommands';
import {
  CONFIRM_TEXTS,
  NO_PAYMENT_FILTERS,
  PAYMENT_PAGE_SIZE,
  PAYMENT_STATUS_LABELS,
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
import { PageHeading } from '../common/PageHeading';

type Modal = { kind: 'record' } | { kind: 'edit'; payment: PaymentDetail } | { kind: 'bulkEdit'; rows: PaymentRow[] };

interface Confirmation {
  kind: PaymentConfirmKind;
  rows: PaymentRow[];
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

  const [receipt, setReceipt] = useState<PaymentDetail | null>(null);
  const [modal, setModal] = useState<Modal | null>(null);

  const list = useListScreen<PaymentFilters, PaymentPage, PaymentRow, Confirmation>({
    initialFilters: NO_PAYMENT_FILTERS,
    scope: companyId === '' ? null : [companyId],
    load: (filters) => listPayments(companyId, paymentListQuery(filters, filters.search)),
  });
  const { filters, setFilters, setFilter, items, reload, selected, selectedRows, clearSelection, dialog: confirmation } = list;
  const archived = filters.archived;
  const changeable = canChangeSelection(selectedRows);

  const openPayment = async (row: PaymentRow, then: (payment: PaymentDetail) => void, onFailure: (error: unknown) => void) => {
    try {
      then(await getPayment(companyId, row.id));
    } catch (error) {
      onFailure(error);
    }
  };
  const openReceipt = (row: PaymentRow) =>
    void openPayment(row, setReceipt, (error) => list.fail(toastMessageFrom(error, t('payments.loadFailed')), { toast: false }));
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

  const confirm = ({ kind, rows }: Confirmation) =>
    list.run(
      async () => {
        if (kind === 'reverse') await bulkReversePayments(companyId, rows);
        else await setPaymentsArchived(companyId, rows, kind === 'archive');
        toast.success(t(CONFIRM_TEXTS[kind].success, { count: rows.length }));
        clearSelection();
        setReceipt(null);
        reload();
      },
      t('payments.actionFailed'),
      { page: false },
    );

  const title = archived ? t('payments.archivedTitle') : t('module.payments.title');
  const description = archived ? t('payments.archivedSubtitle') : t('module.payments.description');
  const money = (row: PaymentRow, minorUnits: number) => formatCurrency({ minorUnits, currencyCode: row.currencyCode }, intlLocale);

  const sortHeader = (key: PaymentSortKey, label: string, numeric: boolean) => (
    <SortableHeader label={label} order={ariaSort(filters, key)} numeric={numeric} onSort={() => setFilters((current) => sortedBy(current, key))} />
  );

  const recordButton = (
    <ListButton icon={Plus} label={t('payments.record')} tone="primary" onClick={() => setModal({ kind: 'record' })} />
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
      <PageHeading module title={title} subtitle={description}>
        <div className="heading-actions">
          <button type="button" className="button button--secondary" onClick={() => setFilters(toggledArchive)}>
            {archived ? <ArrowLeft aria-hidden="true" /> : <Archive aria-hidden="true" />}
            {archived ? t('payments.backToActive') : t('payments.openArchive')}
          </button>
          {!archived && recordButton}
        </div>
      </PageHeading>

      <ListToolbar className="payments-toolbar" searchLabel={t('payments.search')} search={filters.search} onSearch={(search) => setFilter({ search })}>
        <select
          name="status"
          aria-label={t('table.status')}
          value={filters.status}
          onChange={(event) => setFilter({ status: enumChoice('PaymentStatus', event.target.value) ?? '' })}
        >
          <option value="">{t('common.allStatuses')}</option>
          {enumTexts.PaymentStatus.map((status) => (
            <option key={status} value={status}>
              {t(PAYMENT_STATUS_LABELS[status])}
            </option>
          ))}
        </select>
        <select name="method" aria-label={t('payments.method')} value={filters.method} onChange={(event) => setFilter({ method: event.target.value })}>
          <option value="">{t('payments.allMethods')}</option>
          {PAYMENT_METHODS.map((method) => (
            <option key={method} value={method}>
              {t(methodLabelKey(method))}
            </option>
          ))}
        </select>
      </ListToolbar>

      {selected.size > 0 && (
        <BulkActionBar
          label={t('payments.bulkActions')}
          summary={t('payments.selected', { count: selected.size })}
          clearLabel={t('payments.clearSelection')}
          onClear={clearSelection}
        >
          {archived ? (
            <ListButton
              icon={ArchiveRestore}
              label={t('payments.restoreSelected')}
              onClick={() => list.openDialog({ kind: 'restore', rows: selectedRows })}
            />
          ) : (
            <>
              <ListButton
                icon={Pencil}
                label={t('payments.editSelected')}
                disabled={!changeable}
                onClick={() => setModal({ kind: 'bulkEdit', rows: selectedRows })}
              />
              <button type="button" className="button button--danger" disabled={!changeable} onClick={() => list.openDialog({ kind: 'reverse', rows: selectedRows })}>
                {t('payments.reverseSelected')}
              </button>
              <ListButton
                icon={Archive}
                label={t('payments.archiveSelected')}
                onClick={() => list.openDialog({ kind: 'archive', rows: selectedRows })}
              />
            </>
          )}
        </BulkActionBar>
      )}

      <PageError message={list.pageError(t('payments.loadFailed'))} />

      <ListTable
        list={list}
        className="payments-surface"
        title={title}
        loadingText={t('payments.loading')}
        emptyIcon={<CreditCard aria-hidden="true" />}
        emptyTitle={archived ? t('payments.noArchived') : t('payments.none')}
        emptyHint={archived ? t('payments.noArchivedHint') : t('payments.noneHint')}
        emptyAction={!archived && recordButton}
        pagesLabel={own('pages')}
        pageSize={PAYMENT_PAGE_SIZE}
        tableClassName="data-table card-table sortable-table payments-table"
        selectAllLabel={t('payments.selectAll')}
        columns={
          <>
            <th scope="col">{t('payments.receiptNumber')}</th>
            <th scope="col">{t('table.customer')}</th>
            {sortHeader('payment_date', t('payments.date'), false)}
            <th scope="col">{t('payments.method')}</th>
            <th scope="col">{t('table.status')}</th>
            {sortHeader('amount', t('payments.amount'), true)}
            {sortHeader('unallocated', t('payments.unallocated'), true)}
            <th scope="col">{t('payments.actions')}</th>
          </>
        }
      >
        {items.map((row) => {
          const number = row.paymentNumber;
          return (
            <tr key={row.id} className="clickable-row" onClick={(event) => rowClicked(event, row)}>
              <RowSelectCell label={t('payments.selectNamed', { number })} checked={selected.has(row.id)} onChange={(on) => list.select(row.id, on)} />
              <td>
                <button type="button" className="table-link" onClick={() => openReceipt(row)}>
                  {number}
                </button>
              </td>
              <td>{row.customerName}</td>
              <td data-label={t('payments.date')}>{formatDate(row.paymentDate, intlLocale)}</td>
              <td data-label={t('payments.method')}>{t(methodLabelKey(row.method))}</td>
              <td>
                <StatusBadge status={row.status} />
              </td>
              <td className="numeric amount" data-label={t('payments.amount')}>
                {money(row, row.amountMinor)}
              </td>
              <td className="numeric amount" data-label={t('payments.unallocated')}>
                {money(row, row.unallocatedMinor)}
              </td>
              <td>
                <div className="row-actions">
                  {!archived && row.status === 'posted' && (
                    <RowButton icon={Pencil} label={`${t('payments.edit')} ${number}`} onClick={() => openEdit(row)} />
                  )}
                  {archived ? (
                    <RowButton
                      icon={ArchiveRestore}
                      label={`${t('common.restore')} ${number}`}
                      className="restore-button"
                      onClick={() => list.openDialog({ kind: 'restore', rows: [row] })}
                    />
                  ) : (
                    <RowButton
                      icon={Archive}
                      label={`${t('common.archive')} ${number}`}
                      className="archive-button"
                      onClick={() => list.openDialog({ kind: 'archive', rows: [row] })}
                    />
                  )}
                </div>
              </td>
            </tr>
          );
        })}
      </ListTable>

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
          busy={list.busy}
          onCancel={list.closeDialog}
          onConfirm={() => void confirm(confirmation)}
        />
      )}
    </div>
  );
}
