// Cost of the business reports on a company of 100,000 invoices with about
// 1,000,000 lines (1 to 19 each), spread over three years, with the payments,
// credit notes and expenses the generator makes with them (about 90,000
// payments, 1,000 credit notes, 25,000 expenses); quotes, which no report
// reads, are left out.
//
// BM_ReportRun/kind:K/range:R: report_run through the dispatcher (argument
// reading, the checks, the currency lookup, the grouped query, the formatted
// cells and the JSON answer) for each of the twelve kinds, against the
// statements that give the same figures written for the indexes and run raw
// with plain sqlite3 calls on another connection of the same pool, reading
// every column of every row. Range 0 is the whole span of the data (every
// invoice and line), range 1 the Reports screen's default, the first of
// January of this year to today.
// BM_ReportExportCsv/kind:K: report_export as CSV of the kinds with the most
// rows over the whole span, against the same raw statements.
//
// Counters: raw_ms (the statements alone), ratio (command / raw), rows (the
// report's rows).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;

constexpr bench::DataSize report_data = {.companies = 1,
                                         .customers_per_company = 1'000,
                                         .items_per_company = 500,
                                         .invoices_per_company = 100'000,
                                         .quotes_per_company = 0,
                                         .years = 3,
                                         .max_lines_per_document = 19};

// Every statement binds ?1 company, ?2 start date, ?3 end date, ?4 the
// company's currency, as the command does.
#define RAW_SALES \
  " i.company_id = ?1 AND i.deleted_at IS NULL AND i.status NOT IN ('draft', 'void') AND i.issue_date BETWEEN ?2 AND ?3 "
#define RAW_PAYMENTS \
  " p.company_id = ?1 AND p.deleted_at IS NULL AND p.status = 'posted' AND p.payment_date BETWEEN ?2 AND ?3 "
#define RAW_EXPENSES " e.company_id = ?1 AND e.deleted_at IS NULL AND e.expense_date BETWEEN ?2 AND ?3 "
#define RAW_OPEN \
  " i.company_id = ?1 AND i.deleted_at IS NULL AND i.status IN ('issued', 'partially_paid', 'overdue') AND " \
  "i.balance_minor > 0 "
#define RAW_ORDER(alias) " ORDER BY " alias ".currency_code <> ?4, " alias ".currency_code, "

struct RawKind {
  const char* kind;
  std::vector<std::string_view> statements;
};

const std::array<RawKind, 12> raw_kinds = {{
    {"sales",
     {"SELECT i.currency_code, i.issue_date, count(*), sum(i.total_minor) FROM invoices i WHERE" RAW_SALES
      "GROUP BY i.currency_code, i.issue_date" RAW_ORDER("i") "i.issue_date"}},
    {"payments",
     {"SELECT p.currency_code, p.payment_date, count(*), sum(p.amount_minor) FROM payments p WHERE" RAW_PAYMENTS
      "GROUP BY p.currency_code, p.payment_date" RAW_ORDER("p") "p.payment_date"}},
    {"outstanding",
     {"SELECT i.currency_code, coalesce(nullif(i.invoice_number, ''), 'Draft'), i.customer_name_snapshot, "
      "i.due_date, i.balance_minor FROM invoices i WHERE" RAW_OPEN "AND i.issue_date BETWEEN ?2 AND ?3" RAW_ORDER("i")
      "i.due_date, i.invoice_number, i.id"}},
    {"aging",
     {"SELECT b.currency_code, b.bucket, count(*), sum(b.balance_minor) FROM (SELECT i.currency_code, "
      "i.balance_minor, CASE WHEN julianday(?3) - julianday(i.due_date) <= 0 THEN 0 WHEN julianday(?3) - "
      "julianday(i.due_date) <= 30 THEN 1 WHEN julianday(?3) - julianday(i.due_date) <= 60 THEN 2 WHEN julianday(?3) "
      "- julianday(i.due_date) <= 90 THEN 3 ELSE 4 END AS bucket FROM invoices i WHERE" RAW_OPEN
      ") b GROUP BY +b.currency_code, b.bucket" RAW_ORDER("b") "b.bucket"}},
    {"tax",
     {"SELECT i.currency_code, coalesce(nullif(l.tax_name_snapshot, ''), 'No tax') AS label, count(DISTINCT i.id), "
      "sum(l.line_tax_minor) AS amount FROM invoices i JOIN invoice_items l ON l.invoice_id = i.id WHERE" RAW_SALES
      "GROUP BY +i.currency_code, label" RAW_ORDER("i") "amount DESC, label"}},
    {"expenses",
     {"SELECT e.currency_code, e.expense_date, count(*), sum(e.amount_minor + e.tax_minor) FROM expenses e "
      "WHERE" RAW_EXPENSES "GROUP BY e.currency_code, e.expense_date" RAW_ORDER("e") "e.expense_date"}},
    {"profit",
     {"SELECT i.currency_code, sum(i.total_minor) FROM invoices i WHERE" RAW_SALES "GROUP BY i.currency_code",
      "SELECT e.currency_code, sum(e.amount_minor + e.tax_minor) FROM expenses e WHERE" RAW_EXPENSES
      "GROUP BY e.currency_code"}},
    {"customers",
     {"SELECT i.currency_code, i.customer_name_snapshot AS label, count(*), sum(i.total_minor) AS amount FROM "
      "invoices i WHERE" RAW_SALES "GROUP BY i.currency_code, i.customer_name_snapshot" RAW_ORDER("i")
      "amount DESC, label"}},
    {"items",
     {"SELECT i.currency_code, l.description_snapshot AS label, count(*), sum(l.line_total_minor) AS amount FROM "
      "invoices i JOIN invoice_items l ON l.invoice_id = i.id WHERE" RAW_SALES
      "GROUP BY +i.currency_code, l.description_snapshot" RAW_ORDER("i") "amount DESC, label"}},
    {"discounts",
     {"SELECT i.currency_code, i.customer_name_snapshot AS label, count(*), sum(i.discount_minor + (SELECT "
      "coalesce(sum(l.line_discount_minor), 0) FROM invoice_items l WHERE l.invoice_id = i.id AND l.line_discount_minor "
      "<> 0)) AS amount FROM "
      "invoices i WHERE" RAW_SALES "GROUP BY i.currency_code, i.customer_name_snapshot" RAW_ORDER("i")
      "amount DESC, label"}},
    {"credit_notes",
     {"SELECT c.currency_code, c.customer_name_snapshot AS label, count(*), sum(c.total_minor) AS amount FROM "
      "credit_notes c WHERE c.company_id = ?1 AND c.deleted_at IS NULL AND c.status NOT IN ('draft', 'void') AND "
      "c.issue_date BETWEEN ?2 AND ?3 GROUP BY c.currency_code, c.customer_name_snapshot" RAW_ORDER("c")
      "amount DESC, label"}},
    {"payment_methods",
     {"SELECT p.currency_code, p.method AS label, count(*), sum(p.amount_minor) AS amount FROM payments p "
      "WHERE" RAW_PAYMENTS "GROUP BY p.currency_code, p.method" RAW_ORDER("p") "amount DESC, label"}},
}};

