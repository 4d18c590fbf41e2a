#include "application/operations/business_reports.hpp"
#include "application/financial_common/invoice_status.hpp"

#include <array>
#include <map>

#include "domain/money/limits.hpp"
#include "domain/printing/document_text.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::operations {

namespace {

// Every statement binds ?1 company, ?2 start date, ?3 end date and, where
// rows are ordered, ?4 the company's currency (which sorts first).

// Sales documents of the range, over `invoices i`.
#define TALLOWEN_SALES_DOCUMENTS                                                                              \
  " i.company_id = ?1 AND i.deleted_at IS NULL AND i.status NOT IN ('draft', 'void') AND i.issue_date BETWEEN " \
  "?2 AND ?3 "
// Posted payments of the range, over `payments p`.
#define TALLOWEN_POSTED_PAYMENTS \
  " p.company_id = ?1 AND p.deleted_at IS NULL AND p.status = 'posted' AND p.payment_date BETWEEN ?2 AND ?3 "
// Live expenses of the range, over `expenses e`.
#define TALLOWEN_LIVE_EXPENSES " e.company_id = ?1 AND e.deleted_at IS NULL AND e.expense_date BETWEEN ?2 AND ?3 "
// Open invoices, over `invoices i`.
#define TALLOWEN_OPEN_INVOICES                                                                                   \
  " i.company_id = ?1 AND i.deleted_at IS NULL AND i.status IN " TALLOWEN_OPEN_INVOICE_STATUSES " AND " \
  "i.balance_minor > 0 "
// Rows of the company's currency first, then the other currencies by code.
#define TALLOWEN_CURRENCY_ORDER(alias) " ORDER BY " alias ".currency_code <> ?4, " alias ".currency_code, "

// Grouped kinds: (currency_code, label, count, amount).
constexpr std::string_view sales_sql =
    "SELECT i.currency_code, i.issue_date AS label, count(*) AS count, checked_sum(i.total_minor) AS amount FROM invoices i "
    "WHERE" TALLOWEN_SALES_DOCUMENTS "GROUP BY i.currency_code, i.issue_date" TALLOWEN_CURRENCY_ORDER("i")
    "i.issue_date";

constexpr std::string_view payments_sql =
    "SELECT p.currency_code, p.payment_date AS label, count(*) AS count, checked_sum(p.amount_minor) AS amount FROM "
    "payments p WHERE" TALLOWEN_POSTED_PAYMENTS "GROUP BY p.currency_code, p.payment_date" TALLOWEN_CURRENCY_ORDER(
        "p") "p.payment_date";

// The tax, item and aging reports group by "+i.currency_code": the same
// value, but not an index column, so that the invoices are read through the
// report indexes that carry what the report reads (idx_invoices_report_sales,
// idx_invoices_report_open) rather than through the dashboard's, ordered by
// currency, which would read every invoice's row.
constexpr std::string_view tax_sql =
    "SELECT i.currency_code, coalesce(nullif(l.tax_name_snapshot, ''), 'No tax') AS label, count(DISTINCT i.id) AS "
    "count, checked_sum(l.line_tax_minor) AS amount FROM invoices i JOIN invoice_items l ON l.invoice_id = i.id "
    "WHERE" TALLOWEN_SALES_DOCUMENTS "GROUP BY +i.currency_code, label" TALLOWEN_CURRENCY_ORDER("i")
    "amount DESC, label";

constexpr std::string_view expenses_sql =
    "SELECT e.currency_code, e.expense_date AS label, count(*) AS count, checked_sum(e.amount_minor + e.tax_minor) AS amount "
    "FROM expenses e WHERE" TALLOWEN_LIVE_EXPENSES "GROUP BY e.currency_code, e.expense_date" TALLOWEN_CURRENCY_ORDER(
        "e") "e.expense_date";

constexpr std::string_view customers_sql =
    "SELECT i.currency_code, i.customer_name_snapshot AS label, count(*) AS count, checked_sum(i.total_minor) AS amount "
    "FROM invoices i WHERE" TALLOWEN_SALES_DOCUMENTS "GROUP BY i.currency_code, i.customer_name_snapshot"
    TALLOWEN_CURRENCY_ORDER("i") "amount DESC, label";

constexpr std::string_view items_sql =
    "SELECT i.currency_code, l.description_snapshot AS label, count(*) AS count, checked_sum(l.line_total_minor) AS amount "
    "FROM invoices i JOIN invoice_items l ON l.invoice_id = i.id WHERE" TALLOWEN_SALES_DOCUMENTS
    "GROUP BY +i.currency_code, l.description_snapshot" TALLOWEN_CURRENCY_ORDER("i") "amount DESC, label";

// Lines without a discount add nothing; leaving them out lets the sum read
// only the discounted lines' index.
constexpr std::string_view discounts_sql =
    "SELECT i.currency_code, i.customer_name_snapshot AS label, count(*) AS count, checked_sum(i.discount_minor + "
    "(SELECT coalesce(checked_sum(l.line_discount_minor), 0) FROM invoice_items l WHERE l.invoice_id = i.id AND "
    "l.line_discount_minor <> 0)) AS amount "
    "FROM invoices i WHERE" TALLOWEN_SALES_DOCUMENTS "GROUP BY i.currency_code, i.customer_name_snapshot"
    TALLOWEN_CURRENCY_ORDER("i") "amount DESC, label";

constexpr std::string_view credit_notes_sql =
    "SELECT c.currency_code, c.customer_name_snapshot AS label, count(*) AS count, checked_sum(c.total_minor) AS amount "
    "FROM credit_notes c WHERE c.company_id = ?1 AND c.deleted_at IS NULL AND c.status NOT IN ('draft', 'void') "
    "AND c.issue_date BETWEEN ?2 AND ?3 GROUP BY c.currency_code, c.customer_name_snapshot" TALLOWEN_CURRENCY_ORDER(
        "c") "amount DESC, label";

constexpr std::string_view payment_methods_sql =
    "SELECT p.currency_code, p.method AS label, count(*) AS count, checked_sum(p.amount_minor) AS amount FROM payments p "
    "WHERE" TALLOWEN_POSTED_PAYMENTS "GROUP BY p.currency_code, p.method" TALLOWEN_CURRENCY_ORDER("p")
    "amount DESC, label";

// Aging: every open invoice by its days past due on the as-of date ?3,
// buckets ranked 0 ("Current") to 4 ("90+ days").
constexpr std::string_view aging_sql =
    "SELECT b.currency_code, CASE b.bucket WHEN 0 THEN 'Current' WHEN 1 THEN '1-30 days' WHEN 2 THEN '31-60 days' "
    "WHEN 3 THEN '61-90 days' ELSE '90+ days' END AS label, count(*) AS count, checked_sum(b.balance_minor) AS amount FROM "
    "(SELECT i.currency_code, i.balance_minor, CASE WHEN julianday(?3) - julianday(i.due_date) <= 0 THEN 0 WHEN "
    "julianday(?3) - julianday(i.due_date) <= 30 THEN 1 WHEN julianday(?3) - julianday(i.due_date) <= 60 THEN 2 "
    "WHEN julianday(?3) - julianday(i.due_date) <= 90 THEN 3 ELSE 4 END AS bucket FROM invoices i "
    "WHERE" TALLOWEN_OPEN_INVOICES ") b GROUP BY +b.currency_code, b.bucket" TALLOWEN_CURRENCY_ORDER("b") "b.bucket";

// Outstanding: one row per open invoice issued in the range.
constexpr std::string_view outstanding_sql =
    "SELECT i.currency_code, coalesce(nullif(i.invoice_number, ''), 'Draft') AS invoice_number, "
    "i.customer_name_snapshot, i.due_date, i.balance_minor FROM invoices i WHERE" TALLOWEN_OPEN_INVOICES
    "AND i.issue_date BETWEEN ?2 AND ?3" TALLOWEN_CURRENCY_ORDER("i") "i.due_date, i.invoice_number, i.id";

// Profit: sales and expenses of the range per currency.
constexpr std::string_view profit_sales_sql =
    "SELECT i.currency_code, checked_sum(i.total_minor) AS amount FROM invoices i WHERE" TALLOWEN_SALES_DOCUMENTS
    "GROUP BY i.currency_code";
constexpr std::string_view profit_expenses_sql =
    "SELECT e.currency_code, checked_sum(e.amount_minor + e.tax_minor) AS amount FROM expenses e "
    "WHERE" TALLOWEN_LIVE_EXPENSES "GROUP BY e.currency_code";

#undef TALLOWEN_SALES_DOCUMENTS
#undef TALLOWEN_POSTED_PAYMENTS
#undef TALLOWEN_LIVE_EXPENSES
#undef TALLOWEN_OPEN_INVOICES
#undef TALLOWEN_CURRENCY_ORDER

constexpr std::string_view company_currency_sql =
    "SELECT currency_code FROM companies WHERE id = ? AND deleted_at IS NULL";

struct KindSpec {
  ReportKind kind;
  std::string_view title;
  std::array<std::string_view, 4> columns;  // unused slots empty
  std::string_view grouped_sql;             // empty for the kinds built otherwise
};

constexpr std::array<KindSpec, 12> kind_specs = {{
    {ReportKind::Sales, "Sales", {"Date", "Invoices", "Sales", ""}, sales_sql},
    {ReportKind::Payments, "Payments", {"Date", "Payments", "Collected", ""}, payments_sql},
    {ReportKind::Outstanding, "Outstanding invoices", {"Invoice", "Customer", "Due date", "Balance"}, ""},
    {ReportKind::Aging, "Accounts receivable aging", {"Age", "Invoices", "Balance", ""}, aging_sql},
    {ReportKind::Tax, "Tax summary", {"Tax", "Documents", "Tax amount", ""}, tax_sql},
    {ReportKind::Expenses, "Expenses", {"Date", "Expenses", "Total", ""}, expenses_sql},
    {ReportKind::Profit, "Profit summary", {"Measure", "Amount", "", ""}, ""},
    {ReportKind::Customers, "Customer sales", {"Customer", "Invoices", "Sales", ""}, customers_sql},
    {ReportKind::Items, "Item sales", {"Item", "Lines", "Sales", ""}, items_sql},
    {ReportKind::Discounts, "Discounts", {"Customer", "Invoices", "Discounts", ""}, discounts_sql},
    {ReportKind::CreditNotes, "Credit notes", {"Customer", "Credits", "Credited", ""}, credit_notes_sql},
    {ReportKind::PaymentMethods, "Payment methods", {"Method", "Payments", "Collected", ""}, payment_methods_sql},
}};

const KindSpec& spec_of(ReportKind kind) {
  for (const auto& spec : kind_specs)
    if (spec.kind == kind) return spec;
  return kind_specs.front();
}

struct GroupRow {
  std::string currency_code;
  std::string label;
  std::int64_t count = 0;
  std::int64_t amount = 0;

