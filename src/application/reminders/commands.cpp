/*
 * Registers the reminder functions in the command table under their public names, each with the
 * names of its arguments, so that a command name leads to the function that serves it.
 */
#include "application/reminders/reminders.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::reminders {

namespace {

// Adapts reminder_notify to the table: it needs the notifier as well as the pool, so this wrapper
// takes the whole application state and hands over both.
Status notify(cmd::AppState& state, std::string_view company_id, std::string_view history_id) {
  return reminder_notify(*state.pool, state.notifier, company_id, history_id);
}

}  // namespace

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&reminder_rule_list>("reminder_rule_list", Mode::Async, {"companyId", "archived"});
  table.add<&reminder_rule_save>("reminder_rule_save", Mode::Async, {"input"});
  table.add<&reminder_rule_archive>("reminder_rule_archive", Mode::Async, {"input"});
  table.add<&reminder_rule_restore>("reminder_rule_restore", Mode::Async, {"input"});
  table.add<&evaluate_reminders>("reminder_evaluate", Mode::Async, {"companyId", "throughDate"});
  table.add<&reminder_history_list>("reminder_history_list", Mode::Async, {"companyId"});
  table.add<&notify>("reminder_notify", Mode::Async, {"companyId", "historyId"});
  table.add<&reminder_mark_shared>("reminder_mark_shared", Mode::Async, {"companyId", "historyId"});
}

}  // namespace tallowen::reminders
