// Contact-group batches of 500 members with 10 and 100 lines each, as drafts
// and issued. The batch is run in its two phases: building every member's
// draft (reads only) and the one write transaction. While the write runs,
// another thread saves a draft through document_save_draft, as the editor's
// autosave would; it must wait for the batch and then succeed, never fail
// on the busy timeout.
// The company is the shared generator's (1,000 customers); the group is
// 500 of its active customers.
//
// Counters: build_ms and write_ms (the phases), raw_write_ms (the same rows
// copied with plain SQL in one transaction: heads, lines and audit rows),
// ratio (write over raw), save_ok (1 when every concurrent save succeeded)
// and save_ms (the slowest concurrent save, its wait for the batch
// included).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "application/sales_documents/group_batches.hpp"
#include "support/command_runner.hpp"
#include "support/data_generator.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/records.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr int members = 500;

struct Id {
  std::string id;
  static constexpr auto fields = std::make_tuple(db::field("id", &Id::id));
};

// A command's answer, failures included (the concurrent save may fail).
cmd::CommandAnswer call_answer(cmd::Dispatcher& d, const std::string& name, const std::string& args) {
  std::promise<cmd::CommandAnswer> done;
  auto future = done.get_future();
  d.invoke_text(name, args, [&](cmd::CommandAnswer a) { done.set_value(std::move(a)); });
  return future.get();
}

void run(db::Connection& conn, std::string_view sql) {
  if (!conn.exec_script(sql)) std::abort();
}

