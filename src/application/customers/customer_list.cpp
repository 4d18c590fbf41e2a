#include <algorithm>
#include <array>

#include "application/customers/customers.hpp"
#include "domain/text/trigram_query.hpp"
#include "domain/validation/field_rules.hpp"

namespace tallowen::customers {

namespace {

using Param = ListParam;

// The list's conditions as SQL built from fixed pieces, with the values they
// bind in order.
struct Filter {
  std::string sql;
  std::vector<Param> params;
  // Whether a condition names its customers as a set (the search index, a
  // custom-field filter): a count is then cheaper from that set than from
  // every customer of the company.
  bool has_candidates = false;
  // Whether every condition is on a column the kept counts are by
  // (company, currency, archive mark, type; deletion is its own condition):
  // the count then sums those, reading no customer.
  bool on_kept_columns = true;
  // The same conditions over customer_list_counts c (all but the deletion),
  // while on_kept_columns holds.
  std::string kept_sql;

  void add(std::string_view piece) {
    sql += piece;
    kept_sql += piece;
  }
  template <class... Values>
  void add(std::string_view piece, Values&&... values) {
    add(piece);
    (params.emplace_back(std::forward<Values>(values)), ...);
  }
  // Live customers alone; the kept counts hold no other.
  void add_live() { sql += " AND c.deleted_at IS NULL"; }
};

// The table filters on record columns: key, condition with one pattern.
struct ColumnFilter {
  std::string_view key;
  std::string_view condition;
};
constexpr std::array<ColumnFilter, 18> column_filters = {{
    {"address", " AND EXISTS(SELECT 1 FROM customer_addresses a WHERE a.customer_id = c.id AND a.deleted_at IS NULL "
                "AND a.line_1 LIKE ? ESCAPE '\\')"},
    {"birthday", " AND c.birthday LIKE ? ESCAPE '\\'"},
    {"company", " AND c.company_name LIKE ? ESCAPE '\\'"},
    {"consent_status", " AND c.consent_status LIKE ? ESCAPE '\\'"},
    {"country_name", " AND EXISTS(SELECT 1 FROM customer_addresses a WHERE a.customer_id = c.id AND "
                     "a.deleted_at IS NULL AND a.country_name LIKE ? ESCAPE '\\')"},
    {"currency_code", " AND c.currency_code LIKE ? ESCAPE '\\'"},
    {"customer_type", " AND c.customer_type LIKE ? ESCAPE '\\'"},
    {"display_name", " AND c.display_name LIKE ? ESCAPE '\\'"},
    {"email", " AND c.email LIKE ? ESCAPE '\\'"},
    {"first_name", " AND c.first_name LIKE ? ESCAPE '\\'"},
    {"job_title", " AND c.job_title LIKE ? ESCAPE '\\'"},
    {"last_name", " AND c.last_name LIKE ? ESCAPE '\\'"},
    {"lead_source", " AND c.lead_source LIKE ? ESCAPE '\\'"},
    {"payment_terms_days", " AND CAST(c.payment_terms_days AS TEXT) LIKE ? ESCAPE '\\'"},
    {"phone", " AND c.phone LIKE ? ESCAPE '\\'"},
    {"postal_code", " AND EXISTS(SELECT 1 FROM customer_addresses a WHERE a.customer_id = c.id AND "
                    "a.deleted_at IS NULL AND a.postal_code LIKE ? ESCAPE '\\')"},
    {"preferred_language", " AND c.preferred_language LIKE ? ESCAPE '\\'"},
    {"tax_number", " AND c.tax_number LIKE ? ESCAPE '\\'"},
}};

constexpr std::string_view custom_prefix = "custom.";
// The customers holding a matching value of the variable with that key.
constexpr std::string_view custom_filter =
    " AND c.id IN (SELECT v.customer_id FROM contact_variable_definitions d JOIN contact_variable_values v ON "
    "v.variable_id = d.id WHERE d.variable_key = ? AND v.value_json LIKE ? ESCAPE '\\')";

// The search: eight columns of the contact and three of any live address,
// each bound to the same pattern.
constexpr std::string_view search_condition =
    " AND (c.first_name LIKE ? ESCAPE '\\' OR c.last_name LIKE ? ESCAPE '\\' OR c.display_name LIKE ? ESCAPE '\\' "
    "OR c.email LIKE ? ESCAPE '\\' OR c.phone LIKE ? ESCAPE '\\' OR c.company_name LIKE ? ESCAPE '\\' "
    "OR c.job_title LIKE ? ESCAPE '\\' OR c.lead_source LIKE ? ESCAPE '\\' "
    "OR EXISTS(SELECT 1 FROM customer_addresses a WHERE a.customer_id = c.id AND a.deleted_at IS NULL AND "
    "(a.line_1 LIKE ? ESCAPE '\\' OR a.postal_code LIKE ? ESCAPE '\\' OR a.country_name LIKE ? ESCAPE '\\')))";
constexpr std::size_t search_parameters = 11;

// The customers whose searched text holds every three-character piece of the
// search text (the trigram index of the schema): a superset of the matches,
// which the exact condition above then narrows. Texts shorter than three
// characters have no piece and are matched by the exact condition alone.
constexpr std::string_view search_candidates =
    " AND c.id IN (SELECT r.customer_id FROM customer_search s JOIN customer_search_rows r ON r.row_number = s.rowid "
    "WHERE customer_search MATCH ?)";

// The company condition, and the same with the company's index set aside
// (the unary plus), so that the planner starts from a condition's set.
constexpr std::string_view company_condition = " WHERE c.company_id = ?";
constexpr std::string_view company_condition_from_set = " WHERE +c.company_id = ?";

constexpr std::string_view list_order = " ORDER BY c.updated_at DESC, c.id DESC";

std::string contains_pattern(std::string_view text) { return "%" + validation::escape_like_pattern(text) + "%"; }

struct ListFilters {
  std::string company_id;
  std::string search;
  std::string customer_type;
  std::string currency_code;
  bool archived_only = false;
  bool active_only = false;
  std::map<std::string, std::string> field_filters;
};

// The WHERE clause that the page query and the count share. Conditions that
// an input switches off are left out, so the ones that remain can use the
// list's indexes. Without `candidates` a search is the exact condition
// alone, for a page read in the list's order, where the first matches come
// sooner than the search's whole set would be read.
Result<Filter> list_filter(const ListFilters& f, bool candidates = true) {
  Filter filter;
  filter.add(company_condition, f.company_id);
  filter.add_live();
  if (f.archived_only) filter.add(" AND c.is_archived = TRUE");
  if (f.active_only) filter.add(" AND c.is_archived = FALSE");
  if (!f.customer_type.empty()) filter.add(" AND c.customer_type = ?", f.customer_type);
  if (!f.currency_code.empty()) filter.add(" AND c.currency_code = ?", f.currency_code);
  if (!f.search.empty()) {
    filter.on_kept_columns = false;
    if (auto pieces = text::trigram_match_query(f.search); candidates && !pieces.empty()) {
      filter.add(search_candidates, std::move(pieces));
      filter.has_candidates = true;
    }
    filter.add(search_condition);
    filter.params.insert(filter.params.end(), search_parameters, contains_pattern(f.search));
  }
  // std::map keeps the keys in ascending byte order.
  for (const auto& [key, text] : f.field_filters) {
    const std::string_view value = validation::trim_white_space(text);
    if (value.empty()) continue;
    filter.on_kept_columns = false;
    const auto column = std::find_if(column_filters.begin(), column_filters.end(),
                                     [&](const ColumnFilter& c) { return c.key == key; });
    if (column != column_filters.end()) {
      filter.add(column->condition, contains_pattern(value));
    } else if (key.starts_with(custom_prefix)) {
      filter.add(custom_filter, key.substr(custom_prefix.size()), contains_pattern(value));
      filter.has_candidates = true;
    } else {
      return fail(AppError::validation("fieldFilters", "Unsupported contact filter: " + key + "."));
    }
  }
  return filter;
}

}  // namespace

Result<CustomerListPlan> plan_customer_list(ListCustomersInput input) {
  ListFilters f;
  TRY(validation::apply_field_rules(input));
  f.company_id = input.company_id;
  f.search = input.search.value_or(std::string());
  f.customer_type = validation::trim_white_space(input.customer_type.value_or(std::string()));
  if (!f.customer_type.empty()) TRY(customer_type_choice(f.customer_type));
  const std::string currency(validation::trim_white_space(input.currency_code.value_or(std::string())));
  if (!currency.empty()) f.currency_code = TRY(validation::normalize_currency_code(currency));
  CustomerListPlan plan;
  plan.limit = input.limit ? std::clamp<std::int64_t>(*input.limit, 1, 100) : 50;
  plan.offset = std::max<std::int64_t>(input.offset.value_or(0), 0);
  f.archived_only = input.archived_only;
  f.active_only = !input.include_archived && !input.archived_only;
  f.field_filters = std::move(input.field_filters);

  const Filter filter = TRY(list_filter(f));
  const Filter ordered_filter = TRY(list_filter(f, false));
  // The page's customers are picked first, so that their addresses and
  // custom fields are read for them alone, however deep the page. They are
  // picked in the list's order, or, when a condition's set holds few
  // customers, from that set.
  const auto page_statement = [&](std::string_view where, const Filter& conditions) {
    ListStatement page;
    page.sql = std::string(customer_record_select) + " WHERE c.id IN (SELECT c.id FROM customers c" +
               std::string(where) + conditions.sql.substr(company_condition.size()) + std::string(list_order) +
               " LIMIT ? OFFSET ?)" + std::string(list_order);
    page.params = conditions.params;
    page.params.emplace_back(plan.limit);
    page.params.emplace_back(plan.offset);
    return page;
  };
  plan.page = page_statement(company_condition, ordered_filter);
  // With conditions on the kept counts' columns alone the total is their
  // sum; otherwise a count of the matching customers.
  plan.count.sql = filter.on_kept_columns
                       ? "SELECT COALESCE(SUM(c.count), 0) FROM customer_list_counts c" + filter.kept_sql
                       : "SELECT COUNT(*) FROM customers c" + filter.sql;
  plan.count.params = filter.params;
  if (filter.has_candidates) {
    plan.page_from_set = page_statement(company_condition_from_set, filter);
    plan.count.sql = "SELECT COUNT(*) FROM customers c" + std::string(company_condition_from_set) +
                     filter.sql.substr(company_condition.size());
  }
  // Distinct codes in ascending order, one index seek each.
  plan.currencies.sql =
      "WITH RECURSIVE code(value) AS (SELECT MIN(currency_code) FROM customers WHERE company_id = ?1 AND "
      "deleted_at IS NULL UNION ALL SELECT (SELECT MIN(currency_code) FROM customers WHERE company_id = ?1 AND "
      "deleted_at IS NULL AND currency_code > code.value) FROM code WHERE code.value IS NOT NULL) "
      "SELECT value FROM code WHERE value IS NOT NULL";
  plan.currencies.params = {f.company_id};
  return plan;
}

const ListStatement& page_statement_for(const CustomerListPlan& plan, std::int64_t total) {
  return plan.page_from_set && total <= set_page_limit ? *plan.page_from_set : plan.page;
}

Result<CustomerPage> list_customers(db::Pool& pool, ListCustomersInput input) {
  const CustomerListPlan plan = TRY(plan_customer_list(std::move(input)));
  CustomerPage page;
  page.limit = plan.limit;
  page.offset = plan.offset;
  auto conn = TRY(pool.acquire());
  {
    auto stmt = TRY(db::run_bound(*conn, plan.count.sql, plan.count.params));
    if (TRY(stmt.step())) page.total = stmt.column_int(0);
  }
  {
    const ListStatement& statement = page_statement_for(plan, page.total);
    auto stmt = TRY(db::run_bound(*conn, statement.sql, statement.params));
    for (CustomerRow& row : TRY(db::read_all_records<CustomerRow>(stmt)))
      page.items.push_back(customer_record_from_row(std::move(row)));
  }
  {
    auto stmt = TRY(db::run_bound(*conn, plan.currencies.sql, plan.currencies.params));
    while (TRY(stmt.step())) page.currencies.push_back(TRY(db::read_value<std::string>(stmt, 0, "value")));
  }
  return page;
}

}  // namespace tallowen::customers
