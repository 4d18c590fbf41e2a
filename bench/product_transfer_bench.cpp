// Product files through the product workspace.
//
// BM_ProductImportFile10k: a CSV file of 10,000 one-variant products (as an
// export writes them: readable cells and the product JSON) previewed and
// then imported through the dispatcher, against the same rows written by
// SQL run raw (items, variant links, product records, audit rows and the
// operation row inserted in one transaction, texts made beforehand).
// Counters: preview_ms, import_ms, raw_ms, ratio ((preview + import) / raw),
// peak_mb (the growth of the process's peak resident size while the two
// actions ran, the file, the preview and the request texts included),
// file_mb.
//
// BM_ProductExport10k: the export of a catalogue of 10,000 products (the
// generated item's and 9,999 such ones, the most a catalogue may list)
// through the dispatcher, against the rows it is built from read by SQL run
// raw (the listed items with their product records and variant links, and
// the stored entries). Counters: export_ms, raw_ms, ratio, peak_mb, file_mb,
// load (the machine's load average over the last minute, at the end).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/product_sync/product_files.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "domain/products/writer.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "support/command_runner.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Times the workspace command on 10,000 products, once for previewing and importing a CSV file and
// once for exporting, and sets each against plain SQL on the same database copy. Requests go
// through the dispatcher as JSON texts made by workspace_input, while the SQL runs on a pooled
// connection held for the whole benchmark. Memory is measured around the dispatcher calls: the
// current size is noted, the kernel's peak is reset, and the new peak is read afterwards. The SQL
// time appears in counters and never in the reported iteration time.
constexpr int product_count = 10'000;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Resident sizes of this process in MB, from /proc/self/status.
double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The key must include its colon: strtod then skips the blanks, reads the number and stops at
  // the unit, so "VmRSS: 2048 kB" gives 2.0. Without the colon in the key it would stop at once
  // and give 0, the same answer as for a key that is not found.
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
  return 0;
}
// Starts a new peak: the kernel's high-water mark of resident memory is reset.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Owns one prepared statement. Copying is deleted because two owners would finalize it twice;
// finalizing a null statement does nothing, so callers can test stmt and return early. Instances
// are declared after the connection and are therefore destroyed before it is let go.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, std::string_view sql) : stmt(bench::prepare_persistent(db, sql)) {}
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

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
  // The prefix keeps batches apart in one catalogue: "F1-" with n = 7 gives SKU F1-7, priced 1007.
  v.sku = prefix + std::to_string(n);
  v.base_unit_code = v.sale_unit_code = v.purchase_unit_code = "PCS";
  v.prices = {products::Price{"Retail", "PCS", 1000 + n, "exclusive", std::nullopt, std::nullopt, 0}};
  p.variants = {std::move(v)};
  return p;
}

std::vector<products::Product> catalogue(const std::string& prefix) {
  std::vector<products::Product> out;
  out.reserve(product_count);
  // Position n holds product n; the raw import relies on this when it pairs batch[n] with the
  // price 1000 + n.
  for (int n = 0; n < product_count; ++n) out.push_back(one_variant_product(prefix, n));
  return out;
}

std::string workspace_input(const std::string& company, Json members) {
  // Set last, so the company given here replaces any companyId already among the members.
  members["companyId"] = company;
  return Json{{"input", std::move(members)}}.dump();
}

// The value list lives until the call returns, so its texts stay valid while the statement is
// stepped through.
const auto run = [](sqlite3_stmt* stmt, const std::vector<std::variant<std::string, std::int64_t>>& values) {
  bench::bind_values(stmt, values);
  return bench::read_all_rows(stmt);
};

