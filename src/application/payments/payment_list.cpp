#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "application/payments/payments.hpp"
#include "domain/text/trigram_query.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::payments {

namespace {

// The six orderings: (sortBy, sortDirection) to the ORDER BY text. Every one
// ends on the creation time.
struct Ordering {
  PaymentSort sort;
  SortDirection direction;
  std::string_view sql;
};
constexpr std::array<Ordering, 6> orderings = {{
    {PaymentSort::PaymentDate, SortDirection::Descending, "payment_date DESC, created_at DESC"},
    {PaymentSort::PaymentDate, SortDirection::Ascending, "payment_date ASC, created_at ASC"},
    {PaymentSort::Amount, SortDirection::Descending, "amount_minor DESC, payment_date DESC, created_at DESC"},
    {PaymentSort::Amount, SortDirection::Ascending, "amount_minor ASC, payment_date ASC, created_at ASC"},
    {PaymentSort::Unallocated, SortDirection::Descending,
     "(amount_minor - allocated_minor) DESC, payment_date DESC, created_at DESC"},
    {PaymentSort::Unallocated, SortDirection::Ascending,
     "(amount_minor - allocated_minor) ASC, payment_date ASC, created_at ASC"},
}};

// The filter's fixed pieces; a piece is added only when its filter is in
// use, so the planner sees the plain conditions of the indexes.
constexpr std::string_view active_filter = " WHERE company_id = ? AND deleted_at IS NULL AND archived_at IS NULL";
constexpr std::string_view archived_filter =
    " WHERE company_id = ? AND deleted_at IS NULL AND archived_at IS NOT NULL";
constexpr std::string_view status_filter = " AND status = ?";
constexpr std::string_view method_filter = " AND method = ?";
constexpr std::string_view search_filter =
    " AND (payment_number LIKE ? ESCAPE '\\' OR customer_name_snapshot LIKE ? ESCAPE '\\' OR reference LIKE ? "
    "ESCAPE '\\')";
// The payments whose searched text (the trigram index of the schema) holds
// every three-character piece of the search text: a superset of the
// matches, which the LIKE then narrows.
constexpr std::string_view search_candidates =
    " AND id IN (SELECT r.payment_id FROM payment_search s JOIN payment_search_rows r ON r.row_number = s.rowid "
    "WHERE payment_search MATCH ?)";
// The company condition with the company's indexes set aside (the unary
// plus), so that the planner starts from the search's set.
constexpr std::string_view company_from_set = " WHERE +company_id = ?";

// The active payments without a search: the page is read straight from the
// index of its order, with the creation time (the ordering's last column, which the record does
// not carry) and the row's stored place beside each row.
constexpr std::string_view ordered_head =
    "SELECT p.id, COALESCE(p.payment_number, '') AS payment_number, p.payment_date, "
    "COALESCE(p.customer_name_snapshot, (SELECT display_name FROM customers WHERE id = p.customer_id)) AS "
    "customer_name, p.method, p.amount_minor, p.allocated_minor, p.amount_minor - p.allocated_minor AS "
    "unallocated_minor, p.currency_code, p.reference, p.status, p.revision, p.updated_at, (p.archived_at IS NOT "
    "NULL) AS is_archived, p.created_at AS created_at, p.rowid AS stored_place FROM payments p";

// A search's page and the archive's (no index gives the archive in its
// order: every archived payment is sorted): the page's rows are picked first
// (by rowid, through the filter and the ordering alone); only those rows are
// then read whole, with the customer name's fall-back, and put in the same
// order.
constexpr std::string_view page_head =
    "SELECT p.id, COALESCE(p.payment_number, '') AS payment_number, p.payment_date, "
    "COALESCE(p.customer_name_snapshot, (SELECT display_name FROM customers WHERE id = p.customer_id)) AS "
    "customer_name, p.method, p.amount_minor, p.allocated_minor, p.amount_minor - p.allocated_minor AS "
    "unallocated_minor, p.currency_code, p.reference, p.status, p.revision, p.updated_at, (p.archived_at IS NOT "
    "NULL) AS is_archived FROM payments p WHERE p.rowid IN (SELECT rowid FROM payments";

// At most this many searched payments are read from the search's set; a
// larger set is read in the list's order, where the page fills early.
constexpr std::int64_t set_page_limit = 1000;

// Without a search the total is the kept count of the company's live
// payments of the archive state listed (and of the status and method
// filtered), not a count over every payment.
constexpr std::string_view kept_count_sql =
    "SELECT coalesce(sum(count), 0) FROM payment_list_counts WHERE company_id = ? AND archived = ?";
constexpr std::string_view kept_status_filter = " AND status = ?";
constexpr std::string_view kept_method_filter = " AND method = ?";

// Whether two listed payments are equal on every column of the ordering
// (the creation times compared apart).
bool tied_in_order(PaymentSort sort, const PaymentListRecord& a, const PaymentListRecord& b) {
  if (sort == PaymentSort::Amount && a.amount_minor != b.amount_minor) return false;
  if (sort == PaymentSort::Unallocated && a.unallocated_minor != b.unallocated_minor) return false;
  return a.payment_date == b.payment_date;
}

// Puts items [start, end) in the order of their stored places.
void order_by_stored_place(std::vector<PaymentListRecord>& items, const std::vector<std::int64_t>& stored,
                           std::size_t start, std::size_t end) {
  std::vector<std::pair<std::int64_t, PaymentListRecord>> run;
  run.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) run.emplace_back(stored[i], std::move(items[i]));
  std::sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = start; i < end; ++i) items[i] = std::move(run[i - start].second);
}

