// The product workspace client: every request of the page to the command
// `product_workspace` goes through `productWorkspace`, which sends the company
// id beside the action's own members as the one argument `input`. Outside the
// program's window (a plain browser preview) it refuses before sending
// anything: the product workspace has no preview store.
//
// Failures reach the caller as the command layer's error record, as a plain
// text (an argument the command could not read), or as the refusal below;
// `productSyncMessageKey` turns any of them into the message key to show.
import type { MessageKey } from '../i18n/catalog';
import { PRODUCT_SYNC_APPLIED_EVENT } from '../shell/windowEvents';
import { invokeCommand, isDesktopRuntime } from './invoke';
import type { AppErrorPayload } from './types';

/** A product in its exchange form, handed back to the workspace unchanged. */
export type WorkspaceProduct = object;

export type ProductSyncMode = 'manual' | 'live';
export type ProductFileFormat = 'csv' | 'txt';

/** The actions' members; the company id is added by the client. */
export type ProductWorkspaceRequest =
  | { action: 'get'; itemId: string }
  | { action: 'save'; itemId: string | null; expectedRevision: number | null; product: WorkspaceProduct }
  | { action: 'status' }
  | { action: 'settings'; mode: ProductSyncMode; peer: string | null; enabled: boolean | null }
  | { action: 'sync'; automatic: boolean }
  | { action: 'export'; format: ProductFileFormat }
  | { action: 'template'; format: ProductFileFormat }
  | { action: 'preview'; format: ProductFileFormat; contents: string }
  | { action: 'import'; products: WorkspaceProduct[]; continueValid: boolean; operationId: string }
  | { action: 'variables' }
  | { action: 'variable'; key: string; variable: object; delete: boolean; expectedRevision: number | null }
  | {
      action: 'sku';
      prefix: string;
      nextSequence: number;
      variantPrefix: string;
      variantSequence: number;
      parentSku: string | null;
    }
  | { action: 'skuSettings' }
  | { action: 'masters' }
  | { action: 'prices'; itemId: string; currencyCode: string; issueDate: string };

/** The client's own refusal outside the program's window. */
export const DESKTOP_ONLY_FAILURE: Readonly<AppErrorPayload> = Object.freeze({
  code: 'unsupported_platform',
  message: 'productSync.desktopOnly',
});

/** Sends one workspace request for the company; refuses outside the program's window. */
export function productWorkspace<T = unknown>(companyId: string, request: ProductWorkspaceRequest): Promise<T> {
  if (!isDesktopRuntime()) return Promise.reject({ ...DESKTOP_ONLY_FAILURE });
  return invokeCommand<T>('product_workspace', { input: { companyId, ...request } });
}

export interface WorkspaceProductAnswer {
  product: WorkspaceProduct;
  revision: number;
}

export const getWorkspaceProduct = (companyId: string, itemId: string) =>
  productWorkspace<WorkspaceProductAnswer>(companyId, { action: 'get', itemId });

export const saveWorkspaceProduct = (
  companyId: string,
  product: WorkspaceProduct,
  itemId: string | null,
  expectedRevision: number | null,
) => productWorkspace<{ itemId: string }>(companyId, { action: 'save', product, itemId, expectedRevision });

export interface ProductSyncPeer {
  id: string;
  detected: boolean;
  ready: boolean;
  enabled: boolean;
  businessName: string | null;
  scopeMatches?: boolean;
}

export interface ProductSyncStatus {
  supported: boolean;
  /** The company the product sync is bound to, or null. */
  businessId: string | null;
  currentBusinessId?: string;
  mode: ProductSyncMode;
  /** Milliseconds since the epoch of the last completed run, or null. */
  lastSyncAt: number | null;
  peers: ProductSyncPeer[];
}

export interface ProductSyncResult {
  published?: number;
  applied?: number;
  archived?: number;
  deleted?: number;
  skipped?: number;
  notReady?: number;
}

export const getProductSyncStatus = (companyId: string) =>
  productWorkspace<ProductSyncStatus>(companyId, { action: 'status' });

/** Switches one peer's connection (peer and enabled given) or only the mode (both null); answers the new status. */
export const updateProductSyncSettings = (
  companyId: string,
  mode: ProductSyncMode,
  peer: string | null = null,
  enabled: boolean | null = null,
) => productWorkspace<ProductSyncStatus>(companyId, { action: 'settings', mode, peer, enabled });

/** A count of the result; a missing one counts as 0. */
export const syncCount = (result: ProductSyncResult, name: keyof ProductSyncResult): number => {
  const value = result[name];
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
};

/** How many local products a run changed: applied, archived and deleted together. */
export const productChanges = (result: ProductSyncResult) =>
  syncCount(result, 'applied') + syncCount(result, 'archived') + syncCount(result, 'deleted');

/**
 * One synchronisation run. A run that changed local products tells the open
 * product lists and editors through "tallowen:product-sync-applied" before
 * answering.
 */
export async function syncProducts(companyId: string, automatic = false): Promise<ProductSyncResult> {
  const result = await productWorkspace<ProductSyncResult>(companyId, { action: 'sync', automatic });
  if (productChanges(result ?? {}) > 0) window.dispatchEvent(new Event(PRODUCT_SYNC_APPLIED_EVENT));
  return result;
}

const KNOWN_CODES = [
  'invalid',
  'invalidImport',
  'limit',
  'conflict',
  'stockConflict',
  'masterConflict',
  'currencyConflict',
  'revisionConflict',
  'imageInvalid',
  'otherCompany',
  'desktopOnly',
  'variableUsed',
] as const;

export type ProductSyncMessageKey = Extract<MessageKey, `productSync.${(typeof KNOWN_CODES)[number]}`> | 'productSync.failed';

const KNOWN_KEYS: ReadonlySet<string> = new Set(KNOWN_CODES.map((code) => `productSync.${code}`));

/** The message key of any workspace failure; "productSync.failed" for anything outside the known list. */
export function productSyncMessageKey(failure: unknown): ProductSyncMessageKey {
  let message = '';
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    const value = (failure as { message?: unknown }).message;
    if (value !== undefined && value !== null) message = String(value);
  }
  return KNOWN_KEYS.has(message) ? (message as ProductSyncMessageKey) : 'productSync.failed';
}
const comparable = (text: string) =>
  text
    .trim()
    .normalize('NFKD')
    .replace(/\p{M}/gu, '')
    .toLocaleLowerCase('en');

/**
 * The description a document line gets from a chosen price: the product name
 * alone when the variant's name is the same (ignoring case, accents and
 * surrounding blanks), else "name — variant".
 */
export function productPriceLabel(row: { name: string; variant: string }): string {
  return comparable(row.name) === comparable(row.variant) ? row.name : `${row.name} — ${row.variant}`;
}
