// The product editor's requests to the product workspace. Every answer is
// read strictly against the contract (productWorkspace): an answer missing a
// member fails here instead of reaching the editor as a default that a later
// save would write back. Every failure reaches the caller unchanged; the
// caller turns it into a message key with productSyncMessageKey.
import type { DescribedPriceOffer, ProductMasters } from '../../api/generated/contract';
import { productWorkspace, type WorkspaceAnswer } from '../../api/productWorkspace';
import { editedProduct, type EditedProduct, type Product, type Variable, type VariableEntry } from './productDocument';

/** A product as the editor opens it: the workspace's product made editable, and its revision. */
export interface LoadedEditedProduct {
  product: EditedProduct;
  revision: number;
}

export async function getProduct(companyId: string, itemId: string, currencyCode: string): Promise<LoadedEditedProduct> {
  const answer = await productWorkspace(companyId, { action: 'get', itemId });
  return { product: editedProduct(answer.product, currencyCode), revision: answer.revision };
}

/** Saves the document; a new product sends no item id and no expected revision. Answers the item that carries it. */
export async function saveProduct(companyId: string, product: Product, itemId: string | null, expectedRevision: number | null): Promise<string> {
  const answer = await productWorkspace(companyId, { action: 'save', product, itemId, expectedRevision });
  return answer.itemId;
}

export type SkuSettings = WorkspaceAnswer<'skuSettings'>;

export const DEFAULT_SKU_SETTINGS: SkuSettings = Object.freeze({ prefix: 'PROD-', nextSequence: 1, variantPrefix: '-V', variantSequence: 1 });

export const getSkuSettings = (companyId: string): Promise<SkuSettings> => productWorkspace(companyId, { action: 'skuSettings' });

export type ProposedSku = WorkspaceAnswer<'sku'>;

/** A free SKU: the product's own (no parent), or a variant's under the parent's SKU. */
export const proposeSku = (companyId: string, settings: SkuSettings, parentSku: string | null): Promise<ProposedSku> =>
  productWorkspace(companyId, { action: 'sku', ...settings, parentSku });

export const listVariables = (companyId: string): Promise<VariableEntry[]> => productWorkspace(companyId, { action: 'variables' });

/** Saves (or deletes) one variable definition at the revision the dialog loaded (none for a new key). */
export async function saveVariable(companyId: string, key: string, variable: Variable, remove: boolean, expectedRevision: number | null): Promise<void> {
  await productWorkspace(companyId, { action: 'variable', key, variable, delete: remove, expectedRevision });
}

export type Masters = ProductMasters;

export const getMasters = (companyId: string): Promise<Masters> => productWorkspace(companyId, { action: 'masters' });

/** One price a document line may take. */
export type PriceOffer = DescribedPriceOffer;

/** The offers; one of a product without a standard part, which has no description, gets an empty one. */
export async function listPriceOffers(companyId: string, itemId: string, currencyCode: string, issueDate: string): Promise<PriceOffer[]> {
  const offers = await productWorkspace(companyId, { action: 'prices', itemId, currencyCode, issueDate });
  return offers.map((offer) => ('description' in offer ? offer : { ...offer, description: '' }));
}
