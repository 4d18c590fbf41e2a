// Cost of the business reports on a company of 100,000 invoices with about
// 1,000,000 lines (1 to 19 each), spread over three years, with the payments,
// credit notes and expenses the generator makes with them (about 90,000
// payments, 1,000 credit notes, 25,000 expenses); quotes, which no report
// reads, are left out. And on the long history of 100,000 and 1,000,000
// invoices (support/history_data.hpp, 1 to 5 lines each, five years) that
// the list and start-up benchmarks share.
//
// BM_ReportRun/kind:K/range:R: report_run through the dispatcher (argument
// reading, the checks, the currency lookup, the grouped query, the formatted
// cells and the JSON answer) for each of the twelve kinds, against the
// statements that give the same figures written for the indexes and run raw
// with plain sqlite3 calls on another connection of the same pool, reading
// every column of every row. Range 0 is the whole span of the data (every
// invoice and line), range 1 the Reports screen's default, the first of
// January of this year to today. The kinds whose groups follow no index
// (tax, customers, items, discounts, credit notes, payment methods, and the
// profit's sums by currency) are best added up by upsert into a keyed
// temporary table, one row per group, and read from it in the report's
// order; the others by their GROUP BY (the kinds by day read the date index
// in its order, aging groups the open invoices alone).
// BM_ReportRunAtScale/kind:K/invoices:N: the same over the whole span of the
// history of N invoices. Bound: ratio <= 1.5 at 1,000,000, and the cost per
// record counted (us_per_record) no higher at 1,000,000 than at 100,000.
// BM_ReportMemory/invoices:N: the six heaviest reads (items, tax,
// discounts, customers, profit, payment methods) over the whole span, one
// after the other through the dispatcher, on data just opened; start_MB is this
// process's resident size before them, rss_MB once they have answered,
// peak_MB the largest it was while they ran. Bound: rss_MB under 100 at
// 1,000,000; run it alone (--benchmark_filter=BM_ReportMemory), as other
// benchmarks run before it in the same process leave their own memory.
// BM_ReportExportCsv/kind:K: report_export as CSV of the kinds with the most
// rows over the whole span, against the same raw statements.
//
// Counters: raw_ms (the statements alone), ratio (command / raw), rows (the
// report's rows), records (the records the report counted: the sum of its
// count column), us_per_record (command time per record), load (the
// machine's load average over the last minute).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"
#include "support/history_data.hpp"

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

// The keyed table of groups of the raw connection, emptied before and after
// each report that adds into it.
constexpr std::string_view raw_groups_table =
    "CREATE TEMP TABLE IF NOT EXISTS raw_groups (currency_code TEXT NOT NULL, label TEXT NOT NULL, count INTEGER NOT "
    "NULL, amount INTEGER, last_document TEXT, PRIMARY KEY (currency_code, label)) WITHOUT ROWID";
#define RAW_CLEAR "DELETE FROM temp.raw_groups"
#define RAW_INTO "INSERT INTO temp.raw_groups (currency_code, label, count, amount, last_document) SELECT "
#define RAW_ADD \
  " ON CONFLICT (currency_code, label) DO UPDATE SET count = count + 1, amount = amount + excluded.amount"
