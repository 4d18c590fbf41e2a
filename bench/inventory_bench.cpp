// Cost of the stock commands on a large ledger: one company with 10,000
// tracked physical products and 1,000,000 stock movements (a hundred per
// item, two minutes apart, over about four years), made once per run with
// plain SQL.
//
// BM_InventoryList: inventory_list (every stock item with its level, low
// stock first) against its own statement run raw.
// BM_InventoryHistory: inventory_history of all items (the latest 250
// movements) against its own statement run raw.
// BM_InventoryIssueInvoice: document_issue of a 1,000-line invoice (one line
// per item, each checked against its level and taking one unit out) against
// the same statements of the issue run raw in one transaction: the number,
// the status, the lines read, one level read and one movement per line, the
// audit row.
//
// Counters: raw_ms (the plain SQL), ratio (command / raw).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;
using bench::BenchFolder;
using bench::call;

// The generator divides movement_count by item_count as whole numbers to get the movements of one
// item, 1,000,000 / 10,000 = 100. Keep the first an exact multiple of the second, or the last
// movements point at item ids that were not made. invoice_lines must not exceed item_count either,
// as each invoice line names an item of its own.
constexpr int item_count = 10'000;
constexpr int movement_count = 1'000'000;
constexpr int invoice_lines = 1'000;

// The ledger, made once per process; benchmarks that write copy it.
struct StockLedger {
  BenchFolder folder;
  std::filesystem::path file;
  std::string company;
};

// The static local runs the lambda on the first call only and keeps its result, which owns the
// ledger until the process ends. A failure is kept as well: the null is handed to each later
// caller, and nothing tries to build the ledger again.
const StockLedger* stock_ledger() {
  static const std::unique_ptr<StockLedger> ledger = []() -> std::unique_ptr<StockLedger> {
    auto made = std::make_unique<StockLedger>();
    made->file = made->folder.path / "tallowen.sqlite";
    auto pool = db::initialize_database(made->file.string());
    if (!pool) return nullptr;
    cmd::AppState app;
    app.data_dir = made->folder.path;
    app.pool = *pool;
    cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
    const auto created = nlohmann::json::parse(call(
        dispatcher, "company_create", R"({"input":{"name":"Stock Bench Trading","currencyCode":"MYR","locale":"en-MY"}})"));
    // Only the company is made through a command. Its id comes from the answer and is bound to the
    // three inserts below, so that items, customer and movements all belong to it.
    made->company = created["activeCompanyId"];
    auto conn = app.pool->acquire();
    // Movement i belongs to item i / 100 + 1: movement 250 goes to stock-00003, 500 minutes after
    // the start, with +1000 as 250 % 3 is 1. Each item gets 33 or 34 movements of -500, so it ends
    // at 50,500 or 49,000, which is above the usual reorder level of 5,000 and below the 1,000,000
    // of each tenth item. The names stay unique because 7919 shares no factor with 10,000; items 1
    // and 2 become Part 07919 and Part 05838.
    if (!conn) return nullptr;
    // Items "stock-00001".. with names in another order than their ids; a
    // tenth of them at a reorder level above their stock (low). The
    // movements are written item after item in time order, so that every
    // index grows at its end and the million rows are written in seconds.
    const bool ok =
        (*conn)->exec_script("PRAGMA cache_size = -262144; BEGIN IMMEDIATE").has_value() &&
        db::execute(**conn,
                    "INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, "
                    "updated_at) VALUES ('bench-customer', ?1, 'company', 'Stock Buyer', 'MYR', 'now', 'now')",
                    made->company)
            .has_value() &&
        db::execute(**conn,
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
                    "INSERT INTO items (id, company_id, item_type, product_type, sku, name, selling_price_minor, "
                    "cost_minor, currency_code, track_inventory, reorder_level_scaled, created_at, updated_at) "
                    "SELECT printf('stock-%05d', i), ?1, 'product', 'physical', printf('SKU-%05d', i), "
                    "printf('Part %05d', (i * 7919) % ?2), 1200, 650, 'MYR', 1, "
                    "CASE WHEN i % 10 = 0 THEN 1000000 ELSE 5000 END, 'now', 'now' FROM n",
                    made->company, item_count)
            .has_value() &&
        db::execute(**conn,
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 - 1) "
                    "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, "
                    "quantity_scale, reference_type, reference_id, notes, created_at) "
                    "SELECT printf('move-%07d', i), ?1, printf('stock-%05d', i / (?2 / ?3) + 1), 'adjustment', "
                    "CASE WHEN i % 3 = 2 THEN -500 ELSE 1000 END, 1000, 'manual', NULL, 'Stock count', "
                    "datetime('2021-01-01', printf('+%d minutes', i * 2)) FROM n",
                    made->company, movement_count, item_count)
            .has_value() &&
        (*conn)->exec_script("COMMIT; ANALYZE").has_value();
    if (!ok) return nullptr;
    return made;
  }();
  // By now the pool, the dispatcher and the connection of the lambda are gone, as they were its
  // locals. That matters because LedgerCopy copies the database file alone, with no journal file
  // beside it, so nothing may still be writing to the ledger.
  return ledger.get();
}

