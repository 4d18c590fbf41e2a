// The rules that the schema itself enforces: flags, value lists, ranges,
// unique keys (which count soft-deleted rows) against partial unique indexes
// (which do not), the singleton rows, and what deleting a parent does.
//
// Every case runs inside a transaction on one shared, fully migrated database
// and is rolled back afterwards, so the cases never see each other's rows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::db {
namespace {

using namespace schema_test;
using ::testing::HasSubstr;

// Rows every case may build on: two companies, two customers of the first,
// one numbered live invoice, one numbered live payment, a project and an item.
constexpr const char* base_rows = R"(
INSERT INTO devices (id, display_name, platform, created_at, updated_at)
VALUES ('d1', 'This device', 'linux', 't', 't');
INSERT INTO companies (id, name, currency_code, origin_device_id, created_at, updated_at)
VALUES ('c1', 'Acme', 'MYR', 'd1', 't', 't'), ('c2', 'Beta', 'MYR', NULL, 't', 't');
INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, updated_at)
VALUES ('k1', 'c1', 'company', 'Buyer One', 'MYR', 't', 't'), ('k2', 'c1', 'individual', 'Ann', 'MYR', 't', 't');
INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, currency_code,
                      customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor,
                      created_at, updated_at)
VALUES ('inv1', 'c1', 'k1', 'INV-0001', 'issued', '2024-01-01', '2024-01-31', 'MYR', 'Buyer One', 'Acme',
        1000, 1000, 1000, 't', 't');
INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, amount_minor,
                      currency_code, status, created_at, updated_at)
VALUES ('pay1', 'c1', 'k1', 'PAY-0001', '2024-01-05', 'cash', 500, 'MYR', 'posted', 't', 't');
INSERT INTO projects (id, company_id, name, status, created_at, updated_at)
VALUES ('pr1', 'c1', 'Website', 'active', 't', 't');
INSERT INTO items (id, company_id, item_type, sku, name, currency_code, created_at, updated_at)
VALUES ('it1', 'c1', 'product', 'SKU-1', 'Widget', 'MYR', 't', 't');
)";

// Statement heads of the rows the cases add most often.
const std::string tax = "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, "
                        "created_at, updated_at, deleted_at) VALUES ";
// A case appends one parenthesized row, with its values in this column order. The last value is
// deleted_at: NULL makes a live row, and any text, here 'deleted', a soft-deleted one. A NULL sku
// never collides, since SQLite treats NULLs in a unique key as distinct, so ItemsWithoutSku can
// add two.
const std::string item = "INSERT INTO items (id, company_id, item_type, sku, name, currency_code, "
                         "created_at, updated_at, deleted_at) VALUES ";
// The row needs sixteen values. In "'MYR', 'B', 'A', 0, 0, 0, 't', 't', NULL" the two letters are
// the customer and company snapshots, and the zeros are subtotal, total and balance. The accepted
// drafts use 'd' for both dates, so the cases do not depend on real dates.
const std::string invoice =
    "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
    "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor, "
    "created_at, updated_at, deleted_at) VALUES ";
// This head leaves out document_discount_type and presentation_json on purpose of the defaults:
// QuoteStatusConverted inserts a quote through it and then checks that both columns were filled in
// by the schema. Adding either column here would make that check meaningless.
const std::string quote =
    "INSERT INTO quotes (id, company_id, customer_id, status, issue_date, expiry_date, currency_code, "
    "customer_name_snapshot, subtotal_minor, total_minor, created_at, updated_at) VALUES ";
// The three amounts are subtotal, total and available. The number may be NULL, but once given it
// stays taken: CN-1 on the soft-deleted cn1 still blocks CN-1 on cn2.
const std::string credit_note =
    "INSERT INTO credit_notes (id, company_id, customer_id, credit_note_number, status, issue_date, currency_code, "
    "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at, deleted_at) "
    "VALUES ";
