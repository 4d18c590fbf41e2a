// The reading side of the CSV layouts: the whole-file rules, the lookups
// loaded once per parse, and the checks of every customer and item row.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "application/catalog/catalog.hpp"
#include "application/csv_transfer/csv_transfer.hpp"
#include "application/customers/customers.hpp"
#include "domain/csv/cell_guards.hpp"
#include "domain/csv/delimited_text.hpp"
#include "domain/customers/contact_variables.hpp"
#include "domain/customers/customer_fields.hpp"
#include "domain/money/limits.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/text/unicode.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::csv_transfer {

namespace {

// The order is a contract: the enum in customer_row, the bits of a row's given mask and the
// indexes 1 and 2 used in parse_csv_transfer all count along this list. A column added or moved
// here has to be added or moved there too. The mask is read as 32 bits, so the 21 names fit.
constexpr std::string_view customer_columns[] = {
    "customer_type", "first_name",  "last_name",          "display_name",  "email",      "phone",
    "address",       "postal_code", "country_name",       "country_code",  "company",    "job_title",
    "birthday",      "preferred_language", "language_code", "tax_number", "currency_code", "lead_source",
    "consent_status", "payment_terms_days", "notes"};
// Indexed by the enum in item_row, so both must keep the same order. read_file also takes this
// list as the headers an item file has to carry.
constexpr std::string_view item_columns[] = {"item_type", "sku",  "name",       "description",
                                             "unit",      "category", "selling_price_minor", "cost_minor",
                                             "currency_code", "tax"};

// Counted in bytes, before any byte order mark is stripped. The refusal spells the limit out as 2
// MB, so the two change together.
constexpr std::size_t max_text_bytes = 2'000'000;
// Blank rows do not count towards this limit. The refusal in read_file repeats the number as text.
constexpr std::size_t max_data_rows = 5000;

AppError csv_error(std::string_view message) { return AppError::validation("csv", std::string(message)); }

// Changes the letters A to Z and leaves other bytes as they are, so multi-byte UTF-8 sequences
// pass through whole and the result does not depend on a locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string trimmed(std::string_view text) { return std::string(text::trim_white_space(text)); }

// A cell the export's formula guard marked reads as it was before (its
// white space trimmed again, for a guarded TAB or CR).
std::string unguarded(const std::string& cell) {
  // The mark is looked for at the very first character, which is why read_file trims a cell before
  // passing it in.
  if (!cell.starts_with('\'')) return cell;
  return trimmed(csv::unguard_csv_cell(cell));
}

// Gives -1 for a name outside the list; has_bit relies on that to answer false.
int column_index(std::span<const std::string_view> columns, std::string_view column) {
  const auto it = std::find(columns.begin(), columns.end(), column);
  return it == columns.end() ? -1 : static_cast<int>(it - columns.begin());
}

bool has_bit(std::uint32_t given, std::span<const std::string_view> columns, std::string_view column) {
  const int index = column_index(columns, column);
  // The index is tested before the shift because shifting by a negative count is undefined. With
  // index 4 and a mask of 18 (binary 10010), the shift leaves 1 and the answer is true.
  return index >= 0 && (given >> index & 1u) != 0;
}

// --- the whole file ------------------------------------------------------------------

struct FileRows {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

// Refusals come in a fixed order: size, header, entity, missing item columns, then the rows one by
// one. The first problem ends the read, unlike the row checks further down, which gather their
// messages. The entity is handed back through the reference because the header check depends on
// it.
Result<FileRows> read_file(std::string_view text, std::string_view entity_name, CsvEntity& entity) {
  if (text.size() > max_text_bytes) return fail(csv_error("CSV files must be 2 MB or smaller."));
  // Stripped before the delimiter is detected and the header is read; otherwise the mark would
  // stick to the first header and that column would not be recognised.
  text = csv::strip_byte_order_marks(text);
  csv::RecordReader reader(text, csv::detect_delimiter(text));
  FileRows file;
  std::vector<std::string> fields;
  // An input with no record at all ends up here as well as one with broken quoting.
  if (reader.next(fields) != csv::RecordReader::Step::Record)
    return fail(csv_error("The CSV header could not be read."));
  // Trimming and lower-casing let a header such as " SKU " match the column sku. The variable
  // columns are matched on this lower-cased form too.
  for (const auto& f : fields) file.headers.push_back(ascii_lower(text::trim_white_space(f)));
  entity = TRY(read_entity(entity_name));
  // Item files must carry every column, even if its cells are empty. Customer files may leave
  // columns out, and such a column then reads as an empty cell. An item file without sku and tax
  // is refused with "Missing columns: sku, tax."
  if (entity == CsvEntity::Items) {
    std::string missing;
    for (auto column : item_columns) {
      if (std::find(file.headers.begin(), file.headers.end(), column) != file.headers.end()) continue;
      if (!missing.empty()) missing += ", ";
      missing += column;
    }
    if (!missing.empty()) return fail(csv_error("Missing columns: " + missing + "."));
  }
  for (;;) {
    const auto step = reader.next(fields);
    if (step == csv::RecordReader::Step::End) break;
    // Every row kept has exactly as many fields as there are headers. Cells and the variable loop
    // in customer_row index rows by header position without a further check, so they depend on
    // this.
    if (step == csv::RecordReader::Step::Unbalanced || fields.size() != file.headers.size())
      return fail(csv_error("A CSV row has invalid quoting or column counts."));
    bool blank = true;
    for (auto& f : fields) {
      // Cells are cleaned here once, so the row checks can treat an empty string as "not given"
      // and need no trimming of their own.
      f = unguarded(trimmed(f));
      blank = blank && f.empty();
    }
    // Blankness is judged after the width check, so a row of empty cells is dropped only if it has
    // the full number of fields.
    if (blank) continue;
    // Tested before the push, so 5000 data rows are accepted and the next non-blank one refuses
    // the whole file.
    if (file.rows.size() == max_data_rows) return fail(csv_error("CSV imports are limited to 5000 rows."));
    // Copied, not moved, because the reader is given the same vector again for the next record.
    file.rows.push_back(fields);
  }
  if (file.rows.empty()) return fail(csv_error("The CSV contains no data rows."));
  return file;
}

// --- lookups ---------------------------------------------------------------------------

struct NameRow {
  std::string name;
  std::string id;
  // These names must match the columns selected by the SQL handed to load_names.
  static constexpr auto fields = std::make_tuple(db::field("name", &NameRow::name), db::field("id", &NameRow::id));
};

// Names lower-cased in full, as the cells are, to their record's id.
using NameTable = std::unordered_map<std::string, std::string>;

// The SQL needs a single placeholder, for the company id. When two names differ only in case they
// share a key, and try_emplace keeps the id of the row that came first.
Result<NameTable> load_names(db::Connection& conn, std::string_view sql, std::string_view company_id) {
  NameTable table;
  for (auto& row : TRY(db::query_all<NameRow>(conn, sql, company_id)))
    table.try_emplace(text::lower_case(row.name), std::move(row.id));
  return table;
}

struct SkuRow {
  std::string id;
  std::string sku;
  // True for an item that is not deleted and that no product variant points to; computed by the
  // query in load_sku_keys.
  bool matchable = false;
  // True when product_catalog has a row for the item. It is passed on to the parsed row and plays
  // no part in whether the SKU is accepted.
  bool in_workspace = false;
  static constexpr auto fields =
      std::make_tuple(db::field("id", &SkuRow::id), db::field("sku", &SkuRow::sku),
                      db::field("matchable", &SkuRow::matchable), db::field("in_workspace", &SkuRow::in_workspace));
};

struct ExistingItem {
  std::string id;
  bool in_workspace = false;
};

// SKU key to the live item that holds it, or to nothing when the key is
// held by a deleted item, a product variant, or more than one item.
using SkuTable = std::unordered_map<std::string, std::optional<ExistingItem>>;

Result<SkuTable> load_sku_keys(db::Connection& conn, std::string_view company_id) {
  SkuTable table;
  // Deleted items are selected on purpose: their SKUs stay in the table as keys without an item,
  // so item_row refuses them instead of treating them as new.
  const auto rows = TRY(db::query_all<SkuRow>(
      conn,
      "SELECT i.id, i.sku, (i.deleted_at IS NULL AND NOT EXISTS(SELECT 1 FROM product_variants pv "
      "WHERE pv.company_id = i.company_id AND pv.item_id = i.id)) AS matchable, "
      "EXISTS(SELECT 1 FROM product_catalog pc WHERE pc.item_id = i.id) AS in_workspace FROM items i WHERE i.company_id = ? AND i.sku IS NOT NULL",
      company_id));
  for (const auto& row : rows) {
    std::string key = text::normalize_sku_key(row.sku);
    // Without this skip, all SKUs that normalise to nothing would meet under one empty key.
    if (key.empty()) continue;
    auto [it, inserted] = table.try_emplace(
        std::move(key), row.matchable ? std::optional(ExistingItem{row.id, row.in_workspace}) : std::nullopt);
    // A second holder makes the key ambiguous, so the item is dropped while the key stays. If
    // items A and B share a key, the entry for A is emptied when B arrives, whichever of them is
    // matchable, and a third holder leaves it empty.
    if (!inserted) it->second.reset();
  }
  return table;
}

struct VariableDefinition {
  std::string variable_key;
  std::string variable_type;
  std::string options_json;
  static constexpr auto fields =
      std::make_tuple(db::field("variable_key", &VariableDefinition::variable_key),
                      db::field("variable_type", &VariableDefinition::variable_type),
                      db::field("options_json", &VariableDefinition::options_json));
};

// A variable's type (none for a stored text outside the list, whose values
// take no rule of a type) and its options.
struct VariableRule {
  std::optional<customers::VariableType> type;
  std::vector<std::string> options;
};

// Archived and deleted definitions are left out, so a column for one of them is reported as an
// unknown variable by customer_row.
Result<std::unordered_map<std::string, VariableRule>> load_variables(db::Connection& conn,
                                                                    std::string_view company_id) {
  std::unordered_map<std::string, VariableRule> table;
  for (auto& row : TRY(db::query_all<VariableDefinition>(
           conn,
           "SELECT variable_key, variable_type, options_json FROM contact_variable_definitions "
           "WHERE company_id = ? AND is_archived = FALSE AND deleted_at IS NULL",
           company_id)))
    table.try_emplace(std::move(row.variable_key),
                      VariableRule{fields::enum_from_text<customers::VariableType>(row.variable_type),
                                   customers::parse_options_json(row.options_json)});
  return table;
}

// --- customer rows -----------------------------------------------------------------------

struct Cells {
  // Both members are references, so a Cells must not outlive the row and the positions it was
  // built from. The views it returns point into the row's strings.
  const std::vector<std::string>& row;
  const std::vector<int>& positions;  // per fixed column, its header index or -1
  std::string_view operator[](std::size_t column) const {
    const int at = positions[column];
    // A column missing from the file and an empty cell look the same to the caller.
    return at < 0 ? std::string_view() : std::string_view(row[static_cast<std::size_t>(at)]);
  }
};

// The result follows the order of the fixed columns, not of the file. For the headers email,
// first_name the entry for first_name is 1, the one for email is 0 and the rest are -1. When a
// header occurs twice, its first position is used.
std::vector<int> positions_of(std::span<const std::string_view> columns, const std::vector<std::string>& headers) {
  std::vector<int> positions;
  for (auto column : columns) {
    const auto it = std::find(headers.begin(), headers.end(), column);
    positions.push_back(it == headers.end() ? -1 : static_cast<int>(it - headers.begin()));
  }
  return positions;
}

std::optional<std::string> present(std::string_view cell) {
  if (cell.empty()) return std::nullopt;
  return std::string(cell);
}

// A checked optional text that passed its check and is present (a value
// that failed counts as absent).
bool passed_and_present(const Result<std::optional<std::string>>& checked) { return checked && checked->has_value(); }

// A whole number with an optional sign, in the signed 64-bit range.
std::optional<std::int64_t> read_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Refuses an empty text and a sign with no digits after it.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tests for overflow before it can happen. With value at 922337203685477580, a digit 7 gives
    // exactly INT64_MAX and passes, while for a digit 8 the bound drops to 922337203685477579 and
    // the number is refused.
    if (value > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // The magnitude is at most INT64_MAX, so the negation cannot overflow.
  return negative ? -value : value;
}

// A text that is no calendar date gives false as well, so the caller needs one message for both
// cases. Today itself is accepted.
bool is_date_not_after(std::string_view text, std::chrono::year_month_day today) {
  const auto date = customers::read_calendar_date(text);
  if (!date) return false;
  const customers::CalendarDate limit{static_cast<int>(today.year()), static_cast<unsigned>(today.month()),
                                      static_cast<unsigned>(today.day())};
  return *date <= limit;
}

bool is_finite_number(std::string_view text) {
  if (!customers::is_decimal_number(text)) return false;
  // strtod needs a terminating null, which a string_view does not promise.
  const std::string copy(text);
  // A number too large for a double comes back from strtod as infinity and is refused.
  return std::isfinite(std::strtod(copy.c_str(), nullptr));
}

// The message of a variable's value, or nothing when it is accepted.
std::optional<std::string> variable_message(const std::string& key, const VariableRule& rule,
                                            std::string_view value) {
  const std::string prefix = "Variable " + key;
  // Applies to every type and runs first, so an over-long value is refused before any parsing. The
  // message repeats the limit as text.
  if (text::count_characters(value) > customers::variable_value_limit) return prefix + " must be 4000 characters or fewer";
  using customers::VariableType;
  // rule.type is an optional: when it is empty it equals none of the types below, so the length
  // limit is the sole rule for such a variable.
  if (rule.type == VariableType::Date) {
    if (!customers::read_calendar_date(value)) return prefix + " must be a valid YYYY-MM-DD date";
  } else if (rule.type == VariableType::Number) {
    if (!is_finite_number(value)) return prefix + " must be a valid number";
  } else if (rule.type == VariableType::Boolean) {
    // Compared exactly, so "True" or "1" is refused.
    if (value != "true" && value != "false") return prefix + " must be true or false";
  } else if (rule.type == VariableType::SingleSelect) {
    if (std::find(rule.options.begin(), rule.options.end(), value) == rule.options.end())
      return prefix + " must use a listed option";
  } else if (rule.type == VariableType::MultiSelect) {
    // The last argument turns exceptions off; malformed JSON comes back as a discarded value,
    // tested next.
    const auto parsed = nlohmann::json::parse(value, nullptr, false);
    // The check that every element is a string must come before the loop below, whose
    // get<std::string>() would throw on another type. An empty array passes.
    if (parsed.is_discarded() || !parsed.is_array() ||
        !std::all_of(parsed.begin(), parsed.end(), [](const auto& e) { return e.is_string(); }))
      return prefix + " must be a JSON array of listed options";
    // With the options red and blue, ["red","green"] is refused because of green, while
    // ["red","red"] passes since repeats are not looked for.
    for (const auto& e : parsed)
      if (std::find(rule.options.begin(), rule.options.end(), e.template get<std::string>()) == rule.options.end())
        return prefix + " contains an unlisted option";
  }
  return std::nullopt;
}

// The column a refusal of the customer's field rules names: the field's key
// in snake case ("countryCode": country_code).
std::string column_of_field(std::string_view key) {
  std::string column;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      column.push_back('_');
      column.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      column.push_back(c);
    }
  }
  return column;
}

