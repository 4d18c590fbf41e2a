// One synchronisation of a 10,000-product catalogue with two peers of
// 10,000 entries each (the same products by SKU: one peer newer for a tenth
// of them, the other older for all).
//
// BM_ProductSyncRun10k/0: entries without pictures; /1: every peer entry
// with one picture, the peer snapshots near the 104857600-byte cap (and the
// products applied from the newer peer carrying it). Counters:
//   full_ms      the first manual run (binding, publishing, merging, applying)
//   repeat_ms    a manual run right after, nothing changed
//   idle_ms      an automatic run with nothing changed (mean of 200)
//   peak_mb      the growth of the process's resident peak during the full run
//   raw_ms       the same database work as raw SQL: the 10,000 item rows read
//                with their joins and product records, and the 10,000 stored
//                entries written three times (texts made beforehand)
//   ratio        full_ms over raw_ms
//   floor_ms     the work the full run cannot do without, for the same
//                outcome: both peer files read and parsed by the JSON
//                library (its SAX reader, building nothing), the 10,000 item
//                rows read with their joins and records and the stored
//                entries read, then in one transaction the 10,000 stored
//                entries written and, for each of the 1,000 products the
//                newer peer renames, its item row, product record and audit
//                row written and its entry written again; the own snapshot
//                as the run left it written once (fsync, rename, folder
//                fsync)
//   floor_ratio  full_ms over floor_ms
//   load         the machine's load average over the last minute
//   snapshot_mb  the size of one peer snapshot file

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/product_sync/apply_product.hpp"
#include "application/product_sync/exchange.hpp"
#include "application/product_sync/sync_run.hpp"
#include "domain/products/writer.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "support/command_runner.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;

constexpr int product_count = 10'000;
// Picture bytes per peer entry: written as decimal numbers (up to four
// characters a byte), so 10,000 of them keep a snapshot just under the cap.
constexpr std::size_t picture_bytes = 2'300;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The process's resident peak and current size (kB), from /proc.
std::int64_t proc_status_kb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + ":")) return std::stoll(line.substr(key.size() + 1));
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

