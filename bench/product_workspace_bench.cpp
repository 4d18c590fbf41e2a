// Cost of saving a product variable on a company of 10,000 product records,
// one in ten of which carries the variable (in its own map or in a
// variant's): product_workspace's variable action through the dispatcher
// (the request, the lock and company check, reading and checking every
// record, rewriting the records that carry the variable, the definition,
// the item revisions and the audit row) against the same statements run raw
// in one transaction (every record read, the same records rewritten with
// texts made beforehand, the definition, revisions and audit row).
//
// Each iteration changes the variable's label, so every carrying record
// changes. Reported: the command's time per save (the benchmark's time),
// raw_ms (the statements alone) and ratio (command / raw).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "domain/products/model.hpp"
#include "domain/products/writer.hpp"
#include "support/command_runner.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;

constexpr int product_records = 10'000;
constexpr int carrying_every = 10;

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, std::string_view sql) : stmt(bench::prepare_persistent(db, sql)) {}
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

products::Variable color_variable(const std::string& label, const std::string& value) {
  products::Variable v;
  v.label = label;
  v.variable_type = "single_select";
  v.searchable = true;
  v.options = {"red", "green", "blue"};
  v.value = value;
  return v;
}

// A product of two variants; carrying ones hold "color" in the product's map
// (even numbers) or in the second variant's (odd).
products::Product sample_product(int n, bool carrying) {
  products::Product p;
  p.name = "Product " + std::to_string(n);
  p.product_type = "physical";
  p.currency_code = "MYR";
  p.short_description = "A product of the benchmark catalogue";
  p.variants.resize(2);
  for (int v = 0; v < 2; ++v) {
    p.variants[v].name = "Variant " + std::to_string(v);
    p.variants[v].sku = "BENCH-" + std::to_string(n) + "-" + std::to_string(v);
    p.variants[v].prices.push_back({"Retail", "PCS", 1000 + n, "exclusive", std::nullopt, std::nullopt, 0});
  }
  p.units.push_back({"PCS", "Pieces", "pc", 0});
  if (carrying) {
    auto& map = n % 2 == 0 ? p.variables : p.variants[1].variables;
    map["color"] = color_variable("Color", "red");
  }
  return p;
}

void BM_ProductVariableSave10k(benchmark::State& state) {
  bench::BenchFolder folder;
  cmd::AppState app;
  auto data = bench::open_writable_copy(
      state, {.customers_per_company = 1, .items_per_company = product_records, .invoices_per_company = 0}, folder,
      app);
  if (!data) return;
  const std::string company = data->company_ids.front();
  auto conn = app.pool->acquire();
  if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
  sqlite3* db = (*conn)->handle();

  // One product record per item; the raw run rewrites the carrying ones.
  std::vector<std::string> carrying_ids;
  {
    Statement items(db, "SELECT id FROM items WHERE company_id = ?1 ORDER BY id");
    Statement insert(db, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES (?1, ?2, ?3)");
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(items.stmt, 1, company.c_str(), -1, SQLITE_TRANSIENT);
    int n = 0;
    while (sqlite3_step(items.stmt) == SQLITE_ROW) {
      const std::string id = reinterpret_cast<const char*>(sqlite3_column_text(items.stmt, 0));
      const bool carrying = n % carrying_every == 0;
      if (carrying) carrying_ids.push_back(id);
      const std::string payload = products::product_text(sample_product(n++, carrying));
      sqlite3_bind_text(insert.stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert.stmt, 2, company.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert.stmt, 3, payload.c_str(), -1, SQLITE_TRANSIENT);
      if (!bench::read_all_rows(insert.stmt)) return state.SkipWithError("the product records do not insert");
    }
    std::string definition;
    products::write_json_value(products::variable_to_value(color_variable("Color", "")), definition);
    Statement key(db,
                  "INSERT INTO product_master_keys (company_id, kind, key, definition_json) VALUES (?1, "
                  "'variable', 'color', ?2)");
    sqlite3_bind_text(key.stmt, 1, company.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(key.stmt, 2, definition.c_str(), -1, SQLITE_TRANSIENT);
    if (!bench::read_all_rows(key.stmt)) return state.SkipWithError("the definition does not insert");
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (n != product_records) return state.SkipWithError("the generated catalogue has another size");
  }

  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  std::int64_t revision = 1;
  int round = 0;
  const auto command = [&] {
    const std::string label = "Color " + std::to_string(++round);
    const nlohmann::json variable = products::variable_to_value(color_variable(label, ""));
    const nlohmann::json input = {{"companyId", company}, {"action", "variable"}, {"key", "color"},
                                  {"variable", variable},  {"delete", false},     {"expectedRevision", revision}};
    bench::call(dispatcher, "product_workspace", nlohmann::json{{"input", input}}.dump());
    ++revision;
    return true;
  };

  Statement read_records(db, "SELECT item_id, payload_json FROM product_catalog WHERE company_id = ?1 LIMIT 10001");
  Statement rewrite(db,
                    "UPDATE product_catalog SET payload_json = ?1, search_text = ?2, revision = revision + 1 WHERE "
                    "item_id = ?3 AND company_id = ?4");
  Statement upsert(db,
                   "INSERT INTO product_master_keys (company_id, kind, key, definition_json) VALUES (?1, 'variable', "
                   "'raw', '{}') ON CONFLICT (company_id, kind, key) DO UPDATE SET definition_json = "
                   "excluded.definition_json, revision = product_master_keys.revision + 1");
  Statement bump(db, "UPDATE items SET revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE company_id = ?1 "
                     "AND id = ?2");
  Statement audit(db,
                  "INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, created_at) "
                  "VALUES (?1, ?2, 'product_variable', 'raw', 'managed', 'Product Variable managed', "
                  "CURRENT_TIMESTAMP)");
  if (!read_records.stmt || !rewrite.stmt || !upsert.stmt || !bump.stmt || !audit.stmt)
    return state.SkipWithError("the raw statements do not prepare");
  std::vector<std::string> texts(carrying_ids.size());
  for (std::size_t i = 0; i < carrying_ids.size(); ++i)
    texts[i] = products::product_text(sample_product(static_cast<int>(i) * carrying_every, true));
  int raw_round = 0;
  // Bound texts must outlive each run: the values live in named vectors.
  const auto run = [](sqlite3_stmt* stmt, const std::vector<std::variant<std::string, std::int64_t>>& values) {
    bench::bind_values(stmt, values);
    return bench::read_all_rows(stmt);
  };
  const auto raw = [&] {
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && run(read_records.stmt, {company});
    for (std::size_t i = 0; i < carrying_ids.size(); ++i) {
      ok = ok && run(rewrite.stmt, {texts[i], std::string("search text"), carrying_ids[i], company});
      ok = ok && run(bump.stmt, {company, carrying_ids[i]});
    }
    ok = ok && run(upsert.stmt, {company});
    ok = ok && run(audit.stmt, {"raw-audit-" + std::to_string(++raw_round), company});
    return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  };

  bench::measure_against_raw(state, command, raw);
  state.counters["records"] = product_records;
  state.counters["rewritten"] = static_cast<double>(carrying_ids.size());
}

}  // namespace

BENCHMARK(BM_ProductVariableSave10k)->UseManualTime()->Unit(benchmark::kMillisecond);
