// The API module: one function per command for the business screens. Each
// builds the command's camelCase argument object and answers the command's
// JSON result; outside the desktop program the same functions answer from the
// preview store, so every screen can be shown in a plain browser.
import { invokeCommand, isDesktopRuntime } from './invoke';
import { answerFromPreview } from './previewAnswer';
import type { BootstrapPayload, CommandArgs, CreateCompanyInput, UpdatePreferencesInput } from './types';

type AnyRecord = Record<string, unknown>;
type Filters = AnyRecord;

/** Invokes the command in the program, or answers from the preview store. */
function call<T>(command: string, args: CommandArgs = {}): Promise<T> {
  if (isDesktopRuntime()) return invokeCommand<T>(command, args);
  return answerFromPreview(command, args) as Promise<T>;
}

const withInput = <T>(command: string) => (input: AnyRecord) => call<T>(command, { input });
const withCompany = <T>(command: string) => (companyId: string) => call<T>(command, { companyId });

const nullWhenMissing = (value: unknown) => (value === undefined || value === '' || value === 0 ? null : value);

// 1. The only parameter is sent as `input`.
export const sendWithPostlark = withInput<unknown>('postlark_integration_send');
export const updateNotificationSettings = withInput<unknown>('notification_settings_update');
export const createCompany = (input: CreateCompanyInput) => call<BootstrapPayload>('company_create', { input });
export const updatePreferences = (input: UpdatePreferencesInput) =>
  call<BootstrapPayload>('preferences_update', { input });
export const createCustomer = withInput<unknown>('customer_create');
export const updateCustomer = withInput<unknown>('customer_update');
export const saveContactVariable = withInput<unknown>('contact_variable_save');
export const bulkUpdateCustomers = withInput<number>('customer_bulk_update');
export const saveUnit = withInput<unknown>('unit_save');
export const saveCategory = withInput<unknown>('category_save');
export const saveTax = withInput<unknown>('tax_save');
export const calculateInvoicePreview = withInput<unknown>('invoice_calculate_preview');
export const saveDocumentDraft = withInput<unknown>('document_save_draft');
export const createGroupDocumentDrafts = withInput<unknown>('document_create_group_drafts');
export const createGroupIssuedDocuments = withInput<unknown>('document_create_group_issued');
export const issueDocument = withInput<unknown>('document_issue');
export const archiveDocument = withInput<unknown>('document_archive');
export const restoreDocument = withInput<unknown>('document_restore');
export const deleteDocument = withInput<unknown>('document_delete');
export const archiveDocuments = withInput<number>('document_archive_many');
export const restoreDocuments = withInput<number>('document_restore_many');
export const deleteDocuments = withInput<number>('document_delete_many');
export const voidInvoice = withInput<unknown>('invoice_void');
export const acceptQuote = withInput<unknown>('quote_accept');
export const rejectQuote = withInput<unknown>('quote_reject');
export const duplicateDocument = withInput<unknown>('document_duplicate');
export const updatePayment = withInput<unknown>('payment_update');
export const bulkUpdatePayments = withInput<number>('payment_bulk_update');
export const recordPayment = withInput<unknown>('payment_record');
export const recordGroupPayments = withInput<unknown>('payment_record_group');
export const allocatePayment = withInput<unknown>('payment_allocate');
export const saveCreditNoteDraft = withInput<unknown>('credit_note_save_draft');
export const applyCreditNote = withInput<unknown>('credit_note_apply');
export const refundCreditNote = withInput<unknown>('credit_note_refund');
export const generateDocumentPdf = withInput<unknown>('document_pdf_generate');
export const recordDocumentDelivery = withInput<unknown>('document_delivery_record');

