// The products screens' commands, answering the records the screens hold.
// Argument objects are built by the API module, which reads the answers strictly.
import * as api from '../../api/client';
import type { CatalogEntryKind, ItemListStatus, ItemSort, ProductType, SaveCategoryInput, SaveUnitInput } from '../../api/generated/contract';
import type { CatalogItem, CatalogLookups, ItemPage } from './productRecords';

/** What the products list asks the item list for. */
export interface ItemListQuery {
  search: string;
  itemType: ProductType | null;
  status: ItemListStatus;
  categoryId: string;
  sort: ItemSort;
  limit: number;
  offset: number;
}

export async function listItems(companyId: string, query: ItemListQuery): Promise<ItemPage> {
  return api.listItems(companyId, { ...query });
}

export async function getCatalog(companyId: string): Promise<CatalogLookups> {
  return api.getCatalog(companyId);
}

export async function setItemArchived(companyId: string, itemId: string, archived: boolean): Promise<void> {
  await (archived ? api.archiveItem : api.restoreItem)(companyId, itemId);
}

export async function deleteItem(companyId: string, itemId: string): Promise<void> {
  await api.deleteItem(companyId, itemId);
}

/** The outcome of archiving or restoring several items: each item is in exactly one of the two lists. */
export interface BulkOutcome {
  done: CatalogItem[];
  failed: { item: CatalogItem; error: unknown }[];
}

/**
 * Archives (or restores) every given item, one command each, all at once,
 * and waits for every answer: a refused item does not stop the others, and
 * the outcome says which were changed and which were not.
 */
export async function setItemsArchived(companyId: string, items: readonly CatalogItem[], archived: boolean): Promise<BulkOutcome> {
  const answers = await Promise.allSettled(items.map((item) => setItemArchived(companyId, item.id, archived)));
  const outcome: BulkOutcome = { done: [], failed: [] };
  answers.forEach((answer, index) => {
    const item = items[index];
    if (item === undefined) return;
    if (answer.status === 'fulfilled') outcome.done.push(item);
    else outcome.failed.push({ item, error: answer.reason });
  });
  return outcome;
}

export type { SaveCategoryInput, SaveUnitInput };

/** The kinds of catalogue entry the catalogue dialog keeps: units and categories (taxes are the tax settings'). */
export type DialogEntryKind = Exclude<CatalogEntryKind, 'tax'>;

export async function saveUnit(input: SaveUnitInput): Promise<CatalogLookups> {
  return api.saveUnit({ ...input });
}

export async function saveCategory(input: SaveCategoryInput): Promise<CatalogLookups> {
  return api.saveCategory({ ...input });
}

export async function deleteCatalogEntry(companyId: string, kind: DialogEntryKind, id: string): Promise<CatalogLookups> {
  return api.deleteCatalogEntry(companyId, kind, id);
}
