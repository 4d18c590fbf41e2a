import type { MessageKey } from '../../i18n/catalog';
import type { UpdateStatus } from './updateClient';

/** The badge's text key: first rule that applies. */
export function badgeKey(status: UpdateStatus | null): MessageKey {
  if (status?.ignored) return 'about.ignored';
  if (status?.available) return 'about.updateAvailable';
  if (status?.lastSuccessAt) return 'about.upToDate';
  return 'about.notChecked';
}

/** The message line's text key, or null when no line is shown. */
export function messageKey(status: UpdateStatus | null): MessageKey | null {
  if (status?.available) return 'about.updateAvailable';
  if (status?.lastSuccessAt) return status.latestVersion ? 'about.upToDate' : 'about.noPublishedRelease';
  return null;
}