#undef RAW_SALES
#undef RAW_PAYMENTS
#undef RAW_EXPENSES
#undef RAW_OPEN
#undef RAW_ORDER

constexpr std::string_view currency_sql = "SELECT currency_code FROM companies WHERE id = ?1 AND deleted_at IS NULL";

struct Range {
  std::string start;
  std::string end;
};

// Range 0: from before the first generated date to today; range 1: the
// first of January of this year to today (local clock, as the generator).
Range range_of(int which) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[11];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  const int year = local.tm_year + 1900;
  const int first_year = which == 0 ? year - report_data.years - 1 : year;
  return {std::to_string(first_year) + "-01-01", today};
}

// The report's currency lookup and statements, raw, on a connection of the
// pool; the statements are prepared once.
struct RawReport {
  bench::PreparedSlots slots;
  const RawKind& kind;
  std::string company;
  Range range;
  std::string currency;

  RawReport(sqlite3* db, const RawKind& k, std::string company_id, Range r)
      : slots(db), kind(k), company(std::move(company_id)), range(std::move(r)) {}

  bool run() {
    if (!slots.run(0, currency_sql, {company})) return false;
    for (std::size_t i = 0; i < kind.statements.size(); ++i) {
      if (!slots.run(i + 1, kind.statements[i], {company, range.start, range.end, currency})) return false;
    }
    return true;
  }
};

void run_against_raw(benchmark::State& state, const char* command, int kind_index, int range_index,
                     const char* format) {
  bench::GeneratedCompany company;
  if (!company.open(state, report_data)) return;
  const RawKind& kind = raw_kinds[static_cast<std::size_t>(kind_index)];
  state.SetLabel(kind.kind);
  const Range range = range_of(range_index);
  nlohmann::json report = {
      {"companyId", company.company_id}, {"kind", kind.kind}, {"startDate", range.start}, {"endDate", range.end}};
  const nlohmann::json input = format == nullptr ? report : nlohmann::json{{"report", report}, {"format", format}};
  const std::string arguments = nlohmann::json{{"input", input}}.dump();

  auto conn = company.pool->acquire();
  if (!conn) return state.SkipWithError("no connection");
  RawReport raw((*conn)->handle(), kind, company.company_id, range);
  auto currency = db::query_value<std::string>(**conn, currency_sql, company.company_id);
  if (!currency || !*currency) return state.SkipWithError("no company currency");
  raw.currency = **currency;

  std::string answer;
  bench::measure_against_raw(
      state,
      [&] {
        cmd::CommandAnswer done = bench::answer_of(*company.dispatcher, command, arguments);
        answer = std::move(done.body);
        return done.kind == cmd::CommandAnswer::Kind::Success;
      },
      [&] { return raw.run(); });
  if (state.iterations() > 0 && format == nullptr && !answer.empty())
    state.counters["rows"] = static_cast<double>(nlohmann::json::parse(answer)["rows"].size());
}

void BM_ReportRun(benchmark::State& state) {
  run_against_raw(state, "report_run", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), nullptr);
}
BENCHMARK(BM_ReportRun)
    ->ArgNames({"kind", "range"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The kinds with the most rows: outstanding (one per open invoice), items
// and customers.
void BM_ReportExportCsv(benchmark::State& state) {
  run_against_raw(state, "report_export", static_cast<int>(state.range(0)), 0, "csv");
}
BENCHMARK(BM_ReportExportCsv)->ArgName("kind")->Arg(2)->Arg(7)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
