// Cost of one page of the contact list on a company of 100,000 contacts (each
// with a billing address, a third with a shipping address too, most with a
// value of the custom field "Customer tier"): customer_list through the
// dispatcher (argument reading, the page, the count and the currencies, the
// records and the JSON answer) against the same three statements run raw on
// a connection of the same pool.
//
// Workloads: the first page as the screen opens it, a search for a common
// and for a rare text, a custom-field filter, and a page deep in the list.
// Reported per workload: the command's time per call (the benchmark's time)
// and the counters raw_ms (the statements alone) and ratio (command / raw).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/customers/customers.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/json/records.hpp"
#include "support/data_generator.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;

constexpr int contacts = 100'000;

// The list's statements, prepared once on one connection and run with plain
// sqlite3 calls: every column of every row read, nothing built.
class RawList {
 public:
  explicit RawList(sqlite3* db) : db_(db) {}
  ~RawList() {
    for (auto* s : statements_) sqlite3_finalize(s);  // a null one is a no-op
  }

  // The statements in the command's order; the page is chosen by the count
  // as the command chooses it.
  bool run(const customers::CustomerListPlan& plan) {
    std::int64_t total = 0;
    if (!step_all(0, plan.count, &total)) return false;
    const auto& page = customers::page_statement_for(plan, total);
    return step_all(&page == &plan.page ? 1 : 2, page) && step_all(3, plan.currencies);
  }

 private:
  bool step_all(std::size_t index, const customers::ListStatement& statement, std::int64_t* first = nullptr) {
    if (statements_.size() <= index) statements_.resize(index + 1, nullptr);
    if (statements_[index] == nullptr) {
      sqlite3_stmt* stmt = bench::prepare_persistent(db_, statement.sql);
      if (stmt == nullptr) return false;
      statements_[index] = stmt;
    }
    sqlite3_stmt* stmt = statements_[index];
    int i = 0;
    for (const auto& param : statement.params) {
      ++i;
      if (const auto* text = std::get_if<std::string>(&param))
        sqlite3_bind_text(stmt, i, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
      else
        sqlite3_bind_int64(stmt, i, std::get<std::int64_t>(param));
    }
    return bench::read_all_rows(stmt, first);
  }

  sqlite3* db_;
  std::vector<sqlite3_stmt*> statements_;
};

void run_list(benchmark::State& state, nlohmann::json input) {
  auto data = bench::generated_database({.customers_per_company = contacts, .invoices_per_company = 0});
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  auto pool = bench::open_generated_pool(*data);
  if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());

  char dir_pattern[] = "/tmp/tallowen-bench-XXXXXX";
  if (::mkdtemp(dir_pattern) == nullptr) return state.SkipWithError("no temporary folder");
  cmd::AppState app;
  app.data_dir = dir_pattern;
  app.pool = *pool;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);

  input["companyId"] = data->company_ids.front();
  input["includeArchived"] = false;
  const std::string arguments = nlohmann::json{{"input", input}}.dump();
  auto list_input = json::read_text<customers::ListCustomersInput>(input.dump());
  if (!list_input) return state.SkipWithError(list_input.error().c_str());
  auto plan = customers::plan_customer_list(std::move(*list_input));
  if (!plan) return state.SkipWithError(plan.error().diagnostic().c_str());

  // The raw statements keep a connection of the pool for themselves; the
  // command takes another, so both page caches stay warm.
  auto raw_conn = (*pool)->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  RawList raw((*raw_conn)->handle());

  const auto call = [&] {
    std::promise<cmd::CommandAnswer> promise;
    auto future = promise.get_future();
    dispatcher.invoke_text("customer_list", arguments,
                           [&](cmd::CommandAnswer a) { promise.set_value(std::move(a)); });
    return future.get();
  };
  // Warm both page caches before measuring.
  for (int i = 0; i < 3; ++i) {
    if (call().kind != cmd::CommandAnswer::Kind::Success || !raw.run(*plan))
      return state.SkipWithError("the list failed while warming up");
  }

  double command_seconds = 0;
  double raw_seconds = 0;
  std::int64_t total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const cmd::CommandAnswer answer = call();
    const auto t1 = Clock::now();
    if (answer.kind != cmd::CommandAnswer::Kind::Success) return state.SkipWithError(answer.body.c_str());
    if (!raw.run(*plan)) return state.SkipWithError("the raw statements failed");
    const auto t2 = Clock::now();
    command_seconds += std::chrono::duration<double>(t1 - t0).count();
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (total == 0) total = nlohmann::json::parse(answer.body)["total"].get<std::int64_t>();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = raw_seconds / n * 1000;
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
  state.counters["total"] = static_cast<double>(total);
}

void BM_CustomerListFirstPage(benchmark::State& state) { run_list(state, nlohmann::json::object()); }
void BM_CustomerListSearchCommon(benchmark::State& state) { run_list(state, {{"search", "ampang"}}); }
void BM_CustomerListSearchRare(benchmark::State& state) { run_list(state, {{"search", "contact4242"}}); }
void BM_CustomerListCustomFieldFilter(benchmark::State& state) {
  run_list(state, {{"fieldFilters", {{"custom.customer_tier", "gold"}}}});
}
void BM_CustomerListDeepPage(benchmark::State& state) { run_list(state, {{"offset", 90'000}}); }

BENCHMARK(BM_CustomerListFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListSearchCommon)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListSearchRare)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListCustomFieldFilter)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListDeepPage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