  using R = GroupRow;
  static constexpr auto fields = std::make_tuple(field("currency_code", &R::currency_code), field("label", &R::label),
                                                 field("count", &R::count), field("amount", &R::amount));
};

struct OutstandingRow {
  std::string currency_code;
  std::string invoice_number;
  std::string customer_name_snapshot;
  std::string due_date;
  std::int64_t balance_minor = 0;

  using R = OutstandingRow;
  static constexpr auto fields = std::make_tuple(
      field("currency_code", &R::currency_code), field("invoice_number", &R::invoice_number),
      field("customer_name_snapshot", &R::customer_name_snapshot), field("due_date", &R::due_date),
      field("balance_minor", &R::balance_minor));
};

struct CurrencyAmount {
  std::string currency_code;
  std::int64_t amount = 0;

  using R = CurrencyAmount;
  static constexpr auto fields = std::make_tuple(field("currency_code", &R::currency_code), field("amount", &R::amount));
};

// Adds an amount to the running total of its currency. Rows arrive grouped
// by currency, the company's first, so a new currency is always the last.
void add_to_totals(ReportValue& report, std::string_view currency, std::int64_t amount) {
  if (report.currency_totals.back().currency_code != currency)
    report.currency_totals.push_back({std::string(currency), 0, std::nullopt});
  auto& total = report.currency_totals.back();
  total.total_minor = money::held_add(total.total_minor, amount);
}

Status fill_grouped(db::Connection& conn, std::string_view sql, const RunReportInput& input, ReportValue& report) {
  const auto groups =
      TRY(db::query_all<GroupRow>(conn, sql, input.company_id, input.start_date, input.end_date, report.currency_code));
  for (const auto& group : groups) {
    report.rows.push_back(
        {group.label, std::to_string(group.count), printing::format_money(group.amount, group.currency_code)});
    report.series.push_back(group.amount);
    add_to_totals(report, group.currency_code, group.amount);
  }
  return {};
}

Status fill_outstanding(db::Connection& conn, const RunReportInput& input, ReportValue& report) {
  const auto invoices = TRY(db::query_all<OutstandingRow>(conn, outstanding_sql, input.company_id, input.start_date,
                                                          input.end_date, report.currency_code));
  for (const auto& invoice : invoices) {
    report.rows.push_back({invoice.invoice_number, invoice.customer_name_snapshot, invoice.due_date,
                           printing::format_money(invoice.balance_minor, invoice.currency_code)});
    add_to_totals(report, invoice.currency_code, invoice.balance_minor);
  }
  return {};
}

Status fill_profit(db::Connection& conn, const RunReportInput& input, ReportValue& report) {
  struct Figures {
    std::int64_t sales = 0;
    std::int64_t expenses = 0;
  };
  // The company's currency always, then every other currency with records.
  std::map<std::string, Figures> others;
  Figures own;
  auto figures_of = [&](const std::string& currency) -> Figures& {
    return currency == report.currency_code ? own : others[currency];
  };
  for (const auto& sales : TRY(db::query_all<CurrencyAmount>(conn, profit_sales_sql, input.company_id,
                                                             input.start_date, input.end_date)))
    figures_of(sales.currency_code).sales = sales.amount;
  for (const auto& expenses : TRY(db::query_all<CurrencyAmount>(
           conn, profit_expenses_sql, input.company_id, input.start_date, input.end_date)))
    figures_of(expenses.currency_code).expenses = expenses.amount;

  report.currency_totals.clear();
  auto add_currency = [&](const std::string& currency, const Figures& f) {
    // Both sums are at least zero, so the difference stays within 64 bits.
    const std::int64_t profit = f.sales - f.expenses;
    report.rows.push_back({"Sales", printing::format_money(f.sales, currency)});
    report.rows.push_back({"Expenses", printing::format_money(f.expenses, currency)});
    report.rows.push_back({"Estimated profit", printing::format_money(profit, currency)});
    report.series.insert(report.series.end(), {f.sales, f.expenses, profit});
    report.currency_totals.push_back({currency, profit, f.expenses});
  };
  add_currency(report.currency_code, own);
  for (const auto& [currency, f] : others) add_currency(currency, f);
  return {};
}

}  // namespace

