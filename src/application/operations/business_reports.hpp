#pragma once
// Business reports: twelve small tables computed on demand from a company's
// own records for a date range (both ends included, compared as text).
// Nothing is stored and nothing is written.
//
// Input (`RunReportInput`): companyId (used as it comes), kind (one of the
// twelve names of ReportKind; any other text is refused while the arguments
// are decoded), startDate and endDate ("YYYY-MM-DD"; for "aging" the end
// date is the as-of date and the start date is not used for selection).
//
// Currencies. A report never adds amounts of different currencies: every
// group and every total is kept per currency. Rows come currency by
// currency, the company's currency first, then the others by code; within a
// currency the rows keep the kind's own order. Every money cell is written
// in its row's currency ("USD 12.00" in a MYR company). `totalMinor` and
// `secondaryTotalMinor` are the company currency's figures, and
// `currencyTotals` lists the figures of every currency that appears, the
// company's first (always present, 0 without records).
//
// Failures, in this order, the first answered:
// - startDate, then endDate, not a valid ISO date: the validation error
//   "Use a valid ISO date." on that key;
// - startDate after endDate: the validation error on "dateRange",
//   "The start date must not be after the end date.";
// - no live company with that id: not found;
// - a failing query (an amount sum beyond 64 bits included): the database
//   error.
// Totals over groups are held within plus or minus 2^53 - 1 (the largest
// integer the page holds exactly) instead of overflowing.
//
// Threads: any thread; reads on one pooled connection without a transaction.
// The kinds grouped by tax, customer, item or method and the profit gather
// their groups in a temporary table of that connection (nothing written to
// the file), emptied again before the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::operations {

using fields::field;

enum class ReportKind {
  Sales,
  Payments,
  Outstanding,
  Aging,
  Tax,
  Expenses,
  Profit,
  Customers,
  Items,
  Discounts,
  CreditNotes,
  PaymentMethods,
};

struct RunReportInput {
  std::string company_id;
  ReportKind kind = ReportKind::Sales;
  std::string start_date;
  std::string end_date;

  using I = RunReportInput;
  static constexpr std::string_view record_name = "RunReportInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &I::company_id), field("kind", &I::kind),
                                                 field("start_date", &I::start_date), field("end_date", &I::end_date));
};

// The figures of one currency of a report.
struct ReportCurrencyTotal {
  std::string currency_code;
  std::int64_t total_minor = 0;
  std::optional<std::int64_t> secondary_total_minor;  // "profit" only: the expenses

  using R = ReportCurrencyTotal;
  static constexpr auto fields =
      std::make_tuple(field("currency_code", &R::currency_code), field("total_minor", &R::total_minor),
                      field("secondary_total_minor", &R::secondary_total_minor));
};

struct ReportValue {
  ReportKind kind = ReportKind::Sales;
  std::string title;
  std::string start_date;
  std::string end_date;
  std::string currency_code;  // the company's
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // formatted cells, one per column
  std::int64_t total_minor = 0;                // the company currency's
  std::optional<std::int64_t> secondary_total_minor;
  std::vector<std::int64_t> series;  // the amount of each row, in row order (empty for "outstanding")
  std::vector<ReportCurrencyTotal> currency_totals;

  using R = ReportValue;
  static constexpr auto fields = std::make_tuple(
      field("kind", &R::kind), field("title", &R::title), field("start_date", &R::start_date),
      field("end_date", &R::end_date), field("currency_code", &R::currency_code), field("columns", &R::columns),
      field("rows", &R::rows), field("total_minor", &R::total_minor),
      field("secondary_total_minor", &R::secondary_total_minor), field("series", &R::series),
      field("currency_totals", &R::currency_totals));
};

// The English title of a kind ("Accounts receivable aging").
std::string_view report_title(ReportKind kind);

// The report with its checks (above), on a pooled connection.
Result<ReportValue> build_report(db::Pool& pool, const RunReportInput& input);

// Command report_run.
Result<ReportValue> report_run(db::Pool& pool, RunReportInput input);

}  // namespace tallowen::operations

template <>
struct tallowen::fields::EnumTexts<tallowen::operations::ReportKind> {
  using K = tallowen::operations::ReportKind;
  static constexpr std::array<std::pair<std::string_view, K>, 12> values = {{
      {"sales", K::Sales},
      {"payments", K::Payments},
      {"outstanding", K::Outstanding},
      {"aging", K::Aging},
      {"tax", K::Tax},
      {"expenses", K::Expenses},
      {"profit", K::Profit},
      {"customers", K::Customers},
      {"items", K::Items},
      {"discounts", K::Discounts},
      {"credit_notes", K::CreditNotes},
      {"payment_methods", K::PaymentMethods},
  }};
};
