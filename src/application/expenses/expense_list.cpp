#include <algorithm>

#include "application/expenses/expenses.hpp"
#include "domain/money/limits.hpp"
#include "domain/text/trigram_query.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::expenses {

namespace {

// The filter's fixed pieces; a piece is added only when its filter is in
// use, so the planner sees the plain conditions of the indexes. The vendor's
// name is searched through the few vendors whose name matches, so that
// neither the filter nor the totals join a vendor to every expense (an
// expense without a vendor never matches a search that is not empty).
constexpr std::string_view live_filter = " WHERE e.company_id = ? AND e.deleted_at IS NULL";
constexpr std::string_view search_filter =
    " AND (e.description LIKE ? ESCAPE '\\' OR e.vendor_id IN (SELECT id FROM vendors WHERE name LIKE ? ESCAPE "
    "'\\'))";
// The expenses whose description (the trigram index of the schema) holds
// every three-character piece of the search text, and those of the vendors
// whose name matches: a superset of the matches (the search's set), which
// the search filter then narrows. Parameters: the pieces, company, pattern.
#define TALLOWEN_SEARCH_SET                                                                                   \
  "SELECT r.expense_id AS id FROM expense_search s JOIN expense_search_rows r ON r.row_number = s.rowid WHERE " \
  "expense_search MATCH ? UNION ALL SELECT x.id FROM expenses x WHERE x.company_id = ? AND x.deleted_at IS NULL "  \
  "AND x.vendor_id IN (SELECT id FROM vendors WHERE name LIKE ? ESCAPE '\\')"
constexpr std::string_view search_candidates = " AND e.id IN (" TALLOWEN_SEARCH_SET ")";
// The search's set read once, when it holds at most set_page_limit
// expenses: how many (up to the limit plus one) and their ids as a JSON
// array, which the totals and the page then read instead of the trigram
// index. Parameters: the pieces, company, pattern, the limit plus one.
constexpr std::string_view few_candidates_sql =
    "SELECT count(*) AS count, json_group_array(id) AS ids FROM (" TALLOWEN_SEARCH_SET " LIMIT ?)";
constexpr std::string_view listed_candidates = " AND e.id IN (SELECT value FROM json_each(?))";
#undef TALLOWEN_SEARCH_SET
// The company condition with the company's indexes set aside (the unary
// plus), so that the planner starts from the search's set.
constexpr std::string_view live_filter_from_set = " WHERE +e.company_id = ? AND e.deleted_at IS NULL";
// At most this many searched expenses are read from the search's set; a
// larger set is read in the list's order, where the page fills early.
constexpr std::int64_t set_page_limit = 1000;
// The totals of a larger set read it only when it is small next to the
// expenses a filtered pass over the company would read: each expense of the
// set is found alone by its id (its index entry, then its row), which costs
// about as much as reading this many expenses one after the other (nine on
// companies of 100,000 and 1,000,000 expenses, where the two ways break
// even). A set larger than that (a common word, a vendor of many expenses)
// is summed by the filtered pass.
constexpr std::int64_t lookup_cost_in_rows = 10;
// How many expenses the search's set may hold: the descriptions holding
// every piece of the search (of any company: the count is a bound) and the
// expenses of the vendors whose name matches. Parameters: the pieces,
// company, pattern. Read from the indexes alone.
constexpr std::string_view set_size_sql =
    "SELECT (SELECT count(*) FROM expense_search WHERE expense_search MATCH ?) + (SELECT count(*) FROM expenses x "
    "WHERE x.company_id = ? AND x.deleted_at IS NULL AND x.vendor_id IN (SELECT id FROM vendors WHERE name LIKE ? "
    "ESCAPE '\\'))";
// Whether the filtered pass reads more than a bound of expenses: the
// company's live expenses within the date bounds, counted up to the bound.
constexpr std::string_view pass_size_head = "SELECT count(*) FROM (SELECT 1 FROM expenses e";
constexpr std::string_view pass_size_tail = " LIMIT ?)";
constexpr std::string_view start_filter = " AND e.expense_date >= ?";
constexpr std::string_view end_filter = " AND e.expense_date <= ?";

// The page reads the names of the vendor and category of its rows.
constexpr std::string_view page_head =
    "SELECT e.id, e.vendor_id, v.name AS vendor_name, e.category_id, c.name AS category_name, e.customer_id, "
    "e.project_id, e.expense_date, e.description, e.amount_minor, e.tax_minor, e.currency_code, e.payment_method, "
    "e.is_billable, e.revision, e.updated_at FROM expenses e LEFT JOIN vendors v ON v.id = e.vendor_id LEFT JOIN "
    "expense_categories c ON c.id = e.category_id";
constexpr std::string_view page_order = " ORDER BY e.expense_date DESC, e.updated_at DESC, e.id DESC LIMIT ? OFFSET ?";

// Per currency: how many expenses and the sums of amount and of tax.
constexpr std::string_view totals_head =
    "SELECT e.currency_code AS currency_code, COUNT(*) AS count, checked_sum(e.amount_minor) AS amount_minor, "
    "checked_sum(e.tax_minor) AS tax_minor FROM expenses e";
constexpr std::string_view totals_tail = " GROUP BY e.currency_code ORDER BY e.currency_code";
// A search summed by the filtered pass reads the company's expenses in the
// order of the date index, near the order in which they were written, not
// through the index by currency, whose order is that of no row.
constexpr std::string_view searched_totals_tail = " GROUP BY +e.currency_code ORDER BY e.currency_code";

struct CurrencySums {
  std::string currency_code;
  std::int64_t count = 0;
  std::int64_t amount_minor = 0;
  std::int64_t tax_minor = 0;