products::Product catalogue_product(int n, const std::string& name) {
  products::Product p;
  p.name = name;
  p.product_type = "physical";
  p.currency_code = "MYR";
  p.short_description = "A product of the benchmark catalogue";
  p.units = {products::Unit{"PCS", "Pieces", "pc", 0}};
  p.price_lists = {products::PriceList{"Retail", "MYR", 1, std::nullopt, std::nullopt, "active"}};
  products::Variant v = products::default_variant();
  v.name = "Default";
  v.sku = "SYNC-" + std::to_string(n);
  v.base_unit_code = v.sale_unit_code = v.purchase_unit_code = "PCS";
  v.option_values = nlohmann::json::object();
  v.prices = {products::Price{"Retail", "PCS", 1000 + n, "exclusive", std::nullopt, std::nullopt, 0}};
  p.variants = {std::move(v)};
  return p;
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A one-pixel PNG made picture_bytes long by a text chunk (its own per n).
products::Image picture(int n) {
  static const std::vector<std::uint8_t> pixel = {
      137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 144,
      119, 83, 222, 0, 0, 0, 12, 73, 68, 65, 84, 120, 156, 99, 248, 207, 192, 0, 0, 3, 1, 1, 0, 201, 254, 146, 239,
      0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130};
  constexpr std::size_t after_header = 33;  // signature and IHDR
  std::string chunk = "tEXtComment";
  chunk.push_back('\0');
  chunk += std::to_string(n);
  chunk.resize(picture_bytes - pixel.size() - 8, 'x');
  const std::uint32_t length = static_cast<std::uint32_t>(chunk.size() - 4);
  const std::uint32_t crc = crc32(chunk);
  std::vector<std::uint8_t> bytes(pixel.begin(), pixel.begin() + after_header);
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
  bytes.insert(bytes.end(), pixel.begin() + after_header, pixel.end());
  return products::Image{std::nullopt, "Front", "image/png", std::move(bytes)};
}

products::Snapshot peer_snapshot(const std::string& peer, std::int64_t base_time, bool newer_tenth, bool pictures) {
  products::Snapshot snapshot{2, peer, peer + "-biz", peer + " shop", {}};
  snapshot.entries.reserve(product_count);
  for (int n = 0; n < product_count; ++n) {
    const bool newer = newer_tenth && n % 10 == 0;
    products::Product product = catalogue_product(n, newer ? "Renamed " + std::to_string(n) : "Product " + std::to_string(n));
    if (pictures) product.images = {picture(n)};
    snapshot.entries.push_back(products::Entry{peer + "-" + std::to_string(n), peer + "-sync-" + std::to_string(n), peer,
                                               newer ? base_time + 60'000 : 1'600'000'000'000, "active",
                                               std::move(product)});
  }
  return snapshot;
}

// Runs the statement with these values bound (they live while it runs),
// reading every row.
bool run_bound(sqlite3_stmt* stmt, const std::vector<std::variant<std::string, std::int64_t>>& values) {
  bench::bind_values(stmt, values);
  return bench::read_all_rows(stmt);
}

// A SAX reader that takes every event and keeps nothing.
struct IgnoringSax : nlohmann::json_sax<nlohmann::json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `bytes` as the program writes a file: a sibling flushed and renamed
// over the target, then the folder flushed.
bool write_flushed(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temporary = path.string() + ".floor";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && folder >= 0 && ::fsync(folder) == 0;
  if (folder >= 0) ::close(folder);
  return ok;
}

double load_average() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

void BM_ProductSyncRun10k(benchmark::State& state) {
  const bool pictures = state.range(0) == 1;
  bench::BenchFolder folder;
  cmd::AppState app;
  auto data = bench::open_writable_copy(
      state, {.customers_per_company = 1, .items_per_company = 1, .invoices_per_company = 0}, folder, app);
  if (!data) return;
  const std::string company = data->company_ids.front();
  auto conn = app.pool->acquire();
  if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
  sqlite3* db = (*conn)->handle();
  // The generated catalogue's own items stay out of the way.
  sqlite3_exec(db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
  if (sqlite3_exec(db, "DELETE FROM items", nullptr, nullptr, nullptr) != SQLITE_OK)
    return state.SkipWithError("the generated items stay");
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);

  // The local catalogue.
  {
    auto tx = db::Transaction::begin(**conn);
    if (!tx) return state.SkipWithError(tx.error().diagnostic().c_str());
    for (int n = 0; n < product_count; ++n) {
      const products::Product product = catalogue_product(n, "Product " + std::to_string(n));
      auto applied = product_sync::apply_standard_product(**conn, app.data_dir, company,
                                                          {product, "active", std::nullopt, std::nullopt, false});
      if (!applied) return state.SkipWithError(applied.error().diagnostic().c_str());
    }
    if (!tx->commit()) return state.SkipWithError("the catalogue does not commit");
  }

  // The peers.
  const product_sync::ExchangeFolder exchange = product_sync::exchange_folder_at(folder.path / "exchange");
  const std::int64_t now = validation::current_time_millis();
  for (const std::string peer : {"crateholm", "scoutfen"}) {
    product_sync::Connection connection{true, {{peer, peer + "-biz"}}};
    if (!product_sync::write_product_connection(product_sync::connection_file_path(exchange, peer), connection))
      return state.SkipWithError("the connection is not written");
    const auto snapshot = peer_snapshot(peer, now, peer == "crateholm", pictures);
    if (auto written = product_sync::write_product_snapshot(product_sync::product_snapshot_path(exchange, peer), snapshot);
        !written)
      return state.SkipWithError(written.error().diagnostic().c_str());
  }
  const double snapshot_mb =
      static_cast<double>(std::filesystem::file_size(product_sync::product_snapshot_path(exchange, "crateholm").path())) /
      1048576.0;

  product_sync::ProductChangeToken remembered;
  auto run = [&](bool automatic) {
    return product_sync::run_product_sync(
        product_sync::ProductSyncRun{*app.pool, app.data_dir, exchange, company, automatic, {}}, remembered);
  };

  // The raw floor: the item rows with their records, and the stored entries
  // written three times.
  std::vector<std::string> ids, texts;
  {
    sqlite3_stmt* list = bench::prepare_persistent(db, "SELECT id FROM items WHERE company_id = ?1 ORDER BY id");
    sqlite3_bind_text(list, 1, company.data(), static_cast<int>(company.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(list) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (int n = 0; n < static_cast<int>(ids.size()); ++n) {
      products::Product product = catalogue_product(n, "Product " + std::to_string(n));
      if (pictures && n % 10 == 0) product.images = {picture(n)};
      texts.push_back(products::entry_text(products::Entry{ids[n], crypto::uuid_v4(), "tallowen", now, "active", product}));
    }
  }
  sqlite3_stmt* read = bench::prepare_persistent(
      db,
      "SELECT i.*, u.name, u.symbol, c.name, t.name, p.payload_json, p.projection_json FROM items i LEFT JOIN units u "
      "ON u.id = i.unit_id LEFT JOIN item_categories c ON c.id = i.category_id LEFT JOIN taxes t ON t.id = "
      "i.default_tax_id LEFT JOIN product_catalog p ON p.item_id = i.id WHERE i.company_id = ?1 AND i.id = ?2");
  sqlite3_stmt* store = bench::prepare_persistent(
      db,
      "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) VALUES (?1, ?2, ?3, ?4) ON "
      "CONFLICT (company_id, sync_id) DO UPDATE SET product_id = excluded.product_id, entry_json = excluded.entry_json");
  if (!read || !store) return state.SkipWithError("the raw statements do not prepare");
  auto raw = [&] {
    const auto t0 = Clock::now();
    bool ok = true;
    for (const auto& id : ids) ok = ok && run_bound(read, {company, id});
    for (int pass = 0; pass < 3 && ok; ++pass) {
      ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      for (std::size_t n = 0; n < ids.size() && ok; ++n)
        ok = run_bound(store, {company, "raw-" + std::to_string(n), "raw-" + std::to_string(n), texts[n]});
      ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }
    sqlite3_exec(db, "DELETE FROM product_sync_entries WHERE sync_id LIKE 'raw-%'", nullptr, nullptr, nullptr);
    return ok ? seconds_since(t0) : -1.0;
  };

  // The floor (see the counters above).
  struct Renamed {
    std::string id, name, payload, projection, search;
  };
  std::vector<Renamed> renamed;
  sqlite3_stmt* stored_read =
      bench::prepare_persistent(db, "SELECT entry_json FROM product_sync_entries WHERE company_id=?1 ORDER BY sync_id");
  sqlite3_stmt* item_write = bench::prepare_persistent(
      db, "UPDATE items SET name=?2, revision=revision+1, updated_at=CURRENT_TIMESTAMP WHERE id=?1");
  sqlite3_stmt* record_write = bench::prepare_persistent(
      db, "UPDATE product_catalog SET payload_json=?2, projection_json=?3, search_text=?4, revision=revision+1 WHERE "
          "item_id=?1");
  sqlite3_stmt* audit_write = bench::prepare_persistent(
      db, "INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, created_at) VALUES (?1, "
          "?2, 'product', ?3, 'standardized', '{}', CURRENT_TIMESTAMP)");
  if (!stored_read || !item_write || !record_write || !audit_write) return state.SkipWithError(sqlite3_errmsg(db));
  const auto own_snapshot = product_sync::product_snapshot_path(exchange, "tallowen").path();
  auto floor = [&] {
    const std::string own = read_whole_file(own_snapshot);  // the bytes to write, read beforehand
    const auto t0 = Clock::now();
    bool ok = !own.empty();
    for (const std::string peer : {"crateholm", "scoutfen"}) {
      const std::string bytes = read_whole_file(product_sync::product_snapshot_path(exchange, peer).path());
      IgnoringSax sax;
      ok = ok && !bytes.empty() && nlohmann::json::sax_parse(bytes, &sax);
    }
    for (const auto& id : ids) ok = ok && run_bound(read, {company, id});
    ok = ok && run_bound(stored_read, {company});
    ok = ok && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (std::size_t n = 0; n < ids.size() && ok; ++n)
      ok = run_bound(store, {company, "floor-" + std::to_string(n), "floor-" + std::to_string(n), texts[n]});
    for (std::size_t n = 0; n < renamed.size() && ok; ++n) {
      const Renamed& r = renamed[n];
      ok = run_bound(item_write, {r.id, r.name}) && run_bound(record_write, {r.id, r.payload, r.projection, r.search}) &&
           run_bound(audit_write, {"floor-audit-" + std::to_string(n), company, r.id}) &&
           run_bound(store, {company, "floor-" + std::to_string(n), "floor-" + std::to_string(n), texts[n]});
    }
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    ok = ok && write_flushed(own_snapshot, own);
    const double seconds = seconds_since(t0);
    sqlite3_exec(db, "DELETE FROM product_sync_entries WHERE sync_id LIKE 'floor-%'", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM audit_logs WHERE id LIKE 'floor-audit-%'", nullptr, nullptr, nullptr);
    return ok ? seconds : -1.0;
  };

  for (auto _ : state) {
    const std::int64_t rss_before = proc_status_kb("VmRSS");
    reset_peak();
    auto t0 = Clock::now();
    auto full = run(false);
    const double full_seconds = seconds_since(t0);
    const std::int64_t peak = proc_status_kb("VmHWM");
    if (!full) return state.SkipWithError(full.error().diagnostic().c_str());

    t0 = Clock::now();
    auto repeat = run(false);
    const double repeat_seconds = seconds_since(t0);
    if (!repeat) return state.SkipWithError(repeat.error().diagnostic().c_str());

    constexpr int idle_runs = 200;
    t0 = Clock::now();
    for (int i = 0; i < idle_runs; ++i) {
      auto idle = run(true);
      if (!idle || !std::holds_alternative<product_sync::ProductSyncIdle>(*idle))
        return state.SkipWithError("the automatic run is not idle");
    }
    const double idle_seconds = seconds_since(t0) / idle_runs;

    const double raw_seconds = raw();
    if (raw_seconds < 0) return state.SkipWithError("the raw statements failed");

    // The products the newer peer renamed, as the run left them.
    renamed.clear();
    {
      sqlite3_stmt* list = bench::prepare_persistent(
          db, "SELECT i.id, i.name, p.payload_json, p.projection_json, p.search_text FROM items i JOIN "
              "product_catalog p ON p.item_id = i.id WHERE i.company_id = ?1 AND i.name LIKE 'Renamed %'");
      if (list == nullptr) return state.SkipWithError(sqlite3_errmsg(db));
      sqlite3_bind_text(list, 1, company.data(), static_cast<int>(company.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(list) == SQLITE_ROW) {
        Renamed r;
        for (int c = 0; c < 5; ++c) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(list, c));
          (c == 0 ? r.id : c == 1 ? r.name : c == 2 ? r.payload : c == 3 ? r.projection : r.search) = text ? text : "";
        }
        renamed.push_back(std::move(r));
      }
      sqlite3_finalize(list);
    }
    const double floor_seconds = floor();
    if (floor_seconds < 0) return state.SkipWithError("the floor failed");

    state.SetIterationTime(full_seconds);
    state.counters["full_ms"] = full_seconds * 1e3;
    state.counters["repeat_ms"] = repeat_seconds * 1e3;
    state.counters["idle_ms"] = idle_seconds * 1e3;
    state.counters["peak_mb"] = static_cast<double>(peak - rss_before) / 1024.0;
    state.counters["raw_ms"] = raw_seconds * 1e3;
    state.counters["ratio"] = full_seconds / raw_seconds;
    state.counters["floor_ms"] = floor_seconds * 1e3;
    state.counters["floor_ratio"] = full_seconds / floor_seconds;
    state.counters["renamed"] = static_cast<double>(renamed.size());
    state.counters["load"] = load_average();
    const auto* report = std::get_if<product_sync::ProductSyncReport>(&*full);
    if (report == nullptr) return state.SkipWithError("the complete run answered idle");
    state.counters["applied"] = static_cast<double>(report->applied);
    state.counters["published"] = static_cast<double>(report->published);
  }
  sqlite3_finalize(read);
  sqlite3_finalize(store);
  sqlite3_finalize(stored_read);
  sqlite3_finalize(item_write);
  sqlite3_finalize(record_write);
  sqlite3_finalize(audit_write);
  state.counters["snapshot_mb"] = snapshot_mb;
}

}  // namespace

BENCHMARK(BM_ProductSyncRun10k)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
