// The global search's requests and the list it builds from their answers.
import { listCustomers, listDocuments, listItems } from '../api/client';
import type { CatalogItemRecord, CustomerPage, CustomerRecord, DocumentKind, ItemPage, PageDocumentListRecord } from '../api/generated/contract';
import { contactDisplayName } from '../lib/format';
import type { Translate } from '../i18n/texts';
import type { GlobalSearchTextKey } from './globalSearchText';
import type { RouteId } from './routes';
import type { GlobalSearchOpenDetail } from './windowEvents';

export const SEARCH_MIN_LENGTH = 2;

/** Chinese, Japanese and Korean writing, where one character is already a word or a name. */
const WIDE_SCRIPT = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;

/**
 * Whether a trimmed search text is long enough to search: at least
 * SEARCH_MIN_LENGTH characters (code points), or one character of a script
 * whose single characters are names ("林").
 */
export function isSearchable(trimmed: string): boolean {
  const length = [...trimmed].length;
  return length >= SEARCH_MIN_LENGTH || (length === 1 && WIDE_SCRIPT.test(trimmed));
}
export const SEARCH_DELAY_MS = 180;
export const SEARCH_LIMIT_PER_KIND = 4;

interface Found {
  /** Kind and record id: "invoice:…", "quote:…", "customer:…" or "item:…". */
  key: string;
  route: RouteId;
  title: string;
  meta: string;
}

/** One result; a contact or an item carries its record as the list command answered it. */
export type SearchResult =
  | (Found & { entity: 'document' })
  | (Found & { entity: 'customer'; payload: CustomerRecord })
  | (Found & { entity: 'item'; payload: CatalogItemRecord });

/** The answers of the four list requests. */
export interface SearchAnswers {
  invoices: PageDocumentListRecord;
  quotes: PageDocumentListRecord;
  customers: CustomerPage;
  items: ItemPage;
}

const SEPARATOR = ' · ';

const firstOf = <T>(page: { items: T[] }): T[] => page.items.slice(0, SEARCH_LIMIT_PER_KIND);

const withDetail = (label: string, detail: string) => (detail.trim() === '' ? label : `${label}${SEPARATOR}${detail}`);

/** The result list in its fixed order: invoices, quotes, contacts, items. */
export function buildSearchResults(answers: SearchAnswers, label: Translate<GlobalSearchTextKey>, draftLabel: string): SearchResult[] {
  const documents = (answer: PageDocumentListRecord, kind: DocumentKind, route: RouteId): SearchResult[] =>
    firstOf(answer).map((document) => ({
      key: `${kind}:${document.id}`,
      route,
      entity: 'document',
      title: document.number || draftLabel,
      meta: `${label(kind)}${SEPARATOR}${document.customerName}`,
    }));
  const customers = firstOf(answers.customers).map<SearchResult>((customer) => ({
    key: `customer:${customer.id}`,
    route: 'customers',
    entity: 'customer',
    title: contactDisplayName(customer),
    meta: withDetail(label('contact'), customer.email ?? ''),
    payload: customer,
  }));
  const items = firstOf(answers.items).map<SearchResult>((item) => ({
    key: `item:${item.id}`,
    route: 'products',
    entity: 'item',
    title: item.name,
    meta: withDetail(label(item.itemType === 'service' ? 'service' : 'product'), item.sku ?? ''),
    payload: item,
  }));
  return [...documents(answers.invoices, 'invoice', 'invoices'), ...documents(answers.quotes, 'quote', 'quotes'), ...customers, ...items];
}

/** Sends the four list requests together; any failure fails the whole search. */
export async function searchRecords(
  companyId: string,
  search: string,
  label: Translate<GlobalSearchTextKey>,
  draftLabel: string,
): Promise<SearchResult[]> {
  const page = { search, limit: SEARCH_LIMIT_PER_KIND, offset: 0 };
  const documentFilters = { ...page, status: null, archived: false, sortBy: null, sortDirection: 'asc' } as const;
  const [invoices, quotes, customers, items] = await Promise.all([
    listDocuments(companyId, 'invoice', documentFilters),
    listDocuments(companyId, 'quote', documentFilters),
    listCustomers(companyId, {
      ...page,
      customerType: null,
      currencyCode: null,
      includeArchived: false,
      archivedOnly: false,
      fieldFilters: {},
    }),
    listItems(companyId, { ...page, itemType: null, status: 'active', categoryId: '', sort: 'newest' }),
  ]);
  return buildSearchResults({ invoices, quotes, customers, items }, label, draftLabel);
}

/** The detail that the screen opening the record receives. */
export function openDetailFor(result: SearchResult, query: string): GlobalSearchOpenDetail {
  const detail: GlobalSearchOpenDetail = { route: result.route, entity: result.entity, query };
  if (result.entity === 'document') {
    const colon = result.key.indexOf(':');
    detail.id = colon < 0 ? '' : result.key.slice(colon + 1);
  } else if (result.entity === 'customer') {
    detail.customer = result.payload;
  } else {
    detail.item = result.payload;
  }
  return detail;
}