std::string_view report_title(ReportKind kind) { return spec_of(kind).title; }

Result<ReportValue> build_report(db::Pool& pool, const RunReportInput& input) {
  TRY(validation::validate_iso_date("startDate", input.start_date));
  TRY(validation::validate_iso_date("endDate", input.end_date));
  if (input.start_date > input.end_date)
    return fail(AppError::validation("dateRange", "The start date must not be after the end date."));

  auto conn = TRY(pool.acquire());
  const auto currency = TRY(db::query_value<std::string>(*conn, company_currency_sql, input.company_id));
  if (!currency) return fail(AppError::not_found());

  const KindSpec& spec = spec_of(input.kind);
  ReportValue report;
  report.kind = input.kind;
  report.title = std::string(spec.title);
  report.start_date = input.start_date;
  report.end_date = input.end_date;
  report.currency_code = *currency;
  for (auto column : spec.columns)
    if (!column.empty()) report.columns.emplace_back(column);
  report.currency_totals.push_back({*currency, 0, std::nullopt});

  if (input.kind == ReportKind::Profit) {
    TRY(fill_profit(*conn, input, report));
  } else if (input.kind == ReportKind::Outstanding) {
    TRY(fill_outstanding(*conn, input, report));
  } else {
    TRY(fill_grouped(*conn, spec.grouped_sql, input, report));
  }
  report.total_minor = report.currency_totals.front().total_minor;
  report.secondary_total_minor = report.currency_totals.front().secondary_total_minor;
  return report;
}

Result<ReportValue> report_run(db::Pool& pool, RunReportInput input) { return build_report(pool, input); }

}  // namespace tallowen::operations
