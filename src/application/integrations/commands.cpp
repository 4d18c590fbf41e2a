/*
 * Binds the three Postlark handlers to their command names and argument keys; all are Mode::Async,
 * as a handler may block until its exchange times out.
 */
#include "application/integrations/integrations.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::integrations {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&postlark_integration_status>("postlark_integration_status", Mode::Async, {"companyId"});
  table.add<&postlark_integration_update>("postlark_integration_update", Mode::Async, {"input"});
  table.add<&postlark_integration_send>("postlark_integration_send", Mode::Async, {"input"});
}

}  // namespace tallowen::integrations
