// The product workspace client: every request of the page to the command
// `product_workspace` goes through `productWorkspace`, which sends the company
// id beside the action's own members as the one argument `input`. Outside the
// program's window (a plain browser preview) it refuses before sending
// anything: the product workspace has no preview store.
//
// Every answer is read strictly against the action's answer in the contract.
// Failures reach the caller as the command layer's error record, as a plain
// text (an argument the command could not read), as an UnreadableAnswer (an
// answer missing a member or holding an ill-typed one), or as the refusal
// below; `productSyncMessageKey` turns any of them into the message key to
// show.
import type { MessageKey } from '../i18n/catalog';
import { PRODUCT_SYNC_APPLIED_EVENT } from '../shell/windowEvents';
import { readAnswer } from './answers';
import type { ProductArguments, ProductSyncReport, WorkspaceInputActions } from './generated/contract';
import { invokeCommand, isDesktopRuntime } from './invoke';
import type { AppErrorPayload } from './types';

/** A product in its exchange form, as the workspace takes it. */
export type WorkspaceProduct = ProductArguments;

export type { ProductFileFormat, ProductSyncMode } from './generated/contract';

/** The workspace's actions, by name. */
export type WorkspaceAction = keyof WorkspaceInputActions;
/** An action's members; the company id is added by the client. */
export type WorkspaceRequest<A extends WorkspaceAction> = Omit<WorkspaceInputActions[A]['arguments'], 'companyId'>;
/** What an action answers, as the contract types it. */
export type WorkspaceAnswer<A extends WorkspaceAction> = WorkspaceInputActions[A]['answer'];

/** The client's own refusal outside the program's window. */
export const DESKTOP_ONLY_FAILURE: Readonly<AppErrorPayload> = Object.freeze({
  code: 'unsupported_platform',
  message: 'productSync.desktopOnly',
});

/**
 * Sends one workspace request for the company and answers the action's answer, read strictly against the
 * contract (a missing or ill-typed member fails with an UnreadableAnswer); refuses outside the program's window.
 */
export async function productWorkspace<A extends WorkspaceAction>(
  companyId: string,
  request: { action: A } & WorkspaceRequest<A>,
): Promise<WorkspaceAnswer<A>> {
  if (!isDesktopRuntime()) throw { ...DESKTOP_ONLY_FAILURE };
  const args = { input: { companyId, ...request } };
  return readAnswer('product_workspace', await invokeCommand('product_workspace', args), args) as WorkspaceAnswer<A>;
}

export type ProductSyncStatus = WorkspaceAnswer<'status'>;
/** A run's report, or that an automatic run found nothing changed. */
export type ProductSyncResult = WorkspaceAnswer<'sync'>;

export const getProductSyncStatus = (companyId: string) => productWorkspace(companyId, { action: 'status' });

/** Switches one peer's connection (peer and enabled given) or only the mode (both null); answers the new status. */
export const updateProductSyncSettings = (
  companyId: string,
  mode: ProductSyncStatus['mode'],
  peer: string | null = null,
  enabled: boolean | null = null,
) => productWorkspace(companyId, { action: 'settings', mode, peer, enabled });

/** A count of the result; an idle run counts nothing. */
export const syncCount = (result: ProductSyncResult, name: keyof ProductSyncReport): number => ('idle' in result ? 0 : result[name]);

/** How many local products a run changed: applied, archived and deleted together. */
export const productChanges = (result: ProductSyncResult) =>
  syncCount(result, 'applied') + syncCount(result, 'archived') + syncCount(result, 'deleted');

/**
 * One synchronisation run. A run that changed local products tells the open
 * product lists and editors through "tallowen:product-sync-applied" before
 * answering.
 */
export async function syncProducts(companyId: string, automatic = false): Promise<ProductSyncResult> {
  const result = await productWorkspace(companyId, { action: 'sync', automatic });
  if (productChanges(result) > 0) window.dispatchEvent(new Event(PRODUCT_SYNC_APPLIED_EVENT));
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
