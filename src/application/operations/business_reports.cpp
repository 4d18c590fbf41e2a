#include "application/operations/business_reports.hpp"
#include "application/financial_common/invoice_status.hpp"

#include <array>
#include <initializer_list>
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

// The kinds whose groups follow no index (by tax, customer, item, discount,
// credit note and payment method, and the profit's figures by currency) add
// each record into a keyed table of the connection's own instead of sorting
// every record for a GROUP BY: the work grows with the records and the
// memory with the groups. Each statement below inserts one row per record
// (currency, label, count 1, amount) and adds it into the row of its key
// when there is one; the amounts are kept as checked_sum's partial sums.
// The groups are then read in the report's order.
constexpr std::string_view groups_table_sql =
    "CREATE TEMP TABLE IF NOT EXISTS report_groups (currency_code TEXT NOT NULL, label TEXT NOT NULL, count INTEGER "
    "NOT NULL, partial_sum, last_document TEXT, PRIMARY KEY (currency_code, label)) WITHOUT ROWID";
constexpr std::string_view groups_clear_sql = "DELETE FROM temp.report_groups";
#define TALLOWEN_INTO_GROUPS \
  "INSERT INTO temp.report_groups (currency_code, label, count, partial_sum, last_document) SELECT "
#define TALLOWEN_ADD_TO_GROUPS                                                          \
  " ON CONFLICT (currency_code, label) DO UPDATE SET count = count + 1, partial_sum = " \
  "checked_sum_add(partial_sum, excluded.partial_sum)"

// The tax report counts the invoices of each group rather than its lines:
// a line adds one only when the group's last line came from another
// invoice. The lines are read invoice by invoice (the order below, which
// the report index gives without sorting), so an invoice's lines come
// together and each invoice counts once per group.
constexpr std::string_view tax_sql =
    TALLOWEN_INTO_GROUPS
    "i.currency_code, coalesce(nullif(l.tax_name_snapshot, ''), 'No tax'), 1, l.line_tax_minor, i.id FROM invoices "
    "i JOIN invoice_items l ON l.invoice_id = i.id WHERE" TALLOWEN_SALES_DOCUMENTS
    "ORDER BY i.issue_date, i.currency_code, i.customer_name_snapshot, i.id ON CONFLICT (currency_code, label) DO "
    "UPDATE SET count = count + (last_document IS NOT excluded.last_document), partial_sum = "
    "checked_sum_add(partial_sum, excluded.partial_sum), last_document = excluded.last_document";

constexpr std::string_view expenses_sql =
    "SELECT e.currency_code, e.expense_date AS label, count(*) AS count, checked_sum(e.amount_minor + e.tax_minor) AS amount "
    "FROM expenses e WHERE" TALLOWEN_LIVE_EXPENSES "GROUP BY e.currency_code, e.expense_date" TALLOWEN_CURRENCY_ORDER(
        "e") "e.expense_date";

constexpr std::string_view customers_sql =
    TALLOWEN_INTO_GROUPS "i.currency_code, i.customer_name_snapshot, 1, i.total_minor, NULL FROM invoices i "
    "WHERE" TALLOWEN_SALES_DOCUMENTS TALLOWEN_ADD_TO_GROUPS;

constexpr std::string_view items_sql =
    TALLOWEN_INTO_GROUPS "i.currency_code, l.description_snapshot, 1, l.line_total_minor, NULL FROM invoices i JOIN "
    "invoice_items l ON l.invoice_id = i.id WHERE" TALLOWEN_SALES_DOCUMENTS TALLOWEN_ADD_TO_GROUPS;

// Lines without a discount add nothing; leaving them out lets the sum read
// only the discounted lines' index.
constexpr std::string_view discounts_sql =
    TALLOWEN_INTO_GROUPS "i.currency_code, i.customer_name_snapshot, 1, i.discount_minor + (SELECT "
    "coalesce(checked_sum(l.line_discount_minor), 0) FROM invoice_items l WHERE l.invoice_id = i.id AND "
    "l.line_discount_minor <> 0), NULL FROM invoices i WHERE" TALLOWEN_SALES_DOCUMENTS TALLOWEN_ADD_TO_GROUPS;

