// Contact sync with the maker's companion applications: the status the card
// shows, its settings (method and one switch per application) and a pass.
import type { ContactSyncRunResult } from '../../api/generated/contract';

export type { ContactSyncMode, ContactSyncPeer, ContactSyncRunResult, ContactSyncStatus } from '../../api/generated/contract';

export { getContactSyncStatus, runContactSync, updateContactSync } from '../../api/client';

/** How many local records a pass changed: applied, archived and deleted together. */
export const incomingChanges = (result: ContactSyncRunResult) => result.applied + result.archived + result.deleted;