// The page read straight from the index of its order. The page holds the
// payments the order puts there; payments equal on every ordered column are
// shown within the page in the order they were stored, as the list has
// always shown them (the index may give them the other way round).
Result<std::vector<PaymentListRecord>> read_ordered_page(db::Statement& stmt, PaymentSort sort) {
  std::vector<PaymentListRecord> items;
  if (!TRY(stmt.step())) return items;
  const auto places = db::column_places<PaymentListRecord>(stmt);
  const int created_place = stmt.column_index("created_at");
  const int stored_place = stmt.column_index("stored_place");
  std::vector<std::int64_t> stored;
  std::string previous_created;
  std::size_t run_start = 0;
  do {
    items.push_back(TRY(db::read_record<PaymentListRecord>(stmt, places)));
    stored.push_back(TRY(db::read_value<std::int64_t>(stmt, stored_place, "stored_place")));
    const std::string_view created = stmt.column_text(created_place);
    const std::size_t last = items.size() - 1;
    if (last > 0 && !(created == previous_created && tied_in_order(sort, items[last - 1], items[last]))) {
      if (last - run_start > 1) order_by_stored_place(items, stored, run_start, last);
      run_start = last;
    }
    previous_created.assign(created);
  } while (TRY(stmt.step()));
  if (items.size() - run_start > 1) order_by_stored_place(items, stored, run_start, items.size());
  return items;
}

}  // namespace

Result<Page<PaymentListRecord>> payment_list(db::Pool& pool, ListPaymentsInput input) {
  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  const std::string search =
      TRY(validation::optional_text("search", std::move(input.search), fields::rule_of<&ListPaymentsInput::search>.max)).value_or(std::string());
  const std::string status(validation::trim_white_space(input.status.value_or(std::string())));
  if (!status.empty() && !fields::enum_from_text<PaymentStatus>(status))
    return fail(AppError::validation("status", "Choose a supported payment status."));
  const std::string method =
      TRY(validation::optional_text("method", std::move(input.method), fields::method_rule.max)).value_or(std::string());
  const std::optional<PaymentSort> sort =
      input.sort_by ? fields::enum_from_text<PaymentSort>(*input.sort_by) : PaymentSort::PaymentDate;
  if (!sort) return fail(AppError::validation("sortBy", "Choose a supported payment sort field."));
  const std::optional<SortDirection> direction =
      input.sort_direction ? fields::enum_from_text<SortDirection>(*input.sort_direction) : SortDirection::Descending;
  if (!direction) return fail(AppError::validation("sortDirection", "Choose ascending or descending order."));
  const auto ordering = std::find_if(orderings.begin(), orderings.end(), [&](const Ordering& o) {
    return o.sort == *sort && o.direction == *direction;
  });

  auto page = page_window<PaymentListRecord>(input.limit, input.offset, 20);

  std::string filter(input.archived.value_or(false) ? archived_filter : active_filter);
  std::vector<db::Bound> params{company};
  if (!status.empty()) {
    filter += status_filter;
    params.emplace_back(status);
  }
  if (!method.empty()) {
    filter += method_filter;
    params.emplace_back(method);
  }
  // With a search, the same filter read from the search's set when that
  // set holds few payments.
  std::string filter_from_set;
  std::vector<db::Bound> params_from_set;
  if (!search.empty()) {
    const std::string pattern = "%" + validation::escape_like_pattern(search) + "%";
    if (std::string pieces = text::trigram_match_query(search); !pieces.empty()) {
      filter_from_set = std::string(company_from_set) +
                        filter.substr(filter.find(" AND ")) + std::string(search_candidates) + std::string(search_filter);
      params_from_set = params;
      params_from_set.emplace_back(std::move(pieces));
      params_from_set.insert(params_from_set.end(), 3, pattern);
    }
    filter += search_filter;
    params.insert(params.end(), 3, pattern);
  }

  auto conn = TRY(pool.acquire());
  const bool counted_from_set = !filter_from_set.empty();
  if (search.empty()) {
    std::string kept_sql(kept_count_sql);
    std::vector<db::Bound> kept_params{company, std::int64_t{input.archived.value_or(false) ? 1 : 0}};
    if (!status.empty()) {
      kept_sql += kept_status_filter;
      kept_params.emplace_back(status);
    }
    if (!method.empty()) {
      kept_sql += kept_method_filter;
      kept_params.emplace_back(method);
    }
    page.total = TRY(db::query_value_bound<std::int64_t>(*conn, kept_sql, kept_params)).value_or(0);
  } else {
    page.total = TRY(db::query_value_bound<std::int64_t>(
                         *conn, "SELECT COUNT(*) FROM payments" + (counted_from_set ? filter_from_set : filter),
                         counted_from_set ? params_from_set : params))
                     .value_or(0);
  }
  if (counted_from_set && page.total <= set_page_limit) {
    filter = std::move(filter_from_set);
    params = std::move(params_from_set);
  }
  std::vector<db::Bound> page_params = params;
  page_params.emplace_back(page.limit);
  page_params.emplace_back(page.offset);
  const std::string order(ordering->sql);
  if (search.empty() && !input.archived.value_or(false)) {
    auto stmt = TRY(db::run_bound(*conn, std::string(ordered_head) + filter + " ORDER BY " + order + " LIMIT ? OFFSET ?",
                                  page_params));
    page.items = TRY(read_ordered_page(stmt, *sort));
    return page;
  }
  const std::string sql =
      std::string(page_head) + filter + " ORDER BY " + order + " LIMIT ? OFFSET ?) ORDER BY " + order;
  page.items = TRY(db::query_all_bound<PaymentListRecord>(*conn, sql, page_params));
  return page;
}

}  // namespace tallowen::payments
