// Writing and reading a product snapshot document of 10,000 entries (about
// 100 MB, pictures written as arrays of numbers), against nlohmann/json
// dumping and parsing the same text.
//
// BM_ProductSnapshotWrite: serialize_snapshot of the whole document into a
// fresh buffer, against nlohmann's dump of the same document parsed.
// BM_ProductSnapshotRead: parse_snapshot_json of the text into the records,
// against nlohmann's parse of the same text into its value tree.
//
// Counters: mb (the text's size), nlohmann_ms, ratio (ours / nlohmann's),
// heap_ratio and nlohmann_heap_ratio (heap held by what the read gives, or
// by the written text, over the text's size).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "domain/products/reader.hpp"
#include "domain/products/writer.hpp"

namespace {

using namespace tallowen::products;
using Clock = std::chrono::steady_clock;

// Builds one fixed document and its text once per process, then times the project's writer and
// reader on them, each followed by nlohmann/json doing the same job in the same iteration. Both
// benchmarks share the statics behind snapshot() and snapshot_text(), so the text being read is
// the one our own writer produced. Heap is read again before nlohmann's turn, so whatever ours
// still holds is not counted against it. Our seconds alone go to the manual timer; the other
// figures reach the output through report().
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Heap in use, large blocks (mapped on their own) included.
double heap_in_use() {
  // The two fields are disjoint: glibc maps blocks above its threshold separately, so a text of
  // about 100 MB would hardly show in uordblks alone.
  const auto info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

constexpr int entry_count = 10'000;

// The generator comes in by reference, so each product goes on from where the last one stopped:
// pictures differ between products, yet repeat from run to run.
Product generated_product(int n, std::mt19937& random) {
  Product p;
  const std::string id = std::to_string(n);
  // Quotes and non-ASCII bytes here, and the tab below, put escapes and multi-byte text in every
  // entry.
  p.name = "Product " + id + " \xE8\x8C\xB6 \"special\"";
  p.product_type = "physical";
  p.currency_code = "MYR";
  p.short_description = "A product\twith a short description";
  p.long_description = std::string(200, 'x');
  p.category = {"Drinks", "Tea"};
  p.brand = "Kedai";
  p.tax = Tax{"SST6", "Sales tax", 600, "exclusive"};
  p.units = {Unit{"pcs", "Pieces", "pc", 0}, Unit{"box", "Box", "bx", 0}};
  p.conversions = {Conversion{"box", "pcs", 12, 1, "exact"}};
  p.price_lists = {PriceList{"Retail", "MYR", 1, std::nullopt, std::nullopt, "active"}};
  Details d;
  d.sku = "SKU-" + id;
  d.values.currency_code = "MYR";
  d.values.price_minor_units = 1000 + n;
  d.values.stocks_scaled = 5000;
  d.gallery_indexes = {0};
  d.cover_index = 0;
  d.stock_events = {StockEvent{"ev-" + id, "parent", 5000}};
  p.standard = d;
  for (int v = 0; v < 2; ++v) {
    Variant variant;
    variant.name = "Variant " + std::to_string(v);
    variant.sku = d.sku + "-" + std::to_string(v);
    variant.option_values = Json{{"size", v == 0 ? "small" : "large"}};
    variant.base_unit_code = variant.sale_unit_code = variant.purchase_unit_code = "pcs";
    variant.codes = {Code{"sku", "", variant.sku, true, "generated"}};
    variant.prices = {Price{"Retail", "pcs", 1000 + n + v, "exclusive", std::nullopt, std::nullopt, 0}};
    p.variants.push_back(std::move(variant));
  }
  Image image{std::nullopt, "picture-" + id + ".png", "image/png", {}};
  // Random bytes average about 2.57 decimal digits, or 3.57 characters with a comma, so 2,500 of
  // them take roughly 8.9 kB of text and 10,000 entries about 89 MB. Changing this size changes
  // the document almost in proportion.
  image.bytes.resize(2'500);
  for (auto& byte : image.bytes) byte = static_cast<std::uint8_t>(random());
  p.images.push_back(std::move(image));
  return p;
}

const Snapshot& snapshot() {
  static const Snapshot document = [] {
    // The fixed seed keeps the document, and so the text size, the same in every run.
    std::mt19937 random(42);
    Snapshot s;
    s.app_id = "tallowen";
    s.business_id = "company-1";
    s.business_name = "Kedai Teh";
    s.entries.reserve(entry_count);
    for (int n = 0; n < entry_count; ++n) {
      Entry e;
      e.local_id = "item-" + std::to_string(n);
      e.sync_id = "sync-" + std::to_string(n);
      e.source_app = "tallowen";
      e.updated_at = 1735689600000 + n;
      e.state = "active";
      e.product = generated_product(n, random);
      s.entries.push_back(std::move(e));
    }
    return s;
  }();
  return document;
}

const std::string& snapshot_text() {
  // The first call also builds the snapshot, so callers fetch the text before their timed loop.
  static const std::string text = [] {
    std::string out;
    serialize_snapshot(snapshot(), out);
    return out;
  }();
  return text;
}

// Seconds and heap of ours and of nlohmann's over all iterations.
void report(benchmark::State& state, double ours, double theirs, double heap, double their_heap) {
  // The seconds are sums over all iterations and are divided by n; the heap figures already
  // describe a single pass and are not.
  const double n = static_cast<double>(state.iterations());
  const double size = static_cast<double>(snapshot_text().size());
  if (n == 0) return;
  state.counters["mb"] = size / 1e6;
  state.counters["nlohmann_ms"] = theirs / n * 1e3;
  // theirs is still 0 when the very first read fails and the loop is left early.
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["heap_ratio"] = heap / size;
  state.counters["nlohmann_heap_ratio"] = their_heap / size;
}

void BM_ProductSnapshotWrite(benchmark::State& state) {
  const Snapshot& document = snapshot();
  // Parsed before the loop, so the tree is part of every heap reading and cancels out in the
  // differences.
  const Json parsed = Json::parse(snapshot_text());
  double ours = 0;
  double theirs = 0;
  double peak = 0;
  double their_peak = 0;
  for (auto _ : state) {
    const double before = heap_in_use();
    const auto t0 = Clock::now();
    std::string out;
    serialize_snapshot(document, out);
    const double seconds = seconds_since(t0);
    // Read while the text is alive: this is what the finished buffer holds, capacity included, and
    // not a high point inside the writer.
    peak = std::max(peak, heap_in_use() - before);
    benchmark::DoNotOptimize(out.data());
    out = std::string();

    const double their_before = heap_in_use();
    const auto t1 = Clock::now();
    std::string dumped = parsed.dump();
    theirs += seconds_since(t1);
    their_peak = std::max(their_peak, heap_in_use() - their_before);
    benchmark::DoNotOptimize(dumped.data());
    ours += seconds;
    state.SetIterationTime(seconds);
  }
  report(state, ours, theirs, peak, their_peak);
}
// The count is fixed because the library would otherwise choose it from the manual time, which
// leaves out nlohmann's share of the work.
BENCHMARK(BM_ProductSnapshotWrite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProductSnapshotRead(benchmark::State& state) {
  const std::string& text = snapshot_text();
  double ours = 0;
  double theirs = 0;
  double held = 0;
  double their_held = 0;
  for (auto _ : state) {
    const double before = heap_in_use();
    const auto t0 = Clock::now();
    auto read = parse_snapshot_json(text);
    const double seconds = seconds_since(t0);
    // The count is checked too, so a read that succeeds but drops entries cannot pass as a fast
    // one.
    if (!read || read->entries.size() != static_cast<std::size_t>(entry_count)) {
      state.SkipWithError(read ? "entries missing" : read.error().message().c_str());
      break;
    }
    // Taken while the records are alive; unlike in the write benchmark, the last iteration's value
    // is kept, not the largest.
    held = heap_in_use() - before;
    benchmark::DoNotOptimize(read->entries.data());
    read = ReadResult<Snapshot>();

    const double their_before = heap_in_use();
    const auto t1 = Clock::now();
    Json parsed = Json::parse(text);
    theirs += seconds_since(t1);
    their_held = heap_in_use() - their_before;
    benchmark::DoNotOptimize(parsed.size());
    ours += seconds;
    state.SetIterationTime(seconds);
  }
  report(state, ours, theirs, held, their_held);
}
BENCHMARK(BM_ProductSnapshotRead)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
