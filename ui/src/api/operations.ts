// The operations client: expenses, reports, backups, security, projects and
// stock. Each function sends its command's arguments as the contract gives
// them and answers the command's answer, read strictly (see call.ts); outside
// the program the preview store answers, except for the commands that only the
// program can carry out (attachments, reminder notices, biometrics).
import { callCommand, invokeInProgram } from './call';
import { isDesktopRuntime, uploadFile } from './invoke';
import type {
  AddAttachmentInput,
  ConfigureInventoryInput,
  AdjustInventoryInput,
  ListExpensesInput,
  ManualTimeInput,
  ReportFormat,
  RunReportInput,
  SaveExpenseInput,
  SaveLookupInput,
  SaveProjectInput,
  SaveProjectTaskInput,
  StartTimerInput,
  UpdateBackupSettingsInput,
} from './generated/contract';
import type { AppErrorPayload } from './types';

const call = callCommand;

const blankToNull = <T>(value: T | undefined | null | ''): T | null => (value === undefined || value === null || value === '' ? null : value);

export const operationsApi = {
  // `input` is the one parameter.
  listExpenses: (input: ListExpensesInput) => call('expense_list', { input }),
  addAttachment: (input: AddAttachmentInput) => invokeInProgram('attachment_add', { input }),
  runReport: (input: RunReportInput) => {
    if (input.startDate > input.endDate) {
      const refusal: AppErrorPayload = { code: 'validation', message: 'The start date must not be after the end date.' };
      return Promise.reject(refusal);
    }
    return call('report_run', { input });
  },
  saveProject: (input: SaveProjectInput) => call('project_save', { input }),
  startTimer: (input: StartTimerInput) => call('timer_start', { input }),
  addTimeEntry: (input: ManualTimeInput) => call('time_entry_add', { input }),
  configureInventory: (input: ConfigureInventoryInput) => call('inventory_configure', { input }),
  adjustInventory: (input: AdjustInventoryInput) => call('inventory_adjust', { input }),
  saveExpenseLookup: (kind: 'vendor' | 'category', input: SaveLookupInput) =>
    call(kind === 'vendor' ? 'expense_vendor_save' : 'expense_category_save', { input }),

  // `companyId` only.
  getExpenseLookups: (companyId: string) => call('expense_lookups', { companyId }),
  listBackupHistory: (companyId: string) => call('backup_history_list', { companyId }),
  getBackupSettings: (companyId: string) => call('backup_settings_get', { companyId }),
  listInventory: (companyId: string) => call('inventory_list', { companyId }),

  // No arguments.
  getSecurityStatus: () => call('security_status', {}),
  getBiometricStatus: () => call('biometric_status', {}),
  authenticateBiometric: () => invokeInProgram('biometric_authenticate', {}),

  // Other shapes.
  saveExpense: (expense: SaveExpenseInput) => {
    const id = blankToNull(expense.id);
    return call('expense_save', { input: { ...expense, id, revision: id === null ? null : (expense.revision ?? null) } });
  },
  archiveExpense: (companyId: string, expenseId: string, revision: number) =>
    call('expense_archive', { companyId, expenseId, revision }),
  exportAttachment: (companyId: string, attachmentId: string) =>
    invokeInProgram('attachment_export', { companyId, attachmentId }),
  exportReport: (report: RunReportInput, format: ReportFormat) => call('report_export', { input: { report, format } }),
  listProjects: (companyId: string, archived = false) => call('project_list', { companyId, archived }),
  createBackup: (companyId: string, password: string) =>
    call('backup_create', { input: { companyId, password: blankToNull(password) } }),
  // The chosen file goes to the program as an upload, whatever its size;
  // outside the program the preview store answers.
  restoreBackup: async (file: Blob, password: string) =>
    call('backup_restore', {
      input: { uploadId: isDesktopRuntime() ? await uploadFile(file) : null, password: blankToNull(password) },
    }),
  getRestoreStatus: () => call('backup_restore_status', {}),
  updateBackupSettings: (input: UpdateBackupSettingsInput) => call('backup_settings_update', { input }),
  configureSecurity: (secret: string, autoLockMinutes: number, biometricEnabled: boolean) =>
    call('security_configure', { input: { secret, autoLockMinutes, biometricEnabled } }),
  disableSecurity: (secret: string) => call('security_disable', { secret }),
  unlock: (secret: string) => call('security_unlock', { secret }),
  setProjectArchived: (companyId: string, projectId: string, revision: number, archived: boolean) =>
    call('project_set_archived', { companyId, projectId, revision, archived }),
  listProjectTasks: (companyId: string, projectId: string) => call('project_task_list', { companyId, projectId }),
  saveProjectTask: (input: SaveProjectTaskInput) => call('project_task_save', { input }),
  listTimeEntries: (companyId: string) => call('time_entry_list', { companyId, projectId: null }),
  stopTimer: (companyId: string, entryId: string) => call('timer_stop', { companyId, entryId }),
  createProjectInvoice: (companyId: string, projectId: string, issueDate: string, dueDate: string) =>
    call('project_invoice_create', { companyId, projectId, issueDate, dueDate }),
  listInventoryHistory: (companyId: string) => call('inventory_history', { companyId, itemId: null }),
} as const;
