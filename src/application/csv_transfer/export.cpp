// csv_export: the company's customers or items in the layout of the reader.

#include <unordered_map>

#include "application/csv_transfer/csv_transfer.hpp"
#include "domain/csv/cell_guards.hpp"
#include "domain/csv/delimited_text.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::csv_transfer {

namespace {

// The transfer's own guard, which the reader undoes exactly.
using csv::guard_optional_round_trip_csv_cell;
using csv::guard_round_trip_csv_cell;

// Writes a company's live items or its customers as delimited text, one header record followed by
// one record per row. csv_export checks the request, starts the text with a byte order mark and
// hands one RecordWriter to write_items or write_customers, which return the number of rows. Both
// send the header through write_header and then their cells in a fixed order, so the column list
// and the order of the cells have to change together. Customer records end with one cell per
// variable column, looked up in a map built before the first record.
struct ItemExportRecord {
  std::string item_type;
  // Unit and category, like tax below, come from left joins: an item without them is still
  // exported and has null here.
  std::optional<std::string> sku, name, description, unit, category;
  std::int64_t selling_price_minor = 0;
  std::optional<std::int64_t> cost_minor;
  std::string currency_code;
  std::optional<std::string> tax;

  using R = ItemExportRecord;
  static constexpr auto fields = std::make_tuple(
      db::field("item_type", &R::item_type), db::field("sku", &R::sku), db::field("name", &R::name),
      db::field("description", &R::description), db::field("unit", &R::unit), db::field("category", &R::category),
      db::field("selling_price_minor", &R::selling_price_minor), db::field("cost_minor", &R::cost_minor),
      db::field("currency_code", &R::currency_code), db::field("tax", &R::tax));
};

// One customer as the export writes it: its first billing address (primary
// first, then the oldest) and its fixed columns.
struct CustomerExportRecord {
  // Not written to the file; it is the key under which write_customers finds the customer's
  // variable values.
  std::string id;
  std::string customer_type;
  std::optional<std::string> first_name, last_name, display_name, email, phone, address, postal_code, country_name,
      country_code, company, job_title, birthday, preferred_language, language_code, tax_number;
  std::string currency_code;
  std::optional<std::string> lead_source;
  std::string consent_status;
  std::int64_t payment_terms_days = 0;
  std::optional<std::string> notes;