constexpr std::string_view credit_notes_sql =
    TALLOWEN_INTO_GROUPS "c.currency_code, c.customer_name_snapshot, 1, c.total_minor, NULL FROM credit_notes c "
    "WHERE c.company_id = ?1 AND c.deleted_at IS NULL AND c.status NOT IN ('draft', 'void') AND c.issue_date BETWEEN "
    "?2 AND ?3" TALLOWEN_ADD_TO_GROUPS;

constexpr std::string_view payment_methods_sql =
    TALLOWEN_INTO_GROUPS "p.currency_code, p.method, 1, p.amount_minor, NULL FROM payments p "
    "WHERE" TALLOWEN_POSTED_PAYMENTS TALLOWEN_ADD_TO_GROUPS;

// Profit: sales and expenses of the range per currency, under the labels
// "sales" and "expenses".
constexpr std::string_view profit_sales_sql =
    TALLOWEN_INTO_GROUPS "i.currency_code, 'sales', 1, i.total_minor, NULL FROM invoices i "
    "WHERE" TALLOWEN_SALES_DOCUMENTS TALLOWEN_ADD_TO_GROUPS;
constexpr std::string_view profit_expenses_sql =
    TALLOWEN_INTO_GROUPS "e.currency_code, 'expenses', 1, e.amount_minor + e.tax_minor, NULL FROM expenses e "
    "WHERE" TALLOWEN_LIVE_EXPENSES TALLOWEN_ADD_TO_GROUPS;

// The groups in the report's order: the company's currency (?1) first,
// then the others by code; within a currency by amount, largest first, then
// label.
constexpr std::string_view groups_in_order_sql =
    "SELECT currency_code, label, count, checked_sum_total(partial_sum) AS amount FROM temp.report_groups "
    "ORDER BY currency_code <> ?1, currency_code, amount DESC, label";

#undef TALLOWEN_INTO_GROUPS
#undef TALLOWEN_ADD_TO_GROUPS

// Aging: every open invoice by its days past due on the as-of date ?3,
// buckets ranked 0 ("Current") to 4 ("90+ days"), grouped by
// "+b.currency_code": the same value, but not an index column, so that the
// invoices are read through the report index that carries what the report
// reads (idx_invoices_report_open) rather than through the dashboard's,
// ordered by currency, which would read every invoice's row.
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

#undef TALLOWEN_SALES_DOCUMENTS
#undef TALLOWEN_POSTED_PAYMENTS
#undef TALLOWEN_LIVE_EXPENSES
#undef TALLOWEN_OPEN_INVOICES
#undef TALLOWEN_CURRENCY_ORDER

constexpr std::string_view company_currency_sql =
    "SELECT currency_code FROM companies WHERE id = ? AND deleted_at IS NULL";

// How a grouped kind forms its groups: by its own GROUP BY query (the kinds
// by day, whose groups follow the date indexes, and aging, whose few
// buckets group the open invoices alone), or through the table of groups.
enum class Grouping { Query, Table };

struct KindSpec {
  ReportKind kind;
  std::string_view title;
  std::array<std::string_view, 4> columns;  // unused slots empty
  std::string_view grouped_sql;             // empty for the kinds built otherwise
  Grouping grouping = Grouping::Query;
};

