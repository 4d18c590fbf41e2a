// The products list's rules that need no screen: the filters and what a
// load asks for, the choices of the toolbar, and what the type and price
// cells of a row say.
import { enumTexts, type ItemSort } from '../../api/generated/contract';
import type { MessageKey } from '../../i18n/catalog';
import type { ItemListQuery } from './productCommands';
import type { CatalogItem } from './productRecords';

export const PRODUCT_PAGE_SIZE = 10;

export type { ItemSort };

export interface ProductFilters {
  search: string;
  itemType: string;
  categoryId: string;
  sort: ItemSort;
  offset: number;
}

export const NO_PRODUCT_FILTERS: ProductFilters = { search: '', itemType: '', categoryId: '', sort: 'newest', offset: 0 };

/** The type filter's choices after "All item types", with their labels. */
export const ITEM_TYPE_CHOICES: readonly { value: string; label: MessageKey }[] = [
  { value: 'physical', label: 'productStandard.physical' },
  { value: 'non_stock', label: 'productStandard.non_stock' },
  { value: 'others', label: 'productStandard.others' },
  { value: 'digital', label: 'productStandard.digital' },
  { value: 'service', label: 'products.service' },
];

export const SORT_LABELS: Readonly<Record<ItemSort, MessageKey>> = {
  newest: 'common.newest',
  oldest: 'common.oldest',
  name: 'common.nameAZ',
  price_asc: 'products.priceLowHigh',
  price_desc: 'products.priceHighLow',
};

export const isItemSort = (value: string): value is ItemSort => (enumTexts.ItemSort as readonly string[]).includes(value);

/** The list's load for the filters, with the (deferred) search text as typed. */
export function itemListQuery(filters: ProductFilters, search: string, archived: boolean): ItemListQuery {
  return {
    search,
    itemType: filters.itemType,
    status: archived ? 'archived' : 'active',
    categoryId: filters.categoryId,
    sort: filters.sort,
    limit: PRODUCT_PAGE_SIZE,
    offset: filters.offset,
  };
}

/** The sort after a click on the price header: high to low from low to high, else low to high. */
export function priceSortAfter(sort: ItemSort): ItemSort {
  return sort === 'price_asc' ? 'price_desc' : 'price_asc';
}

const TYPE_KEYS: Readonly<Record<string, MessageKey>> = {
  physical: 'productStandard.physical',
  non_stock: 'productStandard.non_stock',
  others: 'productStandard.others',
  digital: 'productStandard.digital',
  service: 'productStandard.service',
};

/** The label of a row's type: its product type where it has a known one, else product or service. */
export function typeLabelKey(item: CatalogItem): MessageKey {
  const key = TYPE_KEYS[item.productType];
  if (key !== undefined) return key;
  return item.itemType === 'service' ? 'products.service' : 'products.product';
}

export type PriceCell = { kind: 'variants' } | { kind: 'amount'; minorUnits: number; currencyCode: string } | { kind: 'none' };

/** What the selling price cell shows: variant prices, the configured price, or nothing. */
export function priceCell(item: CatalogItem): PriceCell {
  if (item.hasVariants) return { kind: 'variants' };
  if (item.priceIsConfigured) return { kind: 'amount', minorUnits: item.sellingPriceMinor, currencyCode: item.currencyCode };
  return { kind: 'none' };
}

