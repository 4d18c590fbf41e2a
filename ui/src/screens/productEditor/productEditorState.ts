// The product editor's state transitions, apart from the dialog: how each
// edit changes the product document (editProduct, over productDocument's
// rules), and how the dialog's own state (what was loaded, the running
// request, the confirmation asked for) moves on each event
// (productEditorReducer). Both are pure; the dialog only dispatches.
import type { ProductType } from '../../api/generated/contract';
import type { MessageKey } from '../../i18n/catalog';
import {
  addChild,
  addImages,
  editChild,
  removeChild,
  removeImage,
  withHaveVariants,
  withVariableValue,
  type EditedProduct,
  type ImageTarget,
  type ProductImage,
  type Values,
  type Variable,
  type VariableEntry,
} from './productDocument';
import { DEFAULT_SKU_SETTINGS, type Masters, type SkuSettings } from './productEditorCommands';

/** Whose values an edit changes: the product's own, or one variant's. */
export type ValuesOwner = { kind: 'product' } | { kind: 'variant'; index: number };

/** The texts and flags of the product itself that a field edits. */
export type ProductText = 'name' | 'notes';
export type ProductFlag = 'isSellable' | 'isPurchasable';

/** One edit of the product document. */
export type ProductEdit =
  | { type: 'productType'; value: ProductType }
  | { type: 'text'; name: ProductText; value: string }
  | { type: 'flag'; name: ProductFlag; value: boolean }
  | { type: 'category'; value: string }
  | { type: 'brand'; value: string }
  | { type: 'sku'; owner: ValuesOwner; value: string }
  | { type: 'variantName'; index: number; value: string }
  | { type: 'values'; owner: ValuesOwner; update: (values: Values) => Values }
  | { type: 'haveVariants'; on: boolean; newId: () => string }
  | { type: 'addVariant'; id: string }
  | { type: 'removeVariant'; index: number }
  | { type: 'addImages'; target: ImageTarget; images: ProductImage[] }
  | { type: 'removeImage'; index: number }
  | { type: 'variable'; key: string; variable: Variable; value: string }
  /** An edit that productDocument's own rules make (the tax fields). */
  | { type: 'document'; update: (product: EditedProduct) => EditedProduct };

/** The product after one edit. */
export function editProduct(product: EditedProduct, edit: ProductEdit): EditedProduct {
  switch (edit.type) {
    case 'productType':
      return { ...product, productType: edit.value };
    case 'text':
      return { ...product, [edit.name]: edit.value };
    case 'flag':
      return { ...product, [edit.name]: edit.value };
    case 'category':
      return { ...product, category: edit.value === '' ? [] : [edit.value] };
    case 'brand':
      return { ...product, brand: edit.value === '' ? null : edit.value };
    case 'sku':
      return edit.owner.kind === 'product'
        ? { ...product, standard: { ...product.standard, sku: edit.value } }
        : editChild(product, edit.owner.index, (child) => ({ ...child, sku: edit.value }));
    case 'variantName':
      return editChild(product, edit.index, (child) => ({ ...child, name: edit.value }));
    case 'values':
      return edit.owner.kind === 'product'
        ? { ...product, standard: { ...product.standard, values: edit.update(product.standard.values) } }
        : editChild(product, edit.owner.index, (child) => ({ ...child, values: edit.update(child.values) }));
    case 'haveVariants':
      return withHaveVariants(product, edit.on, edit.newId);
    case 'addVariant':
      return addChild(product, edit.id);
    case 'removeVariant':
      return removeChild(product, edit.index);
    case 'addImages':
      return addImages(product, edit.target, edit.images);
    case 'removeImage':
      return removeImage(product, edit.index);
    case 'variable':
      return withVariableValue(product, edit.key, edit.variable, edit.value);
    case 'document':
      return edit.update(product);
  }
}

/** A removal or a discard waiting for the user's confirmation. */
export type Pending = { kind: 'variant'; index: number } | { kind: 'image'; index: number } | { kind: 'discard' };

export interface ProductEditorState {
  /** The product edited; null while a stored one loads. */
  document: EditedProduct | null;
  /** The stored product's revision, sent back with the save. */
  revision: number | null;
  error: MessageKey | null;
  busy: boolean;
  /** The share of the chosen pictures read so far, while they are read. */
  progress: number | null;
  /** Edited since opening or the last save. */
  dirty: boolean;
  sku: SkuSettings;
  masters: Masters;
  variables: VariableEntry[];
  pending: Pending | null;
}

export const EMPTY_MASTERS: Masters = { categories: [], brands: [], taxes: [] };

/** A new product starts from the document given; a stored one from nothing until it loads. */
export function initialProductEditorState(document: EditedProduct | null): ProductEditorState {
  return { document, revision: null, error: null, busy: false, progress: null, dirty: false, sku: DEFAULT_SKU_SETTINGS, masters: EMPTY_MASTERS, variables: [], pending: null };
}

export type ProductEditorEvent =
  | { type: 'loaded'; product: EditedProduct; revision: number }
  | { type: 'skuSettings'; sku: SkuSettings }
  /** A SKU was proposed: the sequences move on past it. */
  | { type: 'skuProposed'; nextSequence: number; variantSequence: number }
  | { type: 'variables'; variables: VariableEntry[] }
  | { type: 'masters'; masters: Masters }
  | { type: 'failed'; error: MessageKey | null }
  | { type: 'busy'; busy: boolean }
  | { type: 'progress'; progress: number | null }
  | { type: 'edit'; edit: ProductEdit }
  | { type: 'saved' }
  | { type: 'ask'; pending: Pending | null }
  /** The user confirmed what was asked: a removal is made; a discard needs nothing more of the state. */
  | { type: 'confirmed' };

export function productEditorReducer(state: ProductEditorState, event: ProductEditorEvent): ProductEditorState {
  switch (event.type) {
    case 'loaded':
      return { ...state, document: event.product, revision: event.revision };
    case 'skuSettings':
      return { ...state, sku: event.sku };
    case 'skuProposed':
      return { ...state, sku: { ...state.sku, nextSequence: event.nextSequence, variantSequence: event.variantSequence } };
    case 'variables':
      return { ...state, variables: event.variables };
    case 'masters':
      return { ...state, masters: event.masters };
    case 'failed':
      return { ...state, error: event.error };
    case 'busy':
      return { ...state, busy: event.busy };
    case 'progress':
      return { ...state, progress: event.progress };
    case 'edit':
      // Edits made before a stored product has loaded have nothing to change.
      return { ...state, document: state.document === null ? null : editProduct(state.document, event.edit), dirty: true };
    case 'saved':
      return { ...state, dirty: false };
    case 'ask':
      return { ...state, pending: event.pending };
    case 'confirmed': {
      const pending = state.pending;
      if (pending === null || pending.kind === 'discard') return { ...state, pending: null };
      const edit: ProductEdit = pending.kind === 'variant' ? { type: 'removeVariant', index: pending.index } : { type: 'removeImage', index: pending.index };
      return productEditorReducer({ ...state, pending: null }, { type: 'edit', edit });
    }
  }
}
