import {
  Archive,
  ArchiveRestore,
  ArrowLeft,
  ArrowUpDown,
  Building2,
  Pencil,
  Plus,
  SlidersHorizontal,
  Trash2,
  User,
  Users,
  Variable,
} from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { enumChoice } from '../../api/enumChoice';
import { enumTexts } from '../../api/generated/contract';
import { useCommandQuery } from '../../api/useCommandQuery';
import { useApp } from '../../app/appContext';
import { normalizeAppError } from '../../app/normalizeAppError';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import type { Navigate } from '../../shell/routes';
import { useGlobalSearchOpen } from '../../shell/searchOpenInbox';
import { CONTACT_SYNC_APPLIED_EVENT } from '../../shell/windowEvents';
import { BulkActionBar, ListButton, ListTable, ListToolbar, PageError, RowButton, RowSelectCell } from '../common/ListControls';
import { useListScreen } from '../common/useListScreen';
import { CsvTransferDialog } from '../csvTransfer/CsvTransferDialog';
import { BulkEditDialog } from './BulkEditDialog';
import { ContactEditor } from './ContactEditor';
import { GroupsManager } from './GroupsManager';
import {
  DEFAULT_VISIBLE_FIELDS,
  NO_FILTERS,
  PAGE_SIZE,
  chooserFields,
  listQuery,
  paymentTermsText,
  rowDetails,
  rowName,
  rowSubtitle,
  type ContactFilters,
} from './contactList';
import {
  archiveCustomer,
  deleteCustomer,
  deleteCustomers,
  loadContactVariables,
  loadCustomers,
  restoreCustomer,
} from './customerCommands';
import { CUSTOMER_TYPE_FILTER_LABELS, type ContactVariable, type CustomerPage, type CustomerRecord } from './customerRecords';
import { CUSTOMERS_TEXTS } from './customersTexts';
import { TableFiltersDialog } from './TableFiltersDialog';
import { VariablesManager } from './VariablesManager';
import './customers.css';
import { PageHeading } from '../common/PageHeading';

export interface ContactsPageProps {
  /** The archived contacts ("customers-archive") rather than the active ones. */
  archived?: boolean;
  onNavigate: Navigate;
}

type Dialog =
  | { kind: 'editor'; customer: CustomerRecord | null }
  | { kind: 'filters' }
  | { kind: 'bulk' }
  | { kind: 'variables' }
  | { kind: 'groups' }
  | { kind: 'transfer' }
  | { kind: 'archive'; customers: CustomerRecord[]; bulk: boolean }
  | { kind: 'delete'; customers: CustomerRecord[] };

/**
 * The contacts of the active company, or its archived contacts: search,
 * filters and the table view, paging, selection, and the dialogs that create,
 * edit, bulk-edit, archive, restore and delete contacts and manage Variables.
 */
