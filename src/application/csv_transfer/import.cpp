// csv_import: the valid rows of a parsed file written in one transaction.

#include <unordered_map>

#include "application/csv_transfer/csv_transfer.hpp"
#include "application/catalog/catalog.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/contact_change_hooks.hpp"
#include "application/financial_common/record_identity.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::csv_transfer {

namespace {

// Imports parsed customer or item rows for one company inside a single transaction and counts what
// was imported, skipped or left incomplete. import_csv_rows parses and checks the whole file
// first, then sends each valid row through the duplicate strategy to an ImportWriter. Customers
// are written as they are reached, so later rows can match earlier ones, while new items wait in a
// list until write_new_items inserts them together. That call and the audit entry come before the
// commit. csv_import runs the contact hooks only after the transaction has succeeded.
struct MatchRow {
  std::string id;
  std::string updated_at;
  static constexpr auto fields =
      std::make_tuple(db::field("id", &MatchRow::id), db::field("updated_at", &MatchRow::updated_at));
};

// The most recently updated of the two candidates.
std::optional<MatchRow> later(std::optional<MatchRow> a, std::optional<MatchRow> b) {
  if (!a) return b;
  if (!b) return a;
  // The times compare as text and the id breaks a tie, the same order as in the match queries. If
  // both lookups found the same customer the pairs are equal and `a` is returned, which is the
  // same id.
  return std::tie(b->updated_at, b->id) > std::tie(a->updated_at, a->id) ? b : a;
}

// The live customer (archived ones included) that has the row's e-mail or
// phone, the most recently updated first. Rows written earlier in the same
// transaction are seen.
Result<std::optional<std::string>> find_match(db::Connection& conn, std::string_view company_id,
                                              const CustomerCsvRow& row) {
  std::optional<MatchRow> by_email, by_phone;
  // A missing e-mail or phone is not looked up at all, so two customers never match merely because
  // both lack one. The e-mail comparison ignores ASCII case: "Ana@x" finds "ana@x".
  if (row.email) by_email = TRY(db::query_optional<MatchRow>(conn, customer_match_by_email_sql, company_id, *row.email));
  if (row.phone) by_phone = TRY(db::query_optional<MatchRow>(conn, customer_match_by_phone_sql, company_id, *row.phone));
  const auto match = later(std::move(by_email), std::move(by_phone));
  if (!match) return std::optional<std::string>();
  return std::optional<std::string>(match->id);
}

// A stored variable value, read only to compare it with a row in same_extras.
struct StoredValue {
  std::string variable_key;
  std::string value_json;
  static constexpr auto fields = std::make_tuple(db::field("variable_key", &StoredValue::variable_key),
                                                 db::field("value_json", &StoredValue::value_json));
};

struct StoredAddressColumns {
  std::optional<std::string> line_1, postal_code, country_name, country_code;
  using A = StoredAddressColumns;
  static constexpr auto fields =
      std::make_tuple(db::field("line_1", &A::line_1), db::field("postal_code", &A::postal_code),
                      db::field("country_name", &A::country_name), db::field("country_code", &A::country_code));
};

// Returns a reference to the argument's own text or to a static empty string, without a copy. The
// argument must therefore outlive the use of the result; a temporary optional would leave it
// dangling.
const std::string& text_or_blank(const std::optional<std::string>& text) {
  static const std::string blank;
  return text ? *text : blank;
}

// Whether the customer's first billing address and its values of the row's
// variables are what the row says (absent and empty alike).
Result<bool> same_extras(db::Connection& conn, const std::string& id, const CustomerCsvRow& row) {
  // Takes one address, the primary one first and then the oldest. A customer without a billing
  // address is treated as having four blank parts, so it equals a row whose address cells are
  // blank.
  const auto address = TRY(db::query_optional<StoredAddressColumns>(
                           conn,
                           "SELECT line_1, postal_code, country_name, country_code FROM customer_addresses "
                           "WHERE customer_id = ? AND address_type = 'billing' AND deleted_at IS NULL "
                           "ORDER BY is_primary DESC, created_at LIMIT 1",
                           id))
                           .value_or(StoredAddressColumns{});
  if (text_or_blank(address.line_1) != text_or_blank(row.address) ||
      text_or_blank(address.postal_code) != text_or_blank(row.postal_code) ||
      text_or_blank(address.country_name) != text_or_blank(row.country_name) ||
      text_or_blank(address.country_code) != text_or_blank(row.country_code))
    return false;
  // With no variable columns in the row there is nothing left to compare, and the query is spared.
  if (row.variables.empty()) return true;
  std::unordered_map<std::string, std::string> stored;
  for (auto& v : TRY(db::query_all<StoredValue>(
           conn,
           "SELECT d.variable_key, v.value_json FROM contact_variable_values v JOIN contact_variable_definitions d "
           "ON d.id = v.variable_id WHERE v.customer_id = ? AND d.deleted_at IS NULL",
           id)))
    stored.insert_or_assign(std::move(v.variable_key), std::move(v.value_json));
  // Only the row's variables are checked; a stored one that the file has no column for is ignored.
  // A blank cell equals a missing value, but a blank cell against a stored "x" makes the customers
  // differ.
  for (const auto& [key, value] : row.variables) {
    const auto found = stored.find(key);
    if ((found == stored.end() ? std::string() : found->second) != value) return false;
  }
  return true;
}

// The live customer without e-mail and phone that equals the row in every
// column of the layout, the most recently updated first.
Result<std::optional<std::string>> find_equal(db::Connection& conn, std::string_view company_id,
                                              const CustomerCsvRow& row) {
  // The first step narrows by the columns of the customer table, with the values bound in the
  // order of the placeholders. Blank text stands in for null because the query turns null into ''
  // on its side.
  const auto candidates = TRY(db::query_all<MatchRow>(
      conn, customer_match_by_columns_sql, company_id, row.customer_type, row.first_name, row.last_name,
      row.display_name, text_or_blank(row.company), text_or_blank(row.job_title), text_or_blank(row.birthday),
      text_or_blank(row.preferred_language), text_or_blank(row.language_code), text_or_blank(row.tax_number),
      text_or_blank(row.lead_source), text_or_blank(row.notes), row.consent_status, row.currency_code,
      row.payment_terms_days));
  // Address and variables live in other tables, so they are checked per candidate. The list is
  // sorted, so the first that passes is the most recent, and the rest are not read.
  for (const auto& candidate : candidates)
    if (TRY(same_extras(conn, candidate.id, row))) return std::optional<std::string>(candidate.id);
  return std::optional<std::string>();
}

// The stored columns an update may keep.
struct StoredCustomer {
  std::string customer_type;
  std::string first_name;
  std::string last_name;
  std::string display_name;
  bool display_name_custom = false;
  std::optional<std::string> company_name, email, phone, job_title, birthday, preferred_language, language_code,
      tax_number, lead_source, notes;
  std::string consent_status;
  std::string currency_code;
  std::int64_t payment_terms_days = 0;

