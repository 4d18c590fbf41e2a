#include "application/bootstrap/maintenance.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::bootstrap {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&bootstrap_get>("bootstrap_get", Mode::Async);
}

}  // namespace tallowen::bootstrap
