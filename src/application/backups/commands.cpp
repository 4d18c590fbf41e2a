#include "application/backups/backups.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::backups {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&backup_create>("backup_create", Mode::Async, {"input"});
  table.add<&backup_restore>("backup_restore", Mode::Async, {"input"});
}

}  // namespace tallowen::backups
