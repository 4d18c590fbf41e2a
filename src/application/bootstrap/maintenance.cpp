/*
 * Runs the start-up maintenance and answers the bootstrap payload. A pass takes pass_lock without
 * waiting, runs the first group of steps, loads the payload and, when that names an active
 * company, queues the second group to follow the answer with the lock still held. A call that
 * finds a pass under way only loads the payload. A failing step is printed and noted in a shared
 * list guarded by failures_lock, and the steps after it still run.
 */
#include "application/bootstrap/maintenance.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "application/backups/backups.hpp"
#include "application/notifications/notifications.hpp"
#include "application/recurring/recurring.hpp"
#include "application/reminders/reminders.hpp"
#include "commands/after_answer.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::bootstrap {

namespace {

std::mutex pass_lock;
std::mutex failures_lock;
std::vector<std::string> failures;

// tm_year counts from 1900 and tm_mon from 0, so the values 125, 0 and 5 give "2025-01-05".
std::string local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void run_steps(const std::vector<MaintenanceStep>& steps, const MaintenanceContext& context,
               std::vector<std::string>& failed) {
  for (const auto& step : steps) {
    auto status = step.run(context);
    if (!status) {
      failed.push_back(std::string(step.name) + ": " + status.error().code());
      std::fprintf(stderr, "Tallowen: start-up maintenance step %s failed: %s\n", step.name,
                   status.error().diagnostic().c_str());
    }
  }
}

struct CompanyId {
  std::string id;
  static constexpr auto fields = std::make_tuple(db::field("id", &CompanyId::id));
};

// Every company's reminders through today; a company that fails does not
// keep the others from theirs (the first failure is answered).
Status evaluate_reminders_of_every_company(const MaintenanceContext& context) {
  // The inner block ends before the loop so that its connection is given back before
  // evaluate_reminders works on the same pool.
  std::vector<CompanyId> companies;
  {
    auto conn = TRY(context.pool.acquire());
    companies = TRY(db::query_all<CompanyId>(*conn, maintenance_sql::companies));
  }
  Status first = {};
  for (const auto& company : companies) {
    auto written = reminders::evaluate_reminders(context.pool, company.id, context.today);
    // `first` converts to true only while it holds success, so a later failure never replaces the
    // earliest one.
    if (!written && first) first = fail(written.error());
  }
  return first;
}

Status evaluate_notifications_of_active_company(const MaintenanceContext& context) {
  // active_company_id is dereferenced unchecked, so this step belongs in after_payload, which runs
  // only once the payload has named a company.
  TRY(notifications::evaluate_notifications(context.pool, context.notifier, *context.active_company_id,
                                            std::chrono::system_clock::now()));
  return {};
}

}  // namespace

const MaintenanceSteps& maintenance_steps() {
  static const MaintenanceSteps steps{
      {// Recurring invoices due through today, for every company.
       {"recurring",
        [](const MaintenanceContext& c) -> Status {
          TRY(recurring::evaluate_recurring_profiles(c.pool, std::nullopt, c.today));
          return {};
        }},
       {"evaluate_reminders", evaluate_reminders_of_every_company},
       // Automatic backups that are due, with their retention.
       {"automatic backups",
        [](const MaintenanceContext& c) -> Status {
          return backups::run_automatic_backups(c.pool, c.data_dir, std::chrono::system_clock::now());
        }}},
      {{"evaluate_notifications", evaluate_notifications_of_active_company}}};
  return steps;
}

// Answers a copy taken under the lock, since a running pass may replace or extend the list.
std::vector<std::string> last_maintenance_failures() {
  std::lock_guard guard(failures_lock);
  return failures;
}

Result<BootstrapPayload> run_maintenance_pass(db::Pool& pool, const std::filesystem::path& data_dir,
                                              const MaintenanceSteps& steps, notifications::Notifier* notifier) {
  // The lock sits behind a shared pointer so that the queued work can hold it after this function
  // returns. Without queued work, the last owner goes at the return and the lock is released.
  auto pass = std::make_shared<std::unique_lock<std::mutex>>(pass_lock, std::try_to_lock);
  if (!pass->owns_lock()) return load_bootstrap_payload(pool);

  MaintenanceContext context{pool, data_dir, local_today(), std::nullopt, notifier};
  std::vector<std::string> failed;
  run_steps(steps.before_payload, context, failed);
  auto payload = load_bootstrap_payload(pool);
  {
    std::lock_guard guard(failures_lock);
    // Replaces the previous pass's list; the queued steps append to it later, so a reader in
    // between sees only the failures from before the payload.
    failures = std::move(failed);
  }
  if (payload && payload->active_company_id) {
    // The queued work runs after this call has ended, so its capture `keep` shares ownership of
    // the pool; it is null when no shared pointer owns the pool.
    context.active_company_id = payload->active_company_id;
    // The steps after the payload follow its answer; the pass holds on until
    // they end (the queued work runs on this thread).
    cmd::after_answer([pass, context, after = steps.after_payload, keep = pool.weak_from_this().lock()] {
      std::vector<std::string> failed_after;
      run_steps(after, context, failed_after);
      {
        std::lock_guard guard(failures_lock);
        failures.insert(failures.end(), failed_after.begin(), failed_after.end());
      }
      // A std::mutex must be unlocked by the thread that locked it, so this work must not move to
      // another thread.
      pass->unlock();
    });
  }
  return payload;
}

Result<BootstrapPayload> bootstrap_get(db::Pool& pool, const std::filesystem::path& data_dir,
                                       notifications::Notifier* notifier) {
  return run_maintenance_pass(pool, data_dir, maintenance_steps(), notifier);
}

}  // namespace tallowen::bootstrap