// The batch's rows copied again under new ids with plain SQL, in one
// transaction: what the write phase stores, without building or checking.
double raw_copy_seconds(db::Pool& pool, const sales_documents::GroupDocumentResult& written, bool invoice,
                        int round) {
  auto conn = pool.acquire();
  if (!conn) std::abort();
  const std::string ids = nlohmann::json(written.ids).dump();
  const std::string suffix = "-raw" + std::to_string(round);
  const std::string head = invoice ? "invoices" : "quotes";
  const std::string lines = invoice ? "invoice_items" : "quote_items";
  const std::string owner = invoice ? "invoice_id" : "quote_id";
  const std::string number = invoice ? "invoice_number" : "quote_number";
  run(**conn, "DROP TABLE IF EXISTS temp.h; DROP TABLE IF EXISTS temp.l; DROP TABLE IF EXISTS temp.a;");
  auto prepare = db::execute(**conn, "CREATE TEMP TABLE h AS SELECT * FROM " + head + " WHERE id IN (SELECT value FROM json_each(?))", ids);
  auto prepare_lines = db::execute(**conn, "CREATE TEMP TABLE l AS SELECT * FROM " + lines + " WHERE " + owner +
                                               " IN (SELECT value FROM json_each(?))", ids);
  auto prepare_audit = db::execute(**conn, "CREATE TEMP TABLE a AS SELECT * FROM audit_logs WHERE entity_id IN "
                                           "(SELECT value FROM json_each(?))", ids);
  if (!prepare || !prepare_lines || !prepare_audit) std::abort();
  if (!db::execute(**conn, "UPDATE h SET id = id || ?, " + number + " = NULL", suffix) ||
      !db::execute(**conn, "UPDATE l SET id = id || ?, " + owner + " = " + owner + " || ?", suffix, suffix) ||
      !db::execute(**conn, "UPDATE a SET id = id || ?, entity_id = entity_id || ?", suffix, suffix))
    std::abort();
  const auto start = Clock::now();
  run(**conn, "BEGIN IMMEDIATE; INSERT INTO main." + head + " SELECT * FROM h; INSERT INTO main." + lines +
                  " SELECT * FROM l; INSERT INTO main.audit_logs SELECT * FROM a; COMMIT;");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_GroupBatch(benchmark::State& state, sales_documents::GroupBatchKind batch) {
  const auto line_count = static_cast<int>(state.range(0));
  // A realistic company (customers with addresses, some archived or
  // deleted, items, taxes, documents), copied so that the batches can write.
  auto data = bench::generated_database({.companies = 1, .customers_per_company = 1'000});
  if (!data) {
    state.SkipWithError(data.error().diagnostic().c_str());
    return;
  }
  bench::BenchFolder folder;
  std::filesystem::copy_file(data->path, folder.path / "tallowen.sqlite");
  auto opened = db::initialize_database((folder.path / "tallowen.sqlite").string());
  if (!opened) std::abort();
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *opened;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 2);
  const std::string company = data->company_ids.front();

  std::vector<Id> customers, taxes;
  {
    auto conn = app.pool->acquire();
    if (!conn) std::abort();
    auto found = db::query_all<Id>(**conn,
                                   "SELECT id FROM customers WHERE company_id = ? AND deleted_at IS NULL AND "
                                   "is_archived = FALSE ORDER BY id LIMIT ?",
                                   company, members);
    auto tax = db::query_all<Id>(**conn, "SELECT id FROM taxes WHERE company_id = ? AND is_active = TRUE AND "
                                         "deleted_at IS NULL ORDER BY id LIMIT 1", company);
    if (!found || found->size() != static_cast<std::size_t>(members) || !tax || tax->empty()) std::abort();
    customers = std::move(*found);
    taxes = std::move(*tax);
  }
  Json member_ids = Json::array();
  for (const auto& customer : customers) member_ids.push_back(customer.id);
  const auto group = Json::parse(bench::call(
      dispatcher, "contact_group_save",
      Json{{"input", {{"companyId", company}, {"name", "Everyone"}, {"customerIds", member_ids}}}}.dump()));

  Json draft = {{"companyId", company},      {"kind", "invoice"},        {"customerId", customers.front().id},
                {"issueDate", "2025-03-01"}, {"dueDate", "2025-03-31"},  {"currencyCode", "MYR"},
                {"documentDiscountType", "percentage"}, {"documentDiscountValue", 500},
                {"shippingMinor", 1500},     {"roundingMinor", 0},       {"presentation", Json::object()},
                {"lines", Json::array()}};
  for (int i = 0; i < line_count; ++i) {
    Json line = {{"description", "Line " + std::to_string(i)},
                 {"quantityScaled", 1000 + i * 250},
                 {"quantityScale", 1000},
                 {"unitPriceMinor", 1999 + i * 7},
                 {"discountBasisPoints", i % 4 == 0 ? 500 : 0}};
    if (i % 2) line["taxId"] = taxes.front().id;
    draft["lines"].push_back(line);
  }
  const auto input = json::read_text<sales_documents::CreateGroupDocumentsInput>(
      Json{{"groupId", group["id"]}, {"draft", draft}}.dump());
  if (!input) std::abort();
  // The autosave elsewhere: a small draft of one member.
  Json autosave = draft;
  autosave["lines"] = Json::array({draft["lines"][0]});
  const std::string autosave_args = Json{{"input", autosave}}.dump();

  double build_seconds = 0, write_seconds = 0, raw_seconds = 0, slowest_save = 0;
  bool saves_ok = true;
  int round = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto prepared = sales_documents::prepare_group_batch(*app.pool, *input, batch);
    if (!prepared) {
      state.SkipWithError(prepared.error().diagnostic().c_str());
      return;
    }
    build_seconds += std::chrono::duration<double>(Clock::now() - start).count();

    std::promise<void> write_started;
    auto started = write_started.get_future();
    auto save = std::async(std::launch::async, [&] {
      started.wait();
      const auto save_start = Clock::now();
      auto answer = call_answer(dispatcher, "document_save_draft", autosave_args);
      return std::make_pair(answer.kind == cmd::CommandAnswer::Kind::Success,
                            std::chrono::duration<double>(Clock::now() - save_start).count());
    });
    start = Clock::now();
    write_started.set_value();
    auto written = sales_documents::write_group_batch(*app.pool, *prepared);
    write_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    const auto [save_ok, save_seconds] = save.get();
    saves_ok = saves_ok && save_ok;
    slowest_save = std::max(slowest_save, save_seconds);
    if (!written) {
      state.SkipWithError(written.error().diagnostic().c_str());
      return;
    }
    state.PauseTiming();
    raw_seconds += raw_copy_seconds(*app.pool, *written, true, ++round);
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["build_ms"] = build_seconds / runs * 1e3;
  state.counters["write_ms"] = write_seconds / runs * 1e3;
  state.counters["raw_write_ms"] = raw_seconds / runs * 1e3;
  state.counters["ratio"] = raw_seconds > 0 ? write_seconds / raw_seconds : 0;
  state.counters["save_ok"] = saves_ok ? 1 : 0;
  state.counters["save_ms"] = slowest_save * 1e3;
  state.SetItemsProcessed(state.iterations() * members);
}

void BM_GroupBatchDrafts(benchmark::State& state) { BM_GroupBatch(state, sales_documents::GroupBatchKind::Drafts); }

void BM_GroupBatchIssued(benchmark::State& state) { BM_GroupBatch(state, sales_documents::GroupBatchKind::Issued); }

BENCHMARK(BM_GroupBatchDrafts)->Arg(10)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroupBatchIssued)->Arg(10)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
