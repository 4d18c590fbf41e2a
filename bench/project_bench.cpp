// Cost of the project list on a company of 1,000 projects with 200,000 time
// entries (200 per project: most billable and unbilled, one in ten not
// billable, one in five billed on an invoice, one running timer) and 5,000
// expenses spread over the projects: project_list through the dispatcher
// (argument reading, the company check, the records with their unbilled
// time, unbilled expenses and running timer, the JSON answer) against the
// same statement run raw on a connection of the same pool.
//
// BM_ProjectListThousandProjects: the working (not archived) projects.
// Counters: raw_ms (the statement alone), ratio (command / raw), projects
// (the rows answered).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "application/projects/project_queries.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"

namespace {

using namespace tallowen;

constexpr int projects = 1'000;
constexpr int entries_per_project = 200;
constexpr int expenses = 5'000;

// The projects, entries and expenses, written with plain SQL in one
// transaction on a copy of a generated company.
Status write_project_data(db::Connection& conn, const std::string& company) {
  TRY(conn.exec_script("BEGIN IMMEDIATE"));
  const auto invoice = TRY(db::query_value<std::string>(
      conn, "SELECT id FROM invoices WHERE company_id = ? AND deleted_at IS NULL LIMIT 1", company));
  const auto customer = TRY(db::query_value<std::string>(
      conn, "SELECT id FROM customers WHERE company_id = ? AND deleted_at IS NULL LIMIT 1", company));
  std::vector<std::string> project_ids;
  for (int p = 0; p < projects; ++p) {
    project_ids.push_back(crypto::uuid_v7());
    TRY(db::execute(conn,
                    "INSERT INTO projects (id, company_id, customer_id, name, status, hourly_rate_minor, "
                    "currency_code, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 15000, 'MYR', "
                    "datetime('now', ?), datetime('now', ?))",
                    project_ids.back(), company, p % 3 == 0 ? customer : std::nullopt,
                    "Project " + std::to_string(p), p % 10 == 9 ? "archived" : (p % 4 == 1 ? "paused" : "active"),
                    "-" + std::to_string(p) + " hours", "-" + std::to_string(p) + " minutes"));
    for (int e = 0; e < entries_per_project; ++e) {
      const bool running = p == 0 && e == 0;
      const bool manual = e % 2 == 1;
      const std::string started_at = manual ? "2025-06-" + std::to_string(10 + e % 18) + "T09:00:00+08:00"
                                            : "2025-06-" + std::to_string(10 + e % 18) + " 01:00:00";
      TRY(db::execute(conn,
                      "INSERT INTO time_entries (id, company_id, project_id, started_at, ended_at, "
                      "duration_seconds, is_billable, invoice_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, "
                      "?, ?, 'now', 'now')",
                      crypto::uuid_v7(), company, project_ids.back(), started_at,
                      running ? std::nullopt : std::optional<std::string>(started_at),
                      running ? std::nullopt : std::optional<std::int64_t>(900 + e), e % 10 != 3,
                      e % 5 == 4 ? invoice : std::nullopt));
    }
  }
  for (int x = 0; x < expenses; ++x) {
    TRY(db::execute(conn,
                    "INSERT INTO expenses (id, company_id, project_id, expense_date, description, amount_minor, "
                    "tax_minor, currency_code, is_billable, invoice_id, created_at, updated_at) VALUES (?, ?, ?, "
                    "'2025-06-01', 'Travel', 10000, 600, 'MYR', ?, ?, 'now', 'now')",
                    crypto::uuid_v7(), company, project_ids[x % projects], x % 4 != 0,
                    x % 7 == 6 ? invoice : std::nullopt));
  }
  TRY(conn.exec_script("COMMIT"));
  return {};
}

void BM_ProjectListThousandProjects(benchmark::State& state) {
  auto data = bench::generated_database({.companies = 1, .customers_per_company = 100, .invoices_per_company = 100});
  if (!data) return state.SkipWithError(data.error().diagnostic().c_str());
  bench::BenchFolder folder;
  const auto file = folder.path / "tallowen.sqlite";
  std::filesystem::copy_file(data->path, file);
  auto pool = db::initialize_database(file.string());
  if (!pool) return state.SkipWithError(pool.error().diagnostic().c_str());
  const std::string company = data->company_ids.front();
  {
    auto conn = (*pool)->acquire();
    if (!conn) return state.SkipWithError(conn.error().diagnostic().c_str());
    if (auto written = write_project_data(**conn, company); !written)
      return state.SkipWithError(written.error().diagnostic().c_str());
    if (auto analysed = (*conn)->exec_script("ANALYZE"); !analysed)
      return state.SkipWithError(analysed.error().diagnostic().c_str());
  }
  cmd::AppState app;
  app.data_dir = folder.path;
  app.pool = *pool;
  cmd::Dispatcher dispatcher(cmd::command_table(), &app, 1);
  const std::string arguments = nlohmann::json{{"companyId", company}, {"archived", false}}.dump();

  auto raw_conn = (*pool)->acquire();
  if (!raw_conn) return state.SkipWithError(raw_conn.error().diagnostic().c_str());
  bench::PreparedSlots raw((*raw_conn)->handle());
  const std::string sql = std::string(projects::project_select) + std::string(projects::working_projects_filter);
  std::string answer;
  bench::measure_against_raw(
      state,
      [&] {
        cmd::CommandAnswer done = bench::answer_of(dispatcher, "project_list", arguments);
        answer = std::move(done.body);
        return done.kind == cmd::CommandAnswer::Kind::Success;
      },
      [&] {
        return raw.run(0, "SELECT EXISTS(SELECT 1 FROM companies WHERE id = ? AND deleted_at IS NULL)", {company}) &&
               raw.run(1, sql, {company});
      });
  if (state.iterations() > 0) state.counters["projects"] = static_cast<double>(nlohmann::json::parse(answer).size());
}

BENCHMARK(BM_ProjectListThousandProjects)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
