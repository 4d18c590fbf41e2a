/*
 * Enters the CSV preview, import and export in the command table, each as Mode::Async with one
 * argument named "input".
 */
#include "application/csv_transfer/csv_transfer.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::csv_transfer {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&csv_preview>("csv_preview", Mode::Async, {"input"});
  table.add<&csv_import>("csv_import", Mode::Async, {"input"});
  table.add<&csv_export>("csv_export", Mode::Async, {"input"});
}

}  // namespace tallowen::csv_transfer