export function ContactsPage({ archived = false, onNavigate }: ContactsPageProps) {
  const { bootstrap } = useApp();
  const { t } = useLanguage();
  const own = useTexts(CUSTOMERS_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';
  const companyCurrency = bootstrap?.companies.find((company) => company.id === companyId)?.currencyCode ?? 'MYR';

  const [visibleFields, setVisibleFields] = useState<readonly string[]>(DEFAULT_VISIBLE_FIELDS);

  const list = useListScreen<ContactFilters, CustomerPage, CustomerRecord, Dialog>({
    initialFilters: NO_FILTERS,
    scope: companyId === '' ? null : [companyId, archived],
    load: (filters) => loadCustomers(companyId, listQuery(filters, archived)),
  });
  const { filters, setFilters, setFilter, page, items, selected, selectedRows, busy, dialog, openDialog: setDialog, closeDialog } = list;
  const variables = useCommandQuery<ContactVariable[]>(companyId === '' ? null : `variables:${companyId}`, () =>
    loadContactVariables(companyId, true),
  );
  const allVariables = useMemo(() => variables.data ?? [], [variables.data]);
  const activeVariables = useMemo(() => allVariables.filter((variable) => !variable.isArchived), [allVariables]);
  const { reload: reloadList } = list;

  // Contacts changed by the contact exchange: show them.
  useEffect(() => {
    window.addEventListener(CONTACT_SYNC_APPLIED_EVENT, reloadList);
    return () => window.removeEventListener(CONTACT_SYNC_APPLIED_EVENT, reloadList);
  }, [reloadList]);

  // A contact chosen in the global search: its search text, the first page, and its record (a contact-list answer, read strictly).
  // A new contact asked for elsewhere (the dashboard) opens its empty form over the list as it is.
  useGlobalSearchOpen(archived ? null : 'customers', 'customer', (detail) => {
    if (detail.newRecord === true) {
      setDialog({ kind: 'editor', customer: null });
      return;
    }
    setFilters((current) => ({ ...current, search: detail.query, offset: 0 }));
    if (detail.customer !== undefined) setDialog({ kind: 'editor', customer: detail.customer });
  });

  const visible = useMemo(() => new Set(visibleFields), [visibleFields]);
  const fields = chooserFields(t, activeVariables);

  const variablesError = variables.error === null ? null : toastMessageFrom(variables.error, t('variables.loadFailed'));
  const pageError = list.loadError(t('customers.loadFailed')) ?? list.failure ?? variablesError;

  const archiveRows = (rows: CustomerRecord[], bulk: boolean) =>
    list.run(
      async () => {
        await Promise.all(rows.filter((customer) => !customer.isArchived).map((customer) => archiveCustomer(companyId, customer.id)));
        reloadList();
        const [only] = rows;
        toast.success(
          !bulk && only !== undefined
            ? t('feedback.archived', { item: rowName(t, only) })
            : t('feedback.completed', { action: `${t('common.archive')} (${rows.length})` }),
        );
      },
      t('customers.archiveFailed'),
      { closeDialogOnFailure: true },
    );

  const restoreRows = (rows: CustomerRecord[], bulk: boolean) =>
    list.run(async () => {
      await Promise.all(rows.map((customer) => restoreCustomer(companyId, customer.id)));
      reloadList();
      const [only] = rows;
      toast.success(
        !bulk && only !== undefined
          ? t('customers.restoreSuccess', { name: rowName(t, only) })
          : t('feedback.completed', { action: t('customers.restoreSelected') }),
      );
    }, t('customers.restoreFailed'));

  const deleteRows = (rows: CustomerRecord[]) =>
    list.run(
      async () => {
        const [only] = rows;
        if (only === undefined) return;
        if (rows.length === 1) {
          await deleteCustomer(companyId, only.id);
          toast.success(t('customers.deleteSuccess', { name: rowName(t, only) }));
        } else {
          const deleted = await deleteCustomers(
            companyId,
            rows.map((customer) => customer.id),
          );
          toast.success(t('customers.deleteSelectedSuccess', { count: deleted }));
        }
        reloadList();
      },
      (error) => (normalizeAppError(error).code === 'validation' ? t('customers.deleteBlocked') : toastMessageFrom(error, t('customers.deleteFailed'))),
    );

  const hasSearch = filters.search.trim() !== '';

  const emptyState = () => {
    if (archived) return { title: t('customers.noArchived'), hint: t('customers.noArchivedHint'), create: false };
    if (hasSearch) return { title: t('customers.noMatches'), hint: t('customers.trySearch'), create: false };
    return { title: t('customers.none'), hint: t('customers.createFirst'), create: true };
  };

  const dialogView = () => {
    if (dialog === null) return null;
    switch (dialog.kind) {
      case 'editor':
        return (
          <ContactEditor
            key={dialog.customer?.id ?? 'new'}
            companyId={companyId}
            companyCurrency={companyCurrency}
            customer={dialog.customer}
            activeVariables={activeVariables}
            allVariables={allVariables}
            onClose={closeDialog}
            onSaved={() => {
              closeDialog();
              reloadList();
            }}
          />
        );
      case 'filters':
        return (
          <TableFiltersDialog
            fields={fields}
            visible={visibleFields}
            filters={filters.fieldFilters}
            onClose={closeDialog}
            onApply={(shown, fieldFilters) => {
              setVisibleFields(shown);
              setFilter({ fieldFilters });
              closeDialog();
            }}
          />
        );
      case 'bulk':
        return (
          <BulkEditDialog
            companyId={companyId}
            companyCurrency={companyCurrency}
            customerIds={selectedRows.map((customer) => customer.id)}
            onClose={closeDialog}
            onUpdated={() => {
              closeDialog();
              reloadList();
            }}
          />
        );
      case 'variables':
        return (
          <VariablesManager
            companyId={companyId}
            onClose={closeDialog}
            onChanged={() => {
              variables.reload();
              reloadList();
            }}
          />
        );
      case 'groups':
        return <GroupsManager companyId={companyId} onClose={closeDialog} />;
      case 'transfer':
        return (
          <CsvTransferDialog
            companyId={companyId === '' ? null : companyId}
            onImported={() => {
              reloadList();
              variables.reload();
            }}
            onClose={closeDialog}
          />
        );
      case 'archive':
      case 'delete':
        return (
          <ContactRemoval
            dialog={dialog}
            busy={busy}
            onCancel={closeDialog}
            onConfirm={() => void (dialog.kind === 'archive' ? archiveRows(dialog.customers, dialog.bulk) : deleteRows(dialog.customers))}
          />
        );
    }
  };

  const empty = emptyState();

  return (
    <div className="page contacts-page" data-route={archived ? 'customers-archive' : 'customers'}>
      <PageHeading
        module
        title={archived ? t('customers.archivedTitle') : t('customers.title')}
        subtitle={archived ? t('customers.archivedSubtitle') : t('customers.subtitle')}
      >
        <ContactsHeadingActions archived={archived} noCompany={companyId === ''} onNavigate={onNavigate} onOpen={(kind) => setDialog(kind === 'editor' ? { kind, customer: null } : { kind })} />
      </PageHeading>

      <PageError message={pageError} />

      <ListToolbar className="contacts-toolbar" searchLabel={t('customers.search')} search={filters.search} onSearch={(search) => setFilter({ search })}>
        <ContactsFilterSelects filters={filters} currencies={page?.currencies ?? []} onFilter={setFilter} />
        <ListButton
          icon={SlidersHorizontal}
          label={t('customers.tableFilters')}
          ariaLabel={t('customers.tableFilters')}
          onClick={() => setDialog({ kind: 'filters' })}
        />
      </ListToolbar>

      {selected.size > 0 && (
        <BulkActionBar
          label={t('customers.bulkActions')}
          summary={t('customers.selected', { count: selected.size })}
          clearLabel={t('customers.clearSelection')}
          onClear={list.clearSelection}
        >
          <ListButton icon={Pencil} label={t('customers.editSelected')} onClick={() => setDialog({ kind: 'bulk' })} />
          {archived ? (
            <ListButton
              icon={ArchiveRestore}
              label={t('customers.restoreSelected')}
              disabled={busy}
              onClick={() => void restoreRows(selectedRows, true)}
            />
          ) : (
            <ListButton
              icon={Archive}
              label={t('customers.archiveSelected')}
              onClick={() => setDialog({ kind: 'archive', customers: selectedRows, bulk: true })}
            />
          )}
          <ListButton
            icon={Trash2}
            label={t('customers.deleteSelected')}
            tone="danger"
            onClick={() => setDialog({ kind: 'delete', customers: selectedRows })}
          />
        </BulkActionBar>
      )}

      <ListTable
        list={list}
        className="contacts-surface"
        title={archived ? t('customers.archivedTitle') : t('customers.title')}
        loadingText={t('customers.loading')}
        emptyIcon={<Users aria-hidden="true" />}
        emptyTitle={empty.title}
        emptyHint={empty.hint}
        emptyAction={
          empty.create && (
            <ListButton icon={Plus} label={t('customers.new')} tone="primary" onClick={() => setDialog({ kind: 'editor', customer: null })} />
          )
        }
        pagesLabel={own('pages')}
        pageSize={PAGE_SIZE}
        tableClassName="data-table card-table contacts-table"
        selectAllLabel={t('customers.selectAll')}
        columns={
          <>
            <th scope="col">{t('customers.contact')}</th>
            <th scope="col">{t('customers.contactDetails')}</th>
            <th scope="col">{t('customers.paymentTerms')}</th>
            <th scope="col" className="contacts-actions-heading">
              {t('customers.actions')}
            </th>
          </>
        }
      >
        {items.map((customer) => (
          <ContactRow
            key={customer.id}
            customer={customer}
            archived={archived}
            busy={busy}
            visible={visible}
            allVariables={allVariables}
            selected={selected.has(customer.id)}
            onSelect={(on) => list.select(customer.id, on)}
            onRestore={() => void restoreRows([customer], false)}
            onEdit={() => setDialog({ kind: 'editor', customer })}
            onArchive={() => setDialog({ kind: 'archive', customers: [customer], bulk: false })}
            onDelete={() => setDialog({ kind: 'delete', customers: [customer] })}
          />
        ))}
      </ListTable>
      {dialogView()}
    </div>
  );
}

interface ContactRowProps {
  customer: CustomerRecord;
  archived: boolean;
  busy: boolean;
  /** The contact fields the table shows. */
  visible: ReadonlySet<string>;
  allVariables: readonly ContactVariable[];
  selected: boolean;
  onSelect: (on: boolean) => void;
  onRestore: () => void;
  onEdit: () => void;
  onArchive: () => void;
  onDelete: () => void;
}

/** One contact of the table: its name and type, the details shown, payment terms and actions. */
function ContactRow({ customer, archived, busy, visible, allVariables, selected, onSelect, onRestore, onEdit, onArchive, onDelete }: ContactRowProps) {
  const { t } = useLanguage();
  const own = useTexts(CUSTOMERS_TEXTS);
  const name = rowName(t, customer);
  const subtitle = rowSubtitle(t, customer, visible);
  const details = rowDetails(t, customer, visible, allVariables);
  const Icon = customer.customerType === 'individual' ? User : Building2;
  return (
    <tr>
      <RowSelectCell label={t('customers.selectNamed', { name })} checked={selected} onChange={onSelect} />
      <td>
        <div className="contact-cell">
          <span className="contact-avatar" aria-hidden="true">
            <Icon />
          </span>
          <span>
            <strong>{name}</strong>
            {subtitle !== '' && <small>{subtitle}</small>}
          </span>
        </div>
      </td>
      <td className="contact-details">
        {details.map((line, index) => (
          <span key={index}>{line}</span>
        ))}
      </td>
      <td>{visible.has('payment_terms_days') ? paymentTermsText(t, customer.paymentTermsDays) : null}</td>
      <td>
        <div className="row-actions">
          {archived ? (
            <RowButton
              icon={ArchiveRestore}
              label={t('customers.restoreNamed', { name })}
              className="restore-button"
              disabled={busy}
              onClick={onRestore}
            />
          ) : (
            <>
              <RowButton icon={Pencil} label={t('customers.editNamed', { name })} onClick={onEdit} />
              <RowButton
                icon={Archive}
                label={own('archiveNamed', { name })}
                className="archive-button"
                onClick={onArchive}
              />
            </>
          )}
          <RowButton
            icon={Trash2}
            label={t('customers.deleteNamed', { name })}
            className="delete-button"
            onClick={onDelete}
          />
        </div>
      </td>
    </tr>
  );
}

/** The dialogs the page's heading opens. */
type HeadingDialog = 'groups' | 'variables' | 'transfer' | 'editor';

/** The page's own actions: back from the archive, or the managers, the exchange, the archive and a new contact. */
function ContactsHeadingActions({
  archived,
  noCompany,
  onNavigate,
  onOpen,
}: {
  archived: boolean;
  noCompany: boolean;
  onNavigate: Navigate;
  onOpen: (dialog: HeadingDialog) => void;
}) {
  const { t } = useLanguage();
  return (
    <div className="heading-actions">
      {archived ? (
        <ListButton
          icon={ArrowLeft}
          label={t('customers.backToActive')}
          ariaLabel={t('customers.backToActive')}
          onClick={() => onNavigate('customers')}
        />
      ) : (
        <>
          <ListButton
            icon={Users}
            label={t('contactGroups.title')}
            ariaLabel={t('contactGroups.title')}
            disabled={noCompany}
            onClick={() => onOpen('groups')}
          />
          <ListButton
            icon={Variable}
            label={t('variables.manage')}
            ariaLabel={t('variables.manage')}
            disabled={noCompany}
            onClick={() => onOpen('variables')}
          />
          <ListButton
            icon={ArrowUpDown}
            label={t('customers.importExport')}
            ariaLabel={t('customers.importExport')}
            disabled={noCompany}
            onClick={() => onOpen('transfer')}
          />
          <ListButton
            icon={Archive}
            label={t('customers.openArchived')}
            ariaLabel={t('customers.openArchived')}
            onClick={() => onNavigate('customers-archive')}
          />
          <ListButton
            icon={Plus}
            label={t('customers.new')}
            tone="primary"
            ariaLabel={t('customers.new')}
            disabled={noCompany}
            onClick={() => onOpen('editor')}
          />
        </>
      )}
    </div>
  );
}

/** The question asked before contacts are archived or deleted. */
function ContactRemoval({
  dialog,
  busy,
  onCancel,
  onConfirm,
}: {
  dialog: Extract<Dialog, { kind: 'archive' | 'delete' }>;
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const { t } = useLanguage();
  const [only] = dialog.customers;
  if (dialog.kind === 'archive')
    return (
      <ConfirmDialog
        title={dialog.bulk ? t('customers.archiveSelected') : t('customers.archive')}
        message={
          !dialog.bulk && only !== undefined
            ? t('customers.archiveConfirm', { name: rowName(t, only) })
            : t('customers.archiveSelectedConfirm', { count: dialog.customers.length })
        }
        confirmLabel={t('common.archive')}
        cancelLabel={t('common.cancel')}
        busy={busy}
        onCancel={onCancel}
        onConfirm={onConfirm}
      />
    );
  return (
    <ConfirmDialog
      title={t('customers.deleteSelectedTitle', { count: dialog.customers.length })}
      message={dialog.customers.length === 1 && only !== undefined ? t('customers.deleteConfirm', { name: rowName(t, only) }) : t('customers.deleteSelectedConfirm')}
      confirmLabel={busy ? t('customers.deleting') : t('customers.confirmDelete')}
      cancelLabel={t('common.cancel')}
      busy={busy}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}

/** The table's filters by contact type and by currency (the page's currencies, and the one chosen). */
function ContactsFilterSelects({
  filters,
  currencies,
  onFilter,
}: {
  filters: ContactFilters;
  currencies: readonly string[];
  onFilter: (change: Partial<ContactFilters>) => void;
}) {
  const { t } = useLanguage();
  return (
    <>
    <select
      name="customerType"
      aria-label={t('customers.filterType')}
      value={filters.customerType}
      onChange={(event) =>
        onFilter({ customerType: enumChoice('CustomerType', event.target.value) ?? '' })
      }
    >
      <option value="">{t('customers.allTypes')}</option>
      {enumTexts.CustomerType.map((type) => (
        <option key={type} value={type}>
          {t(CUSTOMER_TYPE_FILTER_LABELS[type])}
        </option>
      ))}
    </select>
    <select
      name="currencyCode"
      aria-label={t('customers.filterCurrency')}
      value={filters.currencyCode}
      onChange={(event) => onFilter({ currencyCode: event.target.value })}
    >
      <option value="">{t('customers.allCurrencies')}</option>
      {currencies.map((code) => (
        <option key={code} value={code}>
          {code}
        </option>
      ))}
      {filters.currencyCode !== '' && !currencies.includes(filters.currencyCode) && (
        <option value={filters.currencyCode}>{filters.currencyCode}</option>
      )}
    </select>
    </>
  );
}