// 2. Only `companyId`.
export const getPostlarkIntegrationStatus = withCompany<unknown>('postlark_integration_status');
export const getContactSyncStatus = withCompany<unknown>('contact_sync_status');
export const getNotificationSettings = withCompany<unknown>('notification_settings_get');
export const evaluateNotifications = withCompany<unknown>('notification_evaluate');
export const setActiveCompany = withCompany<BootstrapPayload>('company_set_active');
export const getCompanyProfile = withCompany<unknown>('company_profile_get');
export const listNumberSequences = withCompany<unknown>('company_number_sequences_list');
export const listContactGroups = withCompany<unknown>('contact_group_list');
export const getCatalog = withCompany<unknown>('catalog_get');
export const clearDefaultTax = withCompany<unknown>('tax_clear_default');

// 3. No arguments.
export const getBootstrap = () => call<BootstrapPayload>('bootstrap_get');
export const requestNotificationPermission = () => call<unknown>('notification_permission_request');
export const sendTestNotification = () => call<unknown>('notification_test');

// 4. `companyId` and one record id as plain arguments.
const withRecord =
  <T>(command: string, idKey: string) =>
  (companyId: string, id: string) =>
    call<T>(command, { companyId, [idKey]: id });
export const archiveCustomer = withRecord<unknown>('customer_archive', 'customerId');
export const restoreCustomer = withRecord<unknown>('customer_restore', 'customerId');
export const deleteCustomer = withRecord<unknown>('customer_delete', 'customerId');
export const archiveItem = withRecord<unknown>('item_archive', 'itemId');
export const restoreItem = withRecord<unknown>('item_restore', 'itemId');
export const deleteItem = withRecord<unknown>('item_delete', 'itemId');
export const getPayment = withRecord<unknown>('payment_get', 'paymentId');
export const getCreditNote = withRecord<unknown>('credit_note_get', 'creditNoteId');
export const deleteContactVariable = withRecord<unknown>('contact_variable_delete', 'variableId');

// 5. An `input` record built from positional parameters.
const revisionAction =
  <T>(command: string, idKey: string) =>
  (companyId: string, id: string, revision: number) =>
    call<T>(command, { input: { companyId, [idKey]: id, revision } });
export const issueCreditNote = revisionAction<unknown>('credit_note_issue', 'creditNoteId');
export const voidCreditNote = revisionAction<unknown>('credit_note_void', 'creditNoteId');
export const reversePayment = revisionAction<unknown>('payment_reverse', 'paymentId');
export const reverseCreditRefund = revisionAction<unknown>('credit_note_refund_reverse', 'refundId');
export const archiveInvoiceTemplate = revisionAction<unknown>('invoice_template_archive', 'templateId');
export const deleteContactGroup = revisionAction<unknown>('contact_group_delete', 'groupId');
export const convertQuote = (companyId: string, quoteId: string, revision: number, dueDate: string) =>
  call<unknown>('quote_convert', { input: { companyId, quoteId, revision, dueDate } });
export const deleteCustomers = (companyId: string, customerIds: string[]) =>
  call<unknown>('customer_delete_many', { input: { companyId, customerIds } });
export const bulkReversePayments = (companyId: string, payments: { paymentId: string; revision: number }[]) =>
  call<number>('payment_bulk_reverse', { input: { companyId, payments } });
export const updatePostlarkIntegration = (companyId: string, enabled: boolean, smtpAccountId: number | null = null) =>
  call<unknown>('postlark_integration_update', { input: { companyId, enabled, smtpAccountId } });
export const updateContactSync = (
  companyId: string,
  mode: string,
  appId: string | null = null,
  enabled: boolean | null = null,
) => call<unknown>('contact_sync_update', { input: { companyId, mode, appId, enabled } });
export const previewCsv = (companyId: string, entity: string, csvText: string) =>
  call<unknown>('csv_preview', { input: { companyId, entity, csvText } });
export const importCsv = (
  companyId: string,
  entity: string,
  csvText: string,
  skipInvalid = false,
  duplicateStrategy = 'skip',
) => call<unknown>('csv_import', { input: { companyId, entity, csvText, skipInvalid, duplicateStrategy } });
export const exportCsv = (companyId: string, entity: string, format = 'csv') =>
  call<unknown>('csv_export', { input: { companyId, entity, format } });

// 6. Other plain arguments.
export const listInvoiceTemplates = (companyId: string, documentType = 'invoice') =>
  call<unknown>('invoice_template_list', { companyId, documentType });
