// Writing products into the catalogue and reading them back.
//
// BM_ProductApplyProject10k: 10,000 one-variant products (a full import's
// worth) applied with apply_standard_product in one transaction, then each
// read back with project_catalog_item, against the same rows written and
// read by SQL run raw (items, variant links, product records and audit rows
// inserted with texts made beforehand; the item rows read back with their
// joins). Counters: apply_ms, project_ms, raw_apply_ms, raw_project_ms and
// their ratios.
//
// BM_ProductGetSave250: the workspace's get and save of one product of 250
// variants (a standard product of 249 children) through the dispatcher,
// against the SQL of its rows run raw (250 item upserts and links, the
// record and the audit row; the item rows and links read back). Counters:
// get_ms, save_ms, raw_ms and ratio (get + save over raw).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/product_sync/apply_product.hpp"
#include "application/product_sync/catalog_projection.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "domain/products/writer.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "support/command_runner.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;

// Sets the size of both the application's batch and the raw one, which keeps their ratios
// comparable.
constexpr int product_count = 10'000;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Owns one prepared statement. stmt is null when the SQL does not prepare, which the benchmarks
// check before use, and finalizing null does nothing. Instances are declared after the connection,
// so they are finalized before it is let go; copying is deleted because two owners would finalize
// the same statement twice.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, std::string_view sql) : stmt(bench::prepare_persistent(db, sql)) {}
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

// The unit code "PCS" and the list name "Retail" are repeated in the variant and its price, and
// must match the entries declared in units and price_lists. The prefix keeps the SKUs of different
// rounds apart.
products::Product one_variant_product(const std::string& prefix, int n) {
  products::Product p;
  p.name = "Product " + std::to_string(n);
  p.product_type = "physical";
  p.currency_code = "MYR";
  p.short_description = "A product of the benchmark catalogue";
  p.units = {products::Unit{"PCS", "Pieces", "pc", 0}};
  p.price_lists = {products::PriceList{"Retail", "MYR", 1, std::nullopt, std::nullopt, "active"}};
  products::Variant v = products::default_variant();
  v.name = "Default";
  v.sku = prefix + std::to_string(n);
  v.base_unit_code = v.sale_unit_code = v.purchase_unit_code = "PCS";
  v.option_values = nlohmann::json::object();
  // The price grows with n in minor units: product 5 costs 1005, or 10.05.
  v.prices = {products::Price{"Retail", "PCS", 1000 + n, "exclusive", std::nullopt, std::nullopt, 0}};
  p.variants = {std::move(v)};
  return p;
}