// A dispatcher on a copy of the ledger, with a raw connection beside it.
struct LedgerCopy {
  // Members are destroyed from last to first, so the raw connection goes before the dispatcher,
  // then the app state with its pool, and the folder with the file last. Keep this order when
  // adding members.
  BenchFolder folder;
  cmd::AppState app;
  std::unique_ptr<cmd::Dispatcher> dispatcher;
  std::optional<db::PooledConnection> raw;
  std::string company;

  // Has to succeed before any other member is used. On failure it marks the benchmark as skipped
  // and gives false, and the caller then just returns.
  bool open(benchmark::State& state) {
    const StockLedger* ledger = stock_ledger();
    if (ledger == nullptr) {
      state.SkipWithError("the stock ledger could not be made");
      return false;
    }
    const auto file = folder.path / "tallowen.sqlite";
    // Each benchmark gets a file of its own, so the invoices issued by one do not change the stock
    // that another one reads.
    std::filesystem::copy_file(ledger->file, file);
    auto pool = db::initialize_database(file.string());
    if (!pool) {
      state.SkipWithError(pool.error().diagnostic().c_str());
      return false;
    }
    app.data_dir = folder.path;
    app.pool = *pool;
    // The dispatcher keeps working with the address of app, so a LedgerCopy must stay where it is
    // once it has been opened.
    dispatcher = std::make_unique<cmd::Dispatcher>(cmd::command_table(), &app, 2);
    auto conn = app.pool->acquire();
    if (!conn) {
      state.SkipWithError("no connection");
      return false;
    }
    // The connection is held for the whole benchmark, so that the raw statements run on one and
    // the same handle from start to end.
    raw.emplace(std::move(*conn));
    company = ledger->company;
    return true;
  }
};

// The statement of inventory_list, as the command runs it.
constexpr std::string_view level_list_sql =
    "SELECT i.id AS item_id, i.name, i.sku, i.track_inventory, coalesce(l.quantity_scaled, 0) AS quantity_scaled, "
    "1000 AS quantity_scale, i.reorder_level_scaled, (i.track_inventory = 1 AND coalesce(l.quantity_scaled, 0) <= "
    "i.reorder_level_scaled) AS is_low_stock, i.cost_minor, i.selling_price_minor, i.currency_code FROM items i "
    "LEFT JOIN inventory_levels l ON l.company_id = i.company_id AND l.item_id = i.id WHERE i.company_id = ?1 AND "
    "i.is_active = 1 AND i.deleted_at IS NULL AND ((i.item_type = 'product' AND i.product_type = 'physical') OR "
    "EXISTS (SELECT 1 FROM product_stock_owners o WHERE o.company_id = i.company_id AND o.item_id = i.id)) AND NOT "
    "EXISTS (SELECT 1 FROM product_catalog pc WHERE pc.item_id = i.id AND json_valid(pc.payload_json) AND "
    "json_extract(pc.payload_json, '$.standard.haveVariants') = 1) ORDER BY is_low_stock DESC, i.name, i.id";

