// The operations client: expenses, reports, recurring billing, reminders,
// backups, security, projects and stock. Same dual mode as the API module.
import { invokeCommand, isDesktopRuntime } from './invoke';
import { answerFromPreview } from './previewAnswer';
import type { AppErrorPayload, CommandArgs } from './types';

type AnyRecord = Record<string, unknown>;

/** Forwards one operations command to the command client, without options. */
export function invokeOperationsCommand<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  return invokeCommand<T>(command, args);
}

function call<T>(command: string, args: CommandArgs = {}): Promise<T> {
  if (isDesktopRuntime()) return invokeOperationsCommand<T>(command, args);
  return answerFromPreview(command, args) as Promise<T>;
}

const blankToNull = (value: unknown) => (value === undefined || value === null || value === '' ? null : value);

export interface ReportRequest extends AnyRecord {
  startDate: string;
  endDate: string;
}

export const operationsApi = {
  // `input` is the one parameter.
  listExpenses: (input: AnyRecord) => call('expense_list', { input }),
  addAttachment: (input: AnyRecord) => invokeOperationsCommand('attachment_add', { input }),
  runReport: (input: ReportRequest) => {
    if (input.startDate > input.endDate) {
      const refusal: AppErrorPayload = { code: 'validation', message: 'The start date must not be after the end date.' };
      return Promise.reject(refusal);
    }
    return call('report_run', { input });
  },
  saveRecurringProfile: (input: AnyRecord) => call('recurring_profile_save', { input }),
  saveReminderRule: (input: AnyRecord) => call('reminder_rule_save', { input }),
  saveProject: (input: AnyRecord) => call('project_save', { input }),
  startTimer: (input: AnyRecord) => call('timer_start', { input }),
  addTimeEntry: (input: AnyRecord) => call('time_entry_add', { input }),
  configureInventory: (input: AnyRecord) => call('inventory_configure', { input }),
  adjustInventory: (input: AnyRecord) => call('inventory_adjust', { input }),
  saveExpenseLookup: (kind: string, input: AnyRecord) =>
    call(kind === 'vendor' ? 'expense_vendor_save' : 'expense_category_save', { input }),

  // `companyId` only.
  getExpenseLookups: (companyId: string) => call('expense_lookups', { companyId }),
  listRecurringRuns: (companyId: string) => call('recurring_run_list', { companyId }),
  listReminderHistory: (companyId: string) => call('reminder_history_list', { companyId }),
  listBackupHistory: (companyId: string) => call('backup_history_list', { companyId }),
  getBackupSettings: (companyId: string) => call('backup_settings_get', { companyId }),
  listInventory: (companyId: string) => call('inventory_list', { companyId }),

  // No arguments.
  getSecurityStatus: () => call('security_status'),
  getBiometricStatus: () => call('biometric_status'),
  authenticateBiometric: () => invokeOperationsCommand('biometric_authenticate'),

  // Other shapes.
  saveExpense: (expense: AnyRecord) => {
    const id = blankToNull(expense.id);
    return call('expense_save', { input: { ...expense, id, revision: id === null ? null : (expense.revision ?? null) } });
  },
  archiveExpense: (companyId: string, expenseId: string, revision: number) =>
    call('expense_archive', { companyId, expenseId, revision }),
  exportAttachment: (companyId: string, attachmentId: string) =>
    invokeOperationsCommand('attachment_export', { companyId, attachmentId }),
  exportReport: (report: AnyRecord, format: string) => call('report_export', { input: { report, format } }),
  listRecurringProfiles: (companyId: string, archived = false) => call('recurring_profile_list', { companyId, archived }),
  listReminderRules: (companyId: string, archived = false) => call('reminder_rule_list', { companyId, archived }),
  listProjects: (companyId: string, archived = false) => call('project_list', { companyId, archived }),
  setRecurringProfileArchived: (companyId: string, id: string, revision: number, archived: boolean) =>
    call(archived ? 'recurring_profile_archive' : 'recurring_profile_restore', { input: { companyId, id, revision } }),
  setReminderRuleArchived: (companyId: string, id: string, revision: number, archived: boolean) =>
    call(archived ? 'reminder_rule_archive' : 'reminder_rule_restore', { input: { companyId, id, revision } }),
  evaluateRecurring: (companyId: string, throughDate: string) => call('recurring_evaluate', { companyId, throughDate }),
  evaluateReminders: (companyId: string, throughDate: string) => call('reminder_evaluate', { companyId, throughDate }),
  notifyReminder: (companyId: string, historyId: string) =>
    invokeOperationsCommand('reminder_notify', { companyId, historyId }),
  markReminderShared: (companyId: string, historyId: string) =>
    call('reminder_mark_shared', { companyId, historyId }),
  createBackup: (companyId: string, password: string) =>
    call('backup_create', { input: { companyId, password: blankToNull(password) } }),
  restoreBackup: (bytesBase64: string, password: string) =>
    call('backup_restore', { input: { bytesBase64, password: blankToNull(password) } }),
  updateBackupSettings: (settings: AnyRecord) =>
    call('backup_settings_update', {
      input: { ...settings, frequency: settings.frequency === 'disabled' ? 'manual' : settings.frequency },
    }),
  configureSecurity: (secret: string, autoLockMinutes: number, biometricEnabled: boolean) =>
    call('security_configure', { input: { secret, autoLockMinutes, biometricEnabled } }),
  disableSecurity: (secret: string) => call('security_disable', { secret }),
  unlock: (secret: string) => call('security_unlock', { secret }),
  setProjectArchived: (companyId: string, projectId: string, revision: number, archived: boolean) =>
    call('project_set_archived', { companyId, projectId, revision, archived }),
  listProjectTasks: (companyId: string, projectId: string) => call('project_task_list', { companyId, projectId }),
  saveProjectTask: (task: AnyRecord) =>
    call('project_task_save', { input: { ...task, status: task.status === 'active' ? 'open' : task.status } }),
  listTimeEntries: (companyId: string) => call('time_entry_list', { companyId, projectId: null }),
  stopTimer: (companyId: string, entryId: string) => call('timer_stop', { companyId, entryId }),
  createProjectInvoice: (companyId: string, projectId: string, issueDate: string, dueDate: string) =>
    call('project_invoice_create', { companyId, projectId, issueDate, dueDate }),
  listInventoryHistory: (companyId: string) => call('inventory_history', { companyId, itemId: null }),
} as const;