void BM_ProductImportFile10k(benchmark::State& state) {
  bench::BenchFolder folder;
  cmd::AppState app;
  auto data = bench::open_writable_copy(
      state, {.customers_per_company = 1, .items_per_company = 1, .invoices_per_company = 0}, folder, app);
  if (!data) return;
  const std::string company = data->company_ids.front();
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  auto conn = app.pool->acquire();
  if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
  sqlite3* db = (*conn)->handle();

  // ?3 fills sku, sku_key and sku_key_source, so a single bound text keeps the three equal.
  Statement item(db,
                 "INSERT INTO items (id, company_id, item_type, sku, name, description, unit_id, selling_price_minor, "
                 "currency_code, product_type, is_active, created_at, updated_at, sku_key, sku_key_source) VALUES "
                 "(?1, ?2, 'product', ?3, ?4, '', NULL, ?5, 'MYR', 'physical', 1, CURRENT_TIMESTAMP, "
                 "CURRENT_TIMESTAMP, ?3, ?3)");
  // ?2 is both product and item: the only variant of such a product is the product's own item.
  Statement link(db,
                 "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) VALUES "
                 "(?1, ?2, ?2, ?3, '{}')");
  Statement record(db,
                   "INSERT INTO product_catalog (item_id, company_id, payload_json, projection_json, search_text) "
                   "VALUES (?1, ?2, ?3, '{}', ?4)");
  // The item's id doubles as the audit row's id, which stays unique because each product gets
  // exactly one such row.
  Statement audit(db,
                  "INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, created_at) "
                  "VALUES (?1, ?2, 'product', ?1, 'standardized', '{}', CURRENT_TIMESTAMP)");
  Statement operation(db,
                      "INSERT INTO product_import_operations(company_id,operation_id,fingerprint,count) "
                      "VALUES(?1,?2,?3,?4)");
  if (!item.stmt || !link.stmt || !record.stmt || !audit.stmt || !operation.stmt)
    return state.SkipWithError("the raw statements do not prepare");

  int round = 0;
  double preview_s = 0, import_s = 0, raw_s = 0, peak = 0, file_mb = 0;
  for (auto _ : state) {
    // A new prefix each round (F1-, F2-) keeps a later batch from repeating the SKUs of an earlier
    // one, since imported rows stay in the database.
    const std::string prefix = "F" + std::to_string(++round) + "-";
    const std::vector<products::Product> batch = catalogue(prefix);
    std::string file = *product_sync::write_product_file("csv", batch);
    file_mb = static_cast<double>(file.size()) / (1024.0 * 1024.0);

    // Noted before the reset, so the peak read later can be given as growth. Without the reset, an
    // earlier high point, such as one from building the batch, could hide what the two actions
    // use.
    const double base = status_mb("VmRSS:");
    reset_peak();
    auto t0 = Clock::now();
    std::string preview = bench::call(dispatcher, "product_workspace",
                                      workspace_input(company, {{"action", "preview"}, {"format", "csv"},
                                                                {"contents", std::move(file)}}));
    const double previewed = seconds_since(t0);
    // The import time starts with parsing the preview's answer and includes building the second
    // request, as a caller passing the products on would have to do.
    t0 = Clock::now();
    Json products = Json::parse(preview)["products"];
    preview = std::string();
    // An answer object without "products" yields null here, whose size is 0, so it is refused as
    // well.
    if (products.size() != static_cast<std::size_t>(product_count))
      return state.SkipWithError("the preview did not accept every row");
    const std::string answer = bench::call(
        dispatcher, "product_workspace",
        workspace_input(company, {{"action", "import"},
                                  {"products", std::move(products)},
                                  {"continueValid", false},
                                  {"operationId", crypto::uuid_v4()}}));
    const double imported = seconds_since(t0);
    peak = std::max(peak, status_mb("VmHWM:") - base);
    if (Json::parse(answer)["count"] != product_count) return state.SkipWithError("the import did not import all");

    // The same rows by raw SQL, texts made beforehand.
    std::vector<std::string> raw_ids(product_count), payloads(product_count), skus(product_count);
    // Ids and texts are made before the clock starts, leaving only SQL in raw_s. The RAW prefix
    // (RAWF1-7 beside F1-7) keeps these SKUs apart from those just imported into the same company.
    for (int n = 0; n < product_count; ++n) {
      raw_ids[n] = crypto::uuid_v7();
      payloads[n] = products::product_text(batch[n]);
      skus[n] = "RAW" + prefix + std::to_string(n);
    }
    const std::string raw_operation = crypto::uuid_v4();
    const std::string fingerprint(64, 'a');
    t0 = Clock::now();
    // One transaction covers all 40,001 inserts, four per product and one operation row, so the
    // cost of committing is paid once. IMMEDIATE takes the write lock here rather than at the
    // first insert.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int n = 0; n < product_count && ok; ++n) {
      // The item row goes first because the other three refer to its id; the chain stops at the
      // first statement that fails.
      ok = run(item.stmt, {raw_ids[n], company, skus[n], batch[n].name, std::int64_t{1000 + n}}) &&
           run(link.stmt, {company, raw_ids[n], skus[n]}) &&
           run(record.stmt, {raw_ids[n], company, payloads[n], batch[n].name}) && run(audit.stmt, {raw_ids[n], company});
    }
    ok = ok && run(operation.stmt, {company, raw_operation, fingerprint, std::int64_t{product_count}});
    // The closing "&& ok" comes last so that ROLLBACK still runs after a failure and the failure
    // is kept even when the rollback succeeds. Ending the transaction either way also frees the
    // write lock.
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    raw_s += seconds_since(t0);
    if (!ok) return state.SkipWithError("the raw statements failed");

    preview_s += previewed;
    import_s += imported;
    state.SetIterationTime(previewed + imported);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["preview_ms"] = preview_s / n * 1e3;
  state.counters["import_ms"] = import_s / n * 1e3;
  state.counters["raw_ms"] = raw_s / n * 1e3;
  // Both sums cover the same rounds, so their quotient equals that of the means.
  state.counters["ratio"] = (preview_s + import_s) / raw_s;
  state.counters["peak_mb"] = peak;
  state.counters["file_mb"] = file_mb;
  state.counters["products"] = product_count;
}