export const listContactVariables = (companyId: string, includeArchived = false) =>
  call<unknown>('contact_variable_list', { companyId, includeArchived });
export const setContactVariableArchived = (companyId: string, variableId: string, archived: boolean) =>
  call<unknown>('contact_variable_set_archived', { companyId, variableId, archived });
export const runContactSync = (companyId: string, automatic = false) =>
  call<unknown>('contact_sync_run', { companyId, automatic });
export const deleteCatalogEntry = (companyId: string, kind: string, id: string) =>
  call<unknown>('catalog_delete', { companyId, kind, id });
export const getDocument = (companyId: string, kind: string, documentId: string) =>
  call<unknown>('document_get', { companyId, kind, documentId });
export const getDocumentNumberPreview = (companyId: string, kind: string, issueDate: string) =>
  call<unknown>('document_number_preview', { companyId, kind, issueDate });
export const listOpenInvoices = (companyId: string, customerId: string | null = null) =>
  call<unknown>('payment_open_invoices', { companyId, customerId });
export const getCustomerCredit = (companyId: string, customerId: string, currencyCode: string) =>
  call<unknown>('customer_credit_get', { companyId, customerId, currencyCode });
export const createCreditNoteFromInvoice = (companyId: string, invoiceId: string, issueDate: string) =>
  call<unknown>('credit_note_create_from_invoice', { companyId, invoiceId, issueDate });

// 7. A record that the function completes.
export const updateCompanyProfile = (profile: AnyRecord & { id: string }) =>
  call<unknown>('company_profile_update', { input: { ...profile, companyId: profile.id } });

/** A document type's number sequence, as the program holds it. */
export interface NumberSequenceRecord {
  id: string;
  documentType: string;
  prefix: string;
  suffix: string;
  padding: number;
  nextValue: number;
  randomizeValue: boolean;
  resetYearly: boolean;
  currentYear: number | null;
  revision: number;
}
export const updateNumberSequence = (companyId: string, sequence: NumberSequenceRecord) =>
  call<unknown>('company_number_sequence_update', {
    input: {
      companyId,
      sequenceId: sequence.id,
      prefix: sequence.prefix,
      suffix: sequence.suffix,
      padding: sequence.padding,
      nextValue: sequence.nextValue,
      randomizeValue: sequence.randomizeValue,
      resetYearly: sequence.resetYearly,
      revision: sequence.revision,
    },
  });
const newOrExisting = (record: AnyRecord): AnyRecord => ({
  ...record,
  id: nullWhenMissing(record.id),
  revision: nullWhenMissing(record.revision),
});
export const saveInvoiceTemplate = (template: AnyRecord) =>
  call<unknown>('invoice_template_save', { input: newOrExisting(template) });
export const saveContactGroup = (group: AnyRecord) =>
  call<unknown>('contact_group_save', { input: newOrExisting(group) });
export const setCreditNoteArchived = (companyId: string, credit: { id: string; revision: number }, archived: boolean) =>
  call<unknown>(archived ? 'credit_note_archive' : 'credit_note_restore', {
    input: { companyId, creditNoteId: credit.id, revision: credit.revision },
  });
export const setCreditNotesArchived = (
  companyId: string,
  credits: { id: string; revision: number }[],
  archived: boolean,
) =>
  call<number>(archived ? 'credit_note_archive_many' : 'credit_note_restore_many', {
    input: { companyId, credits: credits.map((credit) => ({ creditNoteId: credit.id, revision: credit.revision })) },
  });
export const setPaymentsArchived = (
  companyId: string,
  payments: { id: string; revision: number }[],
  archived: boolean,
) =>
  call<number>(archived ? 'payment_archive' : 'payment_restore', {
    input: { companyId, payments: payments.map((payment) => ({ paymentId: payment.id, revision: payment.revision })) },
  });

