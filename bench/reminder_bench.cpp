// Cost of the payment reminders of the start-up pass and of the notification
// evaluation that the page runs every five minutes.
//
// BM_ReminderStartUpPassFirst: evaluate_reminders (the start-up pass's step
// for one company) with 5 active rules and 5,000 open invoices whose
// reminders are not written yet: one transaction reading the new pairs and
// writing about 21,000 reminders, against the same statements and inserts
// run raw in one transaction.
// BM_ReminderStartUpPassNothingNew: the same pass once everything is
// written and the company evaluated through the day (what every later start
// and focus of the window pays: the pairs whose day came since and those of
// the invoices changed since), against the same statements run raw in their
// transaction. Goal: under 10 ms.
// BM_NotificationEvaluate: notification_evaluate through the dispatcher on
// the shared history of 100,000 and 1,000,000 invoices (with its stock
// ledger, time entries and reminders, support/history_data.hpp), every
// category on, once the day's events are recorded (a poll with nothing new
// to post), against the same statements run raw; ledger_sum_ms is the
// low-stock count summed over the whole ledger instead of read from the kept
// levels (best of three); use_case_ms is the evaluation called directly,
// without the dispatcher's hop to its worker, and load_1m the machine's load
// average.
//
// Counters: raw_ms (the plain SQL), ratio (command / raw), and the pairs
// written or the notifications posted per run.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "application/notifications/notifications.hpp"
#include "application/reminders/reminders.hpp"
#include "commands/command_list.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/command_runner.hpp"
#include "support/data_generator.hpp"
#include "support/history_data.hpp"
#include "support/raw_sql.hpp"

namespace {

using namespace tallowen;
using Clock = std::chrono::steady_clock;
using bench::BenchFolder;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class CountingNotifier final : public notifications::Notifier {
 public:
  bool available() override { return true; }
  void post(const std::string&, const std::string&) override { ++posted; }
  std::atomic<int> posted{0};
};

// A writable copy of a generated company.
struct WritableCompany {
  BenchFolder folder;
  cmd::AppState app;
  std::string company;
  CountingNotifier notifier;
  std::unique_ptr<cmd::Dispatcher> dispatcher;

  bool open(benchmark::State& state, const bench::DataSize& size) {
    auto data = bench::open_writable_copy(state, size, folder, app);
    if (!data) return false;
    app.notifier = &notifier;
    dispatcher = std::make_unique<cmd::Dispatcher>(cmd::command_table(), &app, 1);
    company = data->company_ids.front();
    return true;
  }