constexpr std::array<KindSpec, 12> kind_specs = {{
    {ReportKind::Sales, "Sales", {"Date", "Invoices", "Sales", ""}, sales_sql},
    {ReportKind::Payments, "Payments", {"Date", "Payments", "Collected", ""}, payments_sql},
    {ReportKind::Outstanding, "Outstanding invoices", {"Invoice", "Customer", "Due date", "Balance"}, ""},
    {ReportKind::Aging, "Accounts receivable aging", {"Age", "Invoices", "Balance", ""}, aging_sql},
    {ReportKind::Tax, "Tax summary", {"Tax", "Documents", "Tax amount", ""}, tax_sql, Grouping::Table},
    {ReportKind::Expenses, "Expenses", {"Date", "Expenses", "Total", ""}, expenses_sql},
    {ReportKind::Profit, "Profit summary", {"Measure", "Amount", "", ""}, ""},
    {ReportKind::Customers, "Customer sales", {"Customer", "Invoices", "Sales", ""}, customers_sql,
     Grouping::Table},
    {ReportKind::Items, "Item sales", {"Item", "Lines", "Sales", ""}, items_sql, Grouping::Table},
    {ReportKind::Discounts, "Discounts", {"Customer", "Invoices", "Discounts", ""}, discounts_sql,
     Grouping::Table},
    {ReportKind::CreditNotes, "Credit notes", {"Customer", "Credits", "Credited", ""}, credit_notes_sql,
     Grouping::Table},
    {ReportKind::PaymentMethods, "Payment methods", {"Method", "Payments", "Collected", ""}, payment_methods_sql,
     Grouping::Table},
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

// Adds an amount to the running total of its currency. Rows arrive grouped
// by currency, the company's first, so a new currency is always the last.
void add_to_totals(ReportValue& report, std::string_view currency, std::int64_t amount) {
  if (report.currency_totals.back().currency_code != currency)
    report.currency_totals.push_back({std::string(currency), 0, std::nullopt});
  auto& total = report.currency_totals.back();
  total.total_minor = money::held_add(total.total_minor, amount);
}

Status add_groups(ReportValue& report, std::vector<GroupRow> groups) {
  report.rows.reserve(groups.size());
  report.series.reserve(groups.size());
  for (auto& group : groups) {
    report.rows.push_back({std::move(group.label), std::to_string(group.count),
                           printing::format_money(group.amount, group.currency_code)});
    report.series.push_back(group.amount);
    add_to_totals(report, group.currency_code, group.amount);
  }
  return {};
}

// The groups that the statements add into the connection's table of
// groups, in the report's order; the table is left empty whatever happens.
Result<std::vector<GroupRow>> groups_through_table(db::Connection& conn,
                                                   std::initializer_list<std::string_view> statements,
                                                   const RunReportInput& input, const std::string& currency) {
  TRY(db::execute(conn, groups_table_sql));
  TRY(db::execute(conn, groups_clear_sql));
  auto groups = [&]() -> Result<std::vector<GroupRow>> {
    for (const auto sql : statements) TRY(db::execute(conn, sql, input.company_id, input.start_date, input.end_date));
    return db::query_all<GroupRow>(conn, groups_in_order_sql, currency);
  }();
  TRY(db::execute(conn, groups_clear_sql));
  return groups;
}

Status fill_grouped(db::Connection& conn, const KindSpec& spec, const RunReportInput& input, ReportValue& report) {
  if (spec.grouping == Grouping::Query)
    return add_groups(report, TRY(db::query_all<GroupRow>(conn, spec.grouped_sql, input.company_id, input.start_date,
                                                          input.end_date, report.currency_code)));
  return add_groups(report, TRY(groups_through_table(conn, {spec.grouped_sql}, input, report.currency_code)));
}

Status fill_outstanding(db::Connection& conn, const RunReportInput& input, ReportValue& report) {
  auto invoices = TRY(db::query_all<OutstandingRow>(conn, outstanding_sql, input.company_id, input.start_date,
                                                    input.end_date, report.currency_code));
  report.rows.reserve(invoices.size());
  for (auto& invoice : invoices) {
    report.rows.push_back({std::move(invoice.invoice_number), std::move(invoice.customer_name_snapshot),
                           std::move(invoice.due_date),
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
  for (const auto& group :
       TRY(groups_through_table(conn, {profit_sales_sql, profit_expenses_sql}, input, report.currency_code))) {
    Figures& figures = figures_of(group.currency_code);
    (group.label == "sales" ? figures.sales : figures.expenses) = group.amount;
  }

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
    TRY(fill_grouped(*conn, spec, input, report));
  }
  report.total_minor = report.currency_totals.front().total_minor;
  report.secondary_total_minor = report.currency_totals.front().secondary_total_minor;
  return report;
}

Result<ReportValue> report_run(db::Pool& pool, RunReportInput input) { return build_report(pool, input); }

}  // namespace tallowen::operations