// The refusal of the row by the rules every writer of customers applies
// (those of the contact editor, an incomplete contact allowed), as the
// column and the rule's sentence; nothing when the row passes them.
std::optional<std::string> editor_refusal(const CustomerCsvRow& row, std::chrono::year_month_day today) {
  // The fields are copied by hand, so a customer field added to the row must be added here as well
  // or its rule will not run. Contact variables are not part of this check.
  customers::CustomerFieldsInput in;
  in.customer_type = row.customer_type;
  in.first_name = row.first_name;
  in.last_name = row.last_name;
  in.display_name = row.display_name;
  in.display_name_custom = row.display_name_custom;
  in.email = row.email;
  in.phone = row.phone;
  in.address = row.address;
  in.postal_code = row.postal_code;
  in.country_name = row.country_name;
  in.country_code = row.country_code;
  in.company = row.company;
  in.job_title = row.job_title;
  in.birthday = row.birthday;
  in.preferred_language = row.preferred_language;
  in.language_code = row.language_code;
  in.tax_number = row.tax_number;
  in.lead_source = row.lead_source;
  in.consent_status = row.consent_status;
  in.currency_code = row.currency_code;
  in.payment_terms_days = row.payment_terms_days;
  in.notes = row.notes;
  auto checked = customers::normalize_possibly_incomplete_customer_fields(std::move(in), today);
  // The normalised fields are discarded; only the verdict is used, and the parsed row keeps its
  // own values.
  if (checked) return std::nullopt;
  const AppError& error = checked.error();
  // An error that names no field gives its message alone, without a column in front.
  return (error.field().empty() ? std::string() : column_of_field(error.field()) + ": ") + error.message;
}

