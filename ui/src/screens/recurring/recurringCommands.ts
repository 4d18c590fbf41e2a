// The recurring and reminders screen's commands, answering the records the
// screen holds. Argument objects are built by the API module, which reads the
// answers strictly.
import * as api from '../../api/client';
import type { SaveRecurringProfileInput, SaveReminderRuleInput } from '../../api/generated/contract';
import {
  customerChoices,
  defaultTaxId,
  itemChoices,
  taxChoices,
  type CustomerChoice,
  type ItemChoice,
  type RecurringProfile,
  type RecurringRun,
  type ReminderHistoryEntry,
  type ReminderRule,
  type TaxChoice,
} from './recurringRecords';

/** Everything the screen shows for one company. */
export interface RecurringData {
  profiles: RecurringProfile[];
  archivedProfiles: RecurringProfile[];
  runs: RecurringRun[];
  rules: ReminderRule[];
  archivedRules: ReminderRule[];
  history: ReminderHistoryEntry[];
  customers: CustomerChoice[];
  taxes: TaxChoice[];
  defaultTaxId: string | null;
  /** Whether a reminder can be shown as a desktop notification (null: not known). */
  canNotify: boolean | null;
}

/** How many customers the profile dialog offers at once. */
export const CUSTOMER_CHOICES = 100;

/** The first live customers in list order whose names match the search text. */
export async function findCustomers(companyId: string, search = ''): Promise<CustomerChoice[]> {
  return customerChoices(await api.listCustomers(companyId, { search, limit: CUSTOMER_CHOICES, offset: 0 }));
}

/** The first active catalogue items, for filling template lines. */
export async function listItemChoices(companyId: string): Promise<ItemChoice[]> {
  return itemChoices(await api.listItems(companyId, { status: 'active', limit: CUSTOMER_CHOICES, offset: 0 }));
}

/**
 * Whether the computer shows desktop notifications, by the permission of the
 * company's notification settings; null when they cannot be read, which
 * leaves the reminders' "Notify" to the program's own answer.
 */
async function notificationsShown(companyId: string): Promise<boolean | null> {
  try {
    return (await api.getNotificationSettings(companyId)).permissionState === 'granted';
  } catch {
    return null;
  }
}

/** The requests of the screen, sent at once. */
export async function loadRecurringData(companyId: string): Promise<RecurringData> {
  const [profiles, archivedProfiles, runs, rules, archivedRules, history, customers, catalog, canNotify] = await Promise.all([
    api.listRecurringProfiles(companyId, false),
    api.listRecurringProfiles(companyId, true),
    api.listRecurringRuns(companyId),
    api.listReminderRules(companyId, false),
    api.listReminderRules(companyId, true),
    api.listReminderHistory(companyId),
    findCustomers(companyId),
    api.getCatalog(companyId),
    notificationsShown(companyId),
  ]);
  return {
    profiles,
    archivedProfiles,
    runs,
    rules,
    archivedRules,
    history,
    customers,
    taxes: taxChoices(catalog),
    defaultTaxId: defaultTaxId(catalog),
    canNotify,
  };
}

export interface DueWorkOutcome {
  created: number;
  reminders: number;
}

/** Recurring generation and reminder scheduling through the given date, at once. */
export async function evaluateDueWork(companyId: string, throughDate: string): Promise<DueWorkOutcome> {
  const [recurring, reminders] = await Promise.all([
    api.evaluateRecurring(companyId, throughDate),
    api.evaluateReminders(companyId, throughDate),
  ]);
  return { created: recurring.created, reminders };
}

export const saveProfile = (input: SaveRecurringProfileInput) => api.saveRecurringProfile(input);
export const setProfileArchived = (companyId: string, profile: RecurringProfile, archived: boolean) =>
  api.setRecurringProfileArchived(companyId, profile.id, profile.revision, archived);
export const saveRule = (input: SaveReminderRuleInput) => api.saveReminderRule(input);
export const setRuleArchived = (companyId: string, rule: ReminderRule, archived: boolean) =>
  api.setReminderRuleArchived(companyId, rule.id, rule.revision, archived);
export const notifyReminder = (companyId: string, historyId: string) => api.notifyReminder(companyId, historyId);
export const markReminderShared = (companyId: string, historyId: string) => api.markReminderShared(companyId, historyId);
