/*
 * Holds the command surface as compile-time data for tests to walk or look up; nothing here calls
 * a command or parses an answer. A type tag, a key and a record name describe one argument, up to
 * four arguments go into a command, and the commands fill a single constexpr table. A reader takes
 * a row, visits its first arg_count slots and then interprets the answer text itself. Rows are
 * grouped by subsystem and alphabetical within a group, so the table as a whole is not sorted by
 * name and a lookup needs a scan. Names are plain text, so a misspelt one still compiles.
 */
#pragma once

// Command contract between the page and the back end: every command name the
// dispatcher accepts, whether it runs on the event-loop thread (synchronous) or
// as a detached task, the keys and types of its arguments in the order they are
// read, the shape of its answer and the owning subsystem. The application
// state handed to asynchronous commands by the shell is not an argument and is
// not listed.
//
// Answer shapes: a record name; "list of R"; "page of R" (with the extra key
// named after "with" for customer_list and expense_list); "count"; "null";
// "text"; "{ids, count}"; or, for an object, its keys joined by ", " in
// order. biometric_authenticate never succeeds ("error unsupported_platform");
// product_workspace answers whatever the requested action answers.

#include <array>
#include <cstddef>
#include <string_view>

namespace tallowen::testing {

// Text comes first and therefore has the value zero. An unused slot, written {} in the table, is
// value-initialized and so reads as a Text argument with an empty key: system_info_get takes
// nothing, yet all four of its slots say Text. Code that counts or checks by type has to stop at
// arg_count or at the empty key, and putting another enumerator first would change what the unused
// slots hold. The tag, not the key, decides the type: "kind" is a DocumentKind in document_get but
// plain Text in catalog_delete.
enum class ArgType { Text, OptionalText, Boolean, OptionalBoolean, Integer, DocumentKind, Input };

// An aggregate without constructors or default values, which the table fills by position, as in
// {"companyId", ArgType::Text, ""}. The order of the fields is thus part of every row. The first
// and last are both string views, so exchanging their declarations would still compile and would
// silently turn each input record name into a key. The members are all literal types, which is
// what lets the table be constexpr.
struct ContractArg {
  // The exact key, in the page's camel case, such as "companyId". An empty key marks an unused
  // slot, and the used ones stand at the front without gaps. The same key can have a different
  // type in another command: "archived" is Boolean in project_set_archived but OptionalBoolean in
  // project_list, and "companyId" is OptionalText in contact_sync_status while it is Text
  // elsewhere. Take the type from the row at hand, not from a map by key. The view refers to a
  // string literal, so it stays valid for the whole run.
  std::string_view key;
  // An optional argument still takes a slot and still counts: inventory_history has an arg_count
  // of 2 although its itemId is OptionalText. A test that leaves out one argument at a time
  // therefore has to look here to tell which omissions should be accepted. Where a command has
  // both sorts, the required companyId stands first and the optional argument second. For Input
  // the tag says only that a record is expected; the record's own fields are not described in this
  // table.
  ArgType type;
  // Filled in exactly the rows that use ArgType::Input, and in those the record is the sole
  // argument, under the key "input". A record can serve several commands: DocumentActionInput is
  // taken by document_issue, invoice_void and quote_accept among others, and RecurringArchiveInput
  // by archive and restore for both recurring profiles and reminder rules. Changing the fields of
  // such a record touches each command that names it, so search the table for the name first. The
  // name is text, and nothing here ties it to a C++ type.
  std::string_view record;  // input record name for ArgType::Input, else empty
};

// One row of the contract, again filled by position. For document_get the row reads: not
// synchronous, then the slots kind, companyId and documentId with a fourth one empty, a count of
// 3, the answer "SalesDocument" and the subsystem "5". The table's size is written out as well,
// and it guards one direction only: a row too many fails to compile, while a row removed without
// lowering the number leaves a value-initialized row at the end, with an empty name and no
// arguments. Change the number together with the rows.
struct ContractCommand {
  // Each name occurs once, so it can serve as the key of a lookup. The alphabetical order starts
  // again with every subsystem: update_status is followed by bootstrap_get. A binary search over
  // the whole table would therefore miss commands that are there. A new row belongs at its
  // alphabetical place within its own group.
  std::string_view name;
  // True for seven commands. Five of them take no arguments: system_info_get,
  // notification_permission_request, notification_test, biometric_authenticate and
  // biometric_status. The others are about_open_url, which takes a text, and
  // invoice_calculate_preview, the one synchronous command with an input record. The name is no
  // guide: biometric_status is synchronous, while security_status and update_status are not. A
  // test has to take the flag from the row to know whether the answer comes from the calling
  // thread or from a task that it must wait for.
  bool synchronous;
  // The order carries meaning: document_get reads kind before companyId, document_number_preview
  // reads companyId before kind, so the slots must not be sorted or aligned between rows. In a row
  // the outer pair of braces belongs to std::array, the next to the array inside it, and the
  // innermost to one argument. Only project_invoice_create and project_set_archived fill all four
  // slots. A fifth argument would need a larger size here; existing rows could stay as written,
  // since elements without an initializer become empty slots.
  std::array<ContractArg, 4> args;  // in reading order; unused slots have an empty key
  // Written by hand in each row and not derived from args, so the two have to be changed together;
  // no check here compares them. It equals the number of leading slots with a key, from 0 for
  // security_status to 4 for project_set_archived, whose slots are companyId, projectId, revision
  // and archived. A count set too low would hide the last argument from a loop bounded by it, and
  // one set too high would bring in an empty key of type Text.
  std::size_t arg_count;
  // Test for the fixed words and the prefixes before splitting at ", ", because the separator also
  // turns up in other shapes: "{ids, count}" would break into "{ids" and "count}", and item_list
  // answers "page of CatalogItemRecord, variantMatch", a page with one more key. An object with a
  // single key has no separator at all: "atStart" of backup_restore_status differs from a record
  // name only by its small first letter. What follows "list of" need not be a record either, as in
  // "list of text" for attachment_missing_list.
  std::string_view answer;
  // A number kept as text, so comparing two of them puts "10" before "4"; convert them before
  // sorting. The rows themselves stand in numeric order, and the values in use are 1, 4 to 13 and
  // 15. The prefix of a command's name does not settle its subsystem: document_issue belongs to
  // "5" but document_pdf_generate to "9", customer_list to "6" but customer_credit_get to "8", and
  // contact_group_list to "6" but contact_sync_run to "13". Select the commands of one subsystem
  // by this field, not by name.
  std::string_view subsystem;
};

// clang-format off
inline constexpr std::array<ContractCommand, 159> command_contract = {{
    {"about_open_url", true, {{{"url", ArgType::Text, ""}, {}, {}, {}}}, 1, "null", "1"},
    {"system_info_get", true, {{{}, {}, {}, {}}}, 0, "platform, architecture, appVersion", "1"},
    {"update_check", false, {{{"manual", ArgType::Boolean, ""}, {}, {}, {}}}, 1, "configured, currentVersion, latestVersion, available, ignored, notes, publishedAt, downloadUrl, message, lastCheckedAt, lastSuccessAt, ignoredVersion, lastError", "1"},
    {"update_clear_ignored", false, {{{}, {}, {}, {}}}, 0, "configured, currentVersion, latestVersion, available, ignored, notes, publishedAt, downloadUrl, message, lastCheckedAt, lastSuccessAt, ignoredVersion, lastError", "1"},
    {"update_ignore", false, {{{"version", ArgType::Text, ""}, {}, {}, {}}}, 1, "configured, currentVersion, latestVersion, available, ignored, notes, publishedAt, downloadUrl, message, lastCheckedAt, lastSuccessAt, ignoredVersion, lastError", "1"},
    {"update_status", false, {{{}, {}, {}, {}}}, 0, "configured, currentVersion, latestVersion, available, ignored, notes, publishedAt, downloadUrl, message, lastCheckedAt, lastSuccessAt, ignoredVersion, lastError", "1"},
    {"bootstrap_get", false, {{{}, {}, {}, {}}}, 0, "BootstrapPayload", "4"},
    {"company_create", false, {{{"input", ArgType::Input, "CreateCompanyInput"}, {}, {}, {}}}, 1, "BootstrapPayload", "4"},
    {"company_number_sequence_update", false, {{{"input", ArgType::Input, "UpdateNumberSequenceInput"}, {}, {}, {}}}, 1, "NumberSequenceRecord", "4"},
    {"company_number_sequences_list", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "list of NumberSequenceRecord", "4"},
    {"company_profile_get", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "CompanyProfile", "4"},
    {"company_profile_update", false, {{{"input", ArgType::Input, "UpdateCompanyProfileInput"}, {}, {}, {}}}, 1, "CompanyProfile", "4"},
    {"company_set_active", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "BootstrapPayload", "4"},
    {"preferences_update", false, {{{"input", ArgType::Input, "UpdatePreferencesInput"}, {}, {}, {}}}, 1, "BootstrapPayload", "4"},
    {"document_archive", false, {{{"input", ArgType::Input, "DocumentActionInput"}, {}, {}, {}}}, 1, "null", "5"},
    {"document_archive_many", false, {{{"input", ArgType::Input, "BulkDocumentActionInput"}, {}, {}, {}}}, 1, "count", "5"},
    {"document_create_group_drafts", false, {{{"input", ArgType::Input, "CreateGroupDocumentDraftsInput"}, {}, {}, {}}}, 1, "{ids, count}", "5"},
    {"document_create_group_issued", false, {{{"input", ArgType::Input, "CreateGroupDocumentDraftsInput"}, {}, {}, {}}}, 1, "{ids, count}", "5"},
    {"document_delete", false, {{{"input", ArgType::Input, "DocumentActionInput"}, {}, {}, {}}}, 1, "null", "5"},
    {"document_delete_many", false, {{{"input", ArgType::Input, "BulkDocumentActionInput"}, {}, {}, {}}}, 1, "count", "5"},
    {"document_duplicate", false, {{{"input", ArgType::Input, "DocumentActionInput"}, {}, {}, {}}}, 1, "SalesDocument", "5"},
    {"document_get", false, {{{"kind", ArgType::DocumentKind, ""}, {"companyId", ArgType::Text, ""}, {"documentId", ArgType::Text, ""}, {}}}, 3, "SalesDocument", "5"},
    {"document_issue", false, {{{"input", ArgType::Input, "DocumentActionInput"}, {}, {}, {}}}, 1, "SalesDocument", "5"},
    {"document_list", false, {{{"input", ArgType::Input, "ListDocumentsInput"}, {}, {}, {}}}, 1, "page of DocumentListRecord", "5"},
    {"document_number_preview", false, {{{"companyId", ArgType::Text, ""}, {"kind", ArgType::DocumentKind, ""}, {"issueDate", ArgType::Text, ""}, {}}}, 3, "kind, value", "5"},
    {"document_restore", false, {{{"input", ArgType::Input, "DocumentActionInput"}, {}, {}, {}}}, 1, "null", "5"},
    {"document_restore_many", false, {{{"input", ArgType::Input, "BulkDocumentActionInput"}, {}, {}, {}}}, 1, "count", "5"},
    {"document_save_draft", false, {{{"input", ArgType::Input, "SaveDocumentDraftInput"}, {}, {}, {}}}, 1, "SalesDocument", "5"},
    {"invoice_calculate_preview", true, {{{"input", ArgType::Input, "CalculateInvoiceInput"}, {}, {}, {}}}, 1, "DocumentCalculation", "5"},
    {"invoice_void", false, {{{"input", ArgType::Input, "DocumentActionInput"}, {}, {}, {}}}, 1, "SalesDocument", "5"},
    {"quote_accept", false, {{{"input", ArgType::Input, "DocumentActionInput"}, {}, {}, {}}}, 1, "SalesDocument", "5"},
    {"quote_convert", false, {{{"input", ArgType::Input, "ConvertQuoteInput"}, {}, {}, {}}}, 1, "SalesDocument", "5"},
    {"quote_reject", false, {{{"input", ArgType::Input, "DocumentActionInput"}, {}, {}, {}}}, 1, "SalesDocument", "5"},
    {"contact_group_delete", false, {{{"input", ArgType::Input, "DeleteContactGroupInput"}, {}, {}, {}}}, 1, "null", "6"},
    {"contact_group_list", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "list of ContactGroupRecord", "6"},
    {"contact_group_save", false, {{{"input", ArgType::Input, "SaveContactGroupInput"}, {}, {}, {}}}, 1, "ContactGroupRecord", "6"},
    {"contact_variable_delete", false, {{{"companyId", ArgType::Text, ""}, {"variableId", ArgType::Text, ""}, {}, {}}}, 2, "null", "6"},
    {"contact_variable_list", false, {{{"companyId", ArgType::Text, ""}, {"includeArchived", ArgType::Boolean, ""}, {}, {}}}, 2, "list of ContactVariableRecord", "6"},
    {"contact_variable_save", false, {{{"input", ArgType::Input, "SaveContactVariableInput"}, {}, {}, {}}}, 1, "ContactVariableRecord", "6"},
    {"contact_variable_set_archived", false, {{{"companyId", ArgType::Text, ""}, {"variableId", ArgType::Text, ""}, {"archived", ArgType::Boolean, ""}, {}}}, 3, "null", "6"},
    {"customer_archive", false, {{{"companyId", ArgType::Text, ""}, {"customerId", ArgType::Text, ""}, {}, {}}}, 2, "null", "6"},
    {"customer_bulk_update", false, {{{"input", ArgType::Input, "BulkCustomerUpdateInput"}, {}, {}, {}}}, 1, "count", "6"},
    {"customer_create", false, {{{"input", ArgType::Input, "CreateCustomerInput"}, {}, {}, {}}}, 1, "CustomerRecord", "6"},
    {"customer_delete", false, {{{"companyId", ArgType::Text, ""}, {"customerId", ArgType::Text, ""}, {}, {}}}, 2, "null", "6"},
    {"customer_delete_many", false, {{{"input", ArgType::Input, "BulkCustomerIdsInput"}, {}, {}, {}}}, 1, "count", "6"},
    {"customer_list", false, {{{"input", ArgType::Input, "ListCustomersInput"}, {}, {}, {}}}, 1, "page of CustomerRecord with currencies", "6"},
    {"customer_restore", false, {{{"companyId", ArgType::Text, ""}, {"customerId", ArgType::Text, ""}, {}, {}}}, 2, "null", "6"},
    {"customer_update", false, {{{"input", ArgType::Input, "UpdateCustomerInput"}, {}, {}, {}}}, 1, "CustomerRecord", "6"},
    {"catalog_delete", false, {{{"companyId", ArgType::Text, ""}, {"kind", ArgType::Text, ""}, {"id", ArgType::Text, ""}, {}}}, 3, "units, categories, taxes", "7"},
    {"catalog_get", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "units, categories, taxes", "7"},
    {"category_save", false, {{{"input", ArgType::Input, "SaveCategoryInput"}, {}, {}, {}}}, 1, "units, categories, taxes", "7"},
    {"item_archive", false, {{{"companyId", ArgType::Text, ""}, {"itemId", ArgType::Text, ""}, {}, {}}}, 2, "null", "7"},
    {"item_delete", false, {{{"companyId", ArgType::Text, ""}, {"itemId", ArgType::Text, ""}, {}, {}}}, 2, "null", "7"},
    {"item_list", false, {{{"input", ArgType::Input, "ListItemsInput"}, {}, {}, {}}}, 1, "page of CatalogItemRecord, variantMatch", "7"},
    {"item_restore", false, {{{"companyId", ArgType::Text, ""}, {"itemId", ArgType::Text, ""}, {}, {}}}, 2, "null", "7"},
    {"item_save", false, {{{"input", ArgType::Input, "SaveItemInput"}, {}, {}, {}}}, 1, "CatalogItemRecord", "7"},
    {"tax_clear_default", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "units, categories, taxes", "7"},
    {"tax_save", false, {{{"input", ArgType::Input, "SaveTaxInput"}, {}, {}, {}}}, 1, "units, categories, taxes", "7"},
    {"unit_save", false, {{{"input", ArgType::Input, "SaveUnitInput"}, {}, {}, {}}}, 1, "units, categories, taxes", "7"},
    {"credit_note_apply", false, {{{"input", ArgType::Input, "ApplyCreditInput"}, {}, {}, {}}}, 1, "CreditNoteDetail", "8"},
    {"credit_note_archive", false, {{{"input", ArgType::Input, "CreditActionInput"}, {}, {}, {}}}, 1, "null", "8"},
    {"credit_note_archive_many", false, {{{"input", ArgType::Input, "BulkCreditArchiveInput"}, {}, {}, {}}}, 1, "count", "8"},
    {"credit_note_create_from_invoice", false, {{{"companyId", ArgType::Text, ""}, {"invoiceId", ArgType::Text, ""}, {"issueDate", ArgType::Text, ""}, {}}}, 3, "CreditNoteDetail", "8"},
    {"credit_note_get", false, {{{"companyId", ArgType::Text, ""}, {"creditNoteId", ArgType::Text, ""}, {}, {}}}, 2, "CreditNoteDetail", "8"},
    {"credit_note_issue", false, {{{"input", ArgType::Input, "CreditActionInput"}, {}, {}, {}}}, 1, "CreditNoteDetail", "8"},
    {"credit_note_list", false, {{{"input", ArgType::Input, "ListCreditNotesInput"}, {}, {}, {}}}, 1, "page of CreditNoteListRecord", "8"},
    {"credit_note_refund", false, {{{"input", ArgType::Input, "RecordRefundInput"}, {}, {}, {}}}, 1, "CreditNoteDetail", "8"},
    {"credit_note_refund_reverse", false, {{{"input", ArgType::Input, "RefundActionInput"}, {}, {}, {}}}, 1, "CreditNoteDetail", "8"},
    {"credit_note_restore", false, {{{"input", ArgType::Input, "CreditActionInput"}, {}, {}, {}}}, 1, "null", "8"},
    {"credit_note_restore_many", false, {{{"input", ArgType::Input, "BulkCreditArchiveInput"}, {}, {}, {}}}, 1, "count", "8"},
    {"credit_note_save_draft", false, {{{"input", ArgType::Input, "SaveCreditDraftInput"}, {}, {}, {}}}, 1, "CreditNoteDetail", "8"},
    {"credit_note_void", false, {{{"input", ArgType::Input, "CreditActionInput"}, {}, {}, {}}}, 1, "CreditNoteDetail", "8"},
    {"customer_credit_get", false, {{{"companyId", ArgType::Text, ""}, {"customerId", ArgType::Text, ""}, {"currencyCode", ArgType::Text, ""}, {}}}, 3, "unallocatedPaymentMinor, availableCreditNoteMinor, totalCreditMinor, currencyCode", "8"},
    {"payment_allocate", false, {{{"input", ArgType::Input, "AllocatePaymentInput"}, {}, {}, {}}}, 1, "PaymentDetail", "8"},
    {"payment_archive", false, {{{"input", ArgType::Input, "BulkPaymentActionInput"}, {}, {}, {}}}, 1, "count", "8"},
    {"payment_bulk_reverse", false, {{{"input", ArgType::Input, "BulkPaymentActionInput"}, {}, {}, {}}}, 1, "count", "8"},
    {"payment_bulk_update", false, {{{"input", ArgType::Input, "BulkPaymentUpdateInput"}, {}, {}, {}}}, 1, "count", "8"},
    {"payment_get", false, {{{"companyId", ArgType::Text, ""}, {"paymentId", ArgType::Text, ""}, {}, {}}}, 2, "PaymentDetail", "8"},
    {"payment_list", false, {{{"input", ArgType::Input, "ListPaymentsInput"}, {}, {}, {}}}, 1, "page of PaymentListRecord", "8"},
    {"payment_open_invoices", false, {{{"companyId", ArgType::Text, ""}, {"customerId", ArgType::OptionalText, ""}, {}, {}}}, 2, "list of OpenInvoiceRecord", "8"},
    {"payment_record", false, {{{"input", ArgType::Input, "RecordPaymentInput"}, {}, {}, {}}}, 1, "PaymentDetail", "8"},
    {"payment_record_group", false, {{{"input", ArgType::Input, "RecordGroupPaymentsInput"}, {}, {}, {}}}, 1, "{ids, count}", "8"},
    {"payment_restore", false, {{{"input", ArgType::Input, "BulkPaymentActionInput"}, {}, {}, {}}}, 1, "count", "8"},
    {"payment_reverse", false, {{{"input", ArgType::Input, "PaymentActionInput"}, {}, {}, {}}}, 1, "PaymentDetail", "8"},
    {"payment_update", false, {{{"input", ArgType::Input, "UpdatePaymentInput"}, {}, {}, {}}}, 1, "PaymentDetail", "8"},
    {"document_delivery_record", false, {{{"input", ArgType::Input, "RecordDeliveryInput"}, {}, {}, {}}}, 1, "null", "9"},
    {"document_pdf_generate", false, {{{"input", ArgType::Input, "GeneratePdfInput"}, {}, {}, {}}}, 1, "fileName, mediaType, dataBase64, pageCount, template, pageSize", "9"},
    {"invoice_template_archive", false, {{{"input", ArgType::Input, "ArchiveInvoiceTemplateInput"}, {}, {}, {}}}, 1, "null", "9"},
    {"invoice_template_list", false, {{{"companyId", ArgType::Text, ""}, {"documentType", ArgType::Text, ""}, {}, {}}}, 2, "list of InvoiceTemplateRecord", "9"},
    {"invoice_template_save", false, {{{"input", ArgType::Input, "SaveInvoiceTemplateInput"}, {}, {}, {}}}, 1, "InvoiceTemplateRecord", "9"},
    {"notification_evaluate", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "count", "10"},
    {"notification_permission_request", true, {{{}, {}, {}, {}}}, 0, "text", "10"},
    {"notification_settings_get", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "companyId, enabled, invoiceDueSoon, invoiceOverdue, quoteExpiring, paymentReminders, recurringActivity, lowStock, backupReminders, timerReminders, dueSoonDays, quoteExpiryDays, timerHours, revision, permissionState", "10"},
    {"notification_settings_update", false, {{{"input", ArgType::Input, "UpdateNotificationSettingsInput"}, {}, {}, {}}}, 1, "companyId, enabled, invoiceDueSoon, invoiceOverdue, quoteExpiring, paymentReminders, recurringActivity, lowStock, backupReminders, timerReminders, dueSoonDays, quoteExpiryDays, timerHours, revision, permissionState", "10"},
    {"notification_test", true, {{{}, {}, {}, {}}}, 0, "null", "10"},
    {"recurring_evaluate", false, {{{"companyId", ArgType::Text, ""}, {"throughDate", ArgType::Text, ""}, {}, {}}}, 2, "created, failed, skippedExisting", "10"},
    {"recurring_profile_archive", false, {{{"input", ArgType::Input, "RecurringArchiveInput"}, {}, {}, {}}}, 1, "null", "10"},
    {"recurring_profile_list", false, {{{"companyId", ArgType::Text, ""}, {"archived", ArgType::OptionalBoolean, ""}, {}, {}}}, 2, "list of RecurringProfileRecord", "10"},
    {"recurring_profile_restore", false, {{{"input", ArgType::Input, "RecurringArchiveInput"}, {}, {}, {}}}, 1, "null", "10"},
    {"recurring_profile_save", false, {{{"input", ArgType::Input, "SaveRecurringProfileInput"}, {}, {}, {}}}, 1, "RecurringProfileRecord", "10"},
    {"recurring_run_list", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "list of RecurringRunRecord", "10"},
    {"reminder_evaluate", false, {{{"companyId", ArgType::Text, ""}, {"throughDate", ArgType::Text, ""}, {}, {}}}, 2, "count", "10"},
    {"reminder_history_list", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "list of ReminderHistoryRecord", "10"},
    {"reminder_mark_shared", false, {{{"companyId", ArgType::Text, ""}, {"historyId", ArgType::Text, ""}, {}, {}}}, 2, "null", "10"},
    {"reminder_notify", false, {{{"companyId", ArgType::Text, ""}, {"historyId", ArgType::Text, ""}, {}, {}}}, 2, "null", "10"},
    {"reminder_rule_archive", false, {{{"input", ArgType::Input, "RecurringArchiveInput"}, {}, {}, {}}}, 1, "null", "10"},
    {"reminder_rule_list", false, {{{"companyId", ArgType::Text, ""}, {"archived", ArgType::OptionalBoolean, ""}, {}, {}}}, 2, "list of ReminderRuleRecord", "10"},
    {"reminder_rule_restore", false, {{{"input", ArgType::Input, "RecurringArchiveInput"}, {}, {}, {}}}, 1, "null", "10"},
    {"reminder_rule_save", false, {{{"input", ArgType::Input, "SaveReminderRuleInput"}, {}, {}, {}}}, 1, "ReminderRuleRecord", "10"},
    {"attachment_add", false, {{{"input", ArgType::Input, "AddAttachmentInput"}, {}, {}, {}}}, 1, "AttachmentRecord", "11"},
    {"attachment_export", false, {{{"companyId", ArgType::Text, ""}, {"attachmentId", ArgType::Text, ""}, {}, {}}}, 2, "ExportedFile", "11"},
    {"attachment_missing_list", false, {{{"companyId", ArgType::Text, ""}, {"entityType", ArgType::Text, ""}, {"entityId", ArgType::Text, ""}, {}}}, 3, "list of text", "11"},
    {"attachment_remove", false, {{{"companyId", ArgType::Text, ""}, {"attachmentId", ArgType::Text, ""}, {}, {}}}, 2, "null", "11"},
    {"attachment_replace", false, {{{"input", ArgType::Input, "ReplaceAttachmentInput"}, {}, {}, {}}}, 1, "AttachmentRecord", "11"},
    {"expense_archive", false, {{{"companyId", ArgType::Text, ""}, {"expenseId", ArgType::Text, ""}, {"revision", ArgType::Integer, ""}, {}}}, 3, "null", "11"},
    {"expense_category_save", false, {{{"input", ArgType::Input, "SaveLookupInput"}, {}, {}, {}}}, 1, "LookupRecord", "11"},
    {"expense_list", false, {{{"input", ArgType::Input, "ListExpensesInput"}, {}, {}, {}}}, 1, "page of ExpenseRecord with totalMinor", "11"},
    {"expense_lookups", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "vendors, categories", "11"},
    {"expense_save", false, {{{"input", ArgType::Input, "SaveExpenseInput"}, {}, {}, {}}}, 1, "ExpenseRecord", "11"},
    {"expense_vendor_save", false, {{{"input", ArgType::Input, "SaveLookupInput"}, {}, {}, {}}}, 1, "LookupRecord", "11"},
    {"inventory_adjust", false, {{{"input", ArgType::Input, "AdjustInventoryInput"}, {}, {}, {}}}, 1, "InventoryMovementRecord", "11"},
    {"inventory_configure", false, {{{"input", ArgType::Input, "ConfigureInventoryInput"}, {}, {}, {}}}, 1, "null", "11"},
    {"inventory_history", false, {{{"companyId", ArgType::Text, ""}, {"itemId", ArgType::OptionalText, ""}, {}, {}}}, 2, "list of InventoryMovementRecord", "11"},
    {"inventory_list", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "list of InventoryLevelRecord", "11"},
    {"project_invoice_create", false, {{{"companyId", ArgType::Text, ""}, {"projectId", ArgType::Text, ""}, {"issueDate", ArgType::Text, ""}, {"dueDate", ArgType::Text, ""}}}, 4, "text", "11"},
    {"project_list", false, {{{"companyId", ArgType::Text, ""}, {"archived", ArgType::OptionalBoolean, ""}, {}, {}}}, 2, "list of ProjectRecord", "11"},
    {"project_save", false, {{{"input", ArgType::Input, "SaveProjectInput"}, {}, {}, {}}}, 1, "ProjectRecord", "11"},
    {"project_set_archived", false, {{{"companyId", ArgType::Text, ""}, {"projectId", ArgType::Text, ""}, {"revision", ArgType::Integer, ""}, {"archived", ArgType::Boolean, ""}}}, 4, "ProjectRecord", "11"},
    {"project_task_list", false, {{{"companyId", ArgType::Text, ""}, {"projectId", ArgType::Text, ""}, {}, {}}}, 2, "list of ProjectTaskRecord", "11"},
    {"project_task_save", false, {{{"input", ArgType::Input, "SaveProjectTaskInput"}, {}, {}, {}}}, 1, "ProjectTaskRecord", "11"},
    {"report_export", false, {{{"input", ArgType::Input, "ExportReportInput"}, {}, {}, {}}}, 1, "ExportedFile", "11"},
    {"report_run", false, {{{"input", ArgType::Input, "RunReportInput"}, {}, {}, {}}}, 1, "kind, title, startDate, endDate, currencyCode, columns, rows, totalMinor, secondaryTotalMinor, series, currencyTotals", "11"},
    {"time_entry_add", false, {{{"input", ArgType::Input, "ManualTimeInput"}, {}, {}, {}}}, 1, "TimeEntryRecord", "11"},
    {"time_entry_list", false, {{{"companyId", ArgType::Text, ""}, {"projectId", ArgType::OptionalText, ""}, {}, {}}}, 2, "list of TimeEntryRecord", "11"},
    {"timer_start", false, {{{"input", ArgType::Input, "StartTimerInput"}, {}, {}, {}}}, 1, "TimeEntryRecord", "11"},
    {"timer_stop", false, {{{"companyId", ArgType::Text, ""}, {"entryId", ArgType::Text, ""}, {}, {}}}, 2, "TimeEntryRecord", "11"},
    {"backup_create", false, {{{"input", ArgType::Input, "CreateBackupInput"}, {}, {}, {}}}, 1, "DownloadableFile", "12"},
    {"backup_history_list", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "list of BackupHistoryRecord", "12"},
    {"backup_restore", false, {{{"input", ArgType::Input, "RestoreBackupInput"}, {}, {}, {}}}, 1, "restartRequired, safetyBackupCreated, manifestCreatedAt, attachmentCount", "12"},
    {"backup_restore_status", false, {{{}, {}, {}, {}}}, 0, "atStart", "12"},
    {"backup_settings_get", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "frequency, retentionCount, lastBackupAt", "12"},
    {"backup_settings_update", false, {{{"input", ArgType::Input, "UpdateBackupSettingsInput"}, {}, {}, {}}}, 1, "frequency, retentionCount, lastBackupAt", "12"},
    {"biometric_authenticate", true, {{{}, {}, {}, {}}}, 0, "error unsupported_platform", "12"},
    {"biometric_status", true, {{{}, {}, {}, {}}}, 0, "isAvailable, strongBiometric, error", "12"},
    {"csv_export", false, {{{"input", ArgType::Input, "CsvExportInput"}, {}, {}, {}}}, 1, "fileName, content, rowCount", "12"},
    {"csv_import", false, {{{"input", ArgType::Input, "CsvInput"}, {}, {}, {}}}, 1, "entity, importedCount, skippedCount, incompleteCount", "12"},
    {"csv_preview", false, {{{"input", ArgType::Input, "CsvInput"}, {}, {}, {}}}, 1, "entity, headers, rowCount, validCount, invalidCount, recoverableCount, rows", "12"},
    {"security_configure", false, {{{"input", ArgType::Input, "ConfigureLockInput"}, {}, {}, {}}}, 1, "enabled, autoLockMinutes, biometricEnabled, failedAttempts, lockedUntil", "12"},
    {"security_disable", false, {{{"secret", ArgType::Text, ""}, {}, {}, {}}}, 1, "enabled, autoLockMinutes, biometricEnabled, failedAttempts, lockedUntil", "12"},
    {"security_status", false, {{{}, {}, {}, {}}}, 0, "enabled, autoLockMinutes, biometricEnabled, failedAttempts, lockedUntil", "12"},
    {"security_unlock", false, {{{"secret", ArgType::Text, ""}, {}, {}, {}}}, 1, "null", "12"},
    {"security_update", false, {{{"input", ArgType::Input, "UpdateLockInput"}, {}, {}, {}}}, 1, "enabled, autoLockMinutes, biometricEnabled, failedAttempts, lockedUntil", "12"},
    {"contact_sync_run", false, {{{"companyId", ArgType::Text, ""}, {"automatic", ArgType::Boolean, ""}, {}, {}}}, 2, "published, applied, archived, deleted, skipped, completedAt", "13"},
    {"contact_sync_status", false, {{{"companyId", ArgType::OptionalText, ""}, {}, {}, {}}}, 1, "supported, mode, peers, lastSyncAt, boundCompanyId, availableForCompany, lastError", "13"},
    {"contact_sync_update", false, {{{"input", ArgType::Input, "UpdateContactSyncInput"}, {}, {}, {}}}, 1, "supported, mode, peers, lastSyncAt, boundCompanyId, availableForCompany, lastError", "13"},
    {"postlark_integration_send", false, {{{"input", ArgType::Input, "SendPostlarkInput"}, {}, {}, {}}}, 1, "sentCount, failedCount, failures, smtpAccountName, smtpFromEmail, message", "13"},
    {"postlark_integration_status", false, {{{"companyId", ArgType::Text, ""}, {}, {}, {}}}, 1, "enabled, installed, ready, appVersion, smtpAccounts, selectedSmtpAccountId, smtpAccountName, smtpFromEmail, message", "13"},
    {"postlark_integration_update", false, {{{"input", ArgType::Input, "UpdatePostlarkIntegrationInput"}, {}, {}, {}}}, 1, "enabled, installed, ready, appVersion, smtpAccounts, selectedSmtpAccountId, smtpAccountName, smtpFromEmail, message", "13"},
    {"product_workspace", false, {{{"input", ArgType::Input, "Request"}, {}, {}, {}}}, 1, "answer of the requested action", "15"},
}};
// clang-format on

}  // namespace tallowen::testing
