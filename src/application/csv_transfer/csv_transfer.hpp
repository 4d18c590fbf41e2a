#pragma once
// CSV transfer: the customers and the catalogue items of one company moved
// in and out as delimited text (comma-separated CSV or tab-separated TXT).
//
// One layout per entity ("customers": 21 fixed columns and one "custom."
// column per contact variable; "items": 10 columns), read by
// parse_csv_transfer (used by the preview and the import) and written by the
// export. Reading: at most 2,000,000 bytes and 5000 non-blank data rows,
// byte-order marks dropped, the tab as delimiter when the header line has a
// tab and no comma, fields trimmed, header names matched exactly after ASCII
// lower-casing. A data cell that the export's formula guard marked (an
// apostrophe before "=", "+", "-", "@", TAB or CR, or before a text that
// already begins with apostrophes followed by one of those) is read with one
// apostrophe fewer, so that an exported file reads back as it was written.
// A customer row must also pass the rules of the contact editor (an
// incomplete contact allowed); a refusal reads "<column>: <sentence>".
//
// Whole-file problems are validation errors (field `csv`, `entity`,
// `companyId`, `duplicateStrategy` or `format`); problems of single rows are
// messages of those rows. The preview and the export only read (the preview
// and the parse on pooled connections without a transaction); the import
// writes every row and its audit row in one BEGIN IMMEDIATE transaction.
// Failures: validation, not found (unknown or deleted company, preview and
// import), the database error. Use cases may run on any thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::csv_transfer {

// What an import does with a row that matches a stored record: updates the
// record, skips the row, or adds the row as a new record.
enum class DuplicateStrategy { Update, Skip, Duplicate };

// A file's cells separated by commas ("csv") or by TABs ("txt").
enum class CsvFormat { Csv, Txt };

// What a file holds: contacts or items.
enum class CsvEntity { Customers, Items };

}  // namespace tallowen::csv_transfer

