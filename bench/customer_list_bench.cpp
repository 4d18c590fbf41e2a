// Cost of one page of the contact list on a company of 100,000 and of
// 1,000,000 contacts (each
// with a billing address, a third with a shipping address too, most with a
// value of the custom field "Customer tier"): customer_list through the
// dispatcher (argument reading, the page, the count and the currencies, the
// records and the JSON answer) against the same three statements run raw on
// a connection of the same pool.
//
// Workloads: the first page as the screen opens it, a search for a common
// and for a rare text, a custom-field filter, and a page deep in the list.
// Reported per workload: the command's time per call (the benchmark's time)
// and the counters raw_ms (the statements alone) and ratio (command / raw).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/customers/customers.hpp"
#include "infrastructure/json/records.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;

// The list's statements, prepared once on one connection and run with plain
// sqlite3 calls in the command's order; the page is chosen by the count as
// the command chooses it.
bool run_raw(bench::PreparedSlots& slots, const customers::CustomerListPlan& plan) {
  std::int64_t total = 0;
  if (!slots.run(0, plan.count.sql, plan.count.params, &total)) return false;
  const auto& page = customers::page_statement_for(plan, total);
  return slots.run(&page == &plan.page ? 1 : 2, page.sql, page.params) &&
         slots.run(3, plan.currencies.sql, plan.currencies.params);
}

void run_list(benchmark::State& state, nlohmann::json input) {
  bench::GeneratedCompany company;
  if (!company.open(state, {.customers_per_company = static_cast<int>(state.range(0)), .invoices_per_company = 0}))
    return;
  input["companyId"] = company.company_id;
  input["includeArchived"] = false;
  const std::string arguments = nlohmann::json{{"input", input}}.dump();
  auto list_input = json::read_text<customers::ListCustomersInput>(input.dump());
  if (!list_input) return state.SkipWithError(list_input.error().c_str());
  auto plan = customers::plan_customer_list(std::move(*list_input));
  if (!plan) return state.SkipWithError(plan.error().diagnostic().c_str());

  // The raw statements keep a connection of the pool for themselves; the
  // command takes another, so both page caches stay warm.
  auto raw_conn = company.pool->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  bench::PreparedSlots raw((*raw_conn)->handle());
  bench::measure_list_against_raw(state, *company.dispatcher, "customer_list", arguments,
                                  [&] { return run_raw(raw, *plan); });
}

void BM_CustomerListFirstPage(benchmark::State& state) { run_list(state, nlohmann::json::object()); }
void BM_CustomerListSearchCommon(benchmark::State& state) { run_list(state, {{"search", "ampang"}}); }
void BM_CustomerListSearchRare(benchmark::State& state) { run_list(state, {{"search", "contact4242"}}); }
void BM_CustomerListCustomFieldFilter(benchmark::State& state) {
  run_list(state, {{"fieldFilters", {{"custom.customer_tier", "gold"}}}});
}
void BM_CustomerListDeepPage(benchmark::State& state) { run_list(state, {{"offset", 90'000}}); }

BENCHMARK(BM_CustomerListFirstPage)->ArgName("contacts")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_CustomerListSearchCommon)->ArgName("contacts")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_CustomerListSearchRare)->ArgName("contacts")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_CustomerListCustomFieldFilter)->ArgName("contacts")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_CustomerListDeepPage)->ArgName("contacts")->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
