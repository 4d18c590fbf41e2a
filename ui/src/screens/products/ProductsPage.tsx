import { Archive, ArchiveRestore, ArrowDown, ArrowLeft, ArrowUp, ArrowUpDown, Braces, PackageOpen, Pencil, Plus, Tags, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { enumTexts } from '../../api/generated/contract';
import { useCommandQuery } from '../../api/useCommandQuery';
import { currencyOfCompany } from '../../app/currencyOfCompany';
import { useApp } from '../../app/appContext';
import { useTexts } from '../../i18n/texts';
import { useLanguage } from '../../i18n/useLanguage';
import { formatCurrency, formatDate, storedMoment, toIsoDate } from '../../lib/format';
import { toast, toastMessageFrom } from '../../lib/toast';
import { ConfirmDialog } from '../../shell/ConfirmDialog';
import type { Navigate } from '../../shell/routes';
import { useGlobalSearchOpen } from '../../shell/searchOpenInbox';
import { PRODUCT_SYNC_APPLIED_EVENT } from '../../shell/windowEvents';
import { BulkActionBar, ListButton, ListTable, ListToolbar, PageError, RowButton, RowSelectCell } from '../common/ListControls';
import { useListScreen } from '../common/useListScreen';
import { ProductEditorDialog } from '../productEditor/ProductEditorDialog';
import { ProductVariablesDialog } from '../productEditor/ProductVariablesDialog';
import { ProductTransferDialog } from '../productTransfer/ProductTransferDialog';
import { CatalogSettingsDialog } from './CatalogSettingsDialog';
import { deleteItem, getCatalog, listItems, setItemArchived, setItemsArchived } from './productCommands';
import {
  NO_PRODUCT_FILTERS,
  PRODUCT_PAGE_SIZE,
  PRODUCT_TYPE_LABELS,
  SORT_LABELS,
  isItemSort,
  itemListQuery,
  itemTypeChoice,
  priceCell,
  priceSortAfter,
  typeLabelKey,
  type ProductFilters,
} from './productList';
import { NO_LOOKUPS, type CatalogItem, type CatalogLookups, type ItemPage } from './productRecords';
import { PRODUCTS_TEXTS } from './productsTexts';
import './products.css';
import { PageHeading } from '../common/PageHeading';

export interface ProductsPageProps {
  /** The archive route: archived items, restore instead of archive. */
  archived?: boolean;
  onNavigate: Navigate;
}

/**
 * The active company's catalogue items, ten at a time, or the archived ones:
 * search, type, category and sort, paging, selection with bulk archive or
 * restore, delete after a confirmation, and the units and categories dialog.
 */
export function ProductsPage({ archived = false, onNavigate }: ProductsPageProps) {
  const { bootstrap } = useApp();
  const { t, intlLocale } = useLanguage();
  const own = useTexts(PRODUCTS_TEXTS);
  const companyId = bootstrap?.activeCompanyId ?? '';

  const [catalogOpen, setCatalogOpen] = useState(false);
  const [transferOpen, setTransferOpen] = useState(false);
  const [variablesOpen, setVariablesOpen] = useState(false);
  /** The item the editor is open on: null for a new item, undefined while closed. */
  const [editing, setEditing] = useState<string | null | undefined>(undefined);
  const currencyCode = currencyOfCompany(bootstrap, companyId);

  // A failed action's message stays until the list is asked for anew or another action starts.
  const list = useListScreen<ProductFilters, ItemPage, CatalogItem, CatalogItem>({
    initialFilters: NO_PRODUCT_FILTERS,
    scope: companyId === '' ? null : [companyId, archived],
    load: (filters) => listItems(companyId, itemListQuery(filters, filters.search, archived)),
    failureOutlastsReload: true,
  });
  const { filters, setFilters, setFilter, items, selected, selectedRows: selectedItems, busy, dialog: deleting } = list;
  const catalog = useCommandQuery<CatalogLookups>(companyId === '' ? null : `catalog:${companyId}`, () => getCatalog(companyId));
  const { reload: reloadList } = list;
  const { reload: reloadCatalog, setData: setLookups } = catalog;
  const lookups = catalog.data ?? NO_LOOKUPS;

  // Products changed by a synchronisation: show them.
  useEffect(() => {
    const reloadBoth = () => {
      reloadList();
      reloadCatalog();
    };
    window.addEventListener(PRODUCT_SYNC_APPLIED_EVENT, reloadBoth);
    return () => window.removeEventListener(PRODUCT_SYNC_APPLIED_EVENT, reloadBoth);
  }, [reloadList, reloadCatalog]);

  // An item chosen in the global search: its search text on the first page.
  useGlobalSearchOpen(archived ? null : 'products', 'item', (detail) => {
    setFilters((current) => ({ ...current, search: detail.query, offset: 0 }));
    const itemId = detail.item?.id;
    if (typeof itemId === 'string' && itemId !== '') setEditing(itemId);
  });

  const catalogError = catalog.error === null ? null : toastMessageFrom(catalog.error, t('products.loadFailed'));
  const pageError = list.pageError(t('products.loadFailed')) ?? catalogError;
  const changeFailed = archived ? t('products.restoreFailed') : t('products.archiveFailed');

  const changeOne = (item: CatalogItem) =>
    void list.run(async () => {
      await setItemArchived(companyId, item.id, !archived);
      reloadList();
      toast.success(archived ? t('products.restoreSuccess', { item: item.name }) : t('feedback.archived', { item: item.name }));
    }, changeFailed);

  const changeSelected = () => {
    if (selectedItems.length === 0) return;
    void list.run(async () => {
      const outcome = await setItemsArchived(companyId, selectedItems, !archived);
      // Whatever was changed is changed: the list shows it, the refused items stay named.
      if (outcome.done.length > 0) {
        reloadList();
        toast.success(t(archived ? 'products.restoredSelected' : 'products.archivedSelected', { count: outcome.done.length }));
      }
      const first = outcome.failed[0];
      if (first !== undefined) {
        const reason = toastMessageFrom(first.error, changeFailed);
        const names = outcome.failed.map(({ item }) => item.name).join(', ');
        // The reload above asks with the same key; the message stays until the list is asked for anew.
        list.fail(`${own(archived ? 'restoreNotDone' : 'archiveNotDone', { names })} ${reason}`);
      }
    }, changeFailed);
  };

  const confirmDelete = (item: CatalogItem) =>
    void list.run(async () => {
      await deleteItem(companyId, item.id);
      toast.success(t('products.deleteSuccess', { name: item.name }));
      reloadList();
    }, t('products.deleteFailed'));

  const title = archived ? t('products.archivedTitle') : t('products.title');
  const subtitle = archived ? t('products.archivedSubtitle') : t('products.subtitle');
  const priceSorted = filters.sort === 'price_asc' || filters.sort === 'price_desc';

  const createdText = (item: CatalogItem) => {
    const moment = storedMoment(item.createdAt);
    return t('products.created', { date: moment === null ? item.createdAt : formatDate(toIsoDate(moment), intlLocale) });
  };
  const priceText = (item: CatalogItem) => {
    const cell = priceCell(item);
    if (cell.kind === 'variants') return t('productV2.variantPricing');
    if (cell.kind === 'amount') return formatCurrency({ minorUnits: cell.minorUnits, currencyCode: cell.currencyCode }, intlLocale);
    return '—';
  };

  let emptyTitle = t('products.none');
  let emptyHint = t('products.createFirst');
  let emptyOffersNew = !archived;
  if (archived) {
    emptyTitle = t('products.noArchived');
    emptyHint = t('products.noArchivedHint');
  } else if (filters.search.trim() !== '') {
    emptyTitle = t('products.noMatches');
    emptyHint = t('products.trySearch');
    emptyOffersNew = false;
  }

  return (
    <div className="page products-page" data-route={archived ? 'products-archive' : 'products'}>
      <PageHeading module title={title} subtitle={subtitle}>
        <div className="heading-actions">
          {archived ? (
            <ListButton icon={ArrowLeft} label={t('products.backToActive')} onClick={() => onNavigate('products')} />
          ) : (
            <>
              <ListButton icon={Archive} label={t('products.openArchived')} onClick={() => onNavigate('products-archive')} />
              <ListButton icon={ArrowUpDown} label={own('transfer')} onClick={() => setTransferOpen(true)} />
              <ListButton icon={Braces} label={own('variables')} onClick={() => setVariablesOpen(true)} />
              <button type="button" className="button button--secondary catalog-button" onClick={() => setCatalogOpen(true)}>
                <Tags aria-hidden="true" />
                {t('products.manageCatalog')}
              </button>
              <ListButton icon={Plus} label={t('products.new')} tone="primary" onClick={() => setEditing(null)} />
            </>
          )}
        </div>
      </PageHeading>

      <ListToolbar className="products-toolbar" searchLabel={t('products.search')} search={filters.search} onSearch={(search) => setFilter({ search })}>
        <select
          name="itemType"
          aria-label={t('products.type')}
          value={filters.itemType ?? ''}
          onChange={(event) => setFilter({ itemType: itemTypeChoice(event.target.value) })}
        >
          <option value="">{t('products.allTypes')}</option>
          {enumTexts.ProductType.map((type) => (
            <option key={type} value={type}>
              {t(PRODUCT_TYPE_LABELS[type])}
            </option>
          ))}
        </select>
        <select name="categoryId" aria-label={t('products.category')} value={filters.categoryId} onChange={(event) => setFilter({ categoryId: event.target.value })}>
          <option value="">{t('products.allCategories')}</option>
          {lookups.categories.map((category) => (
            <option key={category.id} value={category.id}>
              {category.name}
            </option>
          ))}
        </select>
        <select
          name="sort"
          aria-label={t('products.sort')}
          value={filters.sort}
          onChange={(event) => {
            const sort = event.target.value;
            if (isItemSort(sort)) setFilter({ sort });
          }}
        >
          {enumTexts.ItemSort.map((sort) => (
            <option key={sort} value={sort}>
              {t(SORT_LABELS[sort])}
            </option>
          ))}
        </select>
      </ListToolbar>

      {selected.size > 0 && (
        <BulkActionBar
          role="toolbar"
          label={t('products.bulkActions')}
          summary={t('products.selected', { count: selected.size })}
          clearLabel={own('clearSelection')}
          clearDisabled={busy}
          onClear={list.clearSelection}
        >
          <button type="button" className="button button--secondary" disabled={busy} onClick={changeSelected}>
            {archived ? <ArchiveRestore aria-hidden="true" /> : <Archive aria-hidden="true" />}
            {archived ? t('products.restoreSelected') : t('products.archiveSelected')}
          </button>
        </BulkActionBar>
      )}

      <PageError message={pageError} />

      <ListTable
        list={list}
        className="products-surface"
        title={title}
        loadingText={t('products.loading')}
        emptyIcon={<PackageOpen aria-hidden="true" />}
        emptyTitle={emptyTitle}
        emptyHint={emptyHint}
        emptyAction={
          emptyOffersNew && (
            <ListButton icon={Plus} label={t('products.new')} tone="primary" onClick={() => setEditing(null)} />
          )
        }
        pagesLabel={own('pages')}
        pageSize={PRODUCT_PAGE_SIZE}
        tableClassName="data-table card-table products-table"
        selectAllLabel={t('products.selectAll')}
        columns={
          <>
            <th scope="col">{t('products.item')}</th>
            <th scope="col">{t('products.type')}</th>
            <th scope="col">{t('products.category')}</th>
            <th scope="col">{t('products.unit')}</th>
            <th scope="col">{t('products.tax')}</th>
            <th scope="col" className="numeric" aria-sort={filters.sort === 'price_asc' ? 'ascending' : filters.sort === 'price_desc' ? 'descending' : 'none'}>
              <button
                type="button"
                className={`table-sort-button${priceSorted ? ' is-active' : ''}`}
                onClick={() => setFilter({ sort: priceSortAfter(filters.sort) })}
              >
                {t('products.sellingPrice')}
                {filters.sort === 'price_desc' ? <ArrowDown aria-hidden="true" /> : <ArrowUp aria-hidden="true" />}
              </button>
            </th>
            <th scope="col">{t('table.status')}</th>
            <th scope="col">{own('actions')}</th>
          </>
        }
      >
        {items.map((item) => (
          <tr key={item.id}>
            <RowSelectCell label={t('products.selectNamed', { name: item.name })} checked={selected.has(item.id)} onChange={(on) => list.select(item.id, on)} />
            <ProductNameCell item={item} created={createdText(item)} />
            <td data-label={t('products.type')}>{t(typeLabelKey(item))}</td>
            <td data-label={t('products.category')}>{item.categoryName ?? '—'}</td>
            <td data-label={t('products.unit')}>{item.unitSymbol ?? '—'}</td>
            <td data-label={t('products.tax')}>{item.taxName ?? t('products.noTax')}</td>
            <td className="numeric amount" data-label={t('products.sellingPrice')}>
              {priceText(item)}
            </td>
            <td>
              <span className={`status status--${item.isActive ? 'active' : 'archived'}`}>{item.isActive ? t('common.active') : t('common.archived')}</span>
            </td>
            <td>
              <ProductRowActions
                item={item}
                archived={archived}
                busy={busy}
                onEdit={() => setEditing(item.id)}
                onChangeState={() => changeOne(item)}
                onDelete={() => list.openDialog(item)}
              />
            </td>
          </tr>
        ))}
      </ListTable>

      {deleting !== null && (
        <ConfirmDialog
          title={t('products.deleteTitle', { name: deleting.name })}
          message={t('products.deleteConfirm', { name: deleting.name })}
          confirmLabel={busy ? t('products.deleting') : t('products.confirmDelete')}
          cancelLabel={t('common.cancel')}
          busy={busy}
          onCancel={list.closeDialog}
          onConfirm={() => confirmDelete(deleting)}
        />
      )}
      {catalogOpen && !archived && <CatalogSettingsDialog lookups={lookups} onClose={() => setCatalogOpen(false)} onChange={setLookups} />}
      {editing !== undefined && !archived && companyId !== '' && (
        <ProductEditorDialog
          key={editing ?? 'new'}
          companyId={companyId}
          itemId={editing}
          currencyCode={currencyCode}
          onClose={() => setEditing(undefined)}
          onSaved={() => {
            setEditing(undefined);
            reloadList();
            reloadCatalog();
          }}
        />
      )}
      {transferOpen && !archived && companyId !== '' && (
        <ProductTransferDialog
          companyId={companyId}
          onClose={() => setTransferOpen(false)}
          onImported={() => {
            reloadList();
            reloadCatalog();
          }}
        />
      )}
      {variablesOpen && !archived && companyId !== '' && <ProductVariablesDialog companyId={companyId} onClose={() => setVariablesOpen(false)} />}
    </div>
  );
}

/** A product row's actions: edit (while not archived), archive or restore, delete. */
function ProductRowActions({
  item,
  archived,
  busy,
  onEdit,
  onChangeState,
  onDelete,
}: {
  item: CatalogItem;
  archived: boolean;
  busy: boolean;
  onEdit: () => void;
  onChangeState: () => void;
  onDelete: () => void;
}) {
  const { t } = useLanguage();
  return (
    <div className="row-actions">
      {!archived && (
        <RowButton
          icon={Pencil}
          label={t('products.editNamed', { name: item.name })}
          className="edit-button"
          disabled={busy}
          onClick={onEdit}
        />
      )}
      <button
        type="button"
        className={`icon-button ${archived ? 'restore-button' : 'archive-button'}`}
        aria-label={archived ? t('products.restoreNamed', { name: item.name }) : t('products.archiveNamed', { name: item.name })}
        disabled={busy}
        onClick={onChangeState}
      >
        {archived ? <ArchiveRestore aria-hidden="true" /> : <Archive aria-hidden="true" />}
      </button>
      <RowButton
        icon={Trash2}
        label={t('products.deleteNamed', { name: item.name })}
        className="delete-button"
        disabled={busy}
        onClick={onDelete}
      />
    </div>
  );
}

/** A product's picture (or a placeholder), name, SKU and when it was created. */
function ProductNameCell({ item, created }: { item: CatalogItem; created: string }) {
  const { t } = useLanguage();
  return (
    <td>
      <div className="product-cell">
        {item.imageDataUrl === null ? (
          <span className="product-thumb" aria-hidden="true">
            <PackageOpen />
          </span>
        ) : (
          <img className="product-thumb" src={item.imageDataUrl} alt="" />
        )}
        <div>
          <strong>{item.name}</strong>
          <span>
            {item.sku ?? t('products.noSku')} · {created}
          </span>
        </div>
      </div>
    </td>
  );
}