  using S = StoredCustomer;
  static constexpr auto fields = std::make_tuple(
      db::field("customer_type", &S::customer_type), db::field("first_name", &S::first_name),
      db::field("last_name", &S::last_name), db::field("display_name", &S::display_name),
      db::field("display_name_custom", &S::display_name_custom), db::field("company_name", &S::company_name),
      db::field("email", &S::email), db::field("phone", &S::phone), db::field("job_title", &S::job_title),
      db::field("birthday", &S::birthday), db::field("preferred_language", &S::preferred_language),
      db::field("language_code", &S::language_code), db::field("tax_number", &S::tax_number),
      db::field("lead_source", &S::lead_source), db::field("notes", &S::notes),
      db::field("consent_status", &S::consent_status), db::field("currency_code", &S::currency_code),
      db::field("payment_terms_days", &S::payment_terms_days));
};

// The full billing address, including the three parts the layout lacks, so that an update can
// carry them over to the new address.
struct StoredAddress {
  std::optional<std::string> line_1, line_2, city, state, postal_code, country_name, country_code;
  using A = StoredAddress;
  static constexpr auto fields =
      std::make_tuple(db::field("line_1", &A::line_1), db::field("line_2", &A::line_2), db::field("city", &A::city),
                      db::field("state", &A::state), db::field("postal_code", &A::postal_code),
                      db::field("country_name", &A::country_name), db::field("country_code", &A::country_code));
};

// A country code alone does not count: such a row adds no address and leaves the stored one in
// place.
bool has_address(const CustomerCsvRow& row) { return row.address || row.postal_code || row.country_name; }

// A new item as the import's one insert of them reads it.
struct NewItem {
  // The ids are made when the row is queued. Unit, category and tax arrive as ids already, not as
  // the names found in the file.
  std::string id, item_type;
  products::ProductType product_type = products::ProductType::Physical;
  std::optional<std::string> sku, sku_key;
  std::string name;
  std::optional<std::string> description, unit_id, category_id;
  std::int64_t selling_price_minor = 0;
  std::optional<std::int64_t> cost_minor;
  std::string currency_code;
  std::optional<std::string> tax_id;
  // These names become the JSON keys of the text bound to new_items_insert, so a renamed key has
  // to change in that statement too.
  static constexpr auto fields = std::make_tuple(
      fields::field("id", &NewItem::id), fields::field("itemType", &NewItem::item_type),
      fields::field("productType", &NewItem::product_type), fields::field("sku", &NewItem::sku),
      fields::field("skuKey", &NewItem::sku_key), fields::field("name", &NewItem::name),
      fields::field("description", &NewItem::description), fields::field("unitId", &NewItem::unit_id),
      fields::field("categoryId", &NewItem::category_id),
      fields::field("sellingPriceMinor", &NewItem::selling_price_minor),
      fields::field("costMinor", &NewItem::cost_minor), fields::field("currencyCode", &NewItem::currency_code),
      fields::field("taxId", &NewItem::tax_id));
};

// Writes rows on the connection it is given and begins or commits nothing itself; the caller owns
// the transaction. It must not outlive the connection, and write_new_items has to follow the last
// write_item, or the queued items are lost.
class ImportWriter {
 public:
  ImportWriter(db::Connection& conn, std::string company_id, std::optional<std::string> origin)
      : conn_(conn), company_id_(std::move(company_id)), origin_(std::move(origin)) {}

