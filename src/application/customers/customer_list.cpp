#include <algorithm>
#include <array>
#include <variant>

#include "application/customers/customers.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::customers {

namespace {

using Param = std::variant<std::string, std::int64_t>;

// The list's conditions as SQL built from fixed pieces, with the values they
// bind in order.
struct Filter {
  std::string sql;
  std::vector<Param> params;

  void add(std::string_view piece) { sql += piece; }
  template <class... Values>
  void add(std::string_view piece, Values&&... values) {
    sql += piece;
    (params.emplace_back(std::forward<Values>(values)), ...);
  }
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
constexpr std::string_view custom_filter =
    " AND EXISTS(SELECT 1 FROM contact_variable_values v JOIN contact_variable_definitions d ON d.id = v.variable_id "
    "WHERE v.customer_id = c.id AND d.variable_key = ? AND v.value_json LIKE ? ESCAPE '\\')";

// The search: eight columns of the contact and three of any live address,
// each bound to the same pattern.
constexpr std::string_view search_condition =
    " AND (c.first_name LIKE ? ESCAPE '\\' OR c.last_name LIKE ? ESCAPE '\\' OR c.display_name LIKE ? ESCAPE '\\' "
    "OR c.email LIKE ? ESCAPE '\\' OR c.phone LIKE ? ESCAPE '\\' OR c.company_name LIKE ? ESCAPE '\\' "
    "OR c.job_title LIKE ? ESCAPE '\\' OR c.lead_source LIKE ? ESCAPE '\\' "
    "OR EXISTS(SELECT 1 FROM customer_addresses a WHERE a.customer_id = c.id AND a.deleted_at IS NULL AND "
    "(a.line_1 LIKE ? ESCAPE '\\' OR a.postal_code LIKE ? ESCAPE '\\' OR a.country_name LIKE ? ESCAPE '\\')))";
constexpr std::size_t search_parameters = 11;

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

// The WHERE clause that the page query and the count share.
Result<Filter> list_filter(const ListFilters& f) {
  Filter filter;
  filter.add(" WHERE c.company_id = ? AND c.deleted_at IS NULL", f.company_id);
  filter.add(" AND (? = FALSE OR c.is_archived = TRUE)", std::int64_t{f.archived_only});
  filter.add(" AND (? = FALSE OR c.is_archived = FALSE)", std::int64_t{f.active_only});
  filter.add(" AND (? = '' OR c.customer_type = ?)", f.customer_type, f.customer_type);
  filter.add(" AND (? = '' OR c.currency_code = ?)", f.currency_code, f.currency_code);
  if (!f.search.empty()) {
    filter.add(search_condition);
    filter.params.insert(filter.params.end(), search_parameters, contains_pattern(f.search));
  }
  // std::map keeps the keys in ascending byte order.
  for (const auto& [key, text] : f.field_filters) {
    const std::string_view value = validation::trim_white_space(text);
    if (value.empty()) continue;
    const auto column = std::find_if(column_filters.begin(), column_filters.end(),
                                     [&](const ColumnFilter& c) { return c.key == key; });
    if (column != column_filters.end()) {
      filter.add(column->condition, contains_pattern(value));
    } else if (key.starts_with(custom_prefix)) {
      filter.add(custom_filter, key.substr(custom_prefix.size()), contains_pattern(value));
    } else {
      return fail(AppError::validation("fieldFilters", "Unsupported contact filter: " + key + "."));
    }
  }
  return filter;
}

Result<db::Statement> bound_statement(db::Connection& conn, std::string_view sql, const std::vector<Param>& params) {
  auto stmt = TRY(conn.prepare(sql));
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    TRY(std::visit([&](const auto& value) { return stmt.bind(index, value); }, params[i]));
  }
  return stmt;
}

}  // namespace

Result<CustomerPage> list_customers(db::Pool& pool, ListCustomersInput input) {
  ListFilters f;
  f.company_id = TRY(validation::required_text("companyId", input.company_id, 64));
  f.search = validation::trim_white_space(input.search.value_or(std::string()));
  f.customer_type = validation::trim_white_space(input.customer_type.value_or(std::string()));
  if (!f.customer_type.empty() && f.customer_type != "company" && f.customer_type != "individual")
    return fail(AppError::validation("customerType", customer_type_message));
  const std::string currency(validation::trim_white_space(input.currency_code.value_or(std::string())));
  if (!currency.empty()) f.currency_code = TRY(validation::normalize_currency_code(currency));
  CustomerPage page;
  page.limit = input.limit ? std::clamp<std::int64_t>(*input.limit, 1, 100) : 50;
  page.offset = std::max<std::int64_t>(input.offset.value_or(0), 0);
  f.archived_only = input.archived_only;
  f.active_only = !input.include_archived && !input.archived_only;
  f.field_filters = std::move(input.field_filters);

  const Filter filter = TRY(list_filter(f));
  auto conn = TRY(pool.acquire());
  {
    std::vector<Param> params = filter.params;
    params.emplace_back(page.limit);
    params.emplace_back(page.offset);
    const std::string sql = std::string(customer_record_select) + filter.sql +
                            " ORDER BY c.updated_at DESC, c.id DESC LIMIT ? OFFSET ?";
    auto stmt = TRY(bound_statement(*conn, sql, params));
    while (TRY(stmt.step())) page.items.push_back(customer_record_from_row(TRY(db::read_record<CustomerRow>(stmt))));
  }
  {
    auto stmt = TRY(bound_statement(*conn, "SELECT COUNT(*) FROM customers c" + filter.sql, filter.params));
    if (TRY(stmt.step())) page.total = stmt.column_int(0);
  }
  {
    auto stmt = TRY(db::run_query(*conn,
                                  "SELECT DISTINCT currency_code FROM customers WHERE company_id = ? AND "
                                  "deleted_at IS NULL ORDER BY currency_code",
                                  f.company_id));
    while (TRY(stmt.step())) page.currencies.push_back(TRY(db::read_value<std::string>(stmt, 0, "currency_code")));
  }
  return page;
}

}  // namespace tallowen::customers