// 8. Paged and filtered lists with defaults for every filter left out.
export const CUSTOMER_LIST_DEFAULTS = {
  search: '',
  customerType: null,
  currencyCode: null,
  includeArchived: false,
  archivedOnly: false,
  limit: 25,
  offset: 0,
  fieldFilters: {},
} as const;
export const ITEM_LIST_DEFAULTS = {
  search: '',
  itemType: '',
  status: 'active',
  categoryId: '',
  sort: 'newest',
  limit: 25,
  offset: 0,
} as const;
export const DOCUMENT_LIST_DEFAULTS = {
  search: '',
  status: '',
  archived: false,
  sortBy: '',
  sortDirection: 'asc',
  limit: 10,
  offset: 0,
} as const;
export const PAYMENT_LIST_DEFAULTS = {
  search: '',
  status: '',
  method: '',
  sortBy: 'payment_date',
  sortDirection: 'desc',
  archived: false,
  limit: 20,
  offset: 0,
} as const;
export const CREDIT_NOTE_LIST_DEFAULTS = {
  search: '',
  status: '',
  archived: false,
  sortBy: 'credit_date',
  sortDirection: 'desc',
  limit: 20,
  offset: 0,
} as const;

/** Defaults first, then every filter the caller gave (an undefined value keeps the default). */
function withDefaults(defaults: AnyRecord, filters: Filters): AnyRecord {
  const merged: AnyRecord = { ...defaults };
  for (const [key, value] of Object.entries(filters)) {
    if (value !== undefined) merged[key] = value;
  }
  return merged;
}

export const listCustomers = (companyId: string, filters: Filters = {}) =>
  call<unknown>('customer_list', { input: { companyId, ...withDefaults(CUSTOMER_LIST_DEFAULTS, filters) } });
export const listItems = (companyId: string, filters: Filters = {}) =>
  call<unknown>('item_list', { input: { companyId, ...withDefaults(ITEM_LIST_DEFAULTS, filters) } });
export const listDocuments = (companyId: string, kind: 'quote' | 'invoice', filters: Filters = {}) =>
  call<unknown>('document_list', { input: { companyId, kind, ...withDefaults(DOCUMENT_LIST_DEFAULTS, filters) } });
export const listPayments = (companyId: string, filters: Filters = {}) =>
  call<unknown>('payment_list', { input: { companyId, ...withDefaults(PAYMENT_LIST_DEFAULTS, filters) } });
export const listCreditNotes = (companyId: string, filters: Filters = {}) =>
  call<unknown>('credit_note_list', { input: { companyId, ...withDefaults(CREDIT_NOTE_LIST_DEFAULTS, filters) } });

// Recurring profiles, reminder rules and reminders.
export const listRecurringProfiles = (companyId: string, archived: boolean) =>
  call<unknown>('recurring_profile_list', { companyId, archived });
export const saveRecurringProfile = withInput<unknown>('recurring_profile_save');
export const setRecurringProfileArchived = (companyId: string, id: string, revision: number, archived: boolean) =>
  call<unknown>(archived ? 'recurring_profile_archive' : 'recurring_profile_restore', { input: { companyId, id, revision } });
export const listRecurringRuns = withCompany<unknown>('recurring_run_list');
export const evaluateRecurring = (companyId: string, throughDate: string) =>
  call<unknown>('recurring_evaluate', { companyId, throughDate });
export const listReminderRules = (companyId: string, archived: boolean) =>
  call<unknown>('reminder_rule_list', { companyId, archived });
export const saveReminderRule = withInput<unknown>('reminder_rule_save');
export const setReminderRuleArchived = (companyId: string, id: string, revision: number, archived: boolean) =>
  call<unknown>(archived ? 'reminder_rule_archive' : 'reminder_rule_restore', { input: { companyId, id, revision } });
export const listReminderHistory = withCompany<unknown>('reminder_history_list');
export const evaluateReminders = (companyId: string, throughDate: string) =>
  call<unknown>('reminder_evaluate', { companyId, throughDate });
export const notifyReminder = (companyId: string, historyId: string) =>
  call<unknown>('reminder_notify', { companyId, historyId });
export const markReminderShared = (companyId: string, historyId: string) =>
  call<unknown>('reminder_mark_shared', { companyId, historyId });