  using R = CustomerExportRecord;
  static constexpr auto fields = std::make_tuple(
      db::field("id", &R::id), db::field("customer_type", &R::customer_type), db::field("first_name", &R::first_name),
      db::field("last_name", &R::last_name), db::field("display_name", &R::display_name),
      db::field("email", &R::email), db::field("phone", &R::phone), db::field("address", &R::address),
      db::field("postal_code", &R::postal_code), db::field("country_name", &R::country_name),
      db::field("country_code", &R::country_code), db::field("company", &R::company),
      db::field("job_title", &R::job_title), db::field("birthday", &R::birthday),
      db::field("preferred_language", &R::preferred_language), db::field("language_code", &R::language_code),
      db::field("tax_number", &R::tax_number), db::field("currency_code", &R::currency_code),
      db::field("lead_source", &R::lead_source), db::field("consent_status", &R::consent_status),
      db::field("payment_terms_days", &R::payment_terms_days), db::field("notes", &R::notes));
};

// One extra column of the customer layout. The order of these rows fixes the order of the extra
// cells in the header and in the records alike.
struct VariableColumn {
  std::string variable_key;
  static constexpr auto fields = std::make_tuple(db::field("variable_key", &VariableColumn::variable_key));
};

// One stored value as a flat row; write_customers groups these by customer and then by key.
struct VariableValue {
  std::string customer_id;
  std::string variable_key;
  std::string value_json;
  static constexpr auto fields = std::make_tuple(db::field("customer_id", &VariableValue::customer_id),
                                                 db::field("variable_key", &VariableValue::variable_key),
                                                 db::field("value_json", &VariableValue::value_json));
};

// The company id is bound twice, for the item and for the variant check. An item with at least one
// product variant is left out.
constexpr std::string_view item_export_sql =
    "SELECT i.item_type, i.sku, i.name, i.description, u.name AS unit, c.name AS category, i.selling_price_minor, "
    "i.cost_minor, i.currency_code, t.name AS tax FROM items i LEFT JOIN units u ON u.id = i.unit_id "
    "LEFT JOIN item_categories c ON c.id = i.category_id LEFT JOIN taxes t ON t.id = i.default_tax_id "
    "WHERE i.company_id = ? AND i.deleted_at IS NULL AND NOT EXISTS(SELECT 1 FROM product_variants pv "
    "WHERE pv.company_id = ? AND pv.item_id = i.id) ORDER BY lower(i.name)";

// Variable columns follow the fixed ones, each named by the prefix and its key, so a reader can
// tell them apart from the layout's own columns. Items pass an empty list.
void write_header(csv::RecordWriter& writer, CsvEntity entity, const std::vector<VariableColumn>& variables) {
  for (auto column : columns_of(entity)) writer.field(column);
  for (const auto& v : variables) writer.field(std::string(variable_column_prefix) + v.variable_key);
  writer.end_record();
}

Result<std::int64_t> write_items(db::Connection& conn, const std::string& company_id, csv::RecordWriter& writer) {
  write_header(writer, CsvEntity::Items, {});
  const auto items = TRY(db::query_all<ItemExportRecord>(conn, item_export_sql, company_id, company_id));
  for (const auto& i : items) {
    writer.field(guard_round_trip_csv_cell(i.item_type));
    writer.field(guard_optional_round_trip_csv_cell(i.sku));
    writer.field(guard_optional_round_trip_csv_cell(i.name));
    writer.field(guard_optional_round_trip_csv_cell(i.description));
    writer.field(guard_optional_round_trip_csv_cell(i.unit));
    writer.field(guard_optional_round_trip_csv_cell(i.category));
    writer.field(std::to_string(i.selling_price_minor));
    // No cost gives an empty cell, while a stored cost of 0 gives "0", so the two stay distinct in
    // the file.
    writer.field(i.cost_minor ? std::to_string(*i.cost_minor) : std::string());
    writer.field(i.currency_code);
    writer.field(guard_optional_round_trip_csv_cell(i.tax));
    writer.end_record();
  }
  // The header record is not counted, so a company without items gives 0 and a file with the
  // header alone.
  return static_cast<std::int64_t>(items.size());
}

Result<std::int64_t> write_customers(db::Connection& conn, const std::string& company_id,
                                     csv::RecordWriter& writer) {
  const auto variables = TRY(db::query_all<VariableColumn>(conn, export_sql::variable_columns, company_id));
  write_header(writer, CsvEntity::Customers, variables);
  const auto customers = TRY(db::query_all<CustomerExportRecord>(conn, export_sql::customers, company_id));

  // Every stored value of the company's customers, read at once.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> values;
  // Without variable columns no value could be written, so the query is spared.
  if (!variables.empty()) {
    // The rows are temporary, so their strings are moved into the map. If a customer has two
    // values for one key, the later row wins.
    for (auto& v : TRY(db::query_all<VariableValue>(conn, export_sql::variable_values, company_id)))
      values[std::move(v.customer_id)].insert_or_assign(std::move(v.variable_key), std::move(v.value_json));
  }

  for (const auto& c : customers) {
    writer.field(guard_round_trip_csv_cell(c.customer_type));
    // Pointers avoid copying the optionals. These 15 cells follow customer_type and five more come
    // after them, which makes 21 cells before the variables; a new field needs its place here and
    // in columns_of.
    for (const auto* text : {&c.first_name, &c.last_name, &c.display_name, &c.email, &c.phone, &c.address,
                             &c.postal_code, &c.country_name, &c.country_code, &c.company, &c.job_title, &c.birthday,
                             &c.preferred_language, &c.language_code, &c.tax_number})
      writer.field(guard_optional_round_trip_csv_cell(*text));
    writer.field(c.currency_code);
    writer.field(guard_optional_round_trip_csv_cell(c.lead_source));
    writer.field(c.consent_status);
    writer.field(std::to_string(c.payment_terms_days));
    writer.field(guard_optional_round_trip_csv_cell(c.notes));
    const auto own = values.find(c.id);
    for (const auto& v : variables) {
      // A customer without values still gets one blank cell per variable. With 3 variables each
      // record has 21 + 3 = 24 cells, as many as any other customer's.
      if (own == values.end()) {
        writer.field({});
        continue;
      }
      const auto value = own->second.find(v.variable_key);
      // A variable this customer has no value for becomes an empty cell; otherwise the stored text
      // goes out as it is, apart from the guard.
      writer.field(value == own->second.end() ? std::string() : guard_round_trip_csv_cell(value->second));
    }
    writer.end_record();
  }
  return static_cast<std::int64_t>(customers.size());
}

}  // namespace

Result<CsvExport> csv_export(db::Pool& pool, CsvExportInput input) {
  // The company, format and entity are checked before a connection is taken, so a bad request
  // never touches the pool.
  const std::string company_id = TRY(validation::required_id("companyId", input.company_id));
  const auto format = fields::enum_from_text<CsvFormat>(input.format);
  if (!format) return fail(AppError::validation("format", "Choose CSV or TXT."));
  const CsvEntity entity = TRY(read_entity(input.entity));

  csv::RecordWriter writer(*format == CsvFormat::Csv ? ',' : '\t');
  // The mark has to precede the header, because it counts only as the very first bytes of the
  // text.
  writer.append_raw(csv::byte_order_mark);
  auto conn = TRY(pool.acquire());
  CsvExport out;
  // Only the chosen branch runs, and a failure in it returns at once, before a file name or
  // content is set.
  out.row_count = entity == CsvEntity::Items ? TRY(write_items(*conn, company_id, writer))
                                          : TRY(write_customers(*conn, company_id, writer));
  out.file_name = "tallowen-" + input.entity + "." + input.format;
  out.content = writer.take();
  return out;
}

}  // namespace tallowen::csv_transfer
