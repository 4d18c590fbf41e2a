// The API module: one function per command for the business screens. Each
// builds the command's camelCase argument object and answers the command's
// JSON result; outside the desktop program the same functions answer from the
// preview store, so every screen can be shown in a plain browser.
import { callCommand } from './call';
import type {
  ArgumentsOf,
  CatalogEntryKind,
  CommandName,
  ContactSyncMode,
  CreateCompanyInput,
  CsvEntity,
  CsvFormat,
  DocumentKind,
  DuplicateStrategy,
  ListCreditNotesInput,
  ListCustomersInput,
  ListDocumentsInput,
  ListItemsInput,
  ListPaymentsInput,
  NumberSequenceRecord,
  SaveContactGroupInput,
  SaveInvoiceTemplateInput,
  UpdateCompanyProfileInput,
  UpdatePreferencesInput,
} from './generated/contract';

export type { NumberSequenceRecord };

const call = callCommand;

/** The commands whose one argument is `input`, and that argument's type. */
type InputCommand = {
  [C in CommandName]: [keyof ArgumentsOf<C>] extends ['input'] ? C : never;
}[CommandName];
type InputOf<C extends CommandName> = ArgumentsOf<C> extends { input: infer I } ? I : never;
/** The commands whose arguments hold exactly the keys of `Given`. */
type CommandTaking<Given> = {
  [C in CommandName]: [Required<ArgumentsOf<C>>] extends [Given] ? ([Given] extends [Required<ArgumentsOf<C>>] ? C : never) : never;
}[CommandName];

const withInput =
  <C extends InputCommand>(command: C) =>
  (input: InputOf<C>) =>
    call(command, { input } as ArgumentsOf<C>);
const withCompany =
  <C extends CommandTaking<{ companyId: string }>>(command: C) =>
  (companyId: string) =>
    call(command, { companyId } as ArgumentsOf<C>);

// 1. The only parameter is sent as `input`.
export const sendWithPostlark = withInput('postlark_integration_send');
export const updateNotificationSettings = withInput('notification_settings_update');
export const createCompany = (input: CreateCompanyInput) => call('company_create', { input });
export const updatePreferences = (input: UpdatePreferencesInput) =>
  call('preferences_update', { input });
export const createCustomer = withInput('customer_create');
export const updateCustomer = withInput('customer_update');
export const saveContactVariable = withInput('contact_variable_save');
export const bulkUpdateCustomers = withInput('customer_bulk_update');
export const saveUnit = withInput('unit_save');
export const saveCategory = withInput('category_save');
export const saveTax = withInput('tax_save');
export const calculateInvoicePreview = withInput('invoice_calculate_preview');
export const saveDocumentDraft = withInput('document_save_draft');
export const createGroupDocumentDrafts = withInput('document_create_group_drafts');
export const createGroupIssuedDocuments = withInput('document_create_group_issued');
export const issueDocument = withInput('document_issue');
export const archiveDocument = withInput('document_archive');
export const restoreDocument = withInput('document_restore');
export const deleteDocument = withInput('document_delete');
export const archiveDocuments = withInput('document_archive_many');
export const restoreDocuments = withInput('document_restore_many');
export const deleteDocuments = withInput('document_delete_many');
export const voidInvoice = withInput('invoice_void');
export const acceptQuote = withInput('quote_accept');
export const rejectQuote = withInput('quote_reject');
export const duplicateDocument = withInput('document_duplicate');
export const updatePayment = withInput('payment_update');
export const bulkUpdatePayments = withInput('payment_bulk_update');
export const recordPayment = withInput('payment_record');
export const recordGroupPayments = withInput('payment_record_group');
export const allocatePayment = withInput('payment_allocate');
export const saveCreditNoteDraft = withInput('credit_note_save_draft');
export const applyCreditNote = withInput('credit_note_apply');
export const refundCreditNote = withInput('credit_note_refund');
export const generateDocumentPdf = withInput('document_pdf_generate');
export const recordDocumentDelivery = withInput('document_delivery_record');

