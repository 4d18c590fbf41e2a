/*
 * Thin handlers that pass the pool from AppState to the updates functions and return their Result
 * unchanged. Status, ignore and clear work with one service configuration, while the check takes
 * the whole environment and the lock held in AppState. Opening a link uses no state.
 */
#include "commands/update_commands.hpp"

#include "application/updates/approved_links.hpp"
#include "application/updates/update_check.hpp"
#include "infrastructure/system_opener.hpp"

namespace tallowen::cmd {

namespace {
// The configuration of the update environment (the compiled-in one unless a
// local service replaces it).
const updates::ServiceConfig& service_config() {
  const auto environment = updates::default_update_check_environment();
  // The reference outlives the local environment, so config must refer to an object that the
  // environment does not own.
  return environment.config ? *environment.config : updates::ServiceConfig::global();
}
}  // namespace

Result<updates::UpdateStatus> update_status(AppState& state) {
  return updates::read_update_status(*state.pool, service_config());
}

Result<updates::UpdateStatus> update_ignore(AppState& state, std::string version) {
  return updates::ignore_update(*state.pool, version, service_config());
}

Result<updates::UpdateStatus> update_clear_ignored(AppState& state) {
  return updates::clear_ignored_update(*state.pool, service_config());
}

Result<updates::UpdateStatus> update_check(AppState& state, bool manual) {
  return updates::run_update_check(*state.pool, state.update_check_lock, manual,
                                   updates::default_update_check_environment());
}

Result<void> about_open_url(std::string url) {
  auto link = updates::validate_approved_url(url, true);
  // A refused address returns here with the validator's own error, so open_url is reached only
  // with a link that passed.
  if (!link) return fail(link.error());
  // The normal form is opened, not the text as sent.
  if (!platform::open_url(link->href())) return fail(AppError::update("open_url", open_url_failed));
  return {};
}

// The number given to add matches the argument names listed and leaves out AppState: update_ignore
// has two parameters but names one.
void register_update_commands(CommandTable& table) {
  table.add<&update_status>("update_status", Mode::Async);
  table.add<&update_ignore, 1>("update_ignore", Mode::Async, {"version"});
  table.add<&update_clear_ignored>("update_clear_ignored", Mode::Async);
  table.add<&update_check, 1>("update_check", Mode::Async, {"manual"});
  table.add<&about_open_url, 1>("about_open_url", Mode::Sync, {"url"});
}

}  // namespace tallowen::cmd
