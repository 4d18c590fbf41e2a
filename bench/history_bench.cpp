// Cost of what a company's history could make grow, on one generated company
// of 100,000 and of 1,000,000 invoices with as many payments, expenses and
// time entries, its stock ledger and its reminders (support/history_data.hpp):
// each command through the dispatcher against the best SQL for the same
// answer, run raw on the same file.
//
// BM_StartUpWithNotifications: bootstrap_get once the day's first pass has
// run, every notification category on: the time until the payload is
// answered, against the pass's statements raw in its order (the due
// recurring profiles, the companies, each rule's pairs read from the due
// dates whose day came since with the rule's values bound, the scheduled
// backups' settings) and then the payload's. The notification evaluation
// follows the answer: its time is the counter evaluation_ms; use_case_ms is
// the pass up to the payload called directly. load_1m is the machine's load
// average. ratio is the command's mean time over the statements' mean;
// median_ratio the same of their medians (median_ms, median_raw_ms), the
// typical focus: on a machine with more threads ready to run than cores,
// some calls wait for a core once the worker is woken, which the mean holds
// and the statements, run on the thread already running, seldom meet
// (p90_ms and p90_raw_ms are the 90th percentiles). The file is analysed
// before the program opens it; with rule_stats 0 the statistics of
// reminder_rules are then removed again, as a database is whose large tables
// were analysed before its first rule existed.
// BM_ReminderHistoryList: reminder_history_list (the latest 250 reminders)
// against its statement raw, read from the top of the index in its order.
// BM_ProjectList: project_list of the working projects (about 630 of 700)
// against its statement raw; summed_ms is the same figures summed over the
// time entries and expenses behind them (best of three).
// BM_PaymentListSorted: payment_list's first page sorted by the unallocated
// amount or by the amount, largest first, against the kept count and the
// page read raw through the index of that order; counted_ms is the same
// total counted over the payments instead (best of three).
//
// Counters: raw_ms (the raw statements), ratio (command / raw), and for the
// lists use_case_ms: the use case called directly, without the dispatcher
// and the JSON answer, with load_1m, the machine's load average, and
// sqlite_heap_MB, what SQLite holds (page caches included) against the
// process-wide soft limit every connection shares.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/backups/backups.hpp"
#include "application/bootstrap/maintenance.hpp"
#include "application/bootstrap/payload.hpp"
#include "application/payments/payments.hpp"
#include "application/projects/project_queries.hpp"
#include "application/projects/projects.hpp"
#include "application/recurring/recurring.hpp"
#include "application/reminders/reminders.hpp"
#include "support/command_runner.hpp"
#include "support/history_data.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;
using Values = std::vector<std::variant<std::string, std::int64_t>>;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string local_date(int months_back = 0) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (months_back == 0) {
    char text[11];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
  }
  return bootstrap::last_twelve_months(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1)).front();
}

// Sets the counter use_case_ms: the mean time of the use case called
// directly, without the dispatcher's hop to its worker and back and without
// the JSON answer. What the command takes beyond it is that hop and the
// answer's writing, not its reads.
template <class UseCase>
void time_use_case(benchmark::State& state, UseCase&& use_case) {
  if (state.iterations() == 0) return;
  const int runs = static_cast<int>(std::min<benchmark::IterationCount>(state.iterations(), 200));
  if (const auto mean = bench::mean_ms(runs, std::forward<UseCase>(use_case))) state.counters["use_case_ms"] = *mean;
  else state.SkipWithError("the use case failed");
  state.counters["load_1m"] = bench::load_average();
  state.counters["sqlite_heap_MB"] = static_cast<double>(sqlite3_memory_used()) / (1024.0 * 1024.0);
}

// The value below which the fraction `q` of the runs lie (the nearest run).
double quantile(std::vector<double> runs, double q) {
  if (runs.empty()) return 0;
  const auto at = runs.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(runs.size() - 1) + 0.5);
  std::nth_element(runs.begin(), at, runs.end());
  return *at;
}