// 2. Only `companyId`.
export const getPostlarkIntegrationStatus = withCompany('postlark_integration_status');
export const getContactSyncStatus = (companyId: string) => call('contact_sync_status', { companyId });
export const getNotificationSettings = withCompany('notification_settings_get');
export const evaluateNotifications = withCompany('notification_evaluate');
export const setActiveCompany = withCompany('company_set_active');
export const getCompanyProfile = withCompany('company_profile_get');
export const listNumberSequences = withCompany('company_number_sequences_list');
export const listContactGroups = withCompany('contact_group_list');
export const getCatalog = withCompany('catalog_get');
export const clearDefaultTax = withCompany('tax_clear_default');

// 3. No arguments.
export const getBootstrap = () => call('bootstrap_get', {});
export const requestNotificationPermission = () => call('notification_permission_request', {});
export const sendTestNotification = () => call('notification_test', {});

// 4. `companyId` and one record id as plain arguments.
const withRecord =
  <C extends CommandName, K extends keyof ArgumentsOf<C> & string>(command: C, idKey: K) =>
  (companyId: string, id: string) =>
    call(command, { companyId, [idKey]: id } as ArgumentsOf<C>);
export const archiveCustomer = withRecord('customer_archive', 'customerId');
export const restoreCustomer = withRecord('customer_restore', 'customerId');
export const deleteCustomer = withRecord('customer_delete', 'customerId');
export const archiveItem = withRecord('item_archive', 'itemId');
export const restoreItem = withRecord('item_restore', 'itemId');
export const deleteItem = withRecord('item_delete', 'itemId');
export const getPayment = withRecord('payment_get', 'paymentId');
export const getCreditNote = withRecord('credit_note_get', 'creditNoteId');
export const deleteContactVariable = withRecord('contact_variable_delete', 'variableId');

// 5. An `input` record built from positional parameters.
const revisionAction =
  <C extends InputCommand, K extends keyof InputOf<C> & string>(command: C, idKey: K) =>
  (companyId: string, id: string, revision: number) =>
    call(command, { input: { companyId, [idKey]: id, revision } } as ArgumentsOf<C>);
export const issueCreditNote = revisionAction('credit_note_issue', 'creditNoteId');
export const voidCreditNote = revisionAction('credit_note_void', 'creditNoteId');
export const reversePayment = revisionAction('payment_reverse', 'paymentId');
export const reverseCreditRefund = revisionAction('credit_note_refund_reverse', 'refundId');
export const archiveInvoiceTemplate = revisionAction('invoice_template_archive', 'templateId');
export const deleteContactGroup = revisionAction('contact_group_delete', 'groupId');
export const convertQuote = (companyId: string, quoteId: string, revision: number, dueDate: string) =>
  call('quote_convert', { input: { companyId, quoteId, revision, dueDate } });
export const deleteCustomers = (companyId: string, customerIds: string[]) =>
  call('customer_delete_many', { input: { companyId, customerIds } });
export const bulkReversePayments = (companyId: string, payments: { paymentId: string; revision: number }[]) =>
  call('payment_bulk_reverse', { input: { companyId, payments } });
export const updatePostlarkIntegration = (companyId: string, enabled: boolean, smtpAccountId: number | null = null) =>
  call('postlark_integration_update', { input: { companyId, enabled, smtpAccountId } });
export const updateContactSync = (
  companyId: string,
  mode: ContactSyncMode,
  appId: string | null = null,
  enabled: boolean | null = null,
) => call('contact_sync_update', { input: { companyId, mode, appId, enabled } });
export const previewCsv = (companyId: string, entity: CsvEntity, csvText: string) =>
  call('csv_preview', { input: { companyId, entity, csvText } });
