// Cost of saving a new invoice draft through the command (parse the
// arguments, build and check the draft, write it in one transaction, read it
// back, write the answer) against inserting the same rows with plain SQL in
// one transaction. The counter "ratio" is command time over raw time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;
using bench::BenchFolder;
using bench::call;

// Sets up one company, customer and tax, saves a sample draft through the command, then in each
// iteration runs the command followed by `raw_save`. Both write to the same database, so the
// tables grow equally for the two sides while the benchmark runs.
void BM_DocumentSaveDraft(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  // Declared before the pool, the state and the dispatcher, so it is destroyed after them; the
  // database file lives in this folder.
  BenchFolder folder;
  auto opened = db::initialize_database((folder.path / "tallowen.sqlite").string());
  if (!opened) std::abort();
  // The dispatcher below is given this object's address, so `app` has to be declared first in
  // order to outlive it.
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *opened;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 2);

  const auto created = nlohmann::json::parse(call(
      dispatcher, "company_create", R"({"input":{"name":"Bench Trading","currencyCode":"MYR","locale":"en-MY"}})"));
  const std::string company = created["activeCompanyId"];
  {
    // The block ends this connection's scope before any draft is saved. The two rows use fixed
    // ids, which the input and the raw statements name literally, so a changed id must be changed
    // in all of them.
    auto conn = app.pool->acquire();
    if (!conn || !db::execute(**conn,
                              "INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, "
                              "created_at, updated_at) VALUES ('bench-customer', ?, 'company', 'Buyer', 'MYR', 'now', "
                              "'now')",
                              company) ||
        !db::execute(**conn,
                     "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, created_at, "
                     "updated_at) VALUES ('bench-tax', ?, 'SST', 600, 'exclusive', 'now', 'now')",
                     company))
      std::abort();
  }

  nlohmann::json input = {{"companyId", company},          {"kind", "invoice"},
                          {"customerId", "bench-customer"}, {"issueDate", "2025-03-01"},
                          {"dueDate", "2025-03-31"},        {"currencyCode", "MYR"},
                          {"documentDiscountType", "percentage"}, {"documentDiscountValue", 500},
                          {"shippingMinor", 1500},          {"roundingMinor", 0},
                          {"presentation", nlohmann::json::object()}, {"lines", nlohmann::json::array()}};
  for (int i = 0; i < lines; ++i) {
    nlohmann::json line = {{"description", "Line " + std::to_string(i)},
                           {"quantityScaled", 1000 + i * 250},
                           {"quantityScale", 1000},
                           {"unitPriceMinor", 1999 + i * 7},
                           {"discountBasisPoints", i % 4 == 0 ? 500 : 0}};
    // Odd lines are taxed and multiples of four are discounted, so no line has both, and lines
    // such as 2 and 6 have neither.
    if (i % 2) line["taxId"] = "bench-tax";
    input["lines"].push_back(line);
  }
  // Serialized once, outside the loop, so building the input is not part of the measured time.
  const std::string args = nlohmann::json{{"input", input}}.dump();

  // The same rows by hand: head, lines and audit row in one transaction,
  // with the amounts the command stored.
  const auto sample = nlohmann::json::parse(call(dispatcher, "document_save_draft", args));
  // Held until the function returns, because `raw` refers to the connection it owns; the command
  // has to work on another one.
  auto raw_conn = app.pool->acquire();
  if (!raw_conn) std::abort();
  db::Connection& raw = **raw_conn;
  // Writes one draft per call with fresh ids. Literals such as 1500 for shipping and 500 for the
  // discount repeat the input above and must change with it.
  auto raw_save = [&] {
    const std::string id = crypto::uuid_v7();
    auto tx = db::Transaction::begin(raw);
    if (!tx) std::abort();
    // The total is bound twice, for `total_minor` and for `balance_minor`, since nothing has been
    // paid on a draft.
    bool ok = static_cast<bool>(db::execute(
        raw,
        "INSERT INTO invoices (id, company_id, customer_id, status, issue_date, due_date, currency_code, "
        "customer_name_snapshot, company_name_snapshot, document_discount_type, document_discount_value, "
        "subtotal_minor, discount_minor, tax_minor, shipping_minor, rounding_minor, total_minor, balance_minor, "
        "presentation_json, verification_code, revision, created_at, updated_at) VALUES (?, ?, 'bench-customer', "
        "'draft', '2025-03-01', '2025-03-31', 'MYR', 'Buyer', 'Bench Trading', 'percentage', 500, ?, ?, ?, 1500, 0, ?, "
        "?, ?, ?, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
        id, company, sample["subtotalMinor"].get<std::int64_t>(), sample["documentDiscountMinor"].get<std::int64_t>(),
        sample["taxMinor"].get<std::int64_t>(), sample["totalMinor"].get<std::int64_t>(),
        sample["totalMinor"].get<std::int64_t>(), sample["presentationJson"].get<std::string>(), crypto::uuid_v7()));
    // `ok` ends the loop at the first failed insert, and the check before the commit then aborts
    // the run.
    for (int i = 0; ok && i < lines; ++i) {
      // Read by index, so line i of the answer supplies both the amounts and the stored position
      // i.
      const auto& l = sample["lines"][static_cast<std::size_t>(i)];
      // An untaxed line passes an empty optional for the tax id and name, where a taxed one passes
      // the id and name of the tax inserted above.
      ok = static_cast<bool>(db::execute(
          raw,
          "INSERT INTO invoice_items (id, invoice_id, item_id, position, description_snapshot, "
          "sub_description_snapshot, unit_snapshot, quantity_scaled, quantity_scale, unit_price_minor, "
          "discount_basis_points, tax_id, tax_name_snapshot, tax_rate_basis_points, tax_calculation_type, "
          "line_subtotal_minor, line_discount_minor, line_document_discount_minor, line_taxable_minor, "
          "line_tax_minor, line_total_minor) VALUES (?, ?, NULL, ?, ?, NULL, NULL, ?, 1000, ?, ?, ?, ?, ?, "
          "'exclusive', ?, ?, ?, ?, ?, ?)",
          crypto::uuid_v7(), id, static_cast<std::int64_t>(i), l["description"].get<std::string>(),
          l["quantityScaled"].get<std::int64_t>(), l["unitPriceMinor"].get<std::int64_t>(),
          l["discountBasisPoints"].get<std::int64_t>(), l["taxId"].is_null() ? std::optional<std::string>()
                                                                               : std::optional<std::string>("bench-tax"),
          l["taxName"].is_null() ? std::optional<std::string>() : std::optional<std::string>("SST"),
          l["taxRateBasisPoints"].get<std::int64_t>(), l["subtotalMinor"].get<std::int64_t>(),
          l["lineDiscountMinor"].get<std::int64_t>(), l["documentDiscountMinor"].get<std::int64_t>(),
          l["taxableMinor"].get<std::int64_t>(), l["taxMinor"].get<std::int64_t>(),
          l["totalMinor"].get<std::int64_t>()));
    }
    ok = ok && db::execute(raw,
                           "INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, "
                           "created_at) VALUES (?, ?, 'invoice', ?, 'created', 'Draft created', CURRENT_TIMESTAMP)",
                           crypto::uuid_v7(), company, id);
    // The commit belongs to the raw cost too, so it happens inside the lambda and is timed with
    // the inserts.
    if (!ok || !tx->commit()) std::abort();
  };

  // Summed by hand next to the benchmark's own timer, because the counters need both sides in
  // seconds.
  double command_seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(call(dispatcher, "document_save_draft", args));
    command_seconds += std::chrono::duration<double>(Clock::now() - start).count();

    // The raw save runs while the benchmark's timer is paused, so it counts in `raw_seconds` but
    // not in the reported time per iteration.
    state.PauseTiming();
    const auto raw_start = Clock::now();
    raw_save();
    raw_seconds += std::chrono::duration<double>(Clock::now() - raw_start).count();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["command_ms"] = command_seconds / runs * 1e3;
  state.counters["raw_sql_ms"] = raw_seconds / runs * 1e3;
  // With 0.006 s for the command and 0.004 s raw the ratio is 1.5; a raw time of zero gives 0
  // instead of a division by zero.
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
  // Counts invoice lines rather than drafts, so the rates for 10, 100 and 1000 lines can be
  // compared per line.
  state.SetItemsProcessed(state.iterations() * lines);
}

// Wall time is used because CPU time would leave out waiting for the disk.
BENCHMARK(BM_DocumentSaveDraft)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