void BM_ProductExport10k(benchmark::State& state) {
  bench::BenchFolder folder;
  cmd::AppState app;
  auto data = bench::open_writable_copy(
      state, {.customers_per_company = 1, .items_per_company = 1, .invoices_per_company = 0}, folder, app);
  if (!data) return;
  const std::string company = data->company_ids.front();
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  // The catalogue: the generated item's product and 9,999 imported ones (the
  // 10,000 products a company's catalogue may list).
  {
    Json products = Json::array();
    // Parsed back into a value so that the request carries each product as a JSON object and not
    // as a quoted string.
    for (const auto& product : catalogue("E-")) products.push_back(Json::parse(products::product_text(product)));
    // SKUs E-0 to E-9998 remain; together with the generated item they make 10,000.
    products.erase(products.end() - 1);
    bench::call(dispatcher, "product_workspace",
                workspace_input(company, {{"action", "import"},
                                          {"products", std::move(products)},
                                          {"continueValid", false},
                                          {"operationId", crypto::uuid_v4()}}));
  }
  auto conn = app.pool->acquire();
  if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
  sqlite3* db = (*conn)->handle();
  Statement entries(db, "SELECT entry_json FROM product_sync_entries WHERE company_id=?1 ORDER BY sync_id");
  // The left joins keep items that have no record or variant link. The subquery drops items that
  // are merely a variant of another product, and a product with three links would come back as
  // three rows; here each imported one has a single variant.
  Statement listed(db,
                   "SELECT i.*, p.payload_json, p.projection_json, pv.sku_key, pv.options_json FROM items i LEFT JOIN "
                   "product_catalog p ON p.item_id = i.id LEFT JOIN product_variants pv ON pv.product_id = i.id WHERE "
                   "i.company_id = ?1 AND i.id NOT IN (SELECT item_id FROM product_variants WHERE item_id <> "
                   "product_id) ORDER BY i.id");
  if (!entries.stmt || !listed.stmt) return state.SkipWithError("the raw statements do not prepare");

  const std::string input = workspace_input(company, {{"action", "export"}, {"format", "csv"}});
  double export_s = 0, raw_s = 0, peak = 0, file_mb = 0, count = 0;
  for (auto _ : state) {
    const double base = status_mb("VmRSS:");
    reset_peak();
    auto t0 = Clock::now();
    std::string answer = bench::call(dispatcher, "product_workspace", input);
    // Stopped before the answer is parsed, so only the dispatcher call counts as export time.
    const double took = seconds_since(t0);
    peak = std::max(peak, status_mb("VmHWM:") - base);
    const Json exported = Json::parse(answer);
    count = exported["count"].get<double>();
    // Takes a reference to the string inside the JSON value, which avoids copying the whole file
    // just to learn its size.
    file_mb = static_cast<double>(exported["contents"].get_ref<const std::string&>().size()) / (1024.0 * 1024.0);

    t0 = Clock::now();
    const bool ok = run(entries.stmt, {company}) && run(listed.stmt, {company});
    raw_s += seconds_since(t0);
    if (!ok) return state.SkipWithError("the raw statements failed");
    export_s += took;
    state.SetIterationTime(took);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["export_ms"] = export_s / n * 1e3;
  state.counters["raw_ms"] = raw_s / n * 1e3;
  state.counters["ratio"] = export_s / raw_s;
  // getloadavg returns how many samples it filled in; -1 marks a load that could not be read.
  double load[1] = {0};
  state.counters["load"] = ::getloadavg(load, 1) == 1 ? load[0] : -1;
  state.counters["peak_mb"] = peak;
  state.counters["file_mb"] = file_mb;
  state.counters["products"] = count;
}

}  // namespace

// Every pass leaves 20,000 more items behind, half from the import and half from the raw inserts,
// so a second one would run against larger tables.
BENCHMARK(BM_ProductImportFile10k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// The catalogue is imported once before the loop and serves all three passes.
BENCHMARK(BM_ProductExport10k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