// Payment numbers follow the opposite rule to invoice numbers. Once pay1 is soft-deleted, pay2 may
// take PAY-0001, while the same insert is refused as long as pay1 is live. The amount must not be
// zero, so the cases that add payments use 100.
const std::string payment =
    "INSERT INTO payments (id, company_id, customer_id, payment_number, payment_date, method, amount_minor, "
    "currency_code, status, created_at, updated_at, deleted_at) VALUES ";
// The number after the prefix is padding, and the next one is next_value. Padding of 0 and 13 is
// refused and 12 is accepted. The key is the company and document type, so a second 'quote' row
// collides even though its prefix is 'QT-' instead of 'Q-'.
const std::string sequence =
    "INSERT INTO company_number_sequences (id, company_id, document_type, prefix, padding, next_value, "
    "created_at, updated_at) VALUES ";
// Unlike the other heads, this one stops inside the column list, with no closing parenthesis and
// no VALUES. The case adds the flag column it wants to test, closes the list and then gives the
// values; appending a bare row would be a syntax error.
const std::string settings =
    "INSERT INTO company_settings (company_id, date_format, number_format, currency_format, created_at, "
    "updated_at";
// A NULL ended_at marks a running timer, and each company may have one that is not soft-deleted.
// With te1 running, te2 is refused; if te1 has ended at 't1' with 60 seconds, or is running but
// deleted, te2 is accepted. The project must exist, and pr1 from base_rows serves for that.
const std::string timer =
    "INSERT INTO time_entries (id, company_id, project_id, started_at, ended_at, duration_seconds, created_at, "
    "updated_at, deleted_at) VALUES ";
// The key is the company and variable_key, whatever the type: a deleted 'size' of type text still
// blocks a new 'size' of type number in c1, while c2 may have its own.
const std::string variable =
    "INSERT INTO contact_variable_definitions (id, company_id, label, variable_key, variable_type, deleted_at) "
    "VALUES ";
// This is a complete statement, used as a setup. Without it the cover position cases would have no
// catalog row from base_rows to update, and SQLite checks a constraint only on rows it writes, so
// an UPDATE that matches nothing succeeds whatever the value.
const std::string catalog_row =
    "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('it1', 'c1', '{}');";

// The test uses the members in their declared order: setup, statement, comparison with refusal,
// then check. The cases are brace-initialized by position, so reordering the strings would still
// compile and silently give them other meanings.
struct RuleCase {
  // This becomes the last part of the test's name. GoogleTest requires it to be unique within the
  // suite and to contain only letters, digits and underscores.
  std::string name;
  // Rows that must already exist belong here and not in the statement. A mistake in them then
  // fails the case at once, instead of passing for the refusal it expects.
  std::string setup;      // runs first and must succeed
  // It may hold more than one statement, but the test sees a single outcome for all of them.
  // TaxActiveFlagNegative inserts a tax and then updates it, and only the "is_active" in its
  // refusal shows that the update was the part refused.
  std::string statement;  // the statement under test
  // The match is on part of the message, so a case may give only the start of a constraint's text,
  // as "biometric" does for biometric_enabled. The text should still be long enough to tell the
  // intended rule from others on the same table.
  std::string refusal;    // empty: the statement succeeds; else part of the refusal
  // SQLite answers a comparison with 1 or 0, so the condition is written as the selected value:
  // "count(*) = 0" gives 1 once a cascade has removed the rows. The default lets a case end after
  // its refusal.
  std::string check = {};  // optional: a query that must answer 1 afterwards
};

// SQLite follows this prefix with the constraint's name or, if it has none, its expression, so a
// case can look for text such as "id = 1" or "length(trim(name))". Rewording the expression in the
// schema can therefore break a case although the rule is unchanged.
const std::string check_failed = "CHECK constraint failed: ";
// SQLite lists the key's columns as table.column in key order, separated by a comma and a space.
// Naming them all shows which key refused the row: "taxes.company_id, taxes.name" is the name key
// and not the id. For the running timer the list is just time_entries.company_id.
const std::string unique_failed = "UNIQUE constraint failed: ";
// SQLite does not say which reference failed, so the case itself must leave only one possible
// cause. CompanyWithATaxRestricts deletes c2, which nothing in base_rows refers to, and so its own
// tax is the row that blocks the delete. These cases also need foreign key enforcement to be on
// for the connection.
const std::string foreign_key_failed = "FOREIGN KEY constraint failed";