  // Inserts the customer, or updates `match`; answers whether the written
  // customer is incomplete.
  Result<bool> write_customer(const CustomerCsvRow& row, const std::optional<std::string>& match) {
    if (!match) {
      const std::string id = crypto::uuid_v7();
      TRY(db::execute(
          conn_, import_sql::customer_insert,
          id, company_id_, row.customer_type, row.first_name, row.last_name, row.display_name,
          row.display_name_custom, row.company, row.email, row.phone, row.job_title, row.birthday,
          row.preferred_language, row.language_code, row.tax_number, row.lead_source, row.consent_status,
          row.currency_code, row.payment_terms_days, row.notes, row.is_incomplete, origin_));
      // A new customer has no earlier address, so the empty `kept` leaves the parts missing from
      // the row blank.
      if (has_address(row)) TRY(insert_address(id, row, {}));
      TRY(write_variables(id, row, false));
      return row.is_incomplete;
    }
    return update_customer(*match, row);
  }

  // A new item waits for write_new_items; an existing one is updated now.
  Status write_item(const ItemCsvRow& row) {
    // Derived from the item type for new and existing items alike, so the two columns stay in step
    // when the type changes.
    const products::ProductType product_type = catalog::product_type_of_item(row.item_type);
    // A new item only joins the queue. An existing one goes on to the UPDATE, where each "CASE
    // WHEN ? THEN ?" takes a flag from gives() and then the value: a row that does not give
    // "cost_minor" keeps the stored cost. Type, name, price and currency are set in any case, and
    // the revision rises by one.
    if (!row.existing_item_id) {
      new_items_.push_back(NewItem{crypto::uuid_v7(), row.item_type, product_type, row.sku,
                                   row.sku ? std::optional(text::normalize_sku_key(*row.sku)) : std::nullopt,
                                   row.name, row.description, row.unit_id, row.category_id,
                                   row.selling_price_minor, row.cost_minor, row.currency_code, row.tax_id});
      return {};
    }
    // Only what the file gives changes; the SKU stays as stored.
    TRY(db::execute(
        conn_,
        "UPDATE items SET item_type = ?, product_type = ?, name = ?, description = CASE WHEN ? THEN ? ELSE "
        "description END, unit_id = CASE WHEN ? THEN ? ELSE unit_id END, category_id = CASE WHEN ? THEN ? ELSE "
        "category_id END, selling_price_minor = ?, cost_minor = CASE WHEN ? THEN ? ELSE cost_minor END, "
        "currency_code = ?, default_tax_id = CASE WHEN ? THEN ? ELSE default_tax_id END, revision = revision + 1, "
        "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND deleted_at IS NULL",
        row.item_type, product_type, row.name, row.gives("description"), row.description, row.gives("unit"),
        row.unit_id, row.gives("category"), row.category_id, row.selling_price_minor, row.gives("cost_minor"),
        row.cost_minor, row.currency_code, row.gives("tax"), row.tax_id, *row.existing_item_id, company_id_));
    return {};
  }