// A rule of the company as the reminder pass binds it.
struct RuleValues {
  std::string id;
  std::int64_t offset_days = 0;
};

// The company's active rules.
std::vector<RuleValues> active_rules(sqlite3* db, const std::string& company) {
  std::vector<RuleValues> rules;
  sqlite3_stmt* stmt = bench::prepare_persistent(db, reminders::reminder_sql::active_rules);
  if (stmt == nullptr) return rules;
  sqlite3_bind_text(stmt, 1, company.data(), static_cast<int>(company.size()), SQLITE_STATIC);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    rules.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int64(stmt, 1)});
  sqlite3_finalize(stmt);
  return rules;
}

// The pass's statements and the start-up payload's, raw.
bool raw_start_up(sqlite3* db, bench::PreparedSlots& raw, const std::string& company, const std::string& currency,
                  const std::string& today, const std::string& oldest_month, const std::vector<RuleValues>& rules) {
  namespace p = bootstrap::payload_sql;
  namespace r = reminders::reminder_sql;
  std::size_t slot = 0;
  if (!raw.run(slot++, recurring::recurring_sql::due_of_all, Values{today}) ||
      !raw.run(slot++, bootstrap::maintenance_sql::companies, Values{}))
    return false;
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  std::int64_t ignored = 0;
  bool reminders = raw.run(slot++, r::evaluated_through, Values{company}, &ignored) &&
                   raw.run(slot++, r::active_rules, Values{company});
  const std::size_t per_rule = slot++;
  for (const auto& rule : rules)
    reminders = reminders && raw.run(per_rule, r::candidates_since, Values{company, today, rule.id, rule.offset_days, today});
  reminders = reminders && raw.run(slot++, r::forget_changes, Values{company}) &&
              raw.run(slot++, r::record_through, Values{company, today});
  if (sqlite3_exec(db, reminders ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK || !reminders)
    return false;
  if (!raw.run(slot++, backups::backup_sql::automatic_settings, Values{})) return false;
  for (const char* key : {"locale", "theme", "app_theme", "active_company_id"})
    if (!raw.run(slot++, p::setting, Values{std::string(key)})) return false;
  return raw.run(slot++, p::companies, Values{company}) && raw.run(slot++, p::company_currency, Values{company}) &&
         raw.run(slot++, p::kept_figures, Values{company, currency}) &&
         raw.run(slot++, p::kept_monthly_revenue, Values{company, currency, oldest_month}) &&
         raw.run(slot++, p::recent_invoices, Values{company}) &&
         raw.run(slot++, p::upcoming_invoices, Values{company});
}

class CountingNotifier final : public notifications::Notifier {
 public:
  bool available() override { return true; }
  void post(const std::string&, const std::string&) override {}
};

// Analyses the file as the program's statistics pass does, and removes the
// statistics of reminder_rules again unless `keep_rules` is set.
bool analyse(const std::filesystem::path& file, bool keep_rules) {
  sqlite3* db = nullptr;
  bool done = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA analysis_limit = 400; ANALYZE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              (keep_rules || sqlite3_exec(db, "DELETE FROM sqlite_stat1 WHERE tbl = 'reminder_rules'", nullptr,
                                          nullptr, nullptr) == SQLITE_OK);
  sqlite3_close_v2(db);
  return done;
}

void BM_StartUpWithNotifications(benchmark::State& state) {
  bench::WritableCompany w;
  const bool rule_statistics = state.range(1) != 0;
  if (!w.open(state, bench::history_size(static_cast<int>(state.range(0))),
              [&](const std::filesystem::path& file) { return analyse(file, rule_statistics); }))
    return;
  CountingNotifier notifier;
  w.app.notifier = &notifier;
  sqlite3* db = (*w.raw_conn)->handle();
  if (auto written = db::execute(**w.raw_conn,
                                 "INSERT INTO company_notification_settings (company_id, enabled) VALUES (?, 1) "
                                 "ON CONFLICT (company_id) DO UPDATE SET enabled = 1",
                                 w.company_id);
      !written)
    return state.SkipWithError(
        ("the notification settings could not be written: " + written.error().diagnostic()).c_str());
  const auto currency = db::query_value<std::string>(**w.raw_conn, "SELECT currency_code FROM companies WHERE id = ?",
                                                     w.company_id);
  if (!currency || !*currency) return state.SkipWithError("no company");

  // One start-up: the time until the answer, and until the work that
  // follows it has ended.
  double answered_after = 0;
  double finished_after = 0;
  auto start_up = [&] {
    std::promise<cmd::CommandAnswer> answer;
    std::promise<void> finished;
    auto answered = answer.get_future();
    auto ended = finished.get_future();
    const auto t0 = Clock::now();
    w.dispatcher->invoke_text(
        "bootstrap_get", "{}",
        [&](cmd::CommandAnswer a) {
          answered_after = seconds_since(t0);
          answer.set_value(std::move(a));
        },
        [&] { finished.set_value(); });
    const bool ok = answered.get().kind == cmd::CommandAnswer::Kind::Success;
    ended.wait();
    finished_after = seconds_since(t0);
    return ok;
  };
  // The day's first pass (the reminders and notifications since the data
  // was made), then the later ones.
  if (!start_up()) return state.SkipWithError("bootstrap_get failed");
  const double first_pass = finished_after;
  bench::PreparedSlots raw(db);
  const std::string today = local_date();
  const std::string oldest_month = local_date(11);
  const auto rules = active_rules(db, w.company_id);
  if (rules.empty()) return state.SkipWithError("the company has no active reminder rule");
  for (int i = 0; i < 3; ++i) {
    if (!start_up() || !raw_start_up(db, raw, w.company_id, **currency, today, oldest_month, rules))
      return state.SkipWithError("the command or its statements failed while warming up");
  }
  double command_seconds = 0, raw_seconds = 0, evaluation_seconds = 0;
  std::vector<double> commands, raws;
  for (auto _ : state) {
    if (!start_up()) return state.SkipWithError("bootstrap_get failed");
    const auto t0 = Clock::now();
    if (!raw_start_up(db, raw, w.company_id, **currency, today, oldest_month, rules))
      return state.SkipWithError("the raw statements failed");
    raws.push_back(seconds_since(t0));
    commands.push_back(answered_after);
    raw_seconds += raws.back();
    command_seconds += answered_after;
    evaluation_seconds += finished_after - answered_after;
    state.SetIterationTime(answered_after);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["raw_ms"] = raw_seconds / n * 1e3;
    state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
    state.counters["evaluation_ms"] = evaluation_seconds / n * 1e3;
    state.counters["first_pass_ms"] = first_pass * 1e3;
    const double median_command = quantile(commands, 0.5), median_raw = quantile(raws, 0.5);
    state.counters["median_ms"] = median_command * 1e3;
    state.counters["median_raw_ms"] = median_raw * 1e3;
    state.counters["median_ratio"] = median_raw > 0 ? median_command / median_raw : 0;
    state.counters["p90_ms"] = quantile(commands, 0.9) * 1e3;
    state.counters["p90_raw_ms"] = quantile(raws, 0.9) * 1e3;
  }
  // The pass up to the payload called directly: the command without the
  // dispatcher's hop and the JSON answer.
  const bootstrap::MaintenanceSteps up_to_payload{bootstrap::maintenance_steps().before_payload, {}};
  time_use_case(state, [&] {
    return bootstrap::run_maintenance_pass(*w.app.pool, w.app.data_dir, up_to_payload, &notifier).has_value();
  });
}
BENCHMARK(BM_StartUpWithNotifications)
    ->ArgNames({"invoices", "rule_stats"})
    ->ArgsProduct({{100'000, 1'000'000}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The latest 250 reminders of the company, read from the top of the index
// in their order (the cross join keeps the planner from starting at the
// rules and sorting every reminder of the company, as it otherwise does
// here: counter planner_default_ms, best of three).
constexpr std::string_view raw_history_sql =
    "SELECT h.id, h.rule_id, r.name, h.invoice_id, COALESCE(i.invoice_number, 'Draft'), i.customer_name_snapshot, "
    "h.scheduled_date, h.delivered_at, h.delivery_type, h.status, h.message_snapshot, h.created_at "
    "FROM reminder_history h CROSS JOIN reminder_rules r ON r.id = h.rule_id JOIN invoices i ON i.id = h.invoice_id "
    "WHERE r.company_id = ? ORDER BY h.scheduled_date DESC, h.created_at DESC LIMIT 250";
constexpr std::string_view planner_default_history_sql =
    "SELECT h.id, h.rule_id, r.name, h.invoice_id, COALESCE(i.invoice_number, 'Draft'), i.customer_name_snapshot, "
    "h.scheduled_date, h.delivered_at, h.delivery_type, h.status, h.message_snapshot, h.created_at "
    "FROM reminder_history h JOIN reminder_rules r ON r.id = h.rule_id JOIN invoices i ON i.id = h.invoice_id "
    "WHERE r.company_id = ? ORDER BY h.scheduled_date DESC, h.created_at DESC LIMIT 250";

void BM_ReminderHistoryList(benchmark::State& state) {
  bench::GeneratedCompany company;
  if (!company.open(state, bench::history_size(static_cast<int>(state.range(0))))) return;
  auto conn = company.pool->acquire();
  if (!conn) return state.SkipWithError("no connection");
  bench::PreparedSlots raw((*conn)->handle());
  const std::string args = nlohmann::json{{"companyId", company.company_id}}.dump();
  bench::measure_against_raw(
      state,
      [&] {
        return bench::answer_of(*company.dispatcher, "reminder_history_list", args).kind ==
               cmd::CommandAnswer::Kind::Success;
      },
      [&] { return raw.run(0, raw_history_sql, Values{company.company_id}); });
  time_use_case(state, [&] { return reminders::reminder_history_list(*company.pool, company.company_id).has_value(); });
  if (state.iterations() == 0) return;
  const auto best =
      bench::best_of_three_ms([&] { return raw.run(1, planner_default_history_sql, Values{company.company_id}); });
  if (!best) return state.SkipWithError("the planner's own order failed");
  state.counters["planner_default_ms"] = *best;
}
BENCHMARK(BM_ReminderHistoryList)
    ->ArgName("invoices")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The project records with their unbilled figures summed over the entries
// and expenses behind them, as the list read them before they were kept.
constexpr std::string_view summed_projects_sql =
    "SELECT p.id, p.customer_id, c.display_name, p.name, p.status, p.hourly_rate_minor, p.currency_code, p.revision, "
    "COALESCE((SELECT checked_sum(t.duration_seconds) FROM time_entries t WHERE t.project_id = p.id AND "
    "t.is_billable = 1 AND t.invoice_id IS NULL AND t.deleted_at IS NULL), 0), "
    "COALESCE((SELECT checked_sum(e.amount_minor + e.tax_minor) FROM expenses e WHERE e.project_id = p.id AND "
    "e.is_billable = 1 AND e.invoice_id IS NULL AND e.deleted_at IS NULL), 0), "
    "(SELECT COUNT(*) FROM expenses e WHERE e.project_id = p.id AND e.is_billable = 1 AND e.invoice_id IS NULL AND "
    "e.deleted_at IS NULL), "
    "(SELECT t.id FROM time_entries t WHERE t.project_id = p.id AND t.ended_at IS NULL AND t.deleted_at IS NULL "
    "LIMIT 1), p.updated_at FROM projects p LEFT JOIN customers c ON c.id = p.customer_id "
    "WHERE p.company_id = ? AND p.deleted_at IS NULL AND p.status <> 'archived' ORDER BY p.updated_at DESC";

void BM_ProjectList(benchmark::State& state) {
  bench::GeneratedCompany company;
  if (!company.open(state, bench::history_size(static_cast<int>(state.range(0))))) return;
  auto conn = company.pool->acquire();
  if (!conn) return state.SkipWithError("no connection");
  bench::PreparedSlots raw((*conn)->handle());
  const std::string args = nlohmann::json{{"companyId", company.company_id}, {"archived", false}}.dump();
  const std::string sql = std::string(projects::project_select) + std::string(projects::working_projects_filter);
  std::string answer;
  bench::measure_against_raw(
      state,
      [&] {
        auto done = bench::answer_of(*company.dispatcher, "project_list", args);
        answer = std::move(done.body);
        return done.kind == cmd::CommandAnswer::Kind::Success;
      },
      [&] {
        return raw.run(0, "SELECT EXISTS(SELECT 1 FROM companies WHERE id = ? AND deleted_at IS NULL)",
                       Values{company.company_id}) &&
               raw.run(1, sql, Values{company.company_id});
      });
  time_use_case(state, [&] { return projects::project_list(*company.pool, company.company_id, false).has_value(); });
  if (state.iterations() == 0) return;
  state.counters["projects"] = static_cast<double>(nlohmann::json::parse(answer).size());
  const auto best = bench::best_of_three_ms([&] { return raw.run(2, summed_projects_sql, Values{company.company_id}); });
  if (!best) return state.SkipWithError("summed read failed");
  state.counters["summed_ms"] = *best;
}
BENCHMARK(BM_ProjectList)
    ->ArgName("time_entries")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first page of the payments sorted by an amount, largest first: the
// count and the page, read raw in the order of the index that serves it.
struct SortedList {
  const char* label;
  const char* sort_by;
  const char* order;
};
constexpr SortedList sorted_lists[] = {
    {"unallocated", "unallocated", "(p.amount_minor - p.allocated_minor) DESC, p.payment_date DESC, p.created_at DESC"},
    {"amount", "amount", "p.amount_minor DESC, p.payment_date DESC, p.created_at DESC"},
};

void BM_PaymentListSorted(benchmark::State& state) {
  const SortedList& list = sorted_lists[state.range(1)];
  state.SetLabel(list.label);
  bench::GeneratedCompany company;
  if (!company.open(state, bench::history_size(static_cast<int>(state.range(0))))) return;
  auto conn = company.pool->acquire();
  if (!conn) return state.SkipWithError("no connection");
  bench::PreparedSlots raw((*conn)->handle());
  const std::string where =
      " FROM payments p WHERE p.company_id = ? AND p.deleted_at IS NULL AND p.archived_at IS NULL";
  // The total is the kept count of the company's live payments not archived,
  // as the command reads it.
  constexpr std::string_view kept_count =
      "SELECT coalesce(sum(count), 0) FROM payment_list_counts WHERE company_id = ? AND archived = 0";
  const std::string page =
      "SELECT p.id, COALESCE(p.payment_number, ''), p.payment_date, COALESCE(p.customer_name_snapshot, (SELECT "
      "display_name FROM customers WHERE id = p.customer_id)), p.method, p.amount_minor, p.allocated_minor, "
      "p.amount_minor - p.allocated_minor, p.currency_code, p.reference, p.status, p.revision, p.updated_at, "
      "p.archived_at IS NOT NULL" +
      where + " ORDER BY " + list.order + " LIMIT 20";
  const std::string args =
      nlohmann::json{{"input", {{"companyId", company.company_id}, {"sortBy", list.sort_by}}}}.dump();
  bench::measure_list_against_raw(state, *company.dispatcher, "payment_list", args, [&] {
    return raw.run(0, kept_count, Values{company.company_id}) && raw.run(1, page, Values{company.company_id});
  });
  time_use_case(state, [&] {
    payments::ListPaymentsInput input;
    input.company_id = company.company_id;
    input.sort_by = list.sort_by;
    return payments::payment_list(*company.pool, std::move(input)).has_value();
  });
  std::int64_t counted = 0;
  const auto best =
      bench::best_of_three_ms([&] { return raw.run(2, "SELECT COUNT(*)" + where, Values{company.company_id}, &counted); });
  if (!best) return state.SkipWithError("the count over the rows failed");
  state.counters["counted_ms"] = *best;
}
BENCHMARK(BM_PaymentListSorted)
    ->ArgNames({"payments", "order"})
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