// Limits are tested from both sides where that matters: 1440 minutes of auto-lock is accepted and
// 1441 refused, and month 12 is accepted and 13 refused. A refusal alone would also pass if the
// limit were too strict. When a range changes in the schema, both neighbours have to move with it.
std::vector<RuleCase> rule_cases() {
  // Some cases rely on rows that the migrated database already has. The UPDATEs of app_security
  // and update_state have no setup, and inserting id 1 again is expected to fail as a duplicate,
  // so the migrations must have created those singleton rows. If one were gone, its UPDATE would
  // touch nothing and be accepted, and the refusal cases would fail.
  return {
      // Flags take only 0 and 1.
      {"BankAccountDefaultFlagTwo", "",
       "INSERT INTO company_bank_accounts (id, company_id, account_name, bank_name, account_number, is_default, "
       "created_at, updated_at) VALUES ('b1', 'c1', 'Acme', 'Bank', '123', 2, 't', 't')",
       check_failed + "is_default"},
      {"BankAccountDefaultFlagOne", "",
       "INSERT INTO company_bank_accounts (id, company_id, account_name, bank_name, account_number, is_default, "
       "created_at, updated_at) VALUES ('b1', 'c1', 'Acme', 'Bank', '123', 1, 't', 't')",
       ""},
      {"TaxActiveFlagNegative", "", tax + "('t1', 'c1', 'SST', 600, 'exclusive', 't', 't', NULL); "
                                          "UPDATE taxes SET is_active = -1 WHERE id = 't1'",
       check_failed + "is_active"},
      {"SettingsQrFlagTwo", "", settings + ", show_invoice_qr) VALUES ('c1', 'd', 'n', 'c', 't', 't', 2)",
       check_failed + "show_invoice_qr"},
      {"SecurityBiometricFlagTwo", "", "UPDATE app_security SET biometric_enabled = 2", check_failed + "biometric"},
      {"UpdateAvailableFlagTwo", "", "UPDATE update_state SET available = 2", check_failed + "available"},
      {"ItemTrackInventoryFlagTwo", "", "UPDATE items SET track_inventory = 2 WHERE id = 'it1'",
       check_failed + "track_inventory"},
      {"NotificationCategoryFlagTwo", "",
       "INSERT INTO company_notification_settings (company_id, low_stock) VALUES ('c1', 2)",
       check_failed + "low_stock"},

      // Value lists.
      {"SequenceTypeOutsideList", "", sequence + "('s1', 'c1', 'order', 'ORD-', 4, 1, 't', 't')",
       check_failed + "document_type"},
      {"SequenceTypeReceipt", "", sequence + "('s1', 'c1', 'receipt', 'RCT-', 4, 1, 't', 't')", ""},
      {"InvoiceStatusOutsideList", "", "UPDATE invoices SET status = 'cancelled' WHERE id = 'inv1'",
       check_failed + "status"},
      {"QuoteStatusVoidIsAnInvoiceStatusOnly", "",
       quote + "('q1', 'c1', 'k1', 'void', '2024-01-01', '2024-02-01', 'MYR', 'Buyer One', 0, 0, 't', 't')",
       check_failed + "status"},
      {"QuoteStatusConverted", "",
       quote + "('q1', 'c1', 'k1', 'converted', '2024-01-01', '2024-02-01', 'MYR', 'Buyer One', 0, 0, 't', 't')",
       "",
       "SELECT document_discount_type = 'none' AND presentation_json = '{\"showLineDiscount\":true,"
       "\"showDocumentDiscount\":true,\"showShipping\":true,\"showTax\":true,\"chopLabel\":\"\",\"chopStyle\":"
       "\"classic\"}' FROM quotes WHERE id = 'q1'"},
      {"CreditNoteStatusOutsideList", "",
       credit_note + "('cn1', 'c1', 'k1', NULL, 'paid', '2024-01-01', 'MYR', 'Buyer One', 0, 0, 0, 't', 't', NULL)",
       check_failed + "status"},
      {"ConsentStatusOutsideList", "", "UPDATE customers SET consent_status = 'maybe' WHERE id = 'k1'",
       check_failed + "consent_status"},
      {"MasterKeyKindOutsideList", "",
       "INSERT INTO product_master_keys (company_id, kind, key, definition_json) VALUES ('c1', 'currency', 'MYR', "
       "'{}')",
       check_failed + "kind"},
      {"IntegrationProviderOutsideList", "",
       "INSERT INTO company_integrations (id, company_id, provider) VALUES ('ci1', 'c1', 'mailer')",
       check_failed + "provider"},
      {"UpdateChannelOtherThanStable", "", "UPDATE update_state SET channel = 'beta'", check_failed + "channel"},
      {"VariableTypeOutsideList", "", variable + "('v1', 'c1', 'Colour', 'colour', 'color', NULL)",
       check_failed + "variable_type"},
      {"ProductTypeOutsideList", "", "UPDATE items SET product_type = 'bundle' WHERE id = 'it1'",
       check_failed + "product_type"},
      {"ProductTypeDigital", "", "UPDATE items SET product_type = 'digital' WHERE id = 'it1'", ""},
      {"TemplateWithoutTypeIsAnInvoiceTemplate", "",
       "INSERT INTO invoice_templates (id, company_id, name, html_content, created_at, updated_at) "
       "VALUES ('tpl1', 'c1', 'Mine', '<p>x</p>', 't', 't')",
       "", "SELECT document_type = 'invoice' AND css_content = '' FROM invoice_templates WHERE id = 'tpl1'"},
      {"TemplateWithBlankHtml", "",
       "INSERT INTO invoice_templates (id, company_id, name, html_content, created_at, updated_at) "
       "VALUES ('tpl1', 'c1', 'Mine', '  ', 't', 't')",
       check_failed + "length(trim(html_content))"},

      // Ranges and lengths.
      {"CompanyNameOnlyBlanks", "",
       "INSERT INTO companies (id, name, currency_code, created_at, updated_at) VALUES ('c9', '   ', 'MYR', 't', 't')",
       check_failed + "length(trim(name))"},
      {"CompanyCurrencyOfFourLetters", "",
       "INSERT INTO companies (id, name, currency_code, created_at, updated_at) VALUES ('c9', 'N', 'MYRR', 't', 't')",
       check_failed + "length(currency_code)"},
      {"FiscalYearMonthThirteen", "", "UPDATE companies SET fiscal_year_start_month = 13 WHERE id = 'c1'",
       check_failed + "fiscal_year_start_month"},
      {"FiscalYearMonthTwelve", "", "UPDATE companies SET fiscal_year_start_month = 12 WHERE id = 'c1'", ""},
      {"SequencePaddingZero", "", sequence + "('s1', 'c1', 'invoice', 'INV-', 0, 1, 't', 't')",
       check_failed + "padding"},
      {"SequencePaddingThirteen", "", sequence + "('s1', 'c1', 'invoice', 'INV-', 13, 1, 't', 't')",
       check_failed + "padding"},
      {"SequencePaddingTwelve", "", sequence + "('s1', 'c1', 'invoice', 'INV-', 12, 1, 't', 't')", ""},
      {"RetentionCountZero", "", "INSERT INTO backup_settings (company_id, retention_count) VALUES ('c1', 0)",
       check_failed + "retention_count"},
      {"RetentionCountNinetyOne", "", "INSERT INTO backup_settings (company_id, retention_count) VALUES ('c1', 91)",
       check_failed + "retention_count"},
      {"BackupSettingsDefaults", "", "INSERT INTO backup_settings (company_id) VALUES ('c1')", "",
       "SELECT frequency = 'manual' AND retention_count = 7 FROM backup_settings WHERE company_id = 'c1'"},
      {"AutoLockAboveADay", "", "UPDATE app_security SET auto_lock_minutes = 1441", check_failed + "auto_lock"},
      {"AutoLockOneDay", "", "UPDATE app_security SET auto_lock_minutes = 1440", ""},
      {"InvoiceBalanceNegative", "", "UPDATE invoices SET balance_minor = -1 WHERE id = 'inv1'",
       check_failed + "balance_minor"},
      {"PaymentOfZero", "", "UPDATE payments SET amount_minor = 0 WHERE id = 'pay1'", check_failed + "amount_minor"},
      {"AllocationOfZero", "",
       "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount_minor, created_at) "
       "VALUES ('a1', 'pay1', 'inv1', 0, 't')",
       check_failed + "amount_minor"},
      {"CoverPositionBelowMinusOne", catalog_row, "UPDATE product_catalog SET cover_image_position = -2",
       check_failed + "cover_image_position"},
      {"CoverPositionMinusOne", catalog_row, "UPDATE product_catalog SET cover_image_position = -1", ""},
      {"TimerDurationNegative", "", timer + "('te1', 'c1', 'pr1', 't0', 't1', -1, 't', 't', NULL)",
       check_failed + "duration_seconds"},

      // Unique keys count soft-deleted rows.
      {"TaxNameOfADeletedTax", tax + "('t1', 'c1', 'SST', 600, 'exclusive', 't', 't', 'deleted');",
       tax + "('t2', 'c1', 'SST', 800, 'exclusive', 't', 't', NULL)", unique_failed + "taxes.company_id, taxes.name"},
      {"TaxNameOfAnotherCompany", tax + "('t1', 'c1', 'SST', 600, 'exclusive', 't', 't', NULL);",
       tax + "('t2', 'c2', 'SST', 600, 'exclusive', 't', 't', NULL)", ""},
      {"SkuOfADeletedItem", item + "('it2', 'c1', 'product', 'SKU-2', 'Old', 'MYR', 't', 't', 'deleted');",
       item + "('it3', 'c1', 'product', 'SKU-2', 'New', 'MYR', 't', 't', NULL)",
       unique_failed + "items.company_id, items.sku"},
      {"ItemsWithoutSku", item + "('it2', 'c1', 'service', NULL, 'One', 'MYR', 't', 't', NULL);",
       item + "('it3', 'c1', 'service', NULL, 'Two', 'MYR', 't', 't', NULL)", ""},
      {"InvoiceNumberOfADeletedInvoice", "UPDATE invoices SET deleted_at = 'deleted' WHERE id = 'inv1';",
       invoice + "('inv2', 'c1', 'k1', 'INV-0001', 'draft', 'd', 'd', 'MYR', 'B', 'A', 0, 0, 0, 't', 't', NULL)",
       unique_failed + "invoices.company_id, invoices.invoice_number"},
      {"DraftInvoicesWithoutNumbers",
       invoice + "('inv2', 'c1', 'k1', NULL, 'draft', 'd', 'd', 'MYR', 'B', 'A', 0, 0, 0, 't', 't', NULL);",
       invoice + "('inv3', 'c1', 'k1', NULL, 'draft', 'd', 'd', 'MYR', 'B', 'A', 0, 0, 0, 't', 't', NULL)", ""},
      {"CreditNoteNumberOfADeletedNote",
       credit_note + "('cn1', 'c1', 'k1', 'CN-1', 'void', 'd', 'MYR', 'B', 0, 0, 0, 't', 't', 'deleted');",
       credit_note + "('cn2', 'c1', 'k1', 'CN-1', 'draft', 'd', 'MYR', 'B', 0, 0, 0, 't', 't', NULL)",
       unique_failed + "credit_notes.company_id, credit_notes.credit_note_number"},
      {"ExpenseCategoryNameOfADeletedOne",
       "INSERT INTO expense_categories (id, company_id, name, created_at, updated_at, deleted_at) "
       "VALUES ('e1', 'c1', 'Travel', 't', 't', 'deleted');",
       "INSERT INTO expense_categories (id, company_id, name, created_at, updated_at) "
       "VALUES ('e2', 'c1', 'Travel', 't', 't')",
       unique_failed + "expense_categories.company_id, expense_categories.name"},
      {"VendorsMayShareAName",
       "INSERT INTO vendors (id, company_id, name, created_at, updated_at) VALUES ('v1', 'c1', 'Same', 't', 't');",
       "INSERT INTO vendors (id, company_id, name, created_at, updated_at) VALUES ('v2', 'c1', 'Same', 't', 't')",
       ""},
      {"VariableKeyOfADeletedVariable", variable + "('v1', 'c1', 'Size', 'size', 'text', 'deleted');",
       variable + "('v2', 'c1', 'Size', 'size', 'number', NULL)",
       unique_failed + "contact_variable_definitions.company_id, contact_variable_definitions.variable_key"},
      {"VariableKeyOfAnotherCompany", variable + "('v1', 'c1', 'Size', 'size', 'text', NULL);",
       variable + "('v2', 'c2', 'Size', 'size', 'text', NULL)", ""},
      {"SecondSequenceOfOneType", sequence + "('s1', 'c1', 'quote', 'Q-', 4, 1, 't', 't');",
       sequence + "('s2', 'c1', 'quote', 'QT-', 4, 1, 't', 't')",
       unique_failed + "company_number_sequences.company_id, company_number_sequences.document_type"},
      {"NotificationEventTwice",
       "INSERT INTO notification_history (id, company_id, category, event_key, title_snapshot, body_snapshot, "
       "status) VALUES ('n1', 'c1', 'invoice', 'due:inv1', 'Due', 'Due soon', 'shown');",
       "INSERT INTO notification_history (id, company_id, category, event_key, title_snapshot, body_snapshot, "
       "status) VALUES ('n2', 'c1', 'invoice', 'due:inv1', 'Due', 'Due soon', 'pending')",
       unique_failed + "notification_history.company_id, notification_history.event_key"},
      {"SecondAllocationOfAPaymentToAnInvoice",
       "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount_minor, created_at) "
       "VALUES ('a1', 'pay1', 'inv1', 100, 't');",
       "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount_minor, created_at) "
       "VALUES ('a2', 'pay1', 'inv1', 100, 't')",
       unique_failed + "payment_allocations.payment_id, payment_allocations.invoice_id"},
      {"CustomerInAGroupTwice",
       "INSERT INTO contact_groups (id, company_id, name) VALUES ('g1', 'c1', 'VIP'); "
       "INSERT INTO contact_group_members (group_id, customer_id) VALUES ('g1', 'k1');",
       "INSERT INTO contact_group_members (group_id, customer_id) VALUES ('g1', 'k1')",
       unique_failed + "contact_group_members.group_id, contact_group_members.customer_id"},
      {"SyncIdMappedToASecondCustomer",
       "INSERT INTO contact_sync_mappings (company_id, customer_id, sync_id, source_app, synced_updated_at) "
       "VALUES ('c1', 'k1', 'sync-1', 'app', 1);",
       "INSERT INTO contact_sync_mappings (company_id, customer_id, sync_id, source_app, synced_updated_at) "
       "VALUES ('c1', 'k2', 'sync-1', 'app', 1)",
       unique_failed + "contact_sync_mappings.company_id, contact_sync_mappings.sync_id"},

      // Partial unique indexes leave soft-deleted (and unnumbered) rows out.
      {"PaymentNumberOfADeletedPayment", "UPDATE payments SET deleted_at = 'deleted' WHERE id = 'pay1';",
       payment + "('pay2', 'c1', 'k1', 'PAY-0001', 'd', 'cash', 100, 'MYR', 'posted', 't', 't', NULL)", ""},
      {"PaymentNumberOfALivePayment", "",
       payment + "('pay2', 'c1', 'k1', 'PAY-0001', 'd', 'cash', 100, 'MYR', 'posted', 't', 't', NULL)",
       unique_failed + "payments.company_id, payments.payment_number"},
      {"PaymentNumberOfAnotherCompany", "",
       payment + "('pay2', 'c2', 'k1', 'PAY-0001', 'd', 'cash', 100, 'MYR', 'posted', 't', 't', NULL)", ""},
      {"PaymentsWithoutNumbers",
       payment + "('pay2', 'c1', 'k1', NULL, 'd', 'cash', 100, 'MYR', 'posted', 't', 't', NULL);",
       payment + "('pay3', 'c1', 'k1', NULL, 'd', 'cash', 100, 'MYR', 'posted', 't', 't', NULL)", ""},
      {"SecondRunningTimer", timer + "('te1', 'c1', 'pr1', 't0', NULL, NULL, 't', 't', NULL);",
       timer + "('te2', 'c1', 'pr1', 't1', NULL, NULL, 't', 't', NULL)", unique_failed + "time_entries.company_id"},
      {"TimerAfterAStoppedOne", timer + "('te1', 'c1', 'pr1', 't0', 't1', 60, 't', 't', NULL);",
       timer + "('te2', 'c1', 'pr1', 't2', NULL, NULL, 't', 't', NULL)", ""},
      {"TimerBesideADeletedRunningOne", timer + "('te1', 'c1', 'pr1', 't0', NULL, NULL, 't', 't', 'deleted');",
       timer + "('te2', 'c1', 'pr1', 't2', NULL, NULL, 't', 't', NULL)", ""},
      {"SyncEntryForAnAlreadyMappedProduct",
       "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) "
       "VALUES ('c1', 'x1', 'it1', '{}');",
       "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) "
       "VALUES ('c1', 'x2', 'it1', '{}')",
       unique_failed + "product_sync_entries.company_id, product_sync_entries.product_id"},
      {"SyncEntriesWithoutProduct",
       "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) "
       "VALUES ('c1', 'x1', NULL, '{}');",
       "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) "
       "VALUES ('c1', 'x2', NULL, '{}')",
       ""},

      // Singleton rows.
      {"SecondSecurityRow", "", "INSERT INTO app_security (id) VALUES (2)", check_failed + "id = 1"},
      {"SecurityRowOneAgain", "", "INSERT INTO app_security (id) VALUES (1)", unique_failed + "app_security.id"},
      {"SecondUpdateStateRow", "", "INSERT INTO update_state (id) VALUES (2)", check_failed + "id = 1"},
      {"UpdateStateRowOneAgain", "", "INSERT INTO update_state (id) VALUES (1)", unique_failed + "update_state.id"},
      {"SecondClockRow", "", "INSERT INTO product_sync_clock (id, revision) VALUES (2, 0)", check_failed + "id = 1"},
      {"ClockRowOneAgain", "", "INSERT INTO product_sync_clock (id, revision) VALUES (1, 0)",
       unique_failed + "product_sync_clock.id"},
      {"ClockRowWithoutId", "", "INSERT INTO product_sync_clock (revision) VALUES (0)", check_failed + "id = 1"},

      // Deleting a parent: restrict and plain references refuse, cascades follow.
      {"CompanyWithATaxRestricts", tax + "('t1', 'c2', 'SST', 600, 'exclusive', 't', 't', NULL);",
       "DELETE FROM companies WHERE id = 'c2'", foreign_key_failed},
      {"InvoiceWithALineRestricts",
       "INSERT INTO invoice_items (id, invoice_id, position, description_snapshot, quantity_scaled, "
       "unit_price_minor, line_subtotal_minor, line_discount_minor, line_tax_minor, line_total_minor) "
       "VALUES ('l1', 'inv1', 1, 'Work', 1000, 100, 100, 0, 0, 100);",
       "DELETE FROM invoices WHERE id = 'inv1'", foreign_key_failed},
      {"DeviceNamedAsOriginIsKept", "", "DELETE FROM devices WHERE id = 'd1'", foreign_key_failed},
      {"GroupWithMembersIsKept",
       "INSERT INTO contact_groups (id, company_id, name) VALUES ('g1', 'c1', 'VIP'); "
       "INSERT INTO contact_group_members (group_id, customer_id) VALUES ('g1', 'k2');",
       "DELETE FROM contact_groups WHERE id = 'g1'", foreign_key_failed},
      {"CompanyIntegrationsCascade",
       "INSERT INTO company_integrations (id, company_id, provider, executable_path) "
       "VALUES ('ci1', 'c2', 'postlark', '/usr/bin/postlark');",
       "DELETE FROM companies WHERE id = 'c2'", "",
       "SELECT count(*) = 0 FROM company_integrations WHERE id = 'ci1'"},
      {"ContactSyncMappingsCascadeWithTheCustomer",
       "INSERT INTO contact_sync_mappings (company_id, customer_id, sync_id, source_app, synced_updated_at) "
       "VALUES ('c1', 'k2', 'sync-2', 'app', 7);",
       "DELETE FROM customers WHERE id = 'k2'", "",
       "SELECT count(*) = 0 FROM contact_sync_mappings WHERE customer_id = 'k2'"},
  };
}