// The same list with the levels summed from the ledger (without the kept levels).
constexpr std::string_view summed_list_sql =
    "SELECT i.id AS item_id, i.name, i.sku, i.track_inventory, coalesce(l.quantity_scaled, 0) AS quantity_scaled, "
    "1000 AS quantity_scale, i.reorder_level_scaled, (i.track_inventory = 1 AND coalesce(l.quantity_scaled, 0) <= "
    "i.reorder_level_scaled) AS is_low_stock, i.cost_minor, i.selling_price_minor, i.currency_code FROM items i "
    "LEFT JOIN (SELECT item_id, sum(quantity_scaled) AS quantity_scaled FROM inventory_movements WHERE company_id = "
    "?1 GROUP BY item_id) l ON l.item_id = i.id WHERE i.company_id = ?1 AND i.is_active = 1 AND i.deleted_at IS "
    "NULL AND i.item_type = 'product' AND i.product_type = 'physical' ORDER BY is_low_stock DESC, i.name, i.id";

// The id breaks ties between movements of the same time, which keeps the page the same from run to
// run. In this ledger the 250 rows are movements 999,750 to 999,999, which belong to the last
// three items.
constexpr std::string_view history_sql =
    "SELECT m.id, m.item_id, i.name AS item_name, m.movement_type, m.quantity_scaled, m.quantity_scale, "
    "m.reference_type, m.reference_id, m.notes, m.created_at FROM inventory_movements m JOIN items i ON i.id = "
    "m.item_id WHERE m.company_id = ? ORDER BY m.created_at DESC, m.id DESC LIMIT 250";

void BM_InventoryList(benchmark::State& state) {
  LedgerCopy ledger;
  if (!ledger.open(state)) return;
  // Declared after the ledger and so destroyed before it, while the connection behind the handle
  // still exists.
  bench::PreparedSlots raw((*ledger.raw)->handle());
  const std::string args = nlohmann::json{{"companyId", ledger.company}}.dump();
  // The arguments are made once, outside both lambdas, so building the JSON counts for neither
  // side.
  bench::measure_against_raw(
      state, [&] { return !call(*ledger.dispatcher, "inventory_list", args).empty(); },
      [&] { return raw.run(0, level_list_sql, {ledger.company}); });
  state.counters["items"] = item_count;
  state.counters["movements"] = movement_count;
}
BENCHMARK(BM_InventoryList)->UseManualTime()->Unit(benchmark::kMillisecond);

// For the record: inventory_list against the levels summed from the ledger
// in one grouped pass, the fastest form without the kept levels.
void BM_InventoryListAgainstSummedLedger(benchmark::State& state) {
  LedgerCopy ledger;
  if (!ledger.open(state)) return;
  bench::PreparedSlots raw((*ledger.raw)->handle());
  const std::string args = nlohmann::json{{"companyId", ledger.company}}.dump();
  // The summed statement uses ?1 twice, in the grouped subquery and in the outer WHERE, so binding
  // the company once is enough.
  bench::measure_against_raw(
      state, [&] { return !call(*ledger.dispatcher, "inventory_list", args).empty(); },
      [&] { return raw.run(0, summed_list_sql, {ledger.company}); });
}
BENCHMARK(BM_InventoryListAgainstSummedLedger)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InventoryHistory(benchmark::State& state) {
  LedgerCopy ledger;
  if (!ledger.open(state)) return;
  bench::PreparedSlots raw((*ledger.raw)->handle());
  // The nullptr becomes a JSON null, which asks for the movements of all items, as the raw
  // statement has no item condition.
  const std::string args = nlohmann::json{{"companyId", ledger.company}, {"itemId", nullptr}}.dump();
  bench::measure_against_raw(
      state, [&] { return !call(*ledger.dispatcher, "inventory_history", args).empty(); },
      [&] { return raw.run(0, history_sql, {ledger.company}); });
}
BENCHMARK(BM_InventoryHistory)->UseManualTime()->Unit(benchmark::kMillisecond);

