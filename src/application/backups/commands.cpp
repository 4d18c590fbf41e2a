/*
 * Enters the backup commands in the dispatcher's table, each in Async mode and with its argument
 * name beside it: an "input" record, a "companyId", or none for the restore status.
 */
#include "application/backups/backups.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::backups {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&backup_create>("backup_create", Mode::Async, {"input"});
  table.add<&backup_restore>("backup_restore", Mode::Async, {"input"});
  table.add<&backup_restore_status>("backup_restore_status", Mode::Async);
  table.add<&backup_settings_get>("backup_settings_get", Mode::Async, {"companyId"});
  table.add<&backup_settings_update>("backup_settings_update", Mode::Async, {"input"});
  table.add<&backup_history_list>("backup_history_list", Mode::Async, {"companyId"});
}

}  // namespace tallowen::backups
