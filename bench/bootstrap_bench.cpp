// Cost of the start-up payload, which the page asks for on every focus of
// the window: bootstrap_get through the dispatcher (maintenance pass, every
// statement, records and the JSON answer) against the same statements run
// raw on a connection of the same pool (the figures read from the kept
// sums), on generated companies of 1,000, 10,000, 100,000 and 1,000,000
// invoices.
//
// Reported per size: the command's time per call (the benchmark's time), and
// the counters raw_ms (the statements alone), ratio (command / raw),
// summed_ms (the best of three runs of the same figures summed over the rows
// instead of read from the kept sums), rss_MB (the resident size of this
// process after the run) and sqlite_heap_MB (what SQLite holds, page caches
// included).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "application/bootstrap/payload.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "support/data_generator.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;
namespace payload_sql = bootstrap::payload_sql;
using Clock = std::chrono::steady_clock;

// The payload's statements, prepared once on one connection and run with
// plain sqlite3 calls: every column of every row read, nothing built.
class RawPayload {
 public:
  explicit RawPayload(sqlite3* db) : db_(db) {}
  ~RawPayload() {
    for (auto* s : statements_) sqlite3_finalize(s);
  }

  // The statements of the payload; `oldest_month` is "%Y-%m".
  bool run(const std::string& company_id, const std::string& currency, const std::string& oldest_month) {
    std::size_t next = 0;
    for (const char* key : {"locale", "theme", "app_theme", "active_company_id"})
      if (!step_all(next++, payload_sql::setting, {key})) return false;
    return step_all(next++, payload_sql::companies, {company_id}) &&
           step_all(next++, payload_sql::company_currency, {company_id}) &&
           step_all(next++, payload_sql::kept_figures, {company_id, currency}) &&
           step_all(next++, payload_sql::kept_monthly_revenue, {company_id, currency, oldest_month}) &&
           step_all(next++, payload_sql::recent_invoices, {company_id}) &&
           step_all(next++, payload_sql::upcoming_invoices, {company_id});
  }

  // The four sums and the monthly totals summed over the rows instead.
  bool run_summed(const std::string& company_id, const std::string& currency, const std::string& oldest_month) {
    const std::string since = oldest_month + "-01";
    std::size_t next = 100;
    return step_all(next++, payload_sql::invoiced, {company_id, currency}) &&
           step_all(next++, payload_sql::outstanding, {company_id, currency}) &&
           step_all(next++, payload_sql::collected, {company_id, currency}) &&
           step_all(next++, payload_sql::expenses, {company_id, currency}) &&
           step_all(next++, payload_sql::monthly_revenue, {company_id, currency, since});
  }

 private:
  bool step_all(std::size_t index, std::string_view sql, std::initializer_list<std::string_view> params) {
    if (statements_.size() <= index) statements_.resize(index + 1, nullptr);
    if (statements_[index] == nullptr) statements_[index] = bench::prepare_persistent(db_, sql);
    sqlite3_stmt* stmt = statements_[index];
    if (stmt == nullptr) return false;
    int i = 0;
    for (auto p : params) sqlite3_bind_text(stmt, ++i, p.data(), static_cast<int>(p.size()), SQLITE_STATIC);
    return bench::read_all_rows(stmt);
  }

  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
};

double resident_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::string oldest_month() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return bootstrap::last_twelve_months(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1)).front();
}

// Two companies of the given size: the active one, and another whose rows
// every statement must pass over.
bench::DataSize payload_size(int invoices) { return {.companies = 2, .invoices_per_company = invoices}; }

void BM_BootstrapGet(benchmark::State& state) {
  auto data = bench::generated_database(payload_size(static_cast<int>(state.range(0))));
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  auto pool = bench::open_generated_pool(*data);
  if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());

  char dir_pattern[] = "/tmp/tallowen-bench-XXXXXX";
  if (::mkdtemp(dir_pattern) == nullptr) return state.SkipWithError("no temporary folder");
  cmd::AppState app;
  app.data_dir = dir_pattern;
  app.pool = *pool;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);

  const std::string& company = data->company_ids.front();
  std::string currency;
  {
    auto conn = (*pool)->acquire();
    auto value = conn ? db::query_value<std::string>(**conn, payload_sql::company_currency, company)
                      : Result<std::optional<std::string>>(std::unexpected(conn.error()));
    if (!value || !*value) return state.SkipWithError("no active company");
    currency = **value;
  }
  const std::string since = oldest_month();

  // The raw statements keep a connection of the pool for themselves; the
  // command takes another, so both page caches stay warm.
  auto raw_conn = (*pool)->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  RawPayload raw((*raw_conn)->handle());

  // The first call runs the day's maintenance over every document; the
  // window's later focuses find it done.
  for (int i = 0; i < 3; ++i) {
    std::promise<cmd::CommandAnswer> promise;
    auto future = promise.get_future();
    dispatcher.invoke_text("bootstrap_get", "{}", [&](cmd::CommandAnswer a) { promise.set_value(std::move(a)); });
    if (future.get().kind != cmd::CommandAnswer::Kind::Success) return state.SkipWithError("bootstrap_get failed");
  }
  double command_seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The command answers from a worker; wait for it as the bridge does.
    std::promise<cmd::CommandAnswer> promise;
    auto future = promise.get_future();
    dispatcher.invoke_text("bootstrap_get", "{}", [&](cmd::CommandAnswer a) { promise.set_value(std::move(a)); });
    const cmd::CommandAnswer answer = future.get();
    const auto t1 = Clock::now();
    if (answer.kind != cmd::CommandAnswer::Kind::Success) {
      state.SkipWithError(answer.body.c_str());
      break;
    }
    benchmark::DoNotOptimize(answer.body.data());
    if (!raw.run(company, currency, since)) {
      state.SkipWithError((*raw_conn)->last_error().c_str());
      break;
    }
    const auto t2 = Clock::now();
    const double command = std::chrono::duration<double>(t1 - t0).count();
    command_seconds += command;
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(command);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["raw_ms"] = raw_seconds / n * 1e3;
    state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
    const auto best = bench::best_of_three_ms([&] { return raw.run_summed(company, currency, since); });
    if (best) state.counters["summed_ms"] = *best;
    else state.SkipWithError((*raw_conn)->last_error().c_str());
  }
  state.counters["rss_MB"] = resident_megabytes();
  state.counters["sqlite_heap_MB"] = static_cast<double>(sqlite3_memory_used()) / (1024.0 * 1024.0);
  std::error_code ec;
  std::filesystem::remove_all(dir_pattern, ec);
}
BENCHMARK(BM_BootstrapGet)
    ->ArgName("invoices")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
