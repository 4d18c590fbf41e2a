/*
 * Adds the stock and report commands to the caller's table, binding each name to its handler, mode
 * and argument keys.
 */
#include "application/operations/business_reports.hpp"
#include "application/operations/report_export.hpp"
#include "application/operations/stock_commands.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::operations {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&inventory_list>("inventory_list", Mode::Async, {"companyId"});
  table.add<&inventory_history>("inventory_history", Mode::Async, {"companyId", "itemId"});
  table.add<&inventory_configure>("inventory_configure", Mode::Async, {"input"});
  table.add<&inventory_adjust>("inventory_adjust", Mode::Async, {"input"});
  // The pool is no key here; "input" is decoded first, so an unknown kind never reaches the
  // handler.
  table.add<&report_run>("report_run", Mode::Async, {"input"});
  // Needs no earlier report_run: the handler builds the report afresh.
  table.add<&report_export>("report_export", Mode::Async, {"input"});
}

}  // namespace tallowen::operations
