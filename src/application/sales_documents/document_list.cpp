#include "application/sales_documents/document_list.hpp"
#include "application/financial_common/invoice_status.hpp"

#include <algorithm>
#include <vector>

#include "domain/text/trigram_query.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

namespace {

// The fixed pieces every statement is made of; no input text is ever part
// of the SQL.
struct ListPieces {
  std::string_view select;           // up to "WHERE company_id = ? AND deleted_at IS NULL AND "
  std::string_view count;            // the same for the count
  std::string_view tally;            // the kept count of the company's documents of this kind, up to "archived = "
  std::string_view table;
  std::string_view derived_status;   // "overdue" or "expired"
  std::string_view deriving;         // the documents that read as that status without being stored so
  std::string_view search_filter;    // the LIKE on every searched column (one pattern each)
  // The documents whose searched text (the trigram index of the schema)
  // holds every three-character piece of the search text: a superset of the
  // matches, which the LIKE then narrows.
  std::string_view search_candidates;
  int searched_columns;
  std::array<financial_common::DocumentStatus, 6> statuses;  // the statuses this kind can be filtered by
};

constexpr ListPieces invoice_pieces = {
    "SELECT id, invoice_number AS number, " TALLOWEN_SHOWN_INVOICE_STATUS " AS status, customer_name_snapshot AS "
    "customer_name, issue_date, due_date, currency_code, total_minor, balance_minor, revision, updated_at FROM "
    "invoices WHERE company_id = ? AND deleted_at IS NULL AND ",
    "SELECT COUNT(*) AS count FROM invoices WHERE company_id = ? AND deleted_at IS NULL AND ",
    "SELECT COALESCE(SUM(count), 0) FROM document_list_counts WHERE company_id = ? AND kind = 'invoice' AND "
    "archived = ",
    "invoices",
    "overdue",
    TALLOWEN_INVOICE_PAST_DUE,
    " AND (invoice_number LIKE ? ESCAPE '\\' OR customer_name_snapshot LIKE ? ESCAPE '\\' OR customer_reference "
    "LIKE ? ESCAPE '\\')",
    " AND id IN (SELECT r.invoice_id FROM invoice_search s JOIN invoice_search_rows r ON r.row_number = s.rowid "
    "WHERE invoice_search MATCH ?)",
    3,
    {financial_common::DocumentStatus::Draft, financial_common::DocumentStatus::Issued,
     financial_common::DocumentStatus::PartiallyPaid, financial_common::DocumentStatus::Paid,
     financial_common::DocumentStatus::Overdue, financial_common::DocumentStatus::Void}};

constexpr ListPieces quote_pieces = {
    "SELECT id, quote_number AS number, CASE WHEN status = 'issued' AND expiry_date < date('now') THEN 'expired' "
    "ELSE status END AS status, customer_name_snapshot AS customer_name, issue_date, expiry_date AS due_date, "
    "currency_code, total_minor, total_minor AS balance_minor, revision, updated_at FROM quotes WHERE company_id = "
    "? AND deleted_at IS NULL AND ",
    "SELECT COUNT(*) AS count FROM quotes WHERE company_id = ? AND deleted_at IS NULL AND ",
    "SELECT COALESCE(SUM(count), 0) FROM document_list_counts WHERE company_id = ? AND kind = 'quote' AND "
    "archived = ",
    "quotes",
    "expired",
    "status = 'issued' AND expiry_date < date('now')",
    " AND (quote_number LIKE ? ESCAPE '\\' OR customer_name_snapshot LIKE ? ESCAPE '\\')",
    " AND id IN (SELECT r.quote_id FROM quote_search s JOIN quote_search_rows r ON r.row_number = s.rowid WHERE "
    "quote_search MATCH ?)",
    2,
    {financial_common::DocumentStatus::Draft, financial_common::DocumentStatus::Issued,
     financial_common::DocumentStatus::Accepted, financial_common::DocumentStatus::Rejected,
     financial_common::DocumentStatus::Expired, financial_common::DocumentStatus::Converted}};

constexpr std::string_view stored_status_filter = " AND status = ?";

struct SortChoice {
  DocumentSort key;
  std::string_view invoice_asc, invoice_desc, quote_asc, quote_desc;
};

constexpr SortChoice sort_choices[] = {
    {DocumentSort::IssueDate, "issue_date ASC", "issue_date DESC", "issue_date ASC", "issue_date DESC"},
    {DocumentSort::DueDate, "due_date ASC", "due_date DESC", "expiry_date ASC", "expiry_date DESC"},
    {DocumentSort::Total, "total_minor ASC", "total_minor DESC", "total_minor ASC", "total_minor DESC"},
    {DocumentSort::Balance, "balance_minor ASC", "balance_minor DESC", "total_minor ASC", "total_minor DESC"},
};

constexpr std::string_view default_order = "updated_at DESC";
constexpr std::int64_t default_limit = 25;
constexpr std::int64_t max_limit = 100;

struct CountRow {
  std::int64_t count = 0;
  static constexpr auto fields = std::make_tuple(db::field("count", &CountRow::count));
};

}  // namespace