  // Inserts the new items in file order, all in one statement. Each item
  // also goes into the items' full-text search index, which flushes what it
  // holds at the end of every writing statement: one statement per item
  // made that flush, not the rows, most of an import's time.
  Status write_new_items() {
    // Also the normal way out for a customer file, which queues nothing.
    if (new_items_.empty()) return {};
    std::string rows;
    // Writing the JSON may throw, while the callers expect a Result; turning the exception into a
    // failure lets them return before the commit.
    try {
      rows = json::write_text(new_items_);
    } catch (const std::exception&) {
      return fail(AppError::internal());
    }
    // All the items travel as one bound text. The company and the origin are bound once, because
    // they are the same for every item.
    TRY(db::execute(conn_, import_sql::new_items_insert, rows, company_id_, origin_));
    // Emptied only after the insert succeeded, so a second call does not insert the same items
    // again.
    new_items_.clear();
    return {};
  }

 private:
  // Only the columns the row gives change; the display name follows the
  // merged names unless one was set by hand; the billing address is
  // replaced only when the row has one, and only the variables it gives.
  Result<bool> update_customer(const std::string& id, const CustomerCsvRow& row) {
    // Looks up by id and company together. If the customer is not found the whole import fails, as
    // the error passes up through every TRY before the commit.
    auto stored = TRY(db::query_optional<StoredCustomer>(conn_, import_sql::customer_stored, id, company_id_));
    if (!stored) return fail(AppError::not_found());
    StoredCustomer& s = *stored;
    // Copies the row's value over the stored one only if the row gives that column. The name is
    // the file's column name, which can differ from the field: "company" fills company_name.
    auto keep = [&](auto& target, const auto& value, std::string_view column) {
      if (row.gives(column)) target = value;
    };
    keep(s.customer_type, row.customer_type, "customer_type");
    keep(s.first_name, row.first_name, "first_name");
    keep(s.last_name, row.last_name, "last_name");
    keep(s.company_name, row.company, "company");
    keep(s.email, row.email, "email");
    keep(s.phone, row.phone, "phone");
    keep(s.job_title, row.job_title, "job_title");
    keep(s.birthday, row.birthday, "birthday");
    // The language and its code move as a pair under one column, so a new language never keeps the
    // code of the old one.
    if (row.gives("preferred_language")) {
      s.preferred_language = row.preferred_language;
      s.language_code = row.language_code;
    }
    keep(s.tax_number, row.tax_number, "tax_number");
    keep(s.lead_source, row.lead_source, "lead_source");
    keep(s.notes, row.notes, "notes");
    keep(s.consent_status, row.consent_status, "consent_status");
    keep(s.currency_code, row.currency_code, "currency_code");
    keep(s.payment_terms_days, row.payment_terms_days, "payment_terms_days");
    // Three cases: a stored name set by hand yields only to another one set by hand; otherwise a
    // given display name is taken with its flag; otherwise the name is built anew from the merged
    // names.
    if (s.display_name_custom && !row.display_name_custom) {
      // a display name set by hand stays
    } else if (row.gives("display_name")) {
      s.display_name = row.display_name;
      s.display_name_custom = row.display_name_custom;
    } else {
      // Uses the merged names, not the row's. With "Ana" "Silva" stored and only the last name
      // "Costa" given, the result is "Ana Costa"; with no first name it is "Costa", without a
      // leading space.
      std::string joined = s.first_name;
      if (!s.last_name.empty()) joined += (joined.empty() ? "" : " ") + s.last_name;
      // With both names empty a fixed text keeps the display name from being blank.
      s.display_name = joined.empty() ? "Incomplete contact" : joined;
      s.display_name_custom = false;
    }
    // Judged after the merge, not by row.is_incomplete: a row without names leaves a customer who
    // already has a name complete.
    const bool incomplete = s.first_name.empty() && s.last_name.empty();
    TRY(db::execute(
        conn_, import_sql::customer_update,
        s.customer_type, s.first_name, s.last_name, s.display_name, s.display_name_custom, s.company_name, s.email,
        s.phone, s.job_title, s.birthday, s.preferred_language, s.language_code, s.tax_number, s.lead_source,
        s.consent_status, s.currency_code, s.payment_terms_days, s.notes, incomplete, id, company_id_));
    if (has_address(row)) {
      // The current address is read before it is retired, because insert_address takes from it
      // what the row leaves blank. Without one, the defaults of an empty StoredAddress apply.
      const auto current = TRY(db::query_optional<StoredAddress>(conn_, import_sql::billing_address, id));
      TRY(db::execute(conn_, import_sql::billing_address_retire, id));
      TRY(insert_address(id, row, current.value_or(StoredAddress{})));
    }
    TRY(write_variables(id, row, true));
    return incomplete;
  }