#define RAW_BY_AMOUNT \
  "SELECT currency_code, label, count, amount FROM temp.raw_groups ORDER BY currency_code <> ?4, currency_code, " \
  "amount DESC, label"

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
    // An invoice counts once per tax: its lines come together in the order
    // of the report index, and a line adds one only after another invoice's.
    {"tax",
     {RAW_CLEAR,
      RAW_INTO "i.currency_code, coalesce(nullif(l.tax_name_snapshot, ''), 'No tax'), 1, l.line_tax_minor, i.id "
      "FROM invoices i JOIN invoice_items l ON l.invoice_id = i.id WHERE" RAW_SALES "ORDER BY i.issue_date, "
      "i.currency_code, i.customer_name_snapshot, i.id ON CONFLICT (currency_code, label) DO UPDATE SET count = "
      "count + (last_document IS NOT excluded.last_document), amount = amount + excluded.amount, last_document = "
      "excluded.last_document",
      RAW_BY_AMOUNT, RAW_CLEAR}},
    {"expenses",
     {"SELECT e.currency_code, e.expense_date, count(*), sum(e.amount_minor + e.tax_minor) FROM expenses e "
      "WHERE" RAW_EXPENSES "GROUP BY e.currency_code, e.expense_date" RAW_ORDER("e") "e.expense_date"}},
    {"profit",
     {RAW_CLEAR,
      RAW_INTO "i.currency_code, 'sales', 1, i.total_minor, NULL FROM invoices i WHERE" RAW_SALES RAW_ADD,
      RAW_INTO "e.currency_code, 'expenses', 1, e.amount_minor + e.tax_minor, NULL FROM expenses e WHERE" RAW_EXPENSES
          RAW_ADD,
      "SELECT currency_code, label, amount FROM temp.raw_groups", RAW_CLEAR}},
    {"customers",
     {RAW_CLEAR,
      RAW_INTO "i.currency_code, i.customer_name_snapshot, 1, i.total_minor, NULL FROM invoices i WHERE" RAW_SALES
          RAW_ADD,
      RAW_BY_AMOUNT, RAW_CLEAR}},
    {"items",
     {RAW_CLEAR,
      RAW_INTO "i.currency_code, l.description_snapshot, 1, l.line_total_minor, NULL FROM invoices i JOIN "
      "invoice_items l ON l.invoice_id = i.id WHERE" RAW_SALES RAW_ADD,
      RAW_BY_AMOUNT, RAW_CLEAR}},
    {"discounts",
     {RAW_CLEAR,
      RAW_INTO "i.currency_code, i.customer_name_snapshot, 1, i.discount_minor + (SELECT "
      "coalesce(sum(l.line_discount_minor), 0) FROM invoice_items l WHERE l.invoice_id = i.id AND "
      "l.line_discount_minor <> 0), NULL FROM invoices i WHERE" RAW_SALES RAW_ADD,
      RAW_BY_AMOUNT, RAW_CLEAR}},
    {"credit_notes",
     {RAW_CLEAR,
      RAW_INTO "c.currency_code, c.customer_name_snapshot, 1, c.total_minor, NULL FROM credit_notes c WHERE "
      "c.company_id = ?1 AND c.deleted_at IS NULL AND c.status NOT IN ('draft', 'void') AND c.issue_date BETWEEN ?2 "
      "AND ?3" RAW_ADD,
      RAW_BY_AMOUNT, RAW_CLEAR}},
    {"payment_methods",
     {RAW_CLEAR,
      RAW_INTO "p.currency_code, p.method, 1, p.amount_minor, NULL FROM payments p WHERE" RAW_PAYMENTS RAW_ADD,
      RAW_BY_AMOUNT, RAW_CLEAR}},
}};

#undef RAW_CLEAR
#undef RAW_INTO
#undef RAW_ADD
#undef RAW_BY_AMOUNT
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

