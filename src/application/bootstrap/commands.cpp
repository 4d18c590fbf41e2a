/*
 * Registers the bootstrap_get command through a wrapper that takes the pool, the data folder and
 * the notifier from the application state.
 */
#include "application/bootstrap/maintenance.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::bootstrap {

namespace {

Result<BootstrapPayload> run_bootstrap_get(cmd::AppState& state) {
  return bootstrap_get(*state.pool, state.data_dir, state.notifier);
}

}  // namespace

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&run_bootstrap_get>("bootstrap_get", Mode::Async);
}

}  // namespace tallowen::bootstrap
