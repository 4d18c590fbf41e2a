// Validation of products and the peer status of product sync at their
// limits.
//
// BM_ValidateProductWorstCase: validate_product of the largest product the
// limits allow in its costly parts: 250 variants, each with 1,000 prices
// (over 250 price lists), 250 codes and 250 variables, against writing the
// same product's JSON once (product_text), the cheapest full walk of it.
// BM_ProductSyncStatus: the status report (detect_product_sync_peers) with
// both peers' snapshot files of about 100 MB (10,000 entries each, pictures
// as arrays of numbers), every entry checked; against reading both files and
// parsing them with nlohmann/json (what any reader of them pays at least).
//
// Counters: raw_ms (the baseline), ratio (ours / baseline), and for the
// status mb (the two files together).

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>

#include <nlohmann/json.hpp>

#include "application/product_sync/exchange.hpp"
#include "application/product_sync/peers.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "infrastructure/files/companion_apps.hpp"

namespace {

using namespace tallowen;
using namespace tallowen::products;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void report(benchmark::State& state, double ours, double raw) {
  const double n = static_cast<double>(state.iterations());
  // A run skipped before its first iteration would divide by zero, so it gets no counters.
  if (n == 0) return;
  state.counters["raw_ms"] = raw / n * 1e3;
  state.counters["ratio"] = raw > 0 ? ours / raw : 0;
}

// Only the leading signature is fixed and the rest is random, so the result is not a picture that
// decodes. size must be at least 8, because the copy writes eight bytes whatever the vector holds.
std::vector<std::uint8_t> png_bytes(std::size_t size, std::mt19937& random) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  const std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(signature), std::end(signature), bytes.begin());
  return bytes;
}

Product worst_case_product() {
  Product p;
  p.name = "Largest product";
  p.product_type = "physical";
  p.currency_code = "MYR";
  p.units = {Unit{"PCS", "Pieces", "pc", 0}, Unit{"BOX", "Box", "bx", 0}};
  for (int l = 0; l < 250; ++l)
    p.price_lists.push_back(PriceList{"List " + std::to_string(l), "MYR", l, "2025-01-01", "2030-12-31", "active"});
  // In total this makes 250,000 prices, 62,500 codes and 62,500 variables. The SKU carries v, so
  // the codes built from it, such as "LARGE-3/17", differ across variants too.
  for (int v = 0; v < 250; ++v) {
    Variant variant;
    variant.name = "Variant " + std::to_string(v);
    variant.sku = "LARGE-" + std::to_string(v);
    variant.option_values = Json{{"size", std::to_string(v)}};
    variant.base_unit_code = variant.sale_unit_code = "PCS";
    variant.purchase_unit_code = "BOX";
    for (int c = 0; c < 250; ++c)
      variant.codes.push_back(Code{"alias", "shop", variant.sku + "/" + std::to_string(c), false, "alias"});
    // List and unit names are written in another letter case than declared above ("list 7" for
    // "List 7", "pcs" for "PCS"), so they match only where case is ignored. Each list gets four
    // prices per variant: list 7 gets 7, 257, 507 and 757, all odd and so all "pcs". Those four
    // differ only in the amount and the last field.
    for (int price = 0; price < 1000; ++price)
      variant.prices.push_back(Price{"list " + std::to_string(price % 250), price % 2 ? "pcs" : "BOX", 1000 + price,
                                     "exclusive", "2025-01-01", "2025-12-31", price});
    // Even numbers make a choice whose value "b" is one of its options; odd ones make a number
    // without options. Both kinds must stay valid, or the check before the timing loop stops the
    // benchmark.
    for (int k = 0; k < 250; ++k) {
      Variable variable;
      variable.label = "Attribute " + std::to_string(k);
      variable.variable_type = k % 2 ? "number" : "single_select";
      variable.options = k % 2 ? std::vector<std::string>{} : std::vector<std::string>{"a", "b", "c"};
      variable.value = k % 2 ? "12.5" : "b";
      variant.variables["attribute_" + std::to_string(k)] = variable;
    }
    p.variants.push_back(std::move(variant));
  }
  return p;
}