struct CustomerContext {
  // A view of the currency held by parse_csv_transfer, which outlives the loop over the rows.
  std::string_view company_currency;
  const std::unordered_map<std::string, VariableRule>& variables;
  std::chrono::year_month_day today;
};

// Runs its numbered checks to the end and gathers every message, so the user sees all faults of a
// row at once. The editor's rules run last, and only on a row with no messages so far. The file is
// needed for its headers, which name the variable columns.
CsvRowOutcome customer_row(const ParsedCsv& file, const std::vector<std::string>& row,
                           const std::vector<int>& positions, const CustomerContext& ctx) {
  using namespace validation;
  enum : std::size_t {
    kType, kFirst, kLast, kDisplay, kEmail, kPhone, kAddress, kPostal, kCountryName, kCountryCode, kCompany,
    kJobTitle, kBirthday, kLanguage, kLanguageCode, kTaxNumber, kCurrency, kLeadSource, kConsent, kTerms, kNotes
  };
  const Cells cell{row, positions};
  std::vector<std::string> messages;
  CustomerCsvRow out;
  // The mask records what the cells held, before defaults are filled in. A row with just
  // first_name and email sets bits 1 and 4, giving 18; its customer_type becomes individual but is
  // not marked as given.
  for (std::size_t i = 0; i < positions.size(); ++i)
    if (!cell[i].empty()) out.given |= 1u << i;

  // 1. kind
  out.customer_type = ascii_lower(cell[kType]);
  if (out.customer_type.empty()) out.customer_type = "individual";
  if (!fields::enum_from_text<customers::CustomerType>(out.customer_type))
    messages.emplace_back("customer_type must be company or individual");
  // 2. names
  out.first_name = std::string(cell[kFirst]);
  out.last_name = std::string(cell[kLast]);
  if (count_characters(out.first_name) > customers::name_part_rule.max ||
      count_characters(out.last_name) > customers::name_part_rule.max)
    messages.emplace_back("first_name and last_name must be 80 characters or fewer");
  // 3. display name
  std::string joined = out.first_name;
  // The space goes in only when both parts exist, so a last name alone does not start with one.
  if (!out.last_name.empty()) joined += (joined.empty() ? "" : " ") + out.last_name;
  const std::string display_cell(cell[kDisplay]);
  // The display cell wins, then the joined names, then a fixed text, so the name is never empty.
  out.display_name = !display_cell.empty() ? display_cell : !joined.empty() ? joined : "Incomplete contact";
  if (count_characters(out.display_name) > customers::display_name_rule.max) messages.emplace_back("display_name must be 160 characters or fewer");
  // 4. payment terms
  if (!cell[kTerms].empty()) {
    const auto days = read_integer(cell[kTerms]);
    // Text that is no number and a number out of range share one message. "+30" is read as 30, and
    // both 0 and 3650 are accepted.
    if (!days || *days < 0 || *days > 3650) messages.emplace_back("payment_terms_days must be between 0 and 3650");
    else out.payment_terms_days = *days;
  }
  // 5. currency
  const auto currency =
      require_csv_currency_code(cell[kCurrency].empty() ? ctx.company_currency : cell[kCurrency]);
  // An empty cell has been replaced by the company's currency, which goes through the same check
  // as a typed one.
  if (currency) out.currency_code = *currency;
  else messages.push_back(currency.error().message);
  // 6. e-mail
  const auto email = optional_text("email", present(ascii_lower(cell[kEmail])), fields::email_rule.max);
  // Only the missing @ is reported here. If optional_text refused the value, its own message is
  // added at step 12, so the address does not get both.
  if (email && *email && (*email)->find('@') == std::string::npos) messages.emplace_back("email must be valid");
  // 7. phone
  std::string phone_text;
  // Strips the usual separators before checking: "+60 12-345 6789" becomes "+60123456789", which
  // has 11 digits and passes the range of 7 to 15. Other characters, such as a dot, stay and cause
  // a refusal.
  for (char c : cell[kPhone])
    if (c != ' ' && c != '-' && c != '(' && c != ')') phone_text.push_back(c);
  const auto phone = optional_text("phone", present(phone_text), fields::phone_rule.max);
  if (phone && *phone) {
    const std::string& p = **phone;
    const std::size_t digits = p.size() - 1;
    if (p[0] != '+' || digits < 7 || digits > 15 ||
        !std::all_of(p.begin() + 1, p.end(), [](char c) { return c >= '0' && c <= '9'; }))
      messages.emplace_back("phone must use an international number such as +60123456789");
  }
  // 8. country
  const auto country_name = optional_text("country_name", present(cell[kCountryName]), customers::suggestion_name_rule.max);
  const auto country_code = optional_text("country_code", present(ascii_upper(cell[kCountryCode])), customers::suggestion_code_rule.max);
  // If the name fails its own check while the code is fine, the row gets this message and, at step
  // 12, the one about the name.
  if (passed_and_present(country_name) != passed_and_present(country_code))
    messages.emplace_back("country_name and country_code must be provided together");
  // 9. birthday
  const auto birthday = optional_text("birthday", present(cell[kBirthday]), customers::birthday_rule.max);
  if (birthday && *birthday && !is_date_not_after(**birthday, ctx.today))
    messages.emplace_back("birthday must be a valid date that is not in the future");
  // 10. language
  const auto language = optional_text("preferred_language", present(cell[kLanguage]), customers::suggestion_name_rule.max);
  const auto language_code = optional_text("language_code", present(ascii_lower(cell[kLanguageCode])), customers::suggestion_code_rule.max);
  if (passed_and_present(language) != passed_and_present(language_code))
    messages.emplace_back("preferred_language and language_code must be provided together");
  // 11. consent
  out.consent_status = ascii_lower(cell[kConsent]);
  if (out.consent_status.empty()) out.consent_status = "unknown";
  if (!fields::enum_from_text<customers::ConsentStatus>(out.consent_status))
    messages.emplace_back("consent_status must be unknown, opt_in, or opt_out");
  // 12. text limits, in column order
  auto take = [&](std::optional<std::string>& target, const Result<std::optional<std::string>>& checked) {
    // Results computed in the earlier steps are stored or reported here, so each check runs once
    // even when an earlier step already looked at its value.
    if (checked) target = *checked;
    else messages.push_back(checked.error().message);
  };
  take(out.email, email);
  take(out.phone, phone);
  take(out.address, optional_multiline_text("address", present(cell[kAddress]), fields::address_rule.max));
  take(out.postal_code, optional_text("postal_code", present(cell[kPostal]), customers::postal_code_rule.max));
  take(out.country_name, country_name);
  take(out.country_code, country_code);
  take(out.company, optional_text("company", present(cell[kCompany]), customers::contact_company_rule.max));
  take(out.job_title, optional_text("job_title", present(cell[kJobTitle]), customers::job_title_rule.max));
  take(out.birthday, birthday);
  take(out.preferred_language, language);
  take(out.language_code, language_code);
  take(out.tax_number, optional_text("tax_number", present(cell[kTaxNumber]), fields::tax_number_rule.max));
  take(out.lead_source, optional_text("lead_source", present(cell[kLeadSource]), customers::lead_source_rule.max));
  take(out.notes, optional_multiline_text("notes", present(cell[kNotes]), fields::notes_rule.max));
  // 13. contact variables
  for (std::size_t h = 0; h < file.headers.size(); ++h) {
    const std::string& header = file.headers[h];
    // Headers that are neither fixed columns nor variable columns are ignored without a message.
    if (!header.starts_with(variable_column_prefix)) continue;
    const std::string key = header.substr(variable_column_prefix.size());
    const auto rule = ctx.variables.find(key);
    // Checked before the cell is looked at, so an unknown variable column refuses each data row,
    // including those that leave it empty.
    if (rule == ctx.variables.end()) {
      messages.push_back("Unknown Variable: " + key);
      continue;
    }
    const std::string& value = row[h];
    // An empty cell skips the rules but is still stored below as an empty value, which keeps it
    // distinct from a variable with no column in the file.
    if (!value.empty()) {
      if (auto message = variable_message(key, rule->second, value)) {
        messages.push_back(std::move(*message));
        continue;
      }
    }
    // When a variable column occurs twice, the later accepted value replaces the earlier one,
    // whereas a repeated fixed column uses its first position.
    out.variables.insert_or_assign(key, value);
  }

  if (!messages.empty()) return InvalidCsvRow{std::move(messages)};
  // With the names Ann and Lee, a display cell "Ann Lee" is not custom but "A. Lee" is. An empty
  // cell is not custom either, even though a name was made up for it.
  out.display_name_custom = !display_cell.empty() && display_cell != joined;
  out.is_incomplete = out.first_name.empty() && out.last_name.empty();
  // What the layout lets through must still be a customer the editor can
  // save again.
  if (auto refusal = editor_refusal(out, ctx.today)) return InvalidCsvRow{{std::move(*refusal)}};
  return out;
}