using SchemaRules = CasesOnSharedDatabase<RuleCase, base_rows>;

// One body serves both kinds of case, with the empty or filled refusal choosing the branch. The
// setup, the statement and the check all run on the same connection within the same transaction,
// so each sees the uncommitted rows of the steps before it.
TEST_P(SchemaRules, HoldOnTheSharedDatabase) {
  // This stops the case before a missing shared connection is dereferenced below.
  ASSERT_TRUE(db_);
  const auto& c = GetParam();
  // The guard has to be a named local that lives to the end of the body. A discarded return value
  // would be destroyed at the end of this line, before the setup has run. As a local it also
  // covers the early returns of the ASSERT macros, so a failed case is ended like a passed one.
  auto guard = begin_case();
  if (!c.setup.empty()) {
    // A fatal assertion inside a helper returns only from that helper. The wrapper ends this test
    // as well, so the statement never runs on a half-built setup.
    ASSERT_NO_FATAL_FAILURE(exec(*db_, c.setup));
  }

  // The result is kept, not asserted at once, because a refusal is the expected outcome for many
  // cases. By default SQLite undoes only the refused statement and leaves the surrounding
  // transaction open, so the rollback still has one to end.
  auto result = db_->exec_script(c.statement);
  if (c.refusal.empty()) {
    ASSERT_TRUE(result) << result.error().diagnostic();
  } else {
    // An accepted statement leaves no error to print, so the SQL itself is shown to identify the
    // rule that did not hold.
    ASSERT_FALSE(result) << "accepted: " << c.statement;
    EXPECT_EQ(result.error().kind, AppError::Kind::Database);
    // The comparison uses message, which carries SQLite's own wording. The text() of a database
    // error is one general sentence and could not tell one constraint from another.
    EXPECT_THAT(result.error().message, HasSubstr(c.refusal));
  }
  if (!c.check.empty()) {
    // The check also runs after a refusal if a case gives one, since the transaction is still
    // open. The query is printed on failure because the value alone, 0 instead of 1, says nothing
    // about which condition was false.
    EXPECT_EQ(int_of(*db_, c.check), 1) << c.check;
  }
}

// A new rule needs only a new entry in rule_cases(), which becomes a test of its own, such as
// Cases/SchemaRules.HoldOnTheSharedDatabase/SequencePaddingTwelve. That full name can be given to
// the GoogleTest filter to run the one case alone, which works because no case needs rows from
// another.
INSTANTIATE_TEST_SUITE_P(Cases, SchemaRules, ::testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tallowen::db
