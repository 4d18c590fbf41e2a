// The product editor's requests to the product workspace, answering the
// records the editor holds. Every failure reaches the caller unchanged; the
// caller turns it into a message key with productSyncMessageKey.
import { productWorkspace } from '../../api/productWorkspace';
import { readProduct, type EditedProduct, type Product, type TaxSuggestion, type Variable, type VariableEntry } from './productDocument';

type Loose = Record<string, unknown>;
const isRecord = (value: unknown): value is Loose => typeof value === 'object' && value !== null && !Array.isArray(value);
const integer = (value: unknown, fallback: number): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : fallback);
const text = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : []);

export interface LoadedProduct {
  product: EditedProduct;
  revision: number;
}

export async function getProduct(companyId: string, itemId: string, currencyCode: string): Promise<LoadedProduct> {
  const answer = await productWorkspace(companyId, { action: 'get', itemId });
  const record = isRecord(answer) ? answer : {};
  return { product: readProduct(record.product, currencyCode), revision: integer(record.revision, 0) };
}

/** Saves the document; a new product sends no item id and no expected revision. Answers the item that carries it. */
export async function saveProduct(companyId: string, product: Product, itemId: string | null, expectedRevision: number | null): Promise<string> {
  const answer = await productWorkspace(companyId, { action: 'save', product, itemId, expectedRevision });
  return isRecord(answer) ? text(answer.itemId) : '';
}

export interface SkuSettings {
  prefix: string;
  nextSequence: number;
  variantPrefix: string;
  variantSequence: number;
}

export const DEFAULT_SKU_SETTINGS: SkuSettings = Object.freeze({ prefix: 'PROD-', nextSequence: 1, variantPrefix: '-V', variantSequence: 1 });

export async function getSkuSettings(companyId: string): Promise<SkuSettings> {
  const answer = await productWorkspace(companyId, { action: 'skuSettings' });
  const record = isRecord(answer) ? answer : {};
  return {
    prefix: text(record.prefix, DEFAULT_SKU_SETTINGS.prefix),
    nextSequence: integer(record.nextSequence, 1),
    variantPrefix: text(record.variantPrefix, DEFAULT_SKU_SETTINGS.variantPrefix),
    variantSequence: integer(record.variantSequence, 1),
  };
}

export interface ProposedSku {
  sku: string;
  nextSequence: number;
  variantSequence: number;
}

/** A free SKU: the product's own (no parent), or a variant's under the parent's SKU. */
export async function proposeSku(companyId: string, settings: SkuSettings, parentSku: string | null): Promise<ProposedSku> {
  const answer = await productWorkspace(companyId, { action: 'sku', ...settings, parentSku });
  const record = isRecord(answer) ? answer : {};
  return {
    sku: text(record.sku),
    nextSequence: integer(record.nextSequence, settings.nextSequence),
    variantSequence: integer(record.variantSequence, settings.variantSequence),
  };
}

function readVariableDefinition(value: unknown): Variable {
  const record = isRecord(value) ? value : {};
  return {
    archived: record.archived === true,
    label: text(record.label),
    variableType: text(record.variableType, 'text'),
    required: record.required === true,
    searchable: record.searchable !== false,
    options: texts(record.options),
    value: text(record.value),
  };
}

export async function listVariables(companyId: string): Promise<VariableEntry[]> {
  const answer = await productWorkspace(companyId, { action: 'variables' });
  if (!Array.isArray(answer)) return [];
  return answer.filter(isRecord).map((entry) => ({
    key: text(entry.key),
    variable: readVariableDefinition(entry.variable),
    revision: integer(entry.revision, 0),
  }));
}

/** Saves (or deletes) one variable definition at the revision the dialog loaded (none for a new key). */
export async function saveVariable(companyId: string, key: string, variable: Variable, remove: boolean, expectedRevision: number | null): Promise<void> {
  await productWorkspace(companyId, { action: 'variable', key, variable, delete: remove, expectedRevision });
}

export interface Masters {
  categories: string[];
  brands: string[];
  taxes: TaxSuggestion[];
}

export async function getMasters(companyId: string): Promise<Masters> {
  const answer = await productWorkspace(companyId, { action: 'masters' });
  const record = isRecord(answer) ? answer : {};
  return {
    categories: texts(record.categories),
    brands: texts(record.brands),
    taxes: (Array.isArray(record.taxes) ? record.taxes : []).filter(isRecord).map((tax) => ({
      name: text(tax.name),
      rateBasisPoints: integer(tax.rateBasisPoints, 0),
      calculationMode: text(tax.calculationMode, 'exclusive'),
    })),
  };
}

/** One price a document line may take. */
export interface PriceOffer {
  itemId: string;
  name: string;
  variant: string;
  description: string;
  sku: string;
  list: string;
  unit: string;
  /** Null for a price entered by hand on the line. */
  amountMinorUnits: number | null;
  taxId: string | null;
  currencyCode: string;
}

export async function listPriceOffers(companyId: string, itemId: string, currencyCode: string, issueDate: string): Promise<PriceOffer[]> {
  const answer = await productWorkspace(companyId, { action: 'prices', itemId, currencyCode, issueDate });
  if (!Array.isArray(answer)) return [];
  return answer.filter(isRecord).map((row) => ({
    itemId: text(row.itemId),
    name: text(row.name),
    variant: text(row.variant),
    description: text(row.description),
    sku: text(row.sku),
    list: text(row.list),
    unit: text(row.unit),
    amountMinorUnits: typeof row.amountMinorUnits === 'number' && Number.isSafeInteger(row.amountMinorUnits) ? row.amountMinorUnits : null,
    taxId: typeof row.taxId === 'string' && row.taxId !== '' ? row.taxId : null,
    currencyCode: text(row.currencyCode),
  }));
}