  // The billing address of the row; parts the row leaves blank come from
  // `kept`, as do the line 2, city and state, which the layout lacks.
  Status insert_address(const std::string& customer_id, const CustomerCsvRow& row, const StoredAddress& kept) {
    const auto line_1 = row.address ? row.address : kept.line_1;
    const auto postal_code = row.postal_code ? row.postal_code : kept.postal_code;
    // Name and code are chosen together by whether the row has a country name. If "Portugal" and
    // "PT" are kept and the row says "Brazil" without a code, the code becomes null instead of
    // staying "PT".
    const bool country = row.country_name.has_value();
    TRY(db::execute(conn_, import_sql::billing_address_insert, crypto::uuid_v7(), customer_id, line_1.value_or(std::string()), kept.line_2, kept.city,
                    kept.state, postal_code, country ? row.country_name : kept.country_name,
                    country ? row.country_code : kept.country_code));
    return {};
  }

  // A new customer stores every variable cell (blank ones as the empty
  // text); an update only the non-blank ones.
  Status write_variables(const std::string& customer_id, const CustomerCsvRow& row, bool only_given) {
    for (const auto& [key, value] : row.variables) {
      // On an update a blank cell means no change, so an import cannot clear a stored value this
      // way.
      if (only_given && value.empty()) continue;
      // The id of each key is looked up once per writer. A file of 500 rows with 3 variable
      // columns needs at most 3 lookups instead of up to 1500.
      auto cached = variable_ids_.find(key);
      if (cached == variable_ids_.end()) {
        const auto id = TRY(db::query_value<std::string>(conn_, import_sql::variable_id, company_id_, key));
        cached = variable_ids_.emplace(key, id).first;
      }
      // A key without a definition is cached as null and its cells are passed over without an
      // error.
      if (!cached->second) continue;
      TRY(db::execute(conn_, import_sql::variable_value_upsert, customer_id, *cached->second, value));
    }
    return {};
  }