// Range 0: from before the first generated date of data spanning `years`
// years to today; range 1: the first of January of this year to today (local
// clock, as the generator).
Range range_of(int which, int years = report_data.years) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[11];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  const int year = local.tm_year + 1900;
  const int first_year = which == 0 ? year - years - 1 : year;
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
  bool ready;

  RawReport(sqlite3* db, const RawKind& k, std::string company_id, Range r)
      : slots(db),
        kind(k),
        company(std::move(company_id)),
        range(std::move(r)),
        ready(sqlite3_exec(db, std::string(raw_groups_table).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {}

  bool run() {
    if (!ready || !slots.run(0, currency_sql, {company})) return false;
    for (std::size_t i = 0; i < kind.statements.size(); ++i) {
      if (!slots.run(i + 1, kind.statements[i], {company, range.start, range.end, currency})) return false;
    }
    return true;
  }
};

// The records a report counted: the sum of its count column (none for
// "outstanding", one per row, and "profit", which counts none).
double records_of(const nlohmann::json& report) {
  if (report["kind"] == "outstanding") return static_cast<double>(report["rows"].size());
  if (report["kind"] == "profit") return 0;
  double records = 0;
  for (const auto& row : report["rows"]) records += std::stod(row[1].get<std::string>());
  return records;
}

void run_against_raw(benchmark::State& state, const bench::DataSize& size, const char* command, int kind_index,
                     const Range& range, const char* format) {
  bench::GeneratedCompany company;
  if (!company.open(state, size)) return;
  const RawKind& kind = raw_kinds[static_cast<std::size_t>(kind_index)];
  state.SetLabel(kind.kind);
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
  state.counters["load"] = bench::load_average();
  if (state.iterations() == 0 || format != nullptr || answer.empty()) return;
  const auto value = nlohmann::json::parse(answer);
  state.counters["rows"] = static_cast<double>(value["rows"].size());
  if (const double records = records_of(value); records > 0) {
    state.counters["records"] = records;
    const double command_ms = state.counters["ratio"] * state.counters["raw_ms"];
    state.counters["us_per_record"] = command_ms * 1e3 / records;
  }
}

void BM_ReportRun(benchmark::State& state) {
  run_against_raw(state, report_data, "report_run", static_cast<int>(state.range(0)),
                  range_of(static_cast<int>(state.range(1))), nullptr);
}
BENCHMARK(BM_ReportRun)
    ->ArgNames({"kind", "range"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReportRunAtScale(benchmark::State& state) {
  const bench::DataSize size = bench::history_size(static_cast<int>(state.range(1)));
  run_against_raw(state, size, "report_run", static_cast<int>(state.range(0)), range_of(0, size.years), nullptr);
}
// Several runs each, so that a burst of other load does not decide a ratio.
BENCHMARK(BM_ReportRunAtScale)
    ->ArgNames({"kind", "invoices"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {100'000, 1'000'000}})
    ->MinTime(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The kinds with the most rows: outstanding (one per open invoice), items
// and customers.
void BM_ReportExportCsv(benchmark::State& state) {
  run_against_raw(state, report_data, "report_export", static_cast<int>(state.range(0)), range_of(0), "csv");
}
BENCHMARK(BM_ReportExportCsv)->ArgName("kind")->Arg(2)->Arg(7)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

std::int64_t status_kb(std::string_view key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
      return std::stoll(line.substr(key.size() + 1));
  return 0;
}

// The six heaviest reads, one after the other, as a user going through the
// Reports screen would ask for them.
void BM_ReportMemory(benchmark::State& state) {
  const bench::DataSize size = bench::history_size(static_cast<int>(state.range(0)));
  bench::GeneratedCompany company;
  if (!company.open(state, size)) return;
  const Range range = range_of(0, size.years);
  std::vector<std::string> calls;
  for (const char* kind : {"items", "tax", "discounts", "customers", "profit", "payment_methods"})
    calls.push_back(nlohmann::json{{"input",
                                    {{"companyId", company.company_id},
                                     {"kind", kind},
                                     {"startDate", range.start},
                                     {"endDate", range.end}}}}
                        .dump());
  state.counters["start_MB"] = static_cast<double>(status_kb("VmRSS")) / 1024.0;
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& arguments : calls)
      if (bench::answer_of(*company.dispatcher, "report_run", arguments).kind != cmd::CommandAnswer::Kind::Success)
        return state.SkipWithError("report_run failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["rss_MB"] = static_cast<double>(status_kb("VmRSS")) / 1024.0;
  state.counters["peak_MB"] = static_cast<double>(status_kb("VmHWM")) / 1024.0;
  state.counters["sqlite_heap_MB"] = static_cast<double>(sqlite3_memory_used()) / (1024.0 * 1024.0);
  state.counters["load"] = bench::load_average();
}
BENCHMARK(BM_ReportMemory)
    ->ArgName("invoices")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
