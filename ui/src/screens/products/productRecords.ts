// The catalogue records the products screens hold are the program's answers
// as the contract gives them, read strictly by the command client.
import type { CatalogLookups } from '../../api/generated/contract';

export type {
  CatalogItemRecord as CatalogItem,
  CatalogLookups,
  CategoryRecord as CatalogCategory,
  ItemPage,
  TaxRecord as CatalogTax,
  UnitRecord as CatalogUnit,
} from '../../api/generated/contract';

/** The lookups before the first answer: none. */
export const NO_LOOKUPS: CatalogLookups = { units: [], categories: [], taxes: [] };