// A saved draft selling one unit of each of the first 1,000 items.
std::string thousand_line_draft(cmd::Dispatcher& dispatcher, const std::string& company) {
  nlohmann::json lines = nlohmann::json::array();
  // Counts from 1 because the ids of the generated items start at stock-00001. The format must
  // stay the same as in the ledger's insert, or the lines name items that do not exist.
  for (int i = 1; i <= invoice_lines; ++i) {
    // An id has 11 characters and a closing zero, so 16 bytes hold it with room to spare.
    char item[16];
    std::snprintf(item, sizeof item, "stock-%05d", i);
    // A quantity of 1000 at a scale of 1000 is one unit. At 1200 minor units each and without
    // discounts, the thousand lines come to 1,200,000 minor units.
    lines.push_back({{"itemId", item},
                     {"description", item},
                     {"quantityScaled", 1000},
                     {"quantityScale", 1000},
                     {"unitPriceMinor", 1200},
                     {"discountBasisPoints", 0}});
  }
  // The presentation is written as object() because empty braces would become a JSON null here.
  const nlohmann::json args = {{"input",
                                {{"companyId", company},
                                 {"kind", "invoice"},
                                 {"customerId", "bench-customer"},
                                 {"issueDate", "2026-03-01"},
                                 {"dueDate", "2026-03-31"},
                                 {"currencyCode", "MYR"},
                                 {"documentDiscountType", "none"},
                                 {"documentDiscountValue", 0},
                                 {"shippingMinor", 0},
                                 {"roundingMinor", 0},
                                 {"presentation", nlohmann::json::object()},
                                 {"lines", lines}}}};
  // If the answer has no id, the conversion to a string throws, so no benchmark goes on with an
  // empty document id.
  return nlohmann::json::parse(call(dispatcher, "document_save_draft", args.dump()))["id"];
}