  using R = CurrencySums;
  static constexpr auto fields =
      std::make_tuple(field("currency_code", &R::currency_code), field("count", &R::count),
                      field("amount_minor", &R::amount_minor), field("tax_minor", &R::tax_minor));
};

// A small search's set: how many expenses and their ids as a JSON array.
struct ListedSet {
  std::int64_t count = 0;
  std::string ids;

  using R = ListedSet;
  static constexpr auto fields = std::make_tuple(field("count", &R::count), field("ids", &R::ids));
};

constexpr std::string_view company_currency_sql = "SELECT currency_code FROM companies WHERE id = ?";

// A date bound: empty (none) or a valid ISO date, not trimmed.
Result<std::string> date_bound(std::string_view field, const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::string();
  TRY(validation::validate_iso_date(field, *value));
  return *value;
}

}  // namespace

Result<ExpenseList> expense_list(db::Pool& pool, ListExpensesInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  const std::string search(validation::trim_white_space(input.search.value_or(std::string())));
  const std::string start = TRY(date_bound("startDate", input.start_date));
  const std::string end = TRY(date_bound("endDate", input.end_date));
  if (!start.empty() && !end.empty() && start > end)
    return fail(AppError::validation("dateRange", "The start date must not be after the end date."));

  ExpenseList list;
  list.limit = input.limit ? std::clamp<std::int64_t>(*input.limit, 1, 100) : 25;
  list.offset = std::max<std::int64_t>(input.offset.value_or(0), 0);

  std::string filter(live_filter);
  std::vector<db::Bound> params{company};
  // The date bounds, which every filter ends with.
  std::string dates;
  std::vector<db::Bound> date_params;
  for (const auto& [bound, piece] : {std::pair{&start, start_filter}, std::pair{&end, end_filter}}) {
    if (bound->empty()) continue;
    dates += piece;
    date_params.emplace_back(*bound);
  }
  const auto with_dates = [&](std::vector<db::Bound>& values) {
    values.insert(values.end(), date_params.begin(), date_params.end());
  };
  std::string pattern;
  std::string pieces;
  if (!search.empty()) {
    pattern = "%" + validation::escape_like_pattern(search) + "%";
    pieces = text::trigram_match_query(search);
    filter += search_filter;
    params.insert(params.end(), 2, pattern);
  }
  filter += dates;
  with_dates(params);

  auto conn = TRY(pool.acquire());
  // With a search that has pieces, the same filter read from the search's
  // set, when that set is small.
  bool from_set = false;
  std::string filter_from_set;
  std::vector<db::Bound> params_from_set;
  if (!pieces.empty()) {
    const auto few = TRY(db::query_optional<ListedSet>(*conn, few_candidates_sql, pieces, company, pattern,
                                                       set_page_limit + 1));
    if (few && few->count <= set_page_limit) {
      from_set = true;
      filter_from_set = std::string(live_filter_from_set) + std::string(listed_candidates);
      params_from_set = {company, few->ids};
    } else {
      const std::int64_t set_size =
          TRY(db::query_value<std::int64_t>(*conn, set_size_sql, pieces, company, pattern)).value_or(0);
      const std::int64_t bound = set_size * lookup_cost_in_rows;
      std::vector<db::Bound> pass_params{company};
      with_dates(pass_params);
      pass_params.emplace_back(bound);
      const std::int64_t pass_size =
          TRY(db::query_value_bound<std::int64_t>(
                  *conn, std::string(pass_size_head) + std::string(live_filter) + dates + std::string(pass_size_tail),
                  pass_params))
              .value_or(0);
      from_set = pass_size >= bound;
      filter_from_set = std::string(live_filter_from_set) + std::string(search_candidates);
      params_from_set = {company, pieces, company, pattern};
    }
    filter_from_set += std::string(search_filter) + dates;
    params_from_set.insert(params_from_set.end(), 2, pattern);
    with_dates(params_from_set);
  }
  // The totals (and with them the count) first: they tell whether the page
  // is read from the search's set.
  const std::string company_currency =
      TRY(db::query_value<std::string>(*conn, company_currency_sql, company)).value_or(std::string());
  const auto sums = TRY(db::query_all_bound<CurrencySums>(
      *conn,
      std::string(totals_head) + (from_set ? filter_from_set : filter) +
          std::string(search.empty() || from_set ? totals_tail : searched_totals_tail),
      from_set ? params_from_set : params));
  for (const auto& sum : sums) {
    const std::int64_t total_minor = money::held_add(sum.amount_minor, sum.tax_minor);
    list.total += sum.count;
    if (sum.currency_code == company_currency) list.total_minor = total_minor;
    else list.other_currency_totals.push_back({sum.currency_code, total_minor});
  }
  if (from_set && list.total <= set_page_limit) {
    filter = std::move(filter_from_set);
    params = std::move(params_from_set);
  }

  std::vector<db::Bound> page_params = params;
  page_params.emplace_back(list.limit);
  page_params.emplace_back(list.offset);
  auto rows = TRY(db::query_all_bound<ExpenseRow>(*conn, std::string(page_head) + filter + std::string(page_order),
                                                  page_params));
  list.items.reserve(rows.size());
  for (auto& row : rows) {
    ExpenseRecord record{std::move(row), {}};
    record.attachments = TRY(attachments::load_entity_attachments(*conn, company, "expense", record.id));
    list.items.push_back(std::move(record));
  }
  return list;
}

}  // namespace tallowen::expenses
