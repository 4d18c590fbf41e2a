// The documents list's commands, answering the records the screen holds.
// Argument objects are built by the API module; answers are read here.
import * as api from '../../api/client';

export type DocumentKind = 'quote' | 'invoice';

/** One row of the document list. */
export interface DocumentRow {
  id: string;
  number: string | null;
  status: string;
  customerName: string;
  issueDate: string;
  dueDate: string;
  currencyCode: string;
  totalMinor: number;
  balanceMinor: number;
  revision: number;
}

/** One page of the list with the number of matching documents. */
export interface DocumentPage {
  items: DocumentRow[];
  total: number;
  limit: number;
  offset: number;
}

/** What the screen asks the list for. */
export interface DocumentListQuery {
  search: string;
  status: string;
  archived: boolean;
  /** "" for the list's own order. */
  sortBy: string;
  sortDirection: 'asc' | 'desc';
  limit: number;
  offset: number;
}

/** The document named by an action and the revision the screen last saw. */
export interface DocumentRef {
  id: string;
  revision: number;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const whole = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function readDocumentRow(raw: unknown): DocumentRow {
  const row = (raw ?? {}) as Record<string, unknown>;
  return {
    id: text(row.id),
    number: typeof row.number === 'string' && row.number !== '' ? row.number : null,
    status: text(row.status),
    customerName: text(row.customerName),
    issueDate: text(row.issueDate),
    dueDate: text(row.dueDate),
    currencyCode: text(row.currencyCode),
    totalMinor: whole(row.totalMinor),
    balanceMinor: whole(row.balanceMinor),
    revision: whole(row.revision),
  };
}

export function readDocumentPage(raw: unknown): DocumentPage {
  const page = (raw ?? {}) as Record<string, unknown>;
  return {
    items: Array.isArray(page.items) ? page.items.map(readDocumentRow) : [],
    total: whole(page.total),
    limit: whole(page.limit),
    offset: whole(page.offset),
  };
}

/** The id of the document a command answered (a duplicate, a converted invoice). */
function answeredId(raw: unknown): string {
  return text(((raw ?? {}) as Record<string, unknown>).id);
}

const action = (companyId: string, kind: DocumentKind, document: DocumentRef) => ({
  companyId,
  kind,
  documentId: document.id,
  revision: document.revision,
});

const batch = (companyId: string, kind: DocumentKind, documents: readonly DocumentRef[]) => ({
  companyId,
  kind,
  documents: documents.map((document) => ({ documentId: document.id, revision: document.revision })),
});

export async function listDocuments(companyId: string, kind: DocumentKind, query: DocumentListQuery): Promise<DocumentPage> {
  return readDocumentPage(await api.listDocuments(companyId, kind, { ...query }));
}

/** Answers the id of the new draft. */
export async function duplicateDocument(companyId: string, kind: DocumentKind, document: DocumentRef): Promise<string> {
  return answeredId(await api.duplicateDocument(action(companyId, kind, document)));
}

export async function archiveDocument(companyId: string, kind: DocumentKind, document: DocumentRef): Promise<void> {
  await api.archiveDocument(action(companyId, kind, document));
}

export async function restoreDocument(companyId: string, kind: DocumentKind, document: DocumentRef): Promise<void> {
  await api.restoreDocument(action(companyId, kind, document));
}

export async function deleteDocument(companyId: string, kind: DocumentKind, document: DocumentRef): Promise<void> {
  await api.deleteDocument(action(companyId, kind, document));
}

/** Each batch answers the number of documents changed. */
export async function archiveDocuments(companyId: string, kind: DocumentKind, documents: readonly DocumentRef[]): Promise<number> {
  return api.archiveDocuments(batch(companyId, kind, documents));
}

export async function restoreDocuments(companyId: string, kind: DocumentKind, documents: readonly DocumentRef[]): Promise<number> {
  return api.restoreDocuments(batch(companyId, kind, documents));
}

export async function deleteDocuments(companyId: string, kind: DocumentKind, documents: readonly DocumentRef[]): Promise<number> {
  return api.deleteDocuments(batch(companyId, kind, documents));
}

export async function issueDocument(companyId: string, kind: DocumentKind, document: DocumentRef): Promise<void> {
  await api.issueDocument(action(companyId, kind, document));
}

export async function voidInvoice(companyId: string, document: DocumentRef): Promise<void> {
  await api.voidInvoice(action(companyId, 'invoice', document));
}

export async function acceptQuote(companyId: string, document: DocumentRef): Promise<void> {
  await api.acceptQuote(action(companyId, 'quote', document));
}

export async function rejectQuote(companyId: string, document: DocumentRef): Promise<void> {
  await api.rejectQuote(action(companyId, 'quote', document));
}

/** Turns an accepted quote into an invoice draft due on `dueDate`; answers the invoice's id. */
export async function convertQuote(companyId: string, document: DocumentRef, dueDate: string): Promise<string> {
  return answeredId(await api.convertQuote(companyId, document.id, document.revision, dueDate));
}