  // A reference, not an owner: the connection and its open transaction belong to import_csv_rows.
  db::Connection& conn_;
  std::string company_id_;
  std::optional<std::string> origin_;
  // New items in file order, held until write_new_items.
  std::vector<NewItem> new_items_;
  // Variable key to id; null records that the lookup found none, so it is not repeated.
  std::unordered_map<std::string, std::optional<std::string>> variable_ids_;
};

}  // namespace

// Each names its index: given the choice, the planner walks every customer of
// the company in the order of the update time instead.
const std::string_view customer_match_by_email_sql =
    "SELECT id, updated_at FROM customers INDEXED BY idx_customers_company_email WHERE company_id = ? AND "
    "deleted_at IS NULL AND email = ? COLLATE NOCASE ORDER BY updated_at DESC, id DESC LIMIT 1";

// Finds only customers without e-mail and phone, for rows that lack both. There is no LIMIT,
// because same_extras may reject the first candidate and a later one may still be equal. As with
// the other two, SQLite refuses the statement if the named index does not exist.
const std::string_view customer_match_by_columns_sql =
    "SELECT id, updated_at FROM customers INDEXED BY idx_customers_company_name WHERE company_id = ? AND "
    "deleted_at IS NULL AND coalesce(email, '') = '' AND coalesce(phone, '') = '' AND customer_type = ? AND "
    "coalesce(first_name, '') = ? AND coalesce(last_name, '') = ? AND display_name = ? AND "
    "coalesce(company_name, '') = ? AND coalesce(job_title, '') = ? AND coalesce(birthday, '') = ? AND "
    "coalesce(preferred_language, '') = ? AND coalesce(language_code, '') = ? AND coalesce(tax_number, '') = ? "
    "AND coalesce(lead_source, '') = ? AND coalesce(notes, '') = ? AND consent_status = ? AND currency_code = ? "
    "AND payment_terms_days = ? ORDER BY updated_at DESC, id DESC";

// Spaces, hyphens and round brackets are removed from the stored phone only, so "(01) 23-45" is
// compared as "012345". The bound phone is taken as given and matches only without those
// characters; a plus sign or a dot is kept on both sides.
const std::string_view customer_match_by_phone_sql =
    "SELECT id, updated_at FROM customers INDEXED BY idx_customers_company_phone_digits WHERE company_id = ? AND "
    "deleted_at IS NULL AND replace(replace(replace(replace(phone, ' ', ''), '-', ''), '(', ''), ')', '') = ? "
    "ORDER BY updated_at DESC, id DESC LIMIT 1";

