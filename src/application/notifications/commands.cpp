/*
 * Adapts the notification functions to the command table: each wrapper picks the pool and notifier
 * it needs out of the application state and passes the function's answer on, so no rules are kept
 * here.
 */
#include <chrono>

#include "application/notifications/notifications.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::notifications {

namespace {

Result<NotificationSettings> settings_get(cmd::AppState& state, std::string_view company_id) {
  return notification_settings_get(*state.pool, state.notifier, company_id);
}

Result<NotificationSettings> settings_update(cmd::AppState& state, UpdateNotificationSettingsInput input) {
  return notification_settings_update(*state.pool, state.notifier, std::move(input));
}

Result<std::string> permission_request(cmd::AppState& state) {
  return notification_permission_request(state.notifier);
}

Status test(cmd::AppState& state) { return notification_test(state.notifier); }

Result<std::int64_t> evaluate(cmd::AppState& state, std::string_view company_id) {
  // The clock is read here and handed in, so one moment decides a run's day key, week key and
  // backup age.
  return evaluate_notifications(*state.pool, state.notifier, company_id, std::chrono::system_clock::now());
}

}  // namespace

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  // The three commands that use the database are registered Async, the two that only ask the
  // notifier Sync.
  table.add<&settings_get>("notification_settings_get", Mode::Async, {"companyId"});
  table.add<&settings_update>("notification_settings_update", Mode::Async, {"input"});
  table.add<&permission_request>("notification_permission_request", Mode::Sync);
  table.add<&test>("notification_test", Mode::Sync);
  table.add<&evaluate>("notification_evaluate", Mode::Async, {"companyId"});
}

}  // namespace tallowen::notifications