// --- item rows ------------------------------------------------------------------------------

struct ItemContext {
  const NameTable& units;
  const NameTable& categories;
  const NameTable& taxes;
  const SkuTable& existing_skus;
  // The one part of the context that changes: each row adds its key, so the same set has to serve
  // all rows of a file.
  std::unordered_set<std::string>& file_skus;
};

// Gathers messages like customer_row, but its result also depends on the rows before it, through
// the SKU keys they left in the context. Rows must therefore be passed in file order.
CsvRowOutcome item_row(const std::vector<std::string>& row, const std::vector<int>& positions, ItemContext& ctx) {
  using namespace validation;
  // Same order as item_columns.
  enum : std::size_t { kType, kSku, kName, kDescription, kUnit, kCategory, kPrice, kCost, kCurrency, kTax };
  const Cells cell{row, positions};
  std::vector<std::string> messages;
  ItemCsvRow out;
  for (std::size_t i = 0; i < positions.size(); ++i)
    if (!cell[i].empty()) out.given |= 1u << i;

  // 1. kind
  const auto type = required_text("item_type", cell[kType], fields::rule_of<&catalog::SaveItemInput::item_type>.max);
  // A type that required_text refused is reported at step 3 instead, so it gets one message and
  // not two.
  if (type && !fields::enum_from_text<catalog::ItemType>(*type)) messages.emplace_back("item_type must be product or service");
  // 2. SKU: new in the file; held already only by a live item that the import may skip or update
  const auto sku = optional_text("sku", present(cell[kSku]), fields::rule_of<&catalog::SaveItemInput::sku>.max);
  if (sku && *sku) {
    std::string key = text::normalize_sku_key(**sku);
    const auto existing = ctx.existing_skus.find(key);
    // Refused when an earlier row used the key, or when the table has the key without an item
    // behind it. A key that is not in the table at all is a new SKU and passes silently.
    if (ctx.file_skus.contains(key) || (existing != ctx.existing_skus.end() && !existing->second))
      messages.push_back("SKU " + **sku + " already exists");
    else if (existing != ctx.existing_skus.end()) {
      // Not an error: the id is passed on so that the import can decide what to do with the item.
      out.existing_item_id = existing->second->id;
      out.existing_in_workspace = existing->second->in_workspace;
    }
    // The key is recorded even if this row is refused, so a later row with the same SKU is refused
    // too. It comes last because the move leaves key unusable.
    ctx.file_skus.insert(std::move(key));
  }
  // 3. validators
  if (type) out.item_type = *type;
  else messages.push_back(type.error().message);
  auto required = [&](std::string& target, const Result<std::string>& checked) {
    if (checked) target = *checked;
    else messages.push_back(checked.error().message);
  };
  auto optional = [&](std::optional<std::string>& target, const Result<std::optional<std::string>>& checked) {
    if (checked) target = *checked;
    else messages.push_back(checked.error().message);
  };
  required(out.name, required_text("name", cell[kName], fields::rule_of<&catalog::SaveItemInput::name>.max));
  optional(out.sku, sku);
  optional(out.description, optional_multiline_text("description", present(cell[kDescription]), fields::rule_of<&catalog::SaveItemInput::description>.max));
  // An amount the item could not be saved with is refused here as well.
  const auto amount_cell = [](std::string_view text, std::string_view column,
                              bool is_optional) -> Result<std::optional<std::int64_t>> {
    // TRY returns from the lambda, not from item_row, so a bad amount becomes one message and the
    // remaining checks still run.
    auto amount = TRY(parse_minor_amount(text, column, is_optional));
    if (amount) TRY(money::check_amount_limit(column, *amount));
    return amount;
  };
  const auto price = amount_cell(cell[kPrice], "selling_price_minor", false);
  // The price is parsed as mandatory, so an empty cell is left to the parser to judge and is not
  // turned into zero beforehand.
  if (price) out.selling_price_minor = price->value_or(0);
  else messages.push_back(price.error().message);
  const auto cost = amount_cell(cell[kCost], "cost_minor", true);
  // An absent cost stays absent and is not stored as zero.
  if (cost) out.cost_minor = *cost;
  else messages.push_back(cost.error().message);
  // Unlike a customer row, an item row does not fall back to the company's currency.
  required(out.currency_code, require_csv_currency_code(cell[kCurrency]));
  // 4 to 6. references by name
  auto lookup = [&](std::optional<std::string>& target, std::string_view label, const NameTable& table,
                    std::string_view value) {
    // References are optional: an empty cell leaves the id unset without a message.
    if (value.empty()) return;
    // Must fold case with the same function as load_names, or names stored in the table would be
    // missed.
    const auto it = table.find(text::lower_case(value));
    if (it != table.end()) target = it->second;
    else messages.push_back(std::string(label) + " '" + std::string(value) + "' was not found");
  };
  lookup(out.unit_id, "Unit", ctx.units, cell[kUnit]);
  lookup(out.category_id, "Category", ctx.categories, cell[kCategory]);
  lookup(out.tax_id, "Tax", ctx.taxes, cell[kTax]);

  if (!messages.empty()) return InvalidCsvRow{std::move(messages)};
  return out;
}

}  // namespace

