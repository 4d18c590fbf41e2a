// Cost of recurring invoice generation.
//
// BM_RecurringEvaluate: recurring_evaluate through the dispatcher with 100
// due weekly profiles of 24 occurrences each (2,400 invoice drafts of two
// lines, one taxed) in a generated company, against the same writes run raw
// with one transaction per occurrence, as the command commits: the check for
// an existing run, the claim, the draft (head, lines and audit row), the
// run's outcome and the profile's advance. Each iteration takes 100 new
// profiles.
//
// BM_RecurringStartUpPassNothingDue: the recurring step of the start-up
// maintenance pass (every company, nothing due) on a generated company of
// 100,000 invoices holding 1,000 profiles that are not due, against its due
// query run raw. The step must stay under 5 ms.
//
// Counters: raw_ms (the statements alone), ratio (command / raw), and for the
// evaluation created (invoices per iteration) and per_invoice_ms.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/bootstrap/maintenance.hpp"
#include "application/recurring/recurring.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"
#include "support/data_generator.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// These two counts and the two dates below belong together. From 2025-01-20 to 2025-06-30 is 161
// days, or 23 weekly steps, so with both ends included each profile has 24 occurrences.
// BM_RecurringEvaluate stops with an error unless exactly 100 * 24 = 2,400 invoices are created,
// so a changed date needs a changed count.
constexpr int due_profiles = 100;
constexpr int occurrences = 24;
constexpr const char* through_date = "2025-06-30";
constexpr const char* first_date = "2025-01-20";  // 23 weeks before the through date

struct Id {
  std::string id;
  static constexpr auto fields = std::make_tuple(db::field("id", &Id::id));
};

// One generated occurrence: its run and invoice.
struct Occurrence {
  std::string run_id;
  std::string profile_id;
  std::string scheduled_date;
  std::string invoice_id;
  // The names and their order match the columns that raw_generation_seconds selects from its
  // temporary table r. Change both together.
  static constexpr auto fields =
      std::make_tuple(db::field("run_id", &Occurrence::run_id), db::field("profile_id", &Occurrence::profile_id),
                      db::field("scheduled_date", &Occurrence::scheduled_date),
                      db::field("invoice_id", &Occurrence::invoice_id));
};

void run_script(db::Connection& conn, std::string_view sql) {
  // A failed script ends the whole process, because timings taken on a half-prepared database
  // would mean nothing.
  if (!conn.exec_script(sql)) std::abort();
}

// `count` weekly profiles of the company starting on `start`, each for one of
// the customers in turn, saved through the command.
void add_profiles(cmd::Dispatcher& dispatcher, const std::string& company, const std::vector<Id>& customers,
                  const std::string& tax_id, int count, const std::string& start) {
  for (int p = 0; p < count; ++p) {
    // 2500 at a scale of 1000 is a quantity of 2.5, so at 12000 minor units this line comes to
    // 30000 before tax.
    Json taxed = {{"description", "Support hours"}, {"quantityScaled", 2500}, {"quantityScale", 1000},
                  {"unitPriceMinor", 12000},        {"discountBasisPoints", 0}, {"taxId", tax_id}};
    // 500 basis points are 5 %, so 4900 loses 245 and the line comes to 4655. It carries no taxId,
    // which leaves one taxed line in two.
    Json plain = {{"description", "Hosting"}, {"quantityScaled", 1000}, {"quantityScale", 1000},
                  {"unitPriceMinor", 4900},   {"discountBasisPoints", 500}};
    // The remainder shares the profiles out over the customers: with 100 customers, profile 100
    // goes to the first one again. The list must not be empty, since the remainder would then
    // divide by zero; both callers check this first.
    Json input = {{"companyId", company},
                  {"customerId", customers[static_cast<std::size_t>(p) % customers.size()].id},
                  {"name", "Weekly service " + std::to_string(p)},
                  {"frequency", "weekly"},
                  {"intervalValue", 1},
                  {"startDate", start},
                  {"status", "active"},
                  {"autoIssue", false},
                  {"template",
                   {{"currencyCode", "MYR"},
                    {"dueDays", 14},
                    {"terms", "Payment within 14 days."},
                    {"lines", Json::array({taxed, plain})}}}};
    // The answer is not looked at here. In BM_RecurringEvaluate a profile that was not saved shows
    // up later as a wrong number of created invoices.
    bench::call(dispatcher, "recurring_profile_save", Json{{"input", input}}.dump());
  }
}

