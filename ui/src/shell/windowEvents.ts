// The window events through which the page's parts signal each other. All are
// dispatched on `window` and named "tallowen:" plus a hyphenated name.
import type { RouteId } from './routes';
import type { CatalogItemRecord, CustomerRecord } from '../api/generated/contract';

export { APP_ACTIVATED_EVENT, TOAST_EVENT } from '../lib/events';

/** Custom event; detail: the contact synchronisation's answer. */
export const CONTACT_SYNC_APPLIED_EVENT = 'tallowen:contact-sync-applied';
/** Plain event, after a product synchronisation changed at least one product. */
export const PRODUCT_SYNC_APPLIED_EVENT = 'tallowen:product-sync-applied';
/** Custom event; detail: GlobalSearchOpenDetail. */
export const GLOBAL_SEARCH_OPEN_EVENT = 'tallowen:global-search-open';
/** Custom event; detail: the new lock status. */
export const SECURITY_CHANGED_EVENT = 'tallowen:security-changed';
/** Plain, cancelable event sent by the back-button hook; a listener that handled it cancels it. */
export const ANDROID_BACK_EVENT = 'tallowen:android-back';

export type SearchEntity = 'document' | 'customer' | 'item';

/** What the global search hands to the screen that opens the chosen record. */
export interface GlobalSearchOpenDetail {
  route: RouteId;
  entity: SearchEntity;
  /** Documents only: the record id. */
  id?: string;
  /** Contacts only: the contact record as the list command answered it. */
  customer?: CustomerRecord;
  /** Contacts only, in place of a record: the form of a new contact opens (the dashboard's "Add contact"). */
  newRecord?: true;
  /** Items only: the item record as the list command answered it. */
  item?: CatalogItemRecord;
  /** The trimmed search text that found the record. */
  query: string;
}
