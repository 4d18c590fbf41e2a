#pragma once
// One page of a company's quotes or invoices: a free-text search, a status
// filter that knows the derived statuses ("overdue", "expired"), the archive
// switch, a fixed choice of sort orders and paging. Reads only, without a
// transaction.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/sales_documents/document_record.hpp"
#include "domain/page.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

// The columns the document list can be ordered by (no column: the latest
// changed first).
enum class DocumentSort { IssueDate, DueDate, Total, Balance };

}  // namespace tallowen::sales_documents

template <>
struct tallowen::fields::EnumTexts<tallowen::sales_documents::DocumentSort> {
  using S = tallowen::sales_documents::DocumentSort;
  static constexpr std::array<std::pair<std::string_view, S>, 4> values = {
      {{"issue_date", S::IssueDate}, {"due_date", S::DueDate}, {"total", S::Total}, {"balance", S::Balance}}};
};

namespace tallowen::sales_documents {

struct ListDocumentsInput {
  std::string company_id;
  DocumentKind kind = DocumentKind::Invoice;
  std::optional<std::string> search;
  std::optional<std::string> status;
  std::optional<bool> archived;
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_direction;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;

  using I = ListDocumentsInput;
  static constexpr std::string_view record_name = "ListDocumentsInput";
  static constexpr auto fields = std::make_tuple(
      db::field("company_id", &I::company_id), db::field("kind", &I::kind),
      db::field("search", &I::search).as(fields::list_search_rule),
      db::field("status", &I::status).texts_of<financial_common::DocumentStatus>(),
      db::field("archived", &I::archived), db::field("sort_by", &I::sort_by).texts_of<DocumentSort>(),
      db::field("sort_direction", &I::sort_direction).texts_of<SortDirection>(), db::field("limit", &I::limit),
      db::field("offset", &I::offset));
};

struct DocumentListRecord {
  std::string id;
  std::optional<std::string> number;
  financial_common::DocumentStatus status{};
  std::string customer_name;
  std::string issue_date;
  std::string due_date;
  std::string currency_code;
  std::int64_t total_minor = 0;
  std::int64_t balance_minor = 0;
  std::int64_t revision = 0;
  std::string updated_at;

  using R = DocumentListRecord;
  static constexpr auto fields = std::make_tuple(
      db::field("id", &R::id), db::field("number", &R::number), db::field("status", &R::status),
      db::field("customer_name", &R::customer_name), db::field("issue_date", &R::issue_date),
      db::field("due_date", &R::due_date), db::field("currency_code", &R::currency_code),
      db::field("total_minor", &R::total_minor), db::field("balance_minor", &R::balance_minor),
      db::field("revision", &R::revision), db::field("updated_at", &R::updated_at));
};

// In this order: companyId required_id; the search by its field's rule
// (one line of at most 500 characters, trimmed; blank: none) and matched
// as a literal substring (ASCII letters in any case) of the number, the
// customer name and, for invoices, the customer reference;
// the status trimmed (blank: all) and one of the kind's statuses, else
// "Choose a supported document status." on status ("overdue" and "expired"
// also match the rows that derive them, and a stored "issued" or
// "partially_paid" filter keeps those rows); archived true lists only
// archived documents, otherwise only the others; sortDirection "asc"
// (absent) or "desc", else "Choose ascending or descending order." on
// sortDirection; sortBy absent or empty (updated_at descending whatever the
// direction), "issue_date", "due_date", "total" or "balance", else "Choose an
// available document column." on sortBy; every order ends with the id
// descending; limit 25 when absent, held to 1..100; offset 0 when absent or
// negative. Deleted documents never appear. A company without documents
// answers an empty page.
Result<Page<DocumentListRecord>> document_list(db::Pool& pool, ListDocumentsInput input);

// The statements of one list call, with the values they bind in order: the
// count of every matching document, run first, and the page's rows. A search
// of three characters or more also has the page picked from the documents
// that the search index names, quicker while they are few.
struct ListStatement {
  std::string sql;
  std::vector<db::Bound> values;
};
struct DocumentListPlan {
  ListStatement count;
  ListStatement page;
  std::optional<ListStatement> page_from_set;
  std::int64_t limit = 0;
  std::int64_t offset = 0;
};
Result<DocumentListPlan> plan_document_list(ListDocumentsInput input);

// Up to how many matching documents a page is picked from the search index's
// set.
inline constexpr std::int64_t set_page_limit = 1000;

// The page statement to run once the count is known.
const ListStatement& page_statement_for(const DocumentListPlan& plan, std::int64_t total);

}  // namespace tallowen::sales_documents