// The evaluation's writes again with plain SQL, occurrence by occurrence
// with the same commits: the invoices of `run_ids` copied under new ids.
double raw_generation_seconds(db::Pool& pool, const std::string& run_ids, int round) {
  // One connection serves the whole function, because temporary tables are visible only to the
  // connection that made them. It may come back from the pool with the tables of an earlier round,
  // hence the drops below.
  auto conn = pool.acquire();
  if (!conn) std::abort();
  // Round 1 turns the id "x" into "x-raw1". The round number keeps the copies of several
  // iterations apart, and the "-raw" part lets the caller tell them from the command's own runs.
  const std::string suffix = "-raw" + std::to_string(round);
  run_script(**conn, "DROP TABLE IF EXISTS temp.r; DROP TABLE IF EXISTS temp.h; DROP TABLE IF EXISTS temp.l; "
                     "DROP TABLE IF EXISTS temp.a;");
  // json_each unpacks the JSON array of run ids, so one bound value carries them all. Table r
  // keeps the original ids, as h, l and a are filled through it; only those three get the suffix
  // here, and the loop adds it to the values taken from r.
  if (!db::execute(**conn,
                   "CREATE TEMP TABLE r AS SELECT rr.id AS run_id, rr.profile_id, rr.scheduled_date, rr.invoice_id "
                   "FROM recurring_runs rr WHERE rr.id IN (SELECT value FROM json_each(?)) ORDER BY rr.rowid",
                   run_ids) ||
      !db::execute(**conn, "CREATE TEMP TABLE h AS SELECT * FROM invoices WHERE id IN (SELECT invoice_id FROM r)") ||
      !db::execute(**conn,
                   "CREATE TEMP TABLE l AS SELECT * FROM invoice_items WHERE invoice_id IN (SELECT invoice_id FROM r)") ||
      !db::execute(**conn, "CREATE TEMP TABLE a AS SELECT * FROM audit_logs WHERE entity_id IN (SELECT invoice_id "
                           "FROM r)") ||
      !db::execute(**conn, "UPDATE h SET id = id || ?", suffix) ||
      !db::execute(**conn, "UPDATE l SET id = id || ?, invoice_id = invoice_id || ?", suffix, suffix) ||
      !db::execute(**conn, "UPDATE a SET id = id || ?, entity_id = entity_id || ?", suffix, suffix))
    std::abort();
  auto rows = db::query_all<Occurrence>(**conn, "SELECT run_id, profile_id, scheduled_date, invoice_id FROM r");
  if (!rows) std::abort();

  sqlite3* handle = (*conn)->handle();
  bench::PreparedSlots slots(handle);
  // The clock starts after the copies are made and renamed, so only the repeated writes are
  // counted.
  const auto start = Clock::now();
  for (const auto& o : *rows) {
    const std::string run_id = o.run_id + suffix;
    // The command has already recorded a run for this profile and date. With the suffix, as in
    // "2025-01-20-raw1", the check in slot 0 finds nothing and the claim inserts a new row instead
    // of meeting the existing one.
    const std::string date = o.scheduled_date + suffix;
    const std::string invoice_id = o.invoice_id + suffix;
    // The chain stops at the first statement that fails. The claim goes in as 'failed' and slot 6
    // turns it into 'created' once the invoice rows are there. Slot 7 writes the scheduled date as
    // next_run_date too, so after the last occurrence the profile stands at 2025-06-30, which
    // still counts as due; the caller therefore pauses the profiles afterwards.
    bool ok = slots.run(0, "SELECT EXISTS(SELECT 1 FROM recurring_runs WHERE profile_id = ? AND scheduled_date = ?)",
                        {o.profile_id, date}) &&
              slots.run(1, "BEGIN IMMEDIATE", {}) &&
              slots.run(2,
                        "INSERT OR IGNORE INTO recurring_runs (id, profile_id, scheduled_date, status, error_code, "
                        "created_at) VALUES (?, ?, ?, 'failed', 'in_progress', CURRENT_TIMESTAMP)",
                        {run_id, o.profile_id, date}) &&
              slots.run(3, "INSERT INTO main.invoices SELECT * FROM h WHERE id = ?", {invoice_id}) &&
              slots.run(4, "INSERT INTO main.invoice_items SELECT * FROM l WHERE invoice_id = ?", {invoice_id}) &&
              slots.run(5, "INSERT INTO main.audit_logs SELECT * FROM a WHERE entity_id = ?", {invoice_id}) &&
              slots.run(6, "UPDATE recurring_runs SET invoice_id = ?, status = 'created', error_code = NULL "
                           "WHERE id = ?",
                        {invoice_id, run_id}) &&
              slots.run(7, "UPDATE recurring_profiles SET last_run_date = ?, next_run_date = ?, revision = "
                           "revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
                        {o.scheduled_date, o.scheduled_date, o.profile_id}) &&
              slots.run(8, "COMMIT", {});
    if (!ok) {
      // The message belongs to the last call on this connection, so it has to be read before
      // anything else uses the handle.
      std::fprintf(stderr, "raw generation failed: %s\n", sqlite3_errmsg(handle));
      std::abort();
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_RecurringEvaluate(benchmark::State& state) {
  auto data = bench::generated_database({.companies = 1, .customers_per_company = 1'000});
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  bench::BenchFolder folder;
  // The benchmark writes thousands of rows, so it works on a copy and leaves the generated
  // database as it was.
  std::filesystem::copy_file(data->path, folder.path / "tallowen.sqlite");
  auto opened = db::initialize_database((folder.path / "tallowen.sqlite").string());
  if (!opened) return state.SkipWithError(opened.error().diagnostic().c_str());
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *opened;
  // The dispatcher keeps a pointer to app, so app must be declared before it. Locals are destroyed
  // in reverse order: the dispatcher goes first, then app with its pool, and the folder holding
  // the database last.
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 2);
  const std::string company = data->company_ids.front();

  std::vector<Id> customers;
  std::string tax_id;
  {
    // The inner block gives the connection back before the dispatcher's commands start asking the
    // pool for one.
    auto conn = app.pool->acquire();
    if (!conn) std::abort();
    auto found = db::query_all<Id>(**conn,
                                   "SELECT id FROM customers WHERE company_id = ? AND deleted_at IS NULL AND "
                                   "is_archived = FALSE ORDER BY id LIMIT 100",
                                   company);
    auto tax = db::query_value<std::string>(**conn,
                                            "SELECT id FROM taxes WHERE company_id = ? AND is_active = TRUE AND "
                                            "deleted_at IS NULL ORDER BY id LIMIT 1",
                                            company);
    // For the tax, the first test catches a failed query and the second a query that found no row.
    if (!found || found->empty() || !tax || !*tax) return state.SkipWithError("no customers or taxes");
    customers = std::move(*found);
    tax_id = **tax;
  }

  const std::string args = Json{{"companyId", company}, {"throughDate", through_date}}.dump();
  double command_seconds = 0;
  double raw_seconds = 0;
  std::int64_t created = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    add_profiles(dispatcher, company, customers, tax_id, due_profiles, first_date);
    state.ResumeTiming();

    // The span covers the dispatcher call and the parsing of its answer. The benchmark uses manual
    // time, so the value given to SetIterationTime is what gets reported.
    const auto t0 = Clock::now();
    const auto answer = Json::parse(bench::call(dispatcher, "recurring_evaluate", args));
    const double command = std::chrono::duration<double>(Clock::now() - t0).count();
    command_seconds += command;
    state.SetIterationTime(command);

    state.PauseTiming();
    // A smaller or partly failed evaluation would be set against raw writes of another size, so
    // the ratio would be worthless.
    if (answer["created"] != due_profiles * occurrences || answer["failed"] != 0) {
      state.SkipWithError(("unexpected evaluation: " + answer.dump()).c_str());
      return;
    }
    created += answer["created"].get<std::int64_t>();
    std::string run_ids;
    {
      auto conn = app.pool->acquire();
      if (!conn) std::abort();
      // The ids come back as one JSON array, the form raw_generation_seconds expects. Earlier
      // rounds are left out because their profiles are paused, and the id pattern also shuts out
      // raw copies, which hang on the same profiles as the originals.
      auto ids = db::query_value<std::string>(
          **conn,
          "SELECT json_group_array(rr.id) FROM recurring_runs rr JOIN recurring_profiles rp ON rp.id = rr.profile_id "
          "WHERE rp.company_id = ? AND rr.status = 'created' AND rr.id NOT LIKE '%-raw%' AND rp.status = 'active'",
          company);
      if (!ids || !*ids) std::abort();
      run_ids = **ids;
    }
    raw_seconds += raw_generation_seconds(*app.pool, run_ids, ++round);
    // This round's profiles are done.
    {
      // Without this the next evaluation would find these profiles due again, as the raw pass has
      // set their next_run_date back, and the query above would pick up their runs a second time.
      auto conn = app.pool->acquire();
      if (!conn || !db::execute(**conn, "UPDATE recurring_profiles SET status = 'paused' WHERE company_id = ?", company))
        std::abort();
    }
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  // The sums are in seconds, and the factor 1e3 makes them milliseconds. If 2,400 invoices took
  // 2.4 s, per_invoice_ms would be 1.
  state.counters["raw_ms"] = raw_seconds / n * 1e3;
  state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
  state.counters["created"] = static_cast<double>(created) / n;
  state.counters["per_invoice_ms"] = created > 0 ? command_seconds * 1e3 / static_cast<double>(created) : 0;
}
BENCHMARK(BM_RecurringEvaluate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RecurringStartUpPassNothingDue(benchmark::State& state) {
  auto data = bench::generated_database(
      {.companies = 1, .invoices_per_company = 100'000, .payments_for_paid_invoices = false});
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  bench::BenchFolder folder;
  std::filesystem::copy_file(data->path, folder.path / "tallowen.sqlite");
  auto opened = db::initialize_database((folder.path / "tallowen.sqlite").string());
  if (!opened) return state.SkipWithError(opened.error().diagnostic().c_str());
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *opened;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 2);
  const std::string company = data->company_ids.front();
  {
    // This connection stays in use while add_profiles saves through the dispatcher, so the pool
    // must have another one to give.
    auto conn = app.pool->acquire();
    if (!conn) std::abort();
    auto found = db::query_all<Id>(**conn,
                                   "SELECT id FROM customers WHERE company_id = ? AND deleted_at IS NULL AND "
                                   "is_archived = FALSE ORDER BY id LIMIT 100",
                                   company);
    auto tax = db::query_value<std::string>(**conn, "SELECT id FROM taxes WHERE company_id = ? LIMIT 1", company);
    if (!found || found->empty() || !tax || !*tax) return state.SkipWithError("no customers or taxes");
    // 1,000 active profiles whose first date lies ahead.
    add_profiles(dispatcher, company, *found, **tax, 1'000, "2999-01-01");
  }

  const auto& steps = bootstrap::maintenance_steps().before_payload;
  // This points into steps, so that container must outlive the measurement. The step is found by
  // its name, and renaming it ends the benchmark with an error instead of a null call.
  const bootstrap::MaintenanceStep* recurring_step = nullptr;
  for (const auto& step : steps)
    if (std::string_view(step.name) == "recurring") recurring_step = &step;
  if (recurring_step == nullptr) return state.SkipWithError("no recurring maintenance step");
  // The date is the same as the one bound in the raw query below. ISO dates compare correctly as
  // text, so "2999-01-01" is later and no profile added above is due.
  const bootstrap::MaintenanceContext context{*app.pool, folder.path, "2025-06-30", std::nullopt};

  auto raw_conn = app.pool->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  // The slots work on raw_conn's handle, so the connection is declared first and held until they
  // are gone. The measured step takes its own from the pool.
  bench::PreparedSlots slots((*raw_conn)->handle());
  bench::measure_against_raw(
      state, [&] { return static_cast<bool>(recurring_step->run(context)); },
      [&] {
        return slots.run(0,
                         "SELECT id, company_id, customer_id, frequency, interval_value, end_date, template_json, "
                         "auto_issue FROM recurring_profiles WHERE status = 'active' AND next_run_date <= ? AND "
                         "deleted_at IS NULL ORDER BY next_run_date LIMIT 100",
                         {std::string("2025-06-30")});
      });
}
// The number of iterations is left to the library here, since a pass with nothing due needs no new
// profiles before it can run again.
BENCHMARK(BM_RecurringStartUpPassNothingDue)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