template <>
struct tallowen::fields::EnumTexts<tallowen::csv_transfer::CsvEntity> {
  using E = tallowen::csv_transfer::CsvEntity;
  static constexpr std::array<std::pair<std::string_view, E>, 2> values = {
      {{"customers", E::Customers}, {"items", E::Items}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::csv_transfer::DuplicateStrategy> {
  using D = tallowen::csv_transfer::DuplicateStrategy;
  static constexpr std::array<std::pair<std::string_view, D>, 3> values = {
      {{"update", D::Update}, {"skip", D::Skip}, {"duplicate", D::Duplicate}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::csv_transfer::CsvFormat> {
  using F = tallowen::csv_transfer::CsvFormat;
  static constexpr std::array<std::pair<std::string_view, F>, 2> values = {{{"csv", F::Csv}, {"txt", F::Txt}}};
};

namespace tallowen::csv_transfer {

using fields::field;

// "customers" or "items" exactly; anything else is "Choose customers or
// items." on `entity`.
Result<CsvEntity> read_entity(std::string_view text);
std::string_view entity_text(CsvEntity entity);

// The fixed columns of an entity in the order the export writes them.
std::span<const std::string_view> columns_of(CsvEntity entity);

// The header prefix of a contact-variable column.
inline constexpr std::string_view variable_column_prefix = "custom.";

// --- the parsed file -----------------------------------------------------------------

struct CsvInput {
  std::string company_id;
  std::string entity;
  std::string csv_text;
  bool skip_invalid = false;
  std::string duplicate_strategy = "skip";

  using I = CsvInput;
  static constexpr std::string_view record_name = "CsvInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("entity", &I::entity).texts_of<CsvEntity>(), field("csv_text", &I::csv_text),
      field("skip_invalid", &I::skip_invalid).or_default(),
      field("duplicate_strategy", &I::duplicate_strategy).or_default().texts_of<DuplicateStrategy>());
};

// A valid customer row, its values checked and normalised (blank optional
// cells absent; blank defaulted cells take their defaults). `given` says
// which fixed columns the row gave a non-blank cell for (bit i for column i
// of columns_of(Customers)); `variables` holds the values of the "custom."
// columns (a blank cell of a defined variable as the empty text).
struct CustomerCsvRow {
  std::string customer_type;
  std::string first_name;
  std::string last_name;
  std::string display_name;
  bool display_name_custom = false;
  bool is_incomplete = false;
  std::optional<std::string> email, phone, address, postal_code, country_name, country_code, company, job_title,
      birthday, preferred_language, language_code, tax_number, lead_source, notes;
  std::string currency_code;
  std::string consent_status;
  std::int64_t payment_terms_days = 30;
  std::map<std::string, std::string> variables;
  std::uint32_t given = 0;

  bool gives(std::string_view column) const;
};

// A valid item row. `existing_item_id` is the live catalogue item that
// already holds the row's SKU (the import skips or updates it); `given` as
// for customers, over columns_of(Items).
struct ItemCsvRow {
  std::string item_type;
  std::string name;
  std::string currency_code;
  std::optional<std::string> sku, description, unit_id, category_id, tax_id;
  std::int64_t selling_price_minor = 0;
  std::optional<std::int64_t> cost_minor;
  std::optional<std::string> existing_item_id;
  bool existing_in_workspace = false;  // the existing item belongs to the product workspace
  std::uint32_t given = 0;

  bool gives(std::string_view column) const;
};

struct InvalidCsvRow {
  std::vector<std::string> messages;  // never empty
};

using CsvRowOutcome = std::variant<InvalidCsvRow, CustomerCsvRow, ItemCsvRow>;

struct ParsedCsv {
  CsvEntity entity = CsvEntity::Customers;
  std::vector<std::string> headers;            // trimmed, ASCII lower-cased, in file order
  std::vector<std::vector<std::string>> rows;  // non-blank data rows, trimmed fields
  std::vector<CsvRowOutcome> outcomes;         // one per row
  std::vector<bool> incomplete;                // customers: both name cells blank
};

// Reads and checks the whole text (companyId, the company, then the file
// rules) and every row. Only companyId, entity and csvText are used.
Result<ParsedCsv> parse_csv_transfer(db::Pool& pool, const CsvInput& input);

// --- preview ---------------------------------------------------------------------------

struct CsvPreviewRow {
  std::int64_t row_number = 0;
  std::vector<std::string> values;
  std::vector<std::string> errors;
  bool recoverable = false;

  using R = CsvPreviewRow;
  static constexpr auto fields = std::make_tuple(field("row_number", &R::row_number), field("values", &R::values),
                                                 field("errors", &R::errors), field("recoverable", &R::recoverable));
};

struct CsvPreview {
  std::string entity;
  std::vector<std::string> headers;
  std::int64_t row_count = 0;
  std::int64_t valid_count = 0;
  std::int64_t invalid_count = 0;
  std::int64_t recoverable_count = 0;
  std::vector<CsvPreviewRow> rows;  // the first 50

  using R = CsvPreview;
  static constexpr auto fields =
      std::make_tuple(field("entity", &R::entity).texts_of<CsvEntity>(), field("headers", &R::headers), field("row_count", &R::row_count),
                      field("valid_count", &R::valid_count), field("invalid_count", &R::invalid_count),
                      field("recoverable_count", &R::recoverable_count), field("rows", &R::rows));
};

inline constexpr std::string_view recoverable_message =
    "Enter a first name or last name, or continue to import this contact as incomplete.";

// Command csv_preview: writes nothing.
Result<CsvPreview> csv_preview(db::Pool& pool, CsvInput input);

// --- import ------------------------------------------------------------------------------

struct CsvImportResult {
  std::string entity;
  std::int64_t imported_count = 0;
  std::int64_t skipped_count = 0;
  std::int64_t incomplete_count = 0;

  using R = CsvImportResult;
  static constexpr auto fields =
      std::make_tuple(field("entity", &R::entity).texts_of<CsvEntity>(), field("imported_count", &R::imported_count),
                      field("skipped_count", &R::skipped_count), field("incomplete_count", &R::incomplete_count));
};

// Parses again, refuses the file while it has invalid or incomplete rows
// and skipInvalid is false ("Fix every invalid row before importing." on
// `csv`), checks duplicateStrategy ("update", "skip" or "duplicate"), then
// writes in one transaction. A customer row with an e-mail or phone that an
// existing customer of the company (archived ones included) has is skipped,
// updated (only the columns the row gives; the billing address only when
// the row has one; only the variables the row gives) or inserted again. A
// row without e-mail and phone that equals an existing customer in every
// column of the layout (its first billing address and the values of the
// file's variable columns included; a column the file lacks reads blank) is
// that customer: skipped, or, with "update", counted as updated with
// nothing to change; "duplicate" inserts it again. An
// item row whose SKU a live item holds is skipped or updated, and refused
// with "duplicate". One audit row "imported" records the count.
Result<CsvImportResult> import_csv_rows(db::Pool& pool, const CsvInput& input);

// The two statements that find the customer a row matches, each on an
// index: by e-mail (ASCII case ignored) and by phone (stored spaces,
// hyphens and parentheses ignored); company id then the row's value.
extern const std::string_view customer_match_by_email_sql;
extern const std::string_view customer_match_by_phone_sql;
// The live customers without e-mail and phone whose stored columns equal a
// row's, most recently updated first: company id, then type, first and last
// name, display name, company name, job title, birthday, language and its
// code, tax number, lead source, notes, consent, currency and payment terms
// (blank optional columns as the empty text).
extern const std::string_view customer_match_by_columns_sql;

// The statements with which the import writes a customer (the benchmark
// runs the same texts raw).
namespace import_sql {
// id, company, type, first and last name, display name and whether it is
// custom, company name, e-mail, phone, job title, birthday, language and
// its code, tax number, lead source, consent, currency, payment terms,
// notes, incomplete, origin device.
inline constexpr std::string_view customer_insert =
    "INSERT INTO customers (id, company_id, customer_type, first_name, last_name, display_name, "
    "display_name_custom, company_name, email, phone, job_title, birthday, preferred_language, language_code, "
    "tax_number, lead_source, consent_status, currency_code, payment_terms_days, notes, is_incomplete, "
    "is_archived, revision, origin_device_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, FALSE, 1, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";
// id, company.
inline constexpr std::string_view customer_stored =
    "SELECT customer_type, first_name, last_name, display_name, display_name_custom, company_name, email, "
    "phone, job_title, birthday, preferred_language, language_code, tax_number, lead_source, notes, "
    "consent_status, currency_code, payment_terms_days FROM customers WHERE id = ? AND company_id = ? AND "
    "deleted_at IS NULL";
// The columns of customer_insert from the type to incomplete, then id and
// company.
inline constexpr std::string_view customer_update =
    "UPDATE customers SET customer_type = ?, first_name = ?, last_name = ?, display_name = ?, "
    "display_name_custom = ?, company_name = ?, email = ?, phone = ?, job_title = ?, birthday = ?, "
    "preferred_language = ?, language_code = ?, tax_number = ?, lead_source = ?, consent_status = ?, "
    "currency_code = ?, payment_terms_days = ?, notes = ?, is_incomplete = ?, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND deleted_at IS NULL";
// The customer's first billing address (primary first, then the oldest);
// customer.
inline constexpr std::string_view billing_address =
    "SELECT line_1, line_2, city, state, postal_code, country_name, country_code FROM customer_addresses "
    "WHERE customer_id = ? AND address_type = 'billing' AND deleted_at IS NULL "
    "ORDER BY is_primary DESC, created_at LIMIT 1";
// customer.
inline constexpr std::string_view billing_address_retire =
    "UPDATE customer_addresses SET deleted_at = CURRENT_TIMESTAMP, updated_at = CURRENT_TIMESTAMP "
    "WHERE customer_id = ? AND address_type = 'billing' AND deleted_at IS NULL";
// id, customer, line 1, line 2, city, state, postal code, country name and
// code.
inline constexpr std::string_view billing_address_insert =
    "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, line_2, city, state, "
    "postal_code, country_name, country_code, is_primary, created_at, updated_at) VALUES (?, ?, "
    "'billing', ?, ?, ?, ?, ?, ?, ?, TRUE, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";
// company, variable key.
inline constexpr std::string_view variable_id =
    "SELECT id FROM contact_variable_definitions WHERE company_id = ? AND variable_key = ? AND "
    "is_archived = FALSE AND deleted_at IS NULL";
// customer, variable, value.
inline constexpr std::string_view variable_value_upsert =
    "INSERT INTO contact_variable_values (customer_id, variable_id, value_json, updated_at) "
    "VALUES (?, ?, ?, CURRENT_TIMESTAMP) ON CONFLICT (customer_id, variable_id) DO UPDATE SET "
    "value_json = excluded.value_json, updated_at = excluded.updated_at";
// The new items of an import, all in one statement, in the order of the
// array: rows (a JSON array of objects with the keys id, itemType,
// productType, sku, skuKey, name, description, unitId, categoryId,
// sellingPriceMinor, costMinor, currencyCode and taxId), company, origin
// device.
inline constexpr std::string_view new_items_insert =
    "INSERT INTO items (id, company_id, item_type, product_type, sku, sku_key, sku_key_source, name, description, "
    "unit_id, category_id, selling_price_minor, cost_minor, currency_code, default_tax_id, is_active, revision, "
    "origin_device_id, created_at, updated_at) SELECT r.value ->> 'id', ?2, r.value ->> 'itemType', "
    "r.value ->> 'productType', r.value ->> 'sku', r.value ->> 'skuKey', r.value ->> 'sku', r.value ->> 'name', "
    "r.value ->> 'description', r.value ->> 'unitId', r.value ->> 'categoryId', r.value ->> 'sellingPriceMinor', "
    "r.value ->> 'costMinor', r.value ->> 'currencyCode', r.value ->> 'taxId', TRUE, 1, ?3, CURRENT_TIMESTAMP, "
    "CURRENT_TIMESTAMP FROM json_each(?1) r ORDER BY r.key";
}  // namespace import_sql

// Command csv_import: import_csv_rows, then for customers the contact-change
// hooks (whose outcome never changes the answer).
Result<CsvImportResult> csv_import(db::Pool& pool, CsvInput input);

// --- export ------------------------------------------------------------------------------

struct CsvExportInput {
  std::string company_id;
  std::string entity;
  std::string format = "csv";

  using I = CsvExportInput;
  static constexpr std::string_view record_name = "CsvExportInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &I::company_id).as(fields::id()), field("entity", &I::entity).texts_of<CsvEntity>(),
                                                 field("format", &I::format).or_default().texts_of<CsvFormat>());
};

struct CsvExport {
  std::string file_name;
  std::string content;
  std::int64_t row_count = 0;

  using R = CsvExport;
  static constexpr auto fields = std::make_tuple(field("file_name", &R::file_name), field("content", &R::content),
                                                 field("row_count", &R::row_count));
};

// Command csv_export: every live customer (archived included; with one
// column per active contact variable) or every live item that is not a
// product variant, as "tallowen-<entity>.<format>" ("csv": commas, "txt":
// tabs), starting with a byte-order mark, text cells through the formula
// guard (except currency codes and the consent status). Reads without a
// transaction; the company is not looked up.
Result<CsvExport> csv_export(db::Pool& pool, CsvExportInput input);

// The statements of a customers export (the benchmark runs the same texts
// raw); each takes the company.
namespace export_sql {
inline constexpr std::string_view variable_columns =
    "SELECT variable_key, label FROM contact_variable_definitions WHERE company_id = ? AND is_archived = FALSE "
    "AND deleted_at IS NULL ORDER BY label COLLATE NOCASE";
// One column of the customer's first billing address (primary first, then
// the oldest).
#define TALLOWEN_BILLING_PART(column, alias)                                                                 \
  "(SELECT " column " FROM customer_addresses a WHERE a.customer_id = c.id AND a.address_type = 'billing' " \
  "AND a.deleted_at IS NULL ORDER BY a.is_primary DESC, a.created_at LIMIT 1) AS " alias
inline constexpr std::string_view customers =
    "SELECT c.id, c.customer_type, c.first_name, c.last_name, c.display_name, c.email, c.phone, "
    TALLOWEN_BILLING_PART("line_1", "address") ", " TALLOWEN_BILLING_PART("postal_code", "postal_code") ", "
    TALLOWEN_BILLING_PART("country_name", "country_name") ", " TALLOWEN_BILLING_PART("country_code", "country_code")
    ", c.company_name AS company, c.job_title, c.birthday, c.preferred_language, c.language_code, c.tax_number, "
    "c.currency_code, c.lead_source, c.consent_status, c.payment_terms_days, c.notes FROM customers c "
    "WHERE c.company_id = ? AND c.deleted_at IS NULL ORDER BY lower(c.first_name), lower(c.last_name)";
#undef TALLOWEN_BILLING_PART
// Every stored value of the company's live customers.
inline constexpr std::string_view variable_values =
    "SELECT v.customer_id, d.variable_key, v.value_json FROM contact_variable_values v "
    "JOIN contact_variable_definitions d ON d.id = v.variable_id JOIN customers c ON c.id = v.customer_id "
    "WHERE c.company_id = ? AND c.deleted_at IS NULL AND d.deleted_at IS NULL";
}  // namespace export_sql

}  // namespace tallowen::csv_transfer