void BM_ValidateProductWorstCase(benchmark::State& state) {
  const Product product = worst_case_product();
  // Checked once outside the timing, since the time taken to refuse a product would not be the
  // cost of a full validation.
  if (auto checked = validate_product(product); !checked) {
    state.SkipWithError(("the product does not pass: " + checked.error().message).c_str());
    return;
  }
  double ours = 0;
  double raw = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto checked = validate_product(product);
    const double seconds = seconds_since(t0);
    benchmark::DoNotOptimize(checked);
    const auto t1 = Clock::now();
    std::string text = product_text(product);
    raw += seconds_since(t1);
    benchmark::DoNotOptimize(text.data());
    ours += seconds;
    // Only the validation counts as the benchmark's time; writing the text goes into raw alone.
    state.SetIterationTime(seconds);
  }
  report(state, ours, raw);
}
BENCHMARK(BM_ValidateProductWorstCase)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A peer's product: a standard part with one picture as its cover, and a
// full model of two variants beside it.
Product peer_product(const std::string& sku, std::mt19937& random) {
  Product p;
  p.name = "Product " + sku;
  p.product_type = "physical";
  p.currency_code = "MYR";
  p.long_description = std::string(200, 'x');
  p.category = {"Drinks", "Tea"};
  p.brand = "Kedai";
  p.tax = Tax{"SST6", "Sales tax", 600, "exclusive"};
  Details d;
  d.sku = sku;
  d.values.currency_code = "MYR";
  d.values.price_minor_units = 1000;
  d.values.stocks_scaled = 5000;
  d.cover_index = 0;
  // 36 characters (8-4-4-4-12 with four hyphens) and the terminating null. The cast gives %08x the
  // unsigned int it expects, as the generator's result type may be wider.
  char event_id[37];
  std::snprintf(event_id, sizeof event_id, "%08x-0000-4000-8000-000000000001", static_cast<unsigned>(random()));
  d.stock_events = {StockEvent{event_id, "parent", 5000}};
  // This copies d, so every field of it must be set before here.
  p.standard = d;
  p.units = {Unit{"pcs", "Pieces", "pc", 0}};
  p.price_lists = {PriceList{"Retail", "MYR", 1, std::nullopt, std::nullopt, "active"}};
  for (int v = 0; v < 2; ++v) {
    Variant variant;
    variant.name = "Variant " + std::to_string(v);
    variant.sku = sku + "-" + std::to_string(v);
    variant.base_unit_code = variant.sale_unit_code = variant.purchase_unit_code = "pcs";
    variant.prices = {Price{"Retail", "pcs", 1000 + v, "exclusive", std::nullopt, std::nullopt, 0}};
    p.variants.push_back(std::move(variant));
  }
  // The only picture, which cover_index 0 above points to. Its length sets the file size: a random
  // byte written as a number with its comma takes about 3.6 characters, so 2,300 bytes make about
  // 8.2 kB, or 82 MB over 10,000 entries.
  p.images.push_back(Image{std::nullopt, "picture.png", "image/png", png_bytes(2'300, random)});
  return p;
}

std::string peer_snapshot_text(const std::string& app_id, std::mt19937& random) {
  Snapshot s{2, app_id, app_id + "-business", app_id + " shop", {}};
  for (int n = 0; n < 10'000; ++n) {
    const std::string id = std::to_string(n);
    // Item ids and SKUs restart at 0 for each peer, so both files hold the same ones; app_id tells
    // the entries apart.
    s.entries.push_back(Entry{"item-" + id, "sync-" + id, app_id, 1'735'689'600'000 + n, "active",
                              peer_product("SKU-" + id, random)});
  }
  std::string text;
  serialize_snapshot(s, text);
  return text;
}

// Member order matters: roots is built from home, and both exist before the constructor body asks
// for product_exchange_folder. The destructor body runs before the members go, so the tree is
// removed while roots still holds.
struct StatusFolder {
  fs::path home = fs::temp_directory_path() / ("tallowen-status-bench-" + std::to_string(::getpid()));
  files::ScopedPlatformRoots roots{files::PlatformRoots{{home / "Applications"}, home / "share"}};
  std::size_t bytes = 0;
  StatusFolder() {
    // The fixed seed, shared by both peers in turn, gives the same pictures on each run.
    std::mt19937 random(42);
    const fs::path snapshots = product_sync::product_exchange_folder().path() / "snapshots";
    fs::create_directories(snapshots);
    for (std::string_view peer : product_sync::product_sync_peers) {
      const std::string text = peer_snapshot_text(std::string(peer), random);
      bytes += text.size();
      // The temporary stream closes at the end of the statement, so the file is flushed before
      // anything reads it.
      std::ofstream(snapshots / (std::string(peer) + ".json"), std::ios::binary) << text;
    }
  }
  ~StatusFolder() {
    // With an error code remove_all reports failure without throwing filesystem errors out of the
    // destructor; the result is ignored.
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

void BM_ProductSyncStatus(benchmark::State& state) {
  // Must come before exchange and outlive the loop, as it owns the files that both sides read.
  StatusFolder folder;
  const auto exchange = product_sync::product_exchange_folder();
  // Why a peer would not be ready, which the report drops.
  for (std::string_view peer : product_sync::product_sync_peers) {
    // Why a peer is not ready, which the report drops.
    auto snapshot = product_sync::read_product_snapshot(product_sync::product_snapshot_path(exchange, peer));
    // Two levels are tested: a failed read passes on its own error, while a read that succeeds
    // with an empty optional becomes not_found. Only a present snapshot is moved into the
    // validation.
    auto checked = snapshot && *snapshot ? product_sync::validate_peer_snapshot(std::move(**snapshot), peer)
                                         : Result<Snapshot>(fail(snapshot ? AppError::not_found() : snapshot.error()));
    if (!checked) {
      state.SkipWithError((std::string(peer) + " is not ready: " + checked.error().text()).c_str());
      return;
    }
  }
  double ours = 0;
  double raw = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto report_json = product_sync::detect_product_sync_peers(exchange, "company-1");
    const double seconds = seconds_since(t0);
    if (!report_json) {
      state.SkipWithError(report_json.error().message.c_str());
      return;
    }
    // Tested in every iteration, so that a report which found a peer unready is never counted as a
    // full one.
    if (!report_json->peers[0].ready || !report_json->peers[1].ready) {
      state.SkipWithError("a peer is not ready");
      return;
    }
    const auto t1 = Clock::now();
    for (std::string_view peer : product_sync::product_sync_peers) {
      std::ifstream in(exchange.path() / "snapshots" / (std::string(peer) + ".json"), std::ios::binary);
      const std::string text(std::istreambuf_iterator<char>(in), {});
      auto parsed = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(parsed.size());
    }
    // Taken after the loop, so the baseline also includes freeing each text and its parsed tree.
    raw += seconds_since(t1);
    ours += seconds;
    state.SetIterationTime(seconds);
  }
  report(state, ours, raw);
  state.counters["mb"] = static_cast<double>(folder.bytes) / 1e6;
}
BENCHMARK(BM_ProductSyncStatus)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