export const importCsv = (
  companyId: string,
  entity: CsvEntity,
  csvText: string,
  skipInvalid = false,
  duplicateStrategy: DuplicateStrategy = 'skip',
) => call('csv_import', { input: { companyId, entity, csvText, skipInvalid, duplicateStrategy } });
export const exportCsv = (companyId: string, entity: CsvEntity, format: CsvFormat = 'csv') =>
  call('csv_export', { input: { companyId, entity, format } });

// 6. Other plain arguments.
export const listInvoiceTemplates = (companyId: string, documentType = 'invoice') =>
  call('invoice_template_list', { companyId, documentType });
export const listContactVariables = (companyId: string, includeArchived = false) =>
  call('contact_variable_list', { companyId, includeArchived });
export const setContactVariableArchived = (companyId: string, variableId: string, archived: boolean) =>
  call('contact_variable_set_archived', { companyId, variableId, archived });
export const runContactSync = (companyId: string, automatic = false) =>
  call('contact_sync_run', { companyId, automatic });
export const deleteCatalogEntry = (companyId: string, kind: CatalogEntryKind, id: string) =>
  call('catalog_delete', { companyId, kind, id });
export const getDocument = (companyId: string, kind: DocumentKind, documentId: string) =>
  call('document_get', { companyId, kind, documentId });
export const getDocumentNumberPreview = (companyId: string, kind: DocumentKind, issueDate: string) =>
  call('document_number_preview', { companyId, kind, issueDate });
export const listOpenInvoices = (companyId: string, customerId: string | null = null) =>
  call('payment_open_invoices', { companyId, customerId });
export const getCustomerCredit = (companyId: string, customerId: string, currencyCode: string) =>
  call('customer_credit_get', { companyId, customerId, currencyCode });
export const createCreditNoteFromInvoice = (companyId: string, invoiceId: string, issueDate: string) =>
  call('credit_note_create_from_invoice', { companyId, invoiceId, issueDate });

// 7. A record that the function completes.
export const updateCompanyProfile = (profile: Omit<UpdateCompanyProfileInput, 'companyId'> & { id: string }) =>
  call('company_profile_update', { input: { ...profile, companyId: profile.id } });