// The statements of an issue, run raw in one transaction on the draft.
bool raw_issue(sqlite3* db, const std::string& company, const std::string& invoice) {
  auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    return stmt;
  };
  // SQLITE_TRANSIENT makes SQLite copy the text. This is needed because some callers pass a fresh
  // id that is gone by the time the statement is stepped.
  auto text = [](sqlite3_stmt* stmt, int index, const std::string& value) {
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  };
  auto run = [&](const char* sql, std::initializer_list<std::string> values) {
    sqlite3_stmt* stmt = prepare(sql);
    int i = 0;
    for (const auto& v : values) text(stmt, ++i, v);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  };
  // IMMEDIATE takes the write lock at once, so no other connection can change a level between its
  // check and the movement that relies on it.
  if (!exec("BEGIN IMMEDIATE")) return false;
  // The sequence is moved on for its cost only. The number stored is "RAW-" and the invoice id,
  // which is unique and cannot meet a number given out by the command.
  bool ok = run("UPDATE company_number_sequences SET next_value = next_value + 1 WHERE company_id = ? AND "
                "document_type = 'invoice'",
                {company}) &&
            run("UPDATE invoices SET status = 'issued', invoice_number = ?, issued_at = CURRENT_TIMESTAMP, "
                "revision = revision + 1 WHERE id = ? AND company_id = ? AND status = 'draft'",
                {"RAW-" + invoice, invoice, company});
  sqlite3_stmt* lines = prepare(
      "SELECT ii.item_id, ii.quantity_scaled, ii.quantity_scale FROM invoice_items ii JOIN items i ON i.id = "
      "ii.item_id AND i.company_id = ? WHERE ii.invoice_id = ? AND i.deleted_at IS NULL AND i.track_inventory = 1 "
      "AND ((i.item_type = 'product' AND i.product_type = 'physical') OR EXISTS (SELECT 1 FROM "
      "product_stock_owners o WHERE o.company_id = i.company_id AND o.item_id = i.id)) ORDER BY ii.position, ii.id");
  // This statement and the insert are prepared once and reset after each line, so a thousand lines
  // do not parse them a thousand times.
  sqlite3_stmt* level =
      prepare("SELECT quantity_scaled FROM inventory_levels WHERE company_id = ? AND item_id = ?");
  sqlite3_stmt* insert = prepare(
      "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, quantity_scale, "
      "reference_type, reference_id, notes, created_at) VALUES (?, ?, ?, 'invoice', ?, 1000, 'invoice', ?, 'Stock "
      "reduced when invoice issued', CURRENT_TIMESTAMP)");
  text(lines, 1, company);
  text(lines, 2, invoice);
  while (ok && sqlite3_step(lines) == SQLITE_ROW) {
    const std::string item(reinterpret_cast<const char*>(sqlite3_column_text(lines, 0)));
    // Brings the quantity to a scale of 1000 and turns it into an outgoing one. Multiplying first
    // keeps the fraction: 250 at a scale of 100 gives -250,000 / 100 = -2500, or two and a half
    // units out. What is left over is cut off towards zero.
    const std::int64_t change = -sqlite3_column_int64(lines, 1) * 1000 / sqlite3_column_int64(lines, 2);
    text(level, 1, company);
    text(level, 2, item);
    // The level may reach zero but not go below it: 49,000 - 1000 passes, 500 - 1000 does not. An
    // item without a level row fails too.
    ok = sqlite3_step(level) == SQLITE_ROW && sqlite3_column_int64(level, 0) + change >= 0;
    // A statement that has been stepped takes no new values until it is reset, so the next line
    // depends on this.
    sqlite3_reset(level);
    text(insert, 1, crypto::uuid_v7());
    text(insert, 2, company);
    text(insert, 3, item);
    sqlite3_bind_int64(insert, 4, change);
    text(insert, 5, invoice);
    // With ok already false the insert is not stepped, and the loop ends at its next test.
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  // Finalized on success and failure alike, and before COMMIT, since a statement still reading
  // would hold its read transaction open beyond it.
  sqlite3_finalize(lines);
  sqlite3_finalize(level);
  sqlite3_finalize(insert);
  ok = ok &&
       run("INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, created_at) VALUES (?, ?, "
           "'invoice', ?, 'issued', 'Document issued', CURRENT_TIMESTAMP)",
           {crypto::uuid_v7(), company, invoice}) &&
       exec("COMMIT");
  // Also covers a COMMIT that fails, so the connection is not left inside a transaction for the
  // next iteration.
  if (!ok) exec("ROLLBACK");
  return ok;
}

void BM_InventoryIssueInvoice(benchmark::State& state) {
  LedgerCopy ledger;
  if (!ledger.open(state)) return;
  using Clock = std::chrono::steady_clock;
  double command_seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    // Two drafts are needed because a draft can be issued only once. Making them takes far more
    // calls than the issue itself, so it is kept out of the measured time.
    state.PauseTiming();
    const std::string for_command = thousand_line_draft(*ledger.dispatcher, ledger.company);
    const std::string for_raw = thousand_line_draft(*ledger.dispatcher, ledger.company);
    state.ResumeTiming();
    const nlohmann::json args = {
        {"input", {{"companyId", ledger.company}, {"kind", "invoice"}, {"documentId", for_command}, {"revision", 1}}}};
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(call(*ledger.dispatcher, "document_issue", args.dump()));
    const auto t1 = Clock::now();
    if (!raw_issue((*ledger.raw)->handle(), ledger.company, for_raw)) return state.SkipWithError("the raw issue failed");
    const auto t2 = Clock::now();
    command_seconds += std::chrono::duration<double>(t1 - t0).count();
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
    // Only the command's time becomes the benchmark's time; the raw run shows up in the counters
    // alone.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["raw_ms"] = raw_seconds / n * 1000;
  // A ratio of the totals: 3 seconds of commands against 1.5 seconds raw gives 2.
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
}
// The count is fixed because each iteration takes two units out of each of the first 1,000 items.
// Five use up 10 of at least 49 units; in the 25th the raw issue would find an item at zero and
// fail.
BENCHMARK(BM_InventoryIssueInvoice)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
