// The catalogue records as the products screens hold them, read from the
// commands' answers into complete records (absent texts as null, absent
// numbers 0), so the screens never meet a half-filled answer.

/** One catalogue item as the item list answers it. */
export interface CatalogItem {
  id: string;
  name: string;
  sku: string | null;
  itemType: string;
  productType: string;
  imageDataUrl: string | null;
  categoryName: string | null;
  unitSymbol: string | null;
  taxName: string | null;
  sellingPriceMinor: number;
  priceIsConfigured: boolean;
  hasVariants: boolean;
  currencyCode: string;
  isActive: boolean;
  createdAt: string;
}

export interface ItemPage {
  items: CatalogItem[];
  total: number;
}

export interface CatalogUnit {
  id: string;
  name: string;
  symbol: string;
  isSystem: boolean;
}

export interface CatalogCategory {
  id: string;
  name: string;
}

export interface CatalogTax {
  id: string;
  name: string;
}

/** A company's units, categories and taxes, always replaced whole by a command's answer. */
export interface CatalogLookups {
  units: CatalogUnit[];
  categories: CatalogCategory[];
  taxes: CatalogTax[];
}

export const NO_LOOKUPS: CatalogLookups = { units: [], categories: [], taxes: [] };

type Fields = Record<string, unknown>;

const fieldsOf = (value: unknown): Fields => (typeof value === 'object' && value !== null ? (value as Fields) : {});
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const optionalText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);
const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export function readCatalogItem(value: unknown): CatalogItem {
  const item = fieldsOf(value);
  return {
    id: text(item.id),
    name: text(item.name),
    sku: optionalText(item.sku),
    itemType: text(item.itemType),
    productType: text(item.productType),
    imageDataUrl: optionalText(item.imageDataUrl),
    categoryName: optionalText(item.categoryName),
    unitSymbol: optionalText(item.unitSymbol),
    taxName: optionalText(item.taxName),
    sellingPriceMinor: whole(item.sellingPriceMinor),
    priceIsConfigured: item.priceIsConfigured === true,
    hasVariants: item.hasVariants === true,
    currencyCode: text(item.currencyCode),
    isActive: item.isActive === true,
    createdAt: text(item.createdAt),
  };
}

export function readItemPage(value: unknown): ItemPage {
  const page = fieldsOf(value);
  return { items: listOf(page.items).map(readCatalogItem), total: whole(page.total) };
}

export function readCatalogLookups(value: unknown): CatalogLookups {
  const lookups = fieldsOf(value);
  return {
    units: listOf(lookups.units).map((entry) => {
      const unit = fieldsOf(entry);
      return { id: text(unit.id), name: text(unit.name), symbol: text(unit.symbol), isSystem: unit.isSystem === true };
    }),
    categories: listOf(lookups.categories).map((entry) => {
      const category = fieldsOf(entry);
      return { id: text(category.id), name: text(category.name) };
    }),
    taxes: listOf(lookups.taxes).map((entry) => {
      const tax = fieldsOf(entry);
      return { id: text(tax.id), name: text(tax.name) };
    }),
  };
}
