// The page's update client: the About page and the start-time check call the
// update commands and the link command through these functions. In a plain
// browser (no program behind the page) they answer from a small preview
// status of their own instead.
import { invokeInProgram } from '../../api/call';
import type { UpdateStatus } from '../../api/generated/contract';
import { isDesktopShell } from '../../api/invoke';
import { RESOLVED_SERVICES } from '../../config/services';

/** The stored update state as the update commands answer it. */
export type { UpdateStatus };

export const PREVIEW_UPDATE_STATUS: Readonly<UpdateStatus> = Object.freeze({
  configured: true,
  currentVersion: '0.1.0',
  latestVersion: '0.1.0',
  available: false,
  ignored: false,
  notes: null,
  publishedAt: null,
  downloadUrl: RESOLVED_SERVICES.pages.download,
  message: 'You have the latest published version.',
  lastCheckedAt: null,
  lastSuccessAt: null,
  ignoredVersion: null,
  lastError: null,
});

// The preview's one status for the life of the page; callers only ever get copies.
let previewStatus: UpdateStatus = { ...PREVIEW_UPDATE_STATUS };

function updatePreview(changes: Partial<UpdateStatus>): Promise<UpdateStatus> {
  previewStatus = { ...previewStatus, ...changes };
  return Promise.resolve({ ...previewStatus });
}

/** Starts the preview again from PREVIEW_UPDATE_STATUS, as a reload would. */
export function resetPreviewUpdateStatus(): void {
  previewStatus = { ...PREVIEW_UPDATE_STATUS };
}

export function getUpdateStatus(): Promise<UpdateStatus> {
  if (isDesktopShell()) return invokeInProgram('update_status', {});
  return updatePreview({});
}

/** A manual check (the default) or the automatic start-time one. */
export function checkForUpdates(manual = true): Promise<UpdateStatus> {
  if (isDesktopShell()) return invokeInProgram('update_check', { manual });
  const now = new Date().toISOString();
  return updatePreview({ lastCheckedAt: now, lastSuccessAt: now });
}

export function ignoreUpdate(version: string): Promise<UpdateStatus> {
  if (isDesktopShell()) return invokeInProgram('update_ignore', { version });
  return updatePreview({ available: false, ignored: true, ignoredVersion: version });
}

export function clearIgnoredUpdate(): Promise<UpdateStatus> {
  if (isDesktopShell()) return invokeInProgram('update_clear_ignored', {});
  return updatePreview({ ignored: false, ignoredVersion: null });
}

/** Opens an approved web address in the user's browser. */
export async function openExternalLink(url: string): Promise<void> {
  if (isDesktopShell()) {
    await invokeInProgram('about_open_url', { url });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}

/** The error's own message, trimmed, when it has a non-empty one; else the fallback. */
export function messageOrFallback(error: unknown, fallback: string): string {
  if (typeof error === 'object' && error !== null && 'message' in error) {
    const raw = (error as { message?: unknown }).message;
    const text = raw === undefined || raw === null ? '' : String(raw).trim();
    if (text !== '') return text;
  }
  return fallback;
}