// Times four spans one after another: applying and projecting through the application, then
// inserting and reading through raw SQL. The four share one connection and one database, so the
// raw part runs on tables that already hold the applied products.
void BM_ProductApplyProject10k(benchmark::State& state) {
  bench::BenchFolder folder;
  cmd::AppState app;
  auto data = bench::open_writable_copy(
      state, {.customers_per_company = 1, .items_per_company = 1, .invoices_per_company = 0}, folder, app);
  if (!data) return;
  const std::string company = data->company_ids.front();
  auto conn = app.pool->acquire();
  if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
  sqlite3* db = (*conn)->handle();

  // ?3 is bound once and fills sku, sku_key and sku_key_source. The statements are prepared here,
  // outside the timed spans, and reused for each product.
  Statement item(db,
                 "INSERT INTO items (id, company_id, item_type, sku, name, description, unit_id, selling_price_minor, "
                 "currency_code, product_type, is_active, created_at, updated_at, sku_key, sku_key_source) VALUES "
                 "(?1, ?2, 'product', ?3, ?4, '', NULL, ?5, 'MYR', 'physical', 1, CURRENT_TIMESTAMP, "
                 "CURRENT_TIMESTAMP, ?3, ?3)");
  // ?2 is both the product and the item, as a product with one variant is its own variant.
  Statement link(db,
                 "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) VALUES "
                 "(?1, ?2, ?2, ?3, '{}')");
  Statement record(db,
                   "INSERT INTO product_catalog (item_id, company_id, payload_json, projection_json, search_text) "
                   "VALUES (?1, ?2, ?3, '{}', ?4)");
  // ?1 serves as the id of the audit row and of the product it describes; the product ids are
  // fresh UUIDs, so the audit ids do not repeat.
  Statement audit(db,
                  "INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, created_at) "
                  "VALUES (?1, ?2, 'product', ?1, 'standardized', '{}', CURRENT_TIMESTAMP)");
  // The left joins keep the item row when the unit, category or tax is absent, as with the raw
  // items, whose unit_id is NULL.
  Statement read(db,
                 "SELECT i.*, u.name, u.symbol, c.name, t.name, p.payload_json, p.projection_json FROM items i LEFT "
                 "JOIN units u ON u.id = i.unit_id LEFT JOIN item_categories c ON c.id = i.category_id LEFT JOIN "
                 "taxes t ON t.id = i.default_tax_id LEFT JOIN product_catalog p ON p.item_id = i.id WHERE "
                 "i.company_id = ?1 AND i.id = ?2");
  if (!item.stmt || !link.stmt || !record.stmt || !audit.stmt || !read.stmt)
    return state.SkipWithError("the raw statements do not prepare");

  int round = 0;
  for (auto _ : state) {
    // Rows of earlier rounds stay in the database, so the round number goes into the SKUs: round 1
    // has "R1-0", round 2 "R2-0".
    const std::string prefix = "R" + std::to_string(++round) + "-";
    std::vector<products::Product> batch;
    batch.reserve(product_count);
    // The batch is complete before the clock starts, so building the products is not part of the
    // apply time.
    for (int n = 0; n < product_count; ++n) batch.push_back(one_variant_product(prefix, n));

    auto t0 = Clock::now();
    std::vector<std::string> ids;
    {
      // The block ends the transaction object's life before the projections start and before the
      // raw part opens a transaction on the same connection. The commit lies inside the timed
      // span.
      auto tx = db::Transaction::begin(**conn);
      if (!tx) return state.SkipWithError(tx.error().diagnostic().c_str());
      for (const auto& product : batch) {
        auto applied = product_sync::apply_standard_product(**conn, app.data_dir, company,
                                                            {product, "active", std::nullopt, std::nullopt, false});
        if (!applied) return state.SkipWithError(applied.error().diagnostic().c_str());
        ids.push_back(std::move(*applied));
      }
      if (!tx->commit()) return state.SkipWithError("the apply does not commit");
    }
    const double apply_seconds = seconds_since(t0);
    t0 = Clock::now();
    // The projections run after the commit, one product at a time, using the ids that the apply
    // returned.
    for (const auto& id : ids) {
      auto projected = product_sync::project_catalog_item(**conn, app.data_dir, company, id, false);
      if (!projected) return state.SkipWithError(projected.error().diagnostic().c_str());
      benchmark::DoNotOptimize(projected->revision);
    }
    const double project_seconds = seconds_since(t0);

    // The same rows by raw SQL, texts made beforehand.
    std::vector<std::string> raw_ids(product_count), payloads(product_count), skus(product_count);
    // Ids, payload texts and SKUs are made between two timed spans, so the raw time holds only the
    // SQLite work. The "RAW" prefix avoids a clash with the SKUs applied just before: "RAWR1-0"
    // beside "R1-0".
    for (int n = 0; n < product_count; ++n) {
      raw_ids[n] = crypto::uuid_v7();
      payloads[n] = products::product_text(batch[n]);
      skus[n] = "RAW" + prefix + std::to_string(n);
    }
    // Binds the values in parameter order and steps the statement to its end. The same helper
    // serves the inserts, which yield no rows, and the reads; a false answer means failure.
    const auto run = [](sqlite3_stmt* stmt, const std::vector<std::variant<std::string, std::int64_t>>& values) {
      bench::bind_values(stmt, values);
      return bench::read_all_rows(stmt);
    };
    t0 = Clock::now();
    // IMMEDIATE takes the write lock at the start, so a busy database shows up here and not at the
    // first insert.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int n = 0; n < product_count && ok; ++n) {
      // && stops at the first statement that fails, and ok then ends the loop. The braces around
      // 1000 + n make it a std::int64_t, one of the two types a value may have.
      ok = run(item.stmt, {raw_ids[n], company, skus[n], batch[n].name, std::int64_t{1000 + n}}) &&
           run(link.stmt, {company, raw_ids[n], skus[n]}) &&
           run(record.stmt, {raw_ids[n], company, payloads[n], batch[n].name}) && run(audit.stmt, {raw_ids[n], company});
    }
    // The transaction is closed either way, so none stays open on the shared connection. The
    // trailing "&& ok" keeps an earlier failure from being hidden by a successful ROLLBACK.
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    const double raw_apply_seconds = seconds_since(t0);
    t0 = Clock::now();
    for (int n = 0; n < product_count && ok; ++n) ok = run(read.stmt, {company, raw_ids[n]});
    const double raw_project_seconds = seconds_since(t0);
    if (!ok) return state.SkipWithError("the raw statements failed");

    // Only the application's work is reported as the benchmark's time; the raw figures appear in
    // the counters alone.
    state.SetIterationTime(apply_seconds + project_seconds);
    state.counters["apply_ms"] = apply_seconds * 1e3;
    state.counters["project_ms"] = project_seconds * 1e3;
    state.counters["raw_apply_ms"] = raw_apply_seconds * 1e3;
    state.counters["raw_project_ms"] = raw_project_seconds * 1e3;
    // With 900 ms applied and 300 ms raw the ratio is 3: the application takes three times as long
    // as the bare SQL.
    state.counters["apply_ratio"] = apply_seconds / raw_apply_seconds;
    state.counters["project_ratio"] = project_seconds / raw_project_seconds;
  }
  state.counters["products"] = product_count;
}

