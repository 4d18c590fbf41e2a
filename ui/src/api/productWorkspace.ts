// The product workspace client: every request of the product screens goes
// through one command, `product_workspace`, whose single argument `input`
// holds the company id and the action's members side by side. Outside the
// program's window there is no bridge, and the client refuses before sending
// anything.
import { invokeCommand, isDesktopRuntime } from './invoke';

/** The client's own refusal outside the program's window. */
export const DESKTOP_ONLY_FAILURE = Object.freeze({ code: 'unsupported_platform', message: 'productSync.desktopOnly' });

/** A workspace request: the action and its members (companyId is added by the client). */
export type WorkspaceRequest = { action: string } & Record<string, unknown>;

export async function productWorkspace<T = unknown>(companyId: string, request: WorkspaceRequest): Promise<T> {
  if (!isDesktopRuntime()) throw { ...DESKTOP_ONLY_FAILURE };
  return invokeCommand<T>('product_workspace', { input: { companyId, ...request } });
}

/** The product-sync keys the page has texts for. */
export const PRODUCT_SYNC_KEYS = [
  'productSync.invalid',
  'productSync.invalidImport',
  'productSync.limit',
  'productSync.conflict',
  'productSync.stockConflict',
  'productSync.masterConflict',
  'productSync.currencyConflict',
  'productSync.revisionConflict',
  'productSync.imageInvalid',
  'productSync.otherCompany',
  'productSync.desktopOnly',
  'productSync.variableUsed',
] as const;

export type ProductSyncKey = (typeof PRODUCT_SYNC_KEYS)[number] | 'productSync.failed';

const KNOWN_KEYS = new Set<string>(PRODUCT_SYNC_KEYS);

/**
 * The message key of a workspace failure: the failure's `message` when it is
 * one of the known product-sync keys, else "productSync.failed" (plain-text
 * failures and records without a message included).
 */
export function productSyncMessageKey(failure: unknown): ProductSyncKey {
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    const message = (failure as { message?: unknown }).message;
    const text = message === undefined || message === null ? '' : String(message);
    if (KNOWN_KEYS.has(text)) return text as ProductSyncKey;
  }
  return 'productSync.failed';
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