// Fails before the transaction for a bad request or rows that may not be skipped, and returns the
// counts only after the commit.
Result<CsvImportResult> import_csv_rows(db::Pool& pool, const CsvInput& input) {
  const std::string company_id = TRY(validation::required_id("companyId", input.company_id));
  ParsedCsv parsed = TRY(parse_csv_transfer(pool, input));
  // An unknown strategy stays null here and is refused further down, after the check of the rows.
  // Until then the comparison with Duplicate is simply false.
  const std::optional<DuplicateStrategy> strategy = fields::enum_from_text<DuplicateStrategy>(input.duplicate_strategy);

  // An item whose SKU a live item holds cannot be added a second time.
  if (parsed.entity == CsvEntity::Items && strategy == DuplicateStrategy::Duplicate) {
    for (auto& outcome : parsed.outcomes) {
      const auto* item = std::get_if<ItemCsvRow>(&outcome);
      // The message is built from the item before the assignment replaces it; afterwards `item`
      // points to nothing usable. Done before the count below, so these rows are treated like any
      // other invalid row.
      if (item && item->existing_item_id) outcome = InvalidCsvRow{{"SKU " + *item->sku + " already exists"}};
    }
  }
  std::int64_t invalid = 0;
  for (const auto& outcome : parsed.outcomes) invalid += std::holds_alternative<InvalidCsvRow>(outcome) ? 1 : 0;
  const bool has_incomplete = std::find(parsed.incomplete.begin(), parsed.incomplete.end(), true) !=
                              parsed.incomplete.end();
  // One invalid or incomplete row stops the import unless skip_invalid is set. With it set,
  // invalid rows are skipped, but incomplete customers are still imported and counted apart.
  if ((invalid > 0 || has_incomplete) && !input.skip_invalid)
    return fail(AppError::validation("csv", "Fix every invalid row before importing."));
  if (!strategy)
    return fail(AppError::validation("duplicateStrategy", "Choose update, skip, or duplicate."));

  CsvImportResult result;
  result.entity = std::string(entity_text(parsed.entity));
  // Invalid rows are counted here once; in the loop they match neither type and add nothing. Of 10
  // rows with 2 invalid and 3 skipped as duplicates, 5 end up skipped and 5 imported.
  result.skipped_count = invalid;

  auto conn = TRY(pool.acquire());
  // Declared after the connection, so on every return the transaction is destroyed first, while
  // the connection is still held.
  auto tx = TRY(db::Transaction::begin(*conn));
  ImportWriter writer(*conn, company_id, TRY(financial_common::load_installation_id(*conn)));
  for (const auto& outcome : parsed.outcomes) {
    if (const auto* item = std::get_if<ItemCsvRow>(&outcome)) {
      // Items of the product workspace are edited there only.
      if (item->existing_item_id && (*strategy == DuplicateStrategy::Skip || item->existing_in_workspace)) {
        ++result.skipped_count;
        continue;
      }
      TRY(writer.write_item(*item));
      ++result.imported_count;
    } else if (const auto* customer = std::get_if<CustomerCsvRow>(&outcome)) {
      std::optional<std::string> match;
      bool equal = false;
      // Duplicate looks for no match, so each customer row becomes a new customer.
      if (*strategy != DuplicateStrategy::Duplicate) {
        // With an e-mail or phone, either one identifies the customer and the other columns may
        // differ. Without both, only a customer equal in all compared columns counts as the same,
        // so people who merely share a name are not merged.
        if (customer->email || customer->phone) {
          match = TRY(find_match(*conn, company_id, *customer));
        } else {
          match = TRY(find_equal(*conn, company_id, *customer));
          equal = match.has_value();
        }
      }
      if (match && *strategy == DuplicateStrategy::Skip) {
        ++result.skipped_count;
        continue;
      }
      // Reached only under Update, since Skip has already moved on and Duplicate never matches.
      // The row counts as imported, but nothing is written and updated_at stays as it was.
      if (equal) {
        // Updated with nothing to change.
        if (customer->is_incomplete) ++result.incomplete_count;
        ++result.imported_count;
        continue;
      }
      if (TRY(writer.write_customer(*customer, match))) ++result.incomplete_count;
      ++result.imported_count;
    }
  }
  // Has to come after the loop and before the commit, because the new items counted above exist
  // only in the writer's list until now.
  TRY(writer.write_new_items());
  const std::string count = std::to_string(result.imported_count);
  // Part of the same transaction, so the entry exists only if the import does. It is written even
  // when the count is 0.
  TRY(financial_common::insert_audit_log(*conn, company_id, result.entity, crypto::uuid_v7(), "imported",
                                         "Imported " + count + " " + result.entity,
                                         "{\"rowCount\":" + count + "}"));
  TRY(tx.commit());
  return result;
}

Result<CsvImportResult> csv_import(db::Pool& pool, CsvInput input) {
  auto result = TRY(import_csv_rows(pool, input));
  // Runs once import_csv_rows has returned, so the changes are committed and its connection has
  // been given back. The company id is trimmed here because the input still holds the text as it
  // was sent.
  if (result.entity == entity_text(CsvEntity::Customers)) financial_common::run_contact_change_hooks(pool, validation::trim_white_space(input.company_id));
  return result;
}

}  // namespace tallowen::csv_transfer
