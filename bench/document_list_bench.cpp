// Cost of one page of the invoice list on a company of 1,000,000 invoices
// (one line each, spread over five years, in every status, one in two
// hundred deleted): document_list through the dispatcher (argument reading,
// the count, the page, the records and the JSON answer) against the same
// statements run raw on another connection of the same pool.
//
// Workloads: the first page as the screen opens it, a filter on a stored and
// on a derived status, a search for a customer's name, a page far down the
// list and the list sorted by total.
// Reported per workload: the command's time per call (the benchmark's time)
// and the counters raw_ms (the statements alone), ratio (command / raw) and
// total (the matching invoices).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "application/sales_documents/document_list.hpp"
#include "infrastructure/json/records.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;

// A million invoices of one line each; the quotes, payments and expenses that
// the list does not read are left out, so that the data is quick to generate.
constexpr bench::DataSize million_invoices = {.customers_per_company = 5'000,
                                              .items_per_company = 200,
                                              .invoices_per_company = 1'000'000,
                                              .quotes_per_company = 0,
                                              .payments_for_paid_invoices = false,
                                              .expenses_per_company = 0,
                                              .max_lines_per_document = 1};

// The list's statements, prepared once on one connection and run with plain
// sqlite3 calls in the command's order; the page is chosen by the count as
// the command chooses it.
bool run_raw(bench::PreparedSlots& slots, const sales_documents::DocumentListPlan& plan) {
  std::int64_t total = 0;
  if (!slots.run(0, plan.count.sql, plan.count.values, &total)) return false;
  const auto& page = sales_documents::page_statement_for(plan, total);
  return slots.run(&page == &plan.page ? 1 : 2, page.sql, page.values);
}

void run_list(benchmark::State& state, nlohmann::json input) {
  bench::GeneratedCompany company;
  if (!company.open(state, million_invoices)) return;
  input["companyId"] = company.company_id;
  input["kind"] = "invoice";
  const std::string arguments = nlohmann::json{{"input", input}}.dump();
  auto list_input = json::read_text<sales_documents::ListDocumentsInput>(input.dump());
  if (!list_input) return state.SkipWithError(list_input.error().c_str());
  auto plan = sales_documents::plan_document_list(std::move(*list_input));
  if (!plan) return state.SkipWithError(plan.error().diagnostic().c_str());

  // The raw statements keep a connection of the pool for themselves; the
  // command takes another, so both page caches stay warm.
  auto raw_conn = company.pool->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  bench::PreparedSlots raw((*raw_conn)->handle());
  bench::measure_list_against_raw(state, *company.dispatcher, "document_list", arguments,
                                  [&] { return run_raw(raw, *plan); });
}

void BM_DocumentListFirstPage(benchmark::State& state) { run_list(state, nlohmann::json::object()); }
void BM_DocumentListStatusPaid(benchmark::State& state) { run_list(state, {{"status", "paid"}}); }
void BM_DocumentListStatusOverdue(benchmark::State& state) { run_list(state, {{"status", "overdue"}}); }
void BM_DocumentListSearch(benchmark::State& state) { run_list(state, {{"search", "Meranti Logistics"}}); }
void BM_DocumentListLaterPage(benchmark::State& state) { run_list(state, {{"offset", 5'000}}); }
void BM_DocumentListSortTotal(benchmark::State& state) {
  run_list(state, {{"sortBy", "total"}, {"sortDirection", "desc"}});
}

BENCHMARK(BM_DocumentListFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentListStatusPaid)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentListStatusOverdue)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentListSearch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentListLaterPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentListSortTotal)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
