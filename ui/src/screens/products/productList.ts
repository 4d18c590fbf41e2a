// The products list's rules that need no screen: the filters and what a
// load asks for, the choices of the toolbar, and what the type and price
// cells of a row say.
import { enumChoice } from '../../api/enumChoice';
import { enumTexts, type ItemSort, type ProductType } from '../../api/generated/contract';
import type { MessageKey } from '../../i18n/catalog';
import type { ItemListQuery } from './productCommands';
import type { CatalogItem } from './productRecords';

export const PRODUCT_PAGE_SIZE = 10;

export type { ItemSort };

export interface ProductFilters {
  search: string;
  /** The one product type listed, or null for every type. */
  itemType: ProductType | null;
  categoryId: string;
  sort: ItemSort;
  offset: number;
}

export const NO_PRODUCT_FILTERS: ProductFilters = { search: '', itemType: null, categoryId: '', sort: 'newest', offset: 0 };

/** The label of each product type: the type filter's choices and a row's type cell. */
export const PRODUCT_TYPE_LABELS: Readonly<Record<ProductType, MessageKey>> = {
  physical: 'productStandard.physical',
  digital: 'productStandard.digital',
  service: 'productStandard.service',
  non_stock: 'productStandard.non_stock',
  others: 'productStandard.others',
};

export const SORT_LABELS: Readonly<Record<ItemSort, MessageKey>> = {
  newest: 'common.newest',
  oldest: 'common.oldest',
  name: 'common.nameAZ',
  price_asc: 'products.priceLowHigh',
  price_desc: 'products.priceHighLow',
};

export const isItemSort = (value: string): value is ItemSort => (enumTexts.ItemSort as readonly string[]).includes(value);

/** The type filter's choice for a select's value: a product type, else ("" for "All item types") every type. */
export const itemTypeChoice = (value: string): ProductType | null => enumChoice('ProductType', value);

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

/** The label of a row's type: its product type's. */
export function typeLabelKey(item: CatalogItem): MessageKey {
  return PRODUCT_TYPE_LABELS[item.productType];
}

export type PriceCell = { kind: 'variants' } | { kind: 'amount'; minorUnits: number; currencyCode: string } | { kind: 'none' };

/** What the selling price cell shows: variant prices, the configured price, or nothing. */
export function priceCell(item: CatalogItem): PriceCell {
  if (item.hasVariants) return { kind: 'variants' };
  if (item.priceIsConfigured) return { kind: 'amount', minorUnits: item.sellingPriceMinor, currencyCode: item.currencyCode };
  return { kind: 'none' };
}

