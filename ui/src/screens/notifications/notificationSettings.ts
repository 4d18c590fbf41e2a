// The notification settings of a company as the card edits them, the rows of
// its option list, and the steps of one save and of the test.
import * as api from '../../api/client';
import type { NotificationSettings, UpdateNotificationSettingsInput } from '../../api/generated/contract';
import type { TextKey } from '../../i18n/texts';
import type { NOTIFICATION_TEXTS } from './notificationTexts';

type NotificationTextKey = TextKey<typeof NOTIFICATION_TEXTS>;

export type { NotificationSettings };

export type CategorySwitch =
  | 'invoiceDueSoon'
  | 'invoiceOverdue'
  | 'quoteExpiring'
  | 'paymentReminders'
  | 'recurringActivity'
  | 'lowStock'
  | 'backupReminders'
  | 'timerReminders';
export type WindowField = 'dueSoonDays' | 'quoteExpiryDays' | 'timerHours';

export interface OptionRow {
  key: CategorySwitch;
  label: NotificationTextKey;
  hint: NotificationTextKey;
  window?: { field: WindowField; unit: 'days' | 'hours'; min: number; max: number };
}

export const OPTION_ROWS: readonly OptionRow[] = [
  { key: 'invoiceDueSoon', label: 'due', hint: 'dueHint', window: { field: 'dueSoonDays', unit: 'days', min: 0, max: 30 } },
  { key: 'invoiceOverdue', label: 'overdue', hint: 'overdueHint' },
  { key: 'quoteExpiring', label: 'quotes', hint: 'quotesHint', window: { field: 'quoteExpiryDays', unit: 'days', min: 0, max: 30 } },
  { key: 'paymentReminders', label: 'payment', hint: 'paymentHint' },
  { key: 'recurringActivity', label: 'recurring', hint: 'recurringHint' },
  { key: 'lowStock', label: 'stock', hint: 'stockHint' },
  { key: 'backupReminders', label: 'backup', hint: 'backupHint' },
  { key: 'timerReminders', label: 'timer', hint: 'timerHint', window: { field: 'timerHours', unit: 'hours', min: 1, max: 72 } },
];

/** The label key of a permission state; anything unknown reads as "unsupported". */
export function permissionLabel(state: string): NotificationTextKey {
  return state === 'granted' || state === 'denied' || state === 'prompt' ? state : 'unsupported';
}

/** The fourteen fields of the update: the record without its permission state. */
export function updateInput(settings: NotificationSettings): UpdateNotificationSettingsInput {
  const fields: NotificationSettings = { ...settings };
  delete (fields as Partial<NotificationSettings>).permissionState;
  return fields;
}

/** A refusal of the card itself, with the code "permission" and the permission state answered. */
export class PermissionRefusal extends Error {
  readonly code = 'permission';
  constructor(
    message: string,
    readonly permissionState: string,
  ) {
    super(message);
  }
}

export const loadNotificationSettings = (companyId: string) => api.getNotificationSettings(companyId);

/**
 * One save: asks for the permission first when notifications are on and it
 * is not granted (refusing with `permissionText` when it still is not), sends
 * the update, then evaluates at once when the saved settings are on.
 */
export async function saveNotificationSettings(settings: NotificationSettings, permissionText: string): Promise<NotificationSettings> {
  let permissionState = settings.permissionState;
  if (settings.enabled && permissionState !== 'granted') {
    permissionState = await api.requestNotificationPermission();
    if (permissionState !== 'granted') throw new PermissionRefusal(permissionText, permissionState);
  }
  const saved = await api.updateNotificationSettings(updateInput({ ...settings, permissionState }));
  if (saved.enabled) await api.evaluateNotifications(saved.companyId);
  return saved;
}

/** The test: the permission (asked for unless granted), the test notification, and the settings read again. */
export async function testNotification(settings: NotificationSettings, permissionText: string): Promise<NotificationSettings> {
  const permissionState = settings.permissionState === 'granted' ? 'granted' : await api.requestNotificationPermission();
  if (permissionState !== 'granted') throw new PermissionRefusal(permissionText, permissionState);
  await api.sendTestNotification();
  return loadNotificationSettings(settings.companyId);
}

/** Edits made during a save keep the user's record with the saved revision and permission. */
export const mergeSavedSettings = (saved: NotificationSettings, pending: NotificationSettings): NotificationSettings => ({
  ...pending,
  revision: saved.revision,
  permissionState: saved.permissionState,
});