// Builds the product in the JSON form that product_workspace takes for a save. The parent counts
// as a variant too, so 249 children make the 250 of the benchmark.
nlohmann::json wide_product(int children) {
  nlohmann::json variants = nlohmann::json::array();
  for (int i = 0; i < children; ++i) {
    // The buffer holds the 36 characters of a UUID and the terminating zero. The index fills the
    // first group in hexadecimal, so child 10 gets 0000000a-0000-4000-8000-000000000000 and the
    // ids stay distinct.
    char id[37];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i);
    variants.push_back({{"id", id},
                        {"name", "Variant " + std::to_string(i)},
                        {"sku", "WIDE-" + std::to_string(i)},
                        {"values", {{"priceMinorUnits", 1000 + i}, {"stocksScaled", 5000}, {"status", "active"}}}});
  }
  return {{"name", "Wide product"},
          {"productType", "physical"},
          {"currencyCode", "MYR"},
          {"standard", {{"sku", "WIDE"}, {"haveVariants", true}, {"values", {{"status", "active"}}}, {"variants", variants}}}};
}

void BM_ProductGetSave250(benchmark::State& state) {
  bench::BenchFolder folder;
  cmd::AppState app;
  auto data = bench::open_writable_copy(
      state, {.customers_per_company = 1, .items_per_company = 1, .invoices_per_company = 0}, folder, app);
  if (!data) return;
  const std::string company = data->company_ids.front();
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  // This save has no itemId and so creates the product. It is not timed; the id it answers is what
  // the loop gets and saves.
  const auto first = nlohmann::json::parse(bench::call(
      dispatcher, "product_workspace",
      nlohmann::json{{"input", {{"companyId", company}, {"action", "save"}, {"product", wide_product(249)}}}}.dump()));
  const std::string item = first["itemId"].get<std::string>();

  // The raw statements have this connection to themselves, and it stays taken while the dispatcher
  // runs commands on the same database.
  auto conn = app.pool->acquire();
  if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
  sqlite3* db = (*conn)->handle();
  // The first iteration inserts the 250 rows; later ones meet the same ids and take the update
  // branch, which raises the revision.
  Statement upsert(db,
                   "INSERT INTO items (id, company_id, item_type, sku, name, description, selling_price_minor, "
                   "currency_code, product_type, is_active, created_at, updated_at) VALUES (?1, ?2, 'product', ?3, ?3, "
                   "'', 1000, 'MYR', 'physical', 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) ON CONFLICT (id) DO UPDATE "
                   "SET name = excluded.name, revision = items.revision + 1, updated_at = CURRENT_TIMESTAMP");
  // Clears an item's link before it is inserted again. In the first iteration it finds nothing to
  // delete, which is not an error.
  Statement unlink(db, "DELETE FROM product_variants WHERE company_id = ?1 AND item_id = ?2");
  Statement link(db,
                 "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) VALUES (?1, "
                 "?2, ?3, ?4, '{}')");
  Statement record(db, "UPDATE product_catalog SET payload_json = ?1, revision = revision + 1 WHERE item_id = ?2");
  Statement read(db,
                 "SELECT i.*, pv.sku_key FROM product_variants pv JOIN items i ON i.id = pv.item_id WHERE "
                 "pv.company_id = ?1 AND pv.product_id = ?2");
  if (!upsert.stmt || !unlink.stmt || !link.stmt || !record.stmt || !read.stmt)
    return state.SkipWithError("the raw statements do not prepare");
  // Made once and kept for all iterations, so the raw part rewrites the same rows as the command
  // does. raw_ids[0] doubles as the product that the 250 links point to.
  std::vector<std::string> raw_ids(250), skus(250);
  for (int i = 0; i < 250; ++i) {
    raw_ids[i] = crypto::uuid_v7();
    skus[i] = "RAWWIDE" + std::to_string(i);
  }
  const std::string raw_payload = products::product_text(one_variant_product("RAW", 0));
  const auto run = [](sqlite3_stmt* stmt, const std::vector<std::variant<std::string, std::int64_t>>& values) {
    bench::bind_values(stmt, values);
    return bench::read_all_rows(stmt);
  };

  double get_seconds = 0, save_seconds = 0, raw_seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // The save below sends back the revision and product from this answer, so the get has to run
    // anew in each iteration. The raw part also raises the revision on this product's catalogue
    // row.
    const auto got = nlohmann::json::parse(bench::call(
        dispatcher, "product_workspace",
        nlohmann::json{{"input", {{"companyId", company}, {"action", "get"}, {"itemId", item}}}}.dump()));
    const double get = seconds_since(t0);
    get_seconds += get;
    t0 = Clock::now();
    bench::call(dispatcher, "product_workspace",
                nlohmann::json{{"input",
                                {{"companyId", company},
                                 {"action", "save"},
                                 {"itemId", item},
                                 {"expectedRevision", got["revision"]},
                                 {"product", got["product"]}}}}
                    .dump());
    const double save = seconds_since(t0);
    save_seconds += save;

    t0 = Clock::now();
    // SQLite allows one writer at a time, so this transaction must be closed before the next
    // iteration's save, which writes to the same database.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; i < 250 && ok; ++i) {
      // The item row is written first, then its old link is removed and the new one inserted; a
      // link inserted ahead of the delete would be removed again by it.
      ok = run(upsert.stmt, {raw_ids[i], company, skus[i]}) && run(unlink.stmt, {company, raw_ids[i]}) &&
           run(link.stmt, {company, raw_ids[0], raw_ids[i], skus[i]});
    }
    ok = ok && run(record.stmt, {raw_payload, item});
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    // Reads the 250 rows back by the product id within the same timed span, so raw_seconds covers
    // the counterpart of the save and of the get.
    ok = ok && run(read.stmt, {company, raw_ids[0]});
    raw_seconds += seconds_since(t0);
    if (!ok) return state.SkipWithError("the raw statements failed");
    state.SetIterationTime(get + save);
  }
  const double n = static_cast<double>(state.iterations());
  // Avoids dividing by zero when no iteration has run.
  if (n == 0) return;
  state.counters["get_ms"] = get_seconds / n * 1e3;
  state.counters["save_ms"] = save_seconds / n * 1e3;
  state.counters["raw_ms"] = raw_seconds / n * 1e3;
  // Both sums cover the same iterations, so their quotient equals that of the averages: 40 ms for
  // get and save against 10 ms raw gives 4.
  state.counters["ratio"] = (get_seconds + save_seconds) / raw_seconds;
}

}  // namespace

// Manual time leaves the building of the batch and the raw comparison out of the reported figure.
// One iteration already covers 10,000 products.
BENCHMARK(BM_ProductApplyProject10k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductGetSave250)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