export const updateNumberSequence = (companyId: string, sequence: NumberSequenceRecord) =>
  call('company_number_sequence_update', {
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
/** A record without an id (or revision) yet is new: those are sent as null. */
const newOrExisting = <R extends { id?: string | null; revision?: number | null }>(record: R): R => ({
  ...record,
  id: record.id || null,
  revision: record.revision || null,
});
export const saveInvoiceTemplate = (template: SaveInvoiceTemplateInput) =>
  call('invoice_template_save', { input: newOrExisting(template) });
export const saveContactGroup = (group: SaveContactGroupInput) =>
  call('contact_group_save', { input: newOrExisting(group) });
export const setCreditNoteArchived = (companyId: string, credit: { id: string; revision: number }, archived: boolean) =>
  call(archived ? 'credit_note_archive' : 'credit_note_restore', {
    input: { companyId, creditNoteId: credit.id, revision: credit.revision },
  });
export const setCreditNotesArchived = (
  companyId: string,
  credits: { id: string; revision: number }[],
  archived: boolean,
) =>
  call(archived ? 'credit_note_archive_many' : 'credit_note_restore_many', {
    input: { companyId, credits: credits.map((credit) => ({ creditNoteId: credit.id, revision: credit.revision })) },
  });
export const setPaymentsArchived = (
  companyId: string,
  payments: { id: string; revision: number }[],
  archived: boolean,
) =>
  call(archived ? 'payment_archive' : 'payment_restore', {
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
  itemType: null,
  status: 'active',
  categoryId: '',
  sort: 'newest',
  limit: 25,
  offset: 0,
} as const;
export const DOCUMENT_LIST_DEFAULTS = {
  search: '',
  status: null,
  archived: false,
  sortBy: null,
  sortDirection: 'asc',
  limit: 10,
  offset: 0,
} as const;
export const PAYMENT_LIST_DEFAULTS = {
  search: '',
  status: null,
  method: '',
  sortBy: 'payment_date',
  sortDirection: 'desc',
  archived: false,
  limit: 20,
  offset: 0,
} as const;
export const CREDIT_NOTE_LIST_DEFAULTS = {
  search: '',
  status: null,
  archived: false,
  sortBy: 'credit_date',
  sortDirection: 'desc',
  limit: 20,
  offset: 0,
} as const;

/** The filters of a list: the list's input without what the function is given. */
export type ListFilters<Input, Given extends keyof Input = never> = { [K in Exclude<keyof Input, Given>]?: Input[K] | undefined };

/** Defaults first, then every filter the caller gave (an undefined value keeps the default). */
function withDefaults<F extends object>(defaults: object, filters: F): F {
  const merged: Record<string, unknown> = { ...defaults };
  for (const [key, value] of Object.entries(filters)) {
    if (value !== undefined) merged[key] = value;
  }
  return merged as F;
}

export const listCustomers = (companyId: string, filters: ListFilters<ListCustomersInput, 'companyId'> = {}) =>
  call('customer_list', { input: { companyId, ...withDefaults(CUSTOMER_LIST_DEFAULTS, filters) } as ListCustomersInput });
export const listItems = (companyId: string, filters: ListFilters<ListItemsInput, 'companyId'> = {}) =>
  call('item_list', { input: { companyId, ...withDefaults(ITEM_LIST_DEFAULTS, filters) } });
export const listDocuments = (
  companyId: string,
  kind: DocumentKind,
  filters: ListFilters<ListDocumentsInput, 'companyId' | 'kind'> = {},
) => call('document_list', { input: { companyId, kind, ...withDefaults(DOCUMENT_LIST_DEFAULTS, filters) } });
export const listPayments = (companyId: string, filters: ListFilters<ListPaymentsInput, 'companyId'> = {}) =>
  call('payment_list', { input: { companyId, ...withDefaults(PAYMENT_LIST_DEFAULTS, filters) } });
export const listCreditNotes = (companyId: string, filters: ListFilters<ListCreditNotesInput, 'companyId'> = {}) =>
  call('credit_note_list', { input: { companyId, ...withDefaults(CREDIT_NOTE_LIST_DEFAULTS, filters) } });

// Recurring profiles, reminder rules and reminders.
export const listRecurringProfiles = (companyId: string, archived: boolean) =>
  call('recurring_profile_list', { companyId, archived });
export const saveRecurringProfile = withInput('recurring_profile_save');
export const setRecurringProfileArchived = (companyId: string, id: string, revision: number, archived: boolean) =>
  call(archived ? 'recurring_profile_archive' : 'recurring_profile_restore', { input: { companyId, id, revision } });
export const listRecurringRuns = withCompany('recurring_run_list');
export const evaluateRecurring = (companyId: string, throughDate: string) =>
  call('recurring_evaluate', { companyId, throughDate });
export const listReminderRules = (companyId: string, archived: boolean) =>
  call('reminder_rule_list', { companyId, archived });
export const saveReminderRule = withInput('reminder_rule_save');
export const setReminderRuleArchived = (companyId: string, id: string, revision: number, archived: boolean) =>
  call(archived ? 'reminder_rule_archive' : 'reminder_rule_restore', { input: { companyId, id, revision } });
export const listReminderHistory = withCompany('reminder_history_list');
export const evaluateReminders = (companyId: string, throughDate: string) =>
  call('reminder_evaluate', { companyId, throughDate });
export const notifyReminder = (companyId: string, historyId: string) =>
  call('reminder_notify', { companyId, historyId });
export const markReminderShared = (companyId: string, historyId: string) =>
  call('reminder_mark_shared', { companyId, historyId });