Result<DocumentListPlan> plan_document_list(ListDocumentsInput input) {
  const bool invoice = input.kind == DocumentKind::Invoice;
  const ListPieces& pieces = invoice ? invoice_pieces : quote_pieces;

  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  TRY(validation::apply_field_rules(input));
  const std::string search = input.search.value_or(std::string());
  const std::string status(validation::trim_white_space(input.status.value_or("")));
  // No status (absent, null or "") lists every status; a status of the
  // other kind is refused like an unknown one.
  const std::optional<financial_common::DocumentStatus> chosen =
      fields::enum_from_text<financial_common::DocumentStatus>(status);
  if (!status.empty() &&
      (!chosen || std::find(pieces.statuses.begin(), pieces.statuses.end(), *chosen) == pieces.statuses.end()))
    return fail(AppError::validation("status", "Choose a supported document status."));
  const bool archived = input.archived.value_or(false);
  const std::optional<SortDirection> direction =
      input.sort_direction ? fields::enum_from_text<SortDirection>(*input.sort_direction) : SortDirection::Ascending;
  if (!direction) return fail(AppError::validation("sortDirection", "Choose ascending or descending order."));
  std::string_view order = default_order;
  // No column (absent, null or "") keeps the latest changed first.
  if (input.sort_by && !input.sort_by->empty()) {
    const std::optional<DocumentSort> sort = fields::enum_from_text<DocumentSort>(*input.sort_by);
    const SortChoice* choice = nullptr;
    for (const auto& c : sort_choices)
      if (sort && c.key == *sort) choice = &c;
    if (choice == nullptr) return fail(AppError::validation("sortBy", "Choose an available document column."));
    const bool ascending = *direction == SortDirection::Ascending;
    order = invoice ? (ascending ? choice->invoice_asc : choice->invoice_desc)
                    : (ascending ? choice->quote_asc : choice->quote_desc);
  }
  const std::int64_t limit = std::clamp<std::int64_t>(input.limit.value_or(default_limit), 1, max_limit);
  const std::int64_t offset = std::max<std::int64_t>(input.offset.value_or(0), 0);

  // The filters, from fixed pieces, and their values in order.
  const std::string archive(archived ? "archived_at IS NOT NULL" : "archived_at IS NULL");
  std::string filters = archive;
  std::vector<db::Bound> values{company};
  if (!status.empty()) {
    if (status == pieces.derived_status) {
      filters += " AND (status = '" + std::string(pieces.derived_status) + "' OR (" + std::string(pieces.deriving) +
                 "))";
    } else {
      filters += stored_status_filter;
      values.emplace_back(status);
    }
  }
  // With a search, the same filters narrowed first to the documents whose
  // searched text holds every three-character piece of the search text.
  std::string filters_from_set;
  std::vector<db::Bound> values_from_set;
  if (!search.empty()) {
    if (std::string pieces_query = text::trigram_match_query(search); !pieces_query.empty()) {
      filters_from_set = filters + std::string(pieces.search_candidates);
      values_from_set = values;
      values_from_set.emplace_back(std::move(pieces_query));
    }
    const std::string pattern = "%" + validation::escape_like_pattern(search) + "%";
    filters += pieces.search_filter;
    for (int i = 0; i < pieces.searched_columns; ++i) values.emplace_back(pattern);
    if (!filters_from_set.empty()) {
      filters_from_set += pieces.search_filter;
      for (int i = 0; i < pieces.searched_columns; ++i) values_from_set.emplace_back(pattern);
    }
  }

  DocumentListPlan plan;
  const auto page_statement = [&](const std::string& where, std::vector<db::Bound> bound) {
    ListStatement page{std::string(pieces.select) + where + " ORDER BY " + std::string(order) +
                           ", id DESC LIMIT ? OFFSET ?",
                       std::move(bound)};
    page.values.emplace_back(limit);
    page.values.emplace_back(offset);
    return page;
  };
  plan.page = page_statement(filters, values);
  if (!filters_from_set.empty()) plan.page_from_set = page_statement(filters_from_set, values_from_set);
  std::string& count_sql = plan.count.sql;
  if (search.empty()) {
    // Without a search the total is read from the kept counts by archive
    // state and stored status, with the documents that derive the filtered
    // status counted on their own index.
    count_sql = std::string(pieces.tally) + (archived ? "1" : "0");
    plan.count.values = {company};
    if (!status.empty()) {
      count_sql += stored_status_filter;
      plan.count.values.emplace_back(status);
    }
    if (status == pieces.derived_status) {
      count_sql = "SELECT (" + count_sql + ") + (SELECT COUNT(*) FROM " + std::string(pieces.table) +
                  " WHERE company_id = ?1 AND deleted_at IS NULL AND " + archive + " AND " +
                  std::string(pieces.deriving) + ")";
    }
    count_sql = "SELECT (" + count_sql + ") AS count";
  } else if (plan.page_from_set) {
    count_sql = std::string(pieces.count) + filters_from_set;
    plan.count.values = std::move(values_from_set);
  } else {
    count_sql = std::string(pieces.count) + filters;
    plan.count.values = std::move(values);
  }
  plan.limit = limit;
  plan.offset = offset;
  return plan;
}

const ListStatement& page_statement_for(const DocumentListPlan& plan, std::int64_t total) {
  return plan.page_from_set && total <= set_page_limit ? *plan.page_from_set : plan.page;
}

Result<Page<DocumentListRecord>> document_list(db::Pool& pool, ListDocumentsInput input) {
  const DocumentListPlan plan = TRY(plan_document_list(std::move(input)));
  auto conn = TRY(pool.acquire());
  Page<DocumentListRecord> page;
  const auto counted = TRY(db::query_all_bound<CountRow>(*conn, plan.count.sql, plan.count.values));
  page.total = counted.empty() ? 0 : counted.front().count;
  const ListStatement& rows = page_statement_for(plan, page.total);
  page.items = TRY(db::query_all_bound<DocumentListRecord>(*conn, rows.sql, rows.values));
  page.limit = plan.limit;
  page.offset = plan.offset;
  return page;
}

}  // namespace tallowen::sales_documents
