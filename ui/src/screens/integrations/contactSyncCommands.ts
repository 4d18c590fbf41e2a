// Contact sync with the maker's companion applications: the status the card
// shows, its settings (method and one switch per application) and a pass.
import * as api from '../../api/client';

export type ContactSyncMode = 'manual' | 'live';

export interface ContactSyncPeer {
  appId: string;
  name: string;
  detected: boolean;
  enabled: boolean;
}

export interface ContactSyncStatus {
  supported: boolean;
  mode: ContactSyncMode;
  peers: ContactSyncPeer[];
  /** Milliseconds since the epoch, or null before the first pass. */
  lastSyncAt: number | null;
  boundCompanyId: string | null;
  availableForCompany: boolean;
  lastError: string | null;
}

export interface ContactSyncRunResult {
  published: number;
  applied: number;
  archived: number;
  deleted: number;
  skipped: number;
  completedAt: number;
}

export const getContactSyncStatus = (companyId: string) =>
  api.getContactSyncStatus(companyId) as Promise<ContactSyncStatus>;

export const updateContactSync = (
  companyId: string,
  mode: ContactSyncMode,
  appId: string | null = null,
  enabled: boolean | null = null,
) => api.updateContactSync(companyId, mode, appId, enabled) as Promise<ContactSyncStatus>;

export const runContactSync = (companyId: string, automatic = false) =>
  api.runContactSync(companyId, automatic) as Promise<ContactSyncRunResult>;

/** How many local records a pass changed: applied, archived and deleted together. */
export const incomingChanges = (result: ContactSyncRunResult) => result.applied + result.archived + result.deleted;