  template <class... Args>
  void sql(std::string_view text, const Args&... args) {
    auto conn = app.pool->acquire();
    if (!conn || !db::execute(**conn, text, args...)) std::abort();
  }
};

// 5 active rules (a week before the due date to a month after it) and 5,000
// open invoices due from a year ago to a month ahead.
bool add_reminder_data(WritableCompany& w) {
  auto conn = w.app.pool->acquire();
  if (!conn || !(*conn)->exec_script("BEGIN IMMEDIATE")) return false;
  for (int offset : {-7, 0, 7, 14, 30}) {
    if (!db::execute(**conn,
                     "INSERT INTO reminder_rules (id, company_id, name, offset_days, is_active, message_template, "
                     "created_at, updated_at) VALUES (?, ?, ?, ?, 1, 'Invoice {invoice_number} for {customer} was due "
                     "on {due_date}.', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                     crypto::uuid_v7(), w.company, "Rule " + std::to_string(offset), offset))
      return false;
  }
  for (int i = 0; i < 5'000; ++i) {
    const std::string id = crypto::uuid_v7();
    if (!db::execute(**conn,
                     "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
                     "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, "
                     "paid_minor, credit_minor, balance_minor, revision, created_at, updated_at) "
                     "SELECT ?, ?, (SELECT id FROM customers WHERE company_id = ? LIMIT 1), ?, 'issued', "
                     "date('now', printf('%+d days', -(? + 30))), date('now', printf('%+d days', -?)), currency_code, "
                     "'Buyer', 'Co', 1000, 1000, 0, 0, 1000, 1, 'now', 'now' FROM companies WHERE id = ?",
                     id, w.company, w.company, "OPEN-" + std::to_string(i), std::int64_t{i % 395 - 30},
                     std::int64_t{i % 395 - 30}, w.company))
      return false;
  }
  return (*conn)->exec_script("COMMIT").has_value();
}

std::string utc_today() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[11];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// The evaluation's statements, prepared once.
struct RawStatements {
  sqlite3_stmt* evaluated = nullptr;
  sqlite3_stmt* rules = nullptr;
  sqlite3_stmt* candidates = nullptr;
  sqlite3_stmt* candidates_since = nullptr;
  sqlite3_stmt* forget = nullptr;
  sqlite3_stmt* record = nullptr;
  sqlite3_stmt* insert = nullptr;

  bool prepare(sqlite3* db) {
    namespace q = reminders::reminder_sql;
    evaluated = bench::prepare_persistent(db, q::evaluated_through);
    rules = bench::prepare_persistent(db, q::active_rules);
    candidates = bench::prepare_persistent(db, q::candidates);
    candidates_since = bench::prepare_persistent(db, q::candidates_since);
    forget = bench::prepare_persistent(db, q::forget_changes);
    record = bench::prepare_persistent(db, q::record_through);
    insert = bench::prepare_persistent(db, q::insert);
    return evaluated && rules && candidates && candidates_since && forget && record && insert;
  }
  ~RawStatements() {
    for (auto* s : {evaluated, rules, candidates, candidates_since, forget, record, insert}) sqlite3_finalize(s);
  }
};

void bind(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The evaluation's statements and inserts, raw, in one transaction, as the
// command runs them; the number of rows written, or -1.
std::int64_t raw_reminder_pass(sqlite3* db, const RawStatements& s, const std::string& company,
                               const std::string& through) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
  bind(s.evaluated, 1, company);
  std::optional<std::string> evaluated;
  if (sqlite3_step(s.evaluated) == SQLITE_ROW)
    evaluated = reinterpret_cast<const char*>(sqlite3_column_text(s.evaluated, 0));
  sqlite3_reset(s.evaluated);
  const bool onwards = !evaluated || *evaluated <= through;
  sqlite3_stmt* candidates = evaluated && onwards ? s.candidates_since : s.candidates;
  struct Rule {
    std::string id, message_template;
    std::int64_t offset = 0;
  };
  std::vector<Rule> rules;
  auto text_of = [](sqlite3_stmt* stmt, int column) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
  };
  bind(s.rules, 1, company);
  while (sqlite3_step(s.rules) == SQLITE_ROW)
    rules.push_back({text_of(s.rules, 0), text_of(s.rules, 2), sqlite3_column_int64(s.rules, 1)});
  sqlite3_reset(s.rules);
  struct Pair {
    std::string rule, invoice, scheduled, message;
  };
  std::vector<Pair> pairs;
  int rc = SQLITE_DONE;
  for (const auto& rule : rules) {
    bind(candidates, 1, company);
    bind(candidates, 2, through);
    bind(candidates, 3, rule.id);
    sqlite3_bind_int64(candidates, 4, rule.offset);
    if (candidates == s.candidates_since) bind(candidates, 5, *evaluated);
    while ((rc = sqlite3_step(candidates)) == SQLITE_ROW)
      pairs.push_back({rule.id, text_of(candidates, 0), text_of(candidates, 4),
                       reminders::fill_reminder_message(rule.message_template, text_of(candidates, 1),
                                                        text_of(candidates, 2), text_of(candidates, 3))});
    sqlite3_reset(candidates);
    if (rc != SQLITE_DONE) break;
  }
  if (onwards) {
    bind(s.forget, 1, company);
    bind(s.record, 1, company);
    bind(s.record, 2, through);
    if (sqlite3_step(s.forget) != SQLITE_DONE || sqlite3_step(s.record) != SQLITE_DONE) rc = SQLITE_ERROR;
    sqlite3_reset(s.forget);
    sqlite3_reset(s.record);
  }
  std::int64_t written = 0;
  for (const auto& p : pairs) {
    const std::string id = crypto::uuid_v7();
    int i = 0;
    for (const std::string* t : {&id, &p.rule, &p.invoice, &p.scheduled, &p.message}) bind(s.insert, ++i, *t);
    if (sqlite3_step(s.insert) != SQLITE_DONE) rc = SQLITE_ERROR;
    written += sqlite3_changes(db);
    sqlite3_reset(s.insert);
  }
  if (rc != SQLITE_DONE || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return -1;
  }
  return written;
}

struct ReminderSetup {
  WritableCompany w;
  std::optional<db::PooledConnection> raw_conn;
  RawStatements raw;
  std::string through = utc_today();

  bool open(benchmark::State& state) {
    if (!w.open(state, {.companies = 1, .invoices_per_company = 1'000})) return false;
    if (!add_reminder_data(w)) {
      state.SkipWithError("the reminder data could not be written");
      return false;
    }
    auto conn = w.app.pool->acquire();
    if (!conn) {
      state.SkipWithError("no connection");
      return false;
    }
    raw_conn = std::move(*conn);
    if (!raw.prepare((*raw_conn)->handle())) {
      state.SkipWithError((*raw_conn)->last_error().c_str());
      return false;
    }
    return true;
  }
  // No reminder written and the company never evaluated, as before the
  // first pass.
  void clear() {
    if (sqlite3_exec((*raw_conn)->handle(), "DELETE FROM reminder_history; DELETE FROM reminder_evaluations", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
      std::abort();
  }
  std::int64_t raw_pass() { return raw_reminder_pass((*raw_conn)->handle(), raw, w.company, through); }
};

void BM_ReminderStartUpPassFirst(benchmark::State& state) {
  ReminderSetup s;
  if (!s.open(state)) return;
  double command_seconds = 0, raw_seconds = 0;
  std::int64_t written = 0;
  for (auto _ : state) {
    s.clear();
    const auto t0 = Clock::now();
    auto count = reminders::evaluate_reminders(*s.w.app.pool, s.w.company, s.through);
    const double command = seconds_since(t0);
    if (!count) return state.SkipWithError(count.error().diagnostic().c_str());
    written = *count;
    s.clear();
    const auto t1 = Clock::now();
    const std::int64_t raw_written = s.raw_pass();
    raw_seconds += seconds_since(t1);
    if (raw_written != written) return state.SkipWithError("the raw pass wrote another number of reminders");
    command_seconds += command;
    state.SetIterationTime(command);
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["raw_ms"] = raw_seconds / n * 1e3;
    state.counters["ratio"] = raw_seconds > 0 ? command_seconds / raw_seconds : 0;
    state.counters["written"] = static_cast<double>(written);
  }
}
BENCHMARK(BM_ReminderStartUpPassFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReminderStartUpPassNothingNew(benchmark::State& state) {
  ReminderSetup s;
  if (!s.open(state)) return;
  auto first = reminders::evaluate_reminders(*s.w.app.pool, s.w.company, s.through);
  if (!first) return state.SkipWithError(first.error().diagnostic().c_str());
  bench::measure_against_raw(
      state,
      [&] {
        auto count = reminders::evaluate_reminders(*s.w.app.pool, s.w.company, s.through);
        return count && *count == 0;
      },
      [&] { return s.raw_pass() == 0; });
  state.counters["written_first"] = static_cast<double>(*first);
}
BENCHMARK(BM_ReminderStartUpPassNothingNew)->UseManualTime()->Unit(benchmark::kMillisecond);

// The statements of a run with nothing new to post, raw.
bool raw_notification_run(bench::PreparedSlots& raw, const std::string& company) {
  namespace q = notifications::notification_sql;
  using V = std::vector<std::variant<std::string, std::int64_t>>;
  std::size_t slot = 0;
  return raw.run(slot++, q::company_exists, V{company}) && raw.run(slot++, q::settings, V{company}) &&
         raw.run(slot++, q::locale_sql, V{}) && raw.run(slot++, q::due_soon_sql, V{company, std::int64_t{3}}) &&
         raw.run(slot++, q::overdue_sql, V{company}) &&
         raw.run(slot++, q::quote_expiring_sql, V{company, std::int64_t{3}}) &&
         raw.run(slot++, q::pending_reminders_sql, V{company}) &&
         raw.run(slot++, q::recurring_runs_sql, V{company, std::string("created")}) &&
         raw.run(slot++, q::recurring_runs_sql, V{company, std::string("failed")}) &&
         raw.run(slot++, q::low_stock_sql, V{company}) && raw.run(slot++, q::backups_sql, V{company}) &&
         raw.run(slot++, q::timers_sql, V{company, std::int64_t{8}});
}

// The low-stock count summed over the whole ledger.
constexpr std::string_view ledger_low_stock_sql =
    "SELECT COUNT(*) FROM items i WHERE i.company_id = ? AND i.item_type = 'product' AND i.is_active = 1 "
    "AND i.track_inventory = 1 AND i.deleted_at IS NULL AND (SELECT COALESCE(checked_sum(m.quantity_scaled), 0) "
    "FROM inventory_movements m WHERE m.item_id = i.id AND m.company_id = i.company_id) <= i.reorder_level_scaled";

void BM_NotificationEvaluate(benchmark::State& state) {
  WritableCompany w;
  if (!w.open(state, bench::history_size(static_cast<int>(state.range(0))))) return;
  w.sql("INSERT INTO company_notification_settings (company_id, enabled) VALUES (?, 1)", w.company);
  const std::string args = nlohmann::json{{"companyId", w.company}}.dump();
  // The first run posts the day's events; the measured ones find them
  // recorded.
  bench::call(*w.dispatcher, "notification_evaluate", args);
  const int posted_first = w.notifier.posted;
  auto conn = w.app.pool->acquire();
  if (!conn) return state.SkipWithError("no connection");
  bench::PreparedSlots raw((*conn)->handle());
  bench::measure_against_raw(
      state, [&] { return bench::call(*w.dispatcher, "notification_evaluate", args) == "0"; },
      [&] { return raw_notification_run(raw, w.company); });
  state.counters["posted_first"] = posted_first;
  if (state.iterations() > 0) {
    const auto direct = bench::mean_ms(static_cast<int>(std::min<benchmark::IterationCount>(state.iterations(), 200)), [&] {
      auto posted = notifications::evaluate_notifications(*w.app.pool, &w.notifier, w.company,
                                                          std::chrono::system_clock::now());
      return posted && *posted == 0;
    });
    if (!direct) return state.SkipWithError("the evaluation failed");
    state.counters["use_case_ms"] = *direct;
  }
  state.counters["load_1m"] = bench::load_average();
  std::int64_t low = 0;
  const auto best = bench::best_of_three_ms([&] { return raw.run(100, ledger_low_stock_sql, {w.company}, &low); });
  if (!best) return state.SkipWithError("the ledger sum failed");
  state.counters["ledger_sum_ms"] = *best;
}
BENCHMARK(BM_NotificationEvaluate)
    ->ArgName("invoices")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
