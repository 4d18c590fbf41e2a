#pragma once
// The start-up maintenance pass: the periodic housekeeping that runs around
// the start-up payload, so that nothing needs a background timer: the steps
// before it run first, the steps after it follow its answer (queued after
// the command's answer; called outside a command, they run before the call
// returns). One pass runs at a time, the steps after the payload included;
// a caller that finds a pass running gets the payload without a second
// pass. A failing step is recorded and the pass goes on, so the payload is
// always answered when it can be loaded.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "application/bootstrap/payload.hpp"
#include "application/notifications/notifier.hpp"

namespace tallowen::bootstrap {

struct MaintenanceContext {
  db::Pool& pool;
  std::filesystem::path data_dir;
  std::string today;  // the computer's local date, "%Y-%m-%d"
  // The active company of the payload (only for the steps after it).
  std::optional<std::string> active_company_id;
  // The desktop's notification service (none: nothing is posted).
  notifications::Notifier* notifier = nullptr;
};

struct MaintenanceStep {
  const char* name;
  std::function<Status(const MaintenanceContext&)> run;
};

struct MaintenanceSteps {
  std::vector<MaintenanceStep> before_payload;  // in order
  std::vector<MaintenanceStep> after_payload;   // in order, given the active company
};

// The companies whose reminders the pass evaluates, in this order (the
// start-up benchmark runs the same text raw).
namespace maintenance_sql {
inline constexpr std::string_view companies = "SELECT id FROM companies WHERE deleted_at IS NULL ORDER BY id";
}  // namespace maintenance_sql

// The steps every pass runs: before the payload, the recurring invoices,
// the payment reminders of every company through today and the automatic
// backups that are due; after it, the notification evaluation of the active
// company. A failure of any of them is recorded as the others' are.
const MaintenanceSteps& maintenance_steps();

// The steps that failed in the last pass, as "name: error code" (those after
// the payload once they have run).
std::vector<std::string> last_maintenance_failures();

// Runs the pass with the given steps (unless one is running) and answers the
// payload; the steps after it follow the answer.
Result<BootstrapPayload> run_maintenance_pass(db::Pool& pool, const std::filesystem::path& data_dir,
                                              const MaintenanceSteps& steps,
                                              notifications::Notifier* notifier = nullptr);

// The pass with every step, as the page asks for it.
Result<BootstrapPayload> bootstrap_get(db::Pool& pool, const std::filesystem::path& data_dir,
                                       notifications::Notifier* notifier = nullptr);

}  // namespace tallowen::bootstrap
