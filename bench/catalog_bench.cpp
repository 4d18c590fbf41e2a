// Cost of the catalogue on a company of 100,000 and of 1,000,000 items (the
// save on 100,000): item_list through the
// dispatcher (argument reading, the count and the page, the records and the
// JSON answer) against its own two statements (the kept count or the count
// of the search index's set, and the page read in order from an index) run
// raw on a connection of the same pool, and item_save of a new item against the bare insert of the same
// row and its read-back in one transaction.
//
// Workloads: the first page as the screen opens it (newest first), the page
// sorted by name, a search, the services alone (a type filter, counted from
// the kept counts by type), and saving a new item. Reported per workload: the
// command's time per call (the benchmark's time) and the counters raw_ms (the
// SQL alone) and ratio (command / raw).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "application/catalog/catalog.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/json/records.hpp"
#include "domain/text/text_keys.hpp"
#include "support/command_runner.hpp"
#include "support/data_generator.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;

bench::DataSize catalogue_size(int items) {
  return {.customers_per_company = 10, .items_per_company = items, .invoices_per_company = 0};
}

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, std::string_view sql) : stmt(bench::prepare_persistent(db, sql)) {}
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

void bind_text(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// The list's statements, prepared once on one connection and run with plain
// sqlite3 calls in the command's order; the page is chosen by the count as
// the command chooses it.
bool run_raw(bench::PreparedSlots& slots, const catalog::ItemListPlan& plan) {
  std::int64_t total = 0;
  if (!slots.run(0, plan.count.sql, plan.count.values, &total)) return false;
  const auto& page = catalog::page_statement_for(plan, total);
  return slots.run(&page == &plan.page ? 1 : 2, page.sql, page.values);
}

void run_list(benchmark::State& state, nlohmann::json input) {
  bench::GeneratedCompany generated;
  if (!generated.open(state, catalogue_size(static_cast<int>(state.range(0))))) return;
  input["companyId"] = generated.company_id;
  const std::string arguments = nlohmann::json{{"input", input}}.dump();
  auto list_input = json::read_text<catalog::ListItemsInput>(input.dump());
  if (!list_input) return state.SkipWithError(list_input.error().c_str());
  auto plan = catalog::plan_item_list(std::move(*list_input));
  if (!plan) return state.SkipWithError(plan.error().diagnostic().c_str());

  // The raw statements keep a connection of the pool for themselves; the
  // command takes another, so both page caches stay warm.
  auto raw_conn = generated.pool->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  bench::PreparedSlots raw((*raw_conn)->handle());
  bench::measure_list_against_raw(state, *generated.dispatcher, "item_list", arguments,
                                  [&] { return run_raw(raw, *plan); });
}

void BM_ItemListFirstPage(benchmark::State& state) { run_list(state, {{"sort", "newest"}}); }
void BM_ItemListByName(benchmark::State& state) { run_list(state, {{"sort", "name"}}); }
void BM_ItemListSearch(benchmark::State& state) { run_list(state, {{"sort", "newest"}, {"search", "PRD-004242"}}); }
void BM_ItemListServices(benchmark::State& state) { run_list(state, {{"sort", "newest"}, {"itemType", "service"}}); }

// Saving new items into a copy of the generated database (the cached one is
// never written).
void BM_ItemSaveNew(benchmark::State& state) {
  auto data = bench::generated_database(catalogue_size(100'000));
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  bench::BenchFolder folder;
  bench::GeneratedDatabase copy{folder.path / "catalogue.db", data->company_ids};
  std::filesystem::copy_file(data->path, copy.path);
  auto pool = bench::open_generated_pool(copy);
  if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *pool;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  const std::string company = copy.company_ids.front();

  auto raw_conn = (*pool)->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  sqlite3* db = (*raw_conn)->handle();
  Statement insert(db,
                   "INSERT INTO items (id, company_id, item_type, sku, sku_key, sku_key_source, name, description, "
                   "selling_price_minor, currency_code, is_active, revision, created_at, updated_at) "
                   "VALUES (?1, ?2, 'product', ?3, ?4, ?3, ?5, 'Benchmark item', 1250, 'MYR', 1, 1, "
                   "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
  Statement read_back(db, "SELECT * FROM items WHERE id = ?1 AND company_id = ?2");
  if (insert.stmt == nullptr || read_back.stmt == nullptr) return state.SkipWithError("the raw statements do not prepare");

  const auto save_arguments = [&](std::int64_t n, std::string_view prefix) {
    return nlohmann::json{{"input",
                           {{"companyId", company},
                            {"itemType", "product"},
                            {"sku", std::string(prefix) + std::to_string(n)},
                            {"name", "Benchmark item " + std::to_string(n)},
                            {"description", "Benchmark item"},
                            {"sellingPriceMinor", 1250},
                            {"currencyCode", "MYR"},
                            {"isActive", true}}}}
        .dump();
  };
  for (std::int64_t warm = 1; warm <= 3; ++warm) bench::call(dispatcher, "item_save", save_arguments(warm, "WARM-"));

  std::int64_t n = 0;
  double command_seconds = 0, raw_seconds = 0;
  for (auto _ : state) {
    ++n;
    const std::string arguments = save_arguments(n, "BENCH-");
    const auto t0 = Clock::now();
    bench::call(dispatcher, "item_save", arguments);
    const auto t1 = Clock::now();

    const std::string raw_id = "raw-" + std::to_string(n);
    const std::string raw_sku = "RAW-" + std::to_string(n);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    bind_text(insert.stmt, 1, raw_id);
    bind_text(insert.stmt, 2, company);
    bind_text(insert.stmt, 3, raw_sku);
    bind_text(insert.stmt, 4, text::normalize_sku_key(raw_sku));
    bind_text(insert.stmt, 5, "Raw item " + std::to_string(n));
    bool ok = bench::read_all_rows(insert.stmt);
    bind_text(read_back.stmt, 1, raw_id);
    bind_text(read_back.stmt, 2, company);
    ok = ok && bench::read_all_rows(read_back.stmt);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const auto t2 = Clock::now();
    if (!ok) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return state.SkipWithError(sqlite3_errmsg(db));
    }
    command_seconds += std::chrono::duration<double>(t1 - t0).count();
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double count = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = raw_seconds / count * 1000;
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
}

BENCHMARK(BM_ItemListFirstPage)->ArgName("items")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemListByName)->ArgName("items")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemListSearch)->ArgName("items")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemListServices)->ArgName("items")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemSaveNew)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
