// The documents list's commands, answering the records the screen holds.
// Argument objects are built by the API module; answers are read here.
import * as api from '../../api/client';
import type {
  CatalogItemRecord,
  CustomerPage,
  DocumentKind,
  DocumentSort,
  DocumentStatus,
  PageDocumentListRecord,
  SortDirection,
} from '../../api/generated/contract';
import { taxesOf, type TaxRecord } from '../settings/taxRates';
import type { DocumentCalculation, SalesDocument } from './documentRecords';
import type { CalculateInvoiceInput, SaveDocumentDraftInput } from './editorForm';

export type { DocumentKind } from '../../api/generated/contract';

/** One row of the document list, and one page of the list with the number of matching documents. */
export type { DocumentListRecord as DocumentRow, PageDocumentListRecord as DocumentPage } from '../../api/generated/contract';

/** What the screen asks the list for. */
export interface DocumentListQuery {
  search: string;
  /** "" for every status. */
  status: DocumentStatus | '';
  archived: boolean;
  /** "" for the list's own order. */
  sortBy: DocumentSort | '';
  sortDirection: SortDirection;
  limit: number;
  offset: number;
}

/** The document named by an action and the revision the screen last saw. */
export interface DocumentRef {
  id: string;
  revision: number;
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

export async function listDocuments(companyId: string, kind: DocumentKind, query: DocumentListQuery): Promise<PageDocumentListRecord> {
  return api.listDocuments(companyId, kind, { ...query, status: query.status || null, sortBy: query.sortBy || null });
}

/** Answers the new draft. */
export async function duplicateDocument(companyId: string, kind: DocumentKind, document: DocumentRef): Promise<SalesDocument> {
  return api.duplicateDocument(action(companyId, kind, document));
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

// The status actions answer the document as they left it.

export async function issueDocument(companyId: string, kind: DocumentKind, document: DocumentRef): Promise<SalesDocument> {
  return api.issueDocument(action(companyId, kind, document));
}

export async function voidInvoice(companyId: string, document: DocumentRef): Promise<SalesDocument> {
  return api.voidInvoice(action(companyId, 'invoice', document));
}

export async function acceptQuote(companyId: string, document: DocumentRef): Promise<SalesDocument> {
  return api.acceptQuote(action(companyId, 'quote', document));
}

export async function rejectQuote(companyId: string, document: DocumentRef): Promise<SalesDocument> {
  return api.rejectQuote(action(companyId, 'quote', document));
}

/** Turns an accepted quote into an invoice draft due on `dueDate`; answers the invoice. */
export async function convertQuote(companyId: string, document: DocumentRef, dueDate: string): Promise<SalesDocument> {
  return api.convertQuote(companyId, document.id, document.revision, dueDate);
}

// The editor's reads and its save.

export async function getDocument(companyId: string, kind: DocumentKind, documentId: string): Promise<SalesDocument> {
  return api.getDocument(companyId, kind, documentId);
}

export async function saveDocumentDraft(input: SaveDocumentDraftInput): Promise<SalesDocument> {
  return api.saveDocumentDraft({ ...input });
}

export async function calculateDocument(input: CalculateInvoiceInput): Promise<DocumentCalculation> {
  return api.calculateInvoicePreview({ ...input });
}

/** The number the next issue would take. */
export async function documentNumberPreview(companyId: string, kind: DocumentKind, issueDate: string): Promise<string> {
  return (await api.getDocumentNumberPreview(companyId, kind, issueDate)).value;
}

/** The company's taxes that lines may use: the catalogue's, without archived ones. */
export async function loadLineTaxes(companyId: string): Promise<TaxRecord[]> {
  const lookups = await api.getCatalog(companyId);
  return taxesOf({ ...lookups, taxes: lookups.taxes.filter((tax) => !tax.isArchived) });
}

/** A customer as the editor's picker offers it. */
export interface CustomerChoice {
  id: string;
  displayName: string;
  email: string;
  phone: string;
  address: string;
  taxNumber: string;
  /** The currency the customer pays in. */
  currencyCode: string;
  /** Days from issue to due. */
  paymentTermsDays: number;
}

/** The contacts of a contact-list page as the editor offers them. */
function customerChoices(page: CustomerPage): { items: CustomerChoice[]; total: number } {
  return {
    items: page.items.map((customer) => ({
      id: customer.id,
      displayName: customer.displayName.trim() || `${customer.firstName} ${customer.lastName}`.trim(),
      email: customer.email ?? '',
      phone: customer.phone ?? '',
      address: customer.address ?? '',
      taxNumber: customer.taxNumber ?? '',
      currencyCode: customer.currencyCode.toUpperCase(),
      paymentTermsDays: customer.paymentTermsDays,
    })),
    total: page.total,
  };
}

/** Active customers whose details hold the text, most recently changed first. */
export async function searchCustomers(companyId: string, search: string, limit = 8): Promise<CustomerChoice[]> {
  return customerChoices(await api.listCustomers(companyId, { search, limit, offset: 0 })).items;
}

const NAME_PAGE = 100;
const NAME_PAGES = 10;

/**
 * The active customer whose display name is `name` (ignoring case and outer
 * spaces), looked for among every customer the search for that name finds.
 */
export async function findCustomerByName(companyId: string, name: string): Promise<CustomerChoice | null> {
  const wanted = name.trim().toLocaleLowerCase();
  if (wanted === '') return null;
  for (let page = 0; page < NAME_PAGES; page += 1) {
    const answer = customerChoices(await api.listCustomers(companyId, { search: name.trim(), limit: NAME_PAGE, offset: page * NAME_PAGE }));
    const found = answer.items.find((customer) => customer.displayName.trim().toLocaleLowerCase() === wanted);
    if (found !== undefined) return found;
    if ((page + 1) * NAME_PAGE >= answer.total) return null;
  }
  return null;
}

/** A catalogue item as a line takes it. */
export interface ItemChoice {
  id: string;
  name: string;
  sku: string;
  description: string;
  unit: string;
  sellingPriceMinor: number;
  currencyCode: string;
  defaultTaxId: string;
}

/** A catalogue item record of the item list as a line takes it. */
function itemChoiceOf(item: CatalogItemRecord): ItemChoice {
  return {
    id: item.id,
    name: item.name,
    sku: item.sku ?? '',
    description: item.description ?? '',
    unit: item.unitSymbol || item.unitName || '',
    sellingPriceMinor: item.sellingPriceMinor,
    currencyCode: item.currencyCode,
    defaultTaxId: item.defaultTaxId ?? '',
  };
}

/**
 * Active catalogue items whose name or SKU (or a variant's SKU) holds the
 * text, by name. When the text is a variant's SKU, that variant's own item
 * stands in its product's place (first when the product is not on the page).
 */
export async function searchItems(companyId: string, search: string, limit = 8): Promise<ItemChoice[]> {
  const answer = await api.listItems(companyId, { search, limit, offset: 0, sort: 'name', status: 'active' });
  const items = answer.items.map(itemChoiceOf);
  const match = answer.variantMatch;
  if (match === null) return items;
  const variant = itemChoiceOf(match.item);
  if (variant.id === '') return items;
  const at = items.findIndex((item) => item.id === match.productId);
  return at < 0 ? [variant, ...items] : items.map((item, index) => (index === at ? variant : item));
}

/**
 * One new document per active member of a contact group, copied from a draft
 * input without id, revision or customer: drafts, or documents issued at once.
 * Answers how many were made.
 */
export async function createGroupDocuments(
  issued: boolean,
  groupId: string,
  draft: SaveDocumentDraftInput,
): Promise<{ count: number; ids: string[] }> {
  const input = { groupId, draft: { ...draft } };
  const { count, ids } = await (issued ? api.createGroupIssuedDocuments(input) : api.createGroupDocumentDrafts(input));
  return { count, ids };
}
