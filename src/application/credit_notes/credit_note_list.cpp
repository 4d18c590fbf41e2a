#include <algorithm>
#include <array>

#include "application/credit_notes/credit_notes.hpp"
#include "domain/text/trigram_query.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::credit_notes {

namespace {

// sortBy to the column ordered by; the direction word comes from the same
// kind of fixed table, never from the input.
struct SortColumn {
  CreditNoteSort key;
  std::string_view column;
};
constexpr std::array<SortColumn, 3> sort_columns = {{
    {CreditNoteSort::CreditDate, "cn.issue_date"},
    {CreditNoteSort::Total, "cn.total_minor"},
    {CreditNoteSort::Available, "cn.available_minor"},
}};

// Ties fall back to the newest row first in both directions; the
// time-ordered id settles rows created within the same second.
constexpr std::string_view tie_order = ", cn.created_at DESC, cn.id DESC";

// The filter's fixed pieces; a piece is added only when its filter is in
// use, so the planner sees the plain conditions of the indexes.
constexpr std::string_view live_filter =
    " WHERE cn.company_id = ? AND cn.deleted_at IS NULL AND cn.archived_at IS NULL";
constexpr std::string_view archived_filter =
    " WHERE cn.company_id = ? AND cn.deleted_at IS NULL AND cn.archived_at IS NOT NULL";
constexpr std::string_view status_filter = " AND cn.status = ?";
constexpr std::string_view search_filter =
    " AND (cn.credit_note_number LIKE ? ESCAPE '\\' OR cn.customer_name_snapshot LIKE ? ESCAPE '\\' OR cn.reason "
    "LIKE ? ESCAPE '\\')";

// The credit notes whose searched text (the trigram index of the schema)
// holds every three-character piece of the search text: a superset of the
// matches, which the LIKE then narrows.
constexpr std::string_view search_candidates =
    " AND cn.id IN (SELECT r.credit_note_id FROM credit_note_search s JOIN credit_note_search_rows r ON "
    "r.row_number = s.rowid WHERE credit_note_search MATCH ?)";
// The company condition with the company's indexes set aside (the unary
// plus), so that the planner starts from the search's set.
constexpr std::string_view company_from_set = " WHERE +cn.company_id = ?";
// At most this many searched credit notes are read from the search's set; a
// larger set is read in the list's order, where the page fills early.
constexpr std::int64_t set_page_limit = 1000;

constexpr std::string_view count_head = "SELECT COUNT(*) FROM credit_notes cn";
// Without a search the total is the kept count of the company's live credit
// notes of the archive state listed (and of the status filtered).
constexpr std::string_view kept_count_sql =
    "SELECT coalesce(sum(count), 0) FROM credit_note_list_counts WHERE company_id = ? AND archived = ?";
constexpr std::string_view kept_status_filter = " AND status = ?";
constexpr std::string_view page_head =
    "SELECT cn.id, cn.credit_note_number, cn.status, cn.issue_date, cn.customer_name_snapshot AS customer_name, "
    "i.invoice_number, cn.currency_code, cn.total_minor, cn.available_minor, cn.revision, cn.updated_at, "
    "(cn.archived_at IS NOT NULL) AS is_archived FROM credit_notes cn LEFT JOIN invoices i ON i.id = cn.invoice_id";

}  // namespace

Result<Page<CreditNoteListRecord>> credit_note_list(db::Pool& pool, ListCreditNotesInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  const std::string search = input.search.value_or(std::string());
  const std::string status(validation::trim_white_space(input.status.value_or(std::string())));
  if (!status.empty() && !fields::enum_from_text<CreditNoteStatus>(status))
    return fail(AppError::validation("status", "Choose a supported credit-note status."));
  const std::optional<CreditNoteSort> sort_by =
      input.sort_by ? fields::enum_from_text<CreditNoteSort>(*input.sort_by) : CreditNoteSort::CreditDate;
  if (!sort_by) return fail(AppError::validation("sortBy", "Choose a supported credit-note sort field."));
  const auto sort = std::find_if(sort_columns.begin(), sort_columns.end(),
                                 [&](const SortColumn& c) { return c.key == *sort_by; });
  const std::optional<SortDirection> direction =
      input.sort_direction ? fields::enum_from_text<SortDirection>(*input.sort_direction) : SortDirection::Descending;
  if (!direction) return fail(AppError::validation("sortDirection", "Choose ascending or descending order."));

  auto page = page_window<CreditNoteListRecord>(input.limit, input.offset, 20);

  std::string filter(input.archived.value_or(false) ? archived_filter : live_filter);
  std::vector<db::Bound> values{company};
  if (!status.empty()) {
    filter += status_filter;
    values.emplace_back(status);
  }
  // With a search, the same filter read from the search's set when that
  // set holds few credit notes.
  std::string filter_from_set;
  std::vector<db::Bound> values_from_set;
  if (!search.empty()) {
    const std::string pattern = "%" + validation::escape_like_pattern(search) + "%";
    if (std::string pieces = text::trigram_match_query(search); !pieces.empty()) {
      filter_from_set = std::string(company_from_set) + filter.substr(filter.find(" AND ")) +
                        std::string(search_candidates) + std::string(search_filter);
      values_from_set = values;
      values_from_set.emplace_back(std::move(pieces));
      values_from_set.insert(values_from_set.end(), 3, pattern);
    }
    filter += search_filter;
    values.insert(values.end(), 3, pattern);
  }

  auto conn = TRY(pool.acquire());
  const bool counted_from_set = !filter_from_set.empty();
  if (search.empty()) {
    std::vector<db::Bound> kept_values{company, std::int64_t{input.archived.value_or(false) ? 1 : 0}};
    if (!status.empty()) kept_values.emplace_back(status);
    page.total = TRY(db::query_value_bound<std::int64_t>(
                         *conn, std::string(kept_count_sql) + (status.empty() ? "" : std::string(kept_status_filter)),
                         kept_values))
                     .value_or(0);
  } else {
    page.total = TRY(db::query_value_bound<std::int64_t>(
                         *conn, std::string(count_head) + (counted_from_set ? filter_from_set : filter),
                         counted_from_set ? values_from_set : values))
                     .value_or(0);
  }
  if (counted_from_set && page.total <= set_page_limit) {
    filter = std::move(filter_from_set);
    values = std::move(values_from_set);
  }
  values.emplace_back(page.limit);
  values.emplace_back(page.offset);
  const std::string sql = std::string(page_head) + filter + " ORDER BY " + std::string(sort->column) +
                          (*direction == SortDirection::Ascending ? " ASC" : " DESC") + std::string(tie_order) + " LIMIT ? OFFSET ?";
  page.items = TRY(db::query_all_bound<CreditNoteListRecord>(*conn, sql, values));
  return page;
}

}  // namespace tallowen::credit_notes