Result<CsvEntity> read_entity(std::string_view text) {
  if (const auto entity = fields::enum_from_text<CsvEntity>(text)) return *entity;
  return fail(AppError::validation("entity", "Choose customers or items."));
}

std::string_view entity_text(CsvEntity entity) { return fields::enum_text(entity); }

// The order of the returned names is what positions_of and the row enums build on.
std::span<const std::string_view> columns_of(CsvEntity entity) {
  if (entity == CsvEntity::Customers) return customer_columns;
  return item_columns;
}

// Tells whether the row had a non-empty cell in that column. A name outside the customer columns
// gives false.
bool CustomerCsvRow::gives(std::string_view column) const { return has_bit(given, customer_columns, column); }
bool ItemCsvRow::gives(std::string_view column) const { return has_bit(given, item_columns, column); }

Result<ParsedCsv> parse_csv_transfer(db::Pool& pool, const CsvInput& input) {
  const std::string company_id = TRY(validation::required_id("companyId", input.company_id));
  auto conn = TRY(pool.acquire());
  const auto currency = TRY(db::query_value<std::string>(
      *conn, "SELECT currency_code FROM companies WHERE id = ? AND deleted_at IS NULL", company_id));
  // Covers a deleted company as well as an unknown one. The file is read after this, so a bad file
  // for such a company is still answered with not found.
  if (!currency) return fail(AppError::not_found());

  ParsedCsv parsed;
  // Fills parsed.entity, which columns_of needs just below.
  auto file = TRY(read_file(input.csv_text, input.entity, parsed.entity));
  // Moved in before the loop because customer_row reads the headers from parsed.
  parsed.headers = std::move(file.headers);
  parsed.rows = std::move(file.rows);
  const auto positions = positions_of(columns_of(parsed.entity), parsed.headers);
  parsed.outcomes.reserve(parsed.rows.size());

  if (parsed.entity == CsvEntity::Customers) {
    const auto variables = TRY(load_variables(*conn, company_id));
    // Today is read once, so all rows are judged against the same date even if the parse runs past
    // midnight. The context refers to variables, which must stay alive through the loop.
    const CustomerContext ctx{*currency, variables, customers::local_today()};
    for (const auto& row : parsed.rows) {
      parsed.outcomes.push_back(customer_row(parsed, row, positions, ctx));
      const Cells cell{row, positions};
      // Columns 1 and 2 are first_name and last_name. The flag is taken from the cells and not
      // from the outcome, so rows that were refused get one as well.
      parsed.incomplete.push_back(cell[1].empty() && cell[2].empty());
    }
    return parsed;
  }

  const auto units =
      TRY(load_names(*conn, "SELECT name, id FROM units WHERE company_id = ? AND deleted_at IS NULL", company_id));
  const auto categories = TRY(load_names(
      *conn, "SELECT name, id FROM item_categories WHERE company_id = ? AND deleted_at IS NULL", company_id));
  // Inactive taxes are left out, so a row naming one is told that the tax was not found.
  const auto taxes = TRY(load_names(
      *conn, "SELECT name, id FROM taxes WHERE company_id = ? AND deleted_at IS NULL AND is_active = TRUE",
      company_id));
  const auto existing = TRY(load_sku_keys(*conn, company_id));
  std::unordered_set<std::string> file_skus;
  ItemContext ctx{units, categories, taxes, existing, file_skus};
  for (const auto& row : parsed.rows) {
    parsed.outcomes.push_back(item_row(row, positions, ctx));
    // Items have no notion of incomplete; the entry keeps rows, outcomes and incomplete the same
    // length, with one index for the same row in all three.
    parsed.incomplete.push_back(false);
  }
  return parsed;
}

}  // namespace tallowen::csv_transfer
