/*
 * Connects the update and link commands to the page. The update handlers choose a configuration or
 * environment and hand over to the update functions, while about_open_url validates a link before
 * the system opener sees it.
 */
#include "application/updates/approved_links.hpp"
#include "application/updates/update_check.hpp"
#include "application/updates/update_state.hpp"
#include "commands/dispatcher.hpp"
#include "infrastructure/system_opener.hpp"

namespace tallowen::updates {

namespace {

// The configuration of the update environment (the compiled-in one unless a
// local service replaces it).
const ServiceConfig& service_config() {
  const auto environment = default_update_check_environment();
  return environment.config ? *environment.config : ServiceConfig::global();
}

Result<UpdateStatus> update_status(db::Pool& pool) { return read_update_status(pool, service_config()); }

Result<UpdateStatus> update_ignore(db::Pool& pool, std::string_view version) {
  return ignore_update(pool, version, service_config());
}

Result<UpdateStatus> update_clear_ignored(db::Pool& pool) { return clear_ignored_update(pool, service_config()); }

Result<UpdateStatus> update_check(cmd::AppState& state, bool manual) {
  // The lock comes from the shared AppState, so all calls of this command use the same one.
  return run_update_check(*state.pool, state.locks.update_check, manual, default_update_check_environment());
}

constexpr const char* open_url_failed = "The link could not be opened.";

Status about_open_url(std::string_view url) {
  // Passing true selects link_hosts, the wider set that also holds the support and help hosts. A
  // refused link returns here and never reaches the opener.
  auto link = TRY(validate_approved_url(url, true));
  // The normal form is opened, not the text as sent.
  if (!platform::open_url(link.href())) return fail(AppError::update("open_url", open_url_failed));
  return {};
}

}  // namespace

// Handlers that take the pool or the state are Async, and about_open_url is Sync. Each name list
// omits that first pool or state argument.
void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&update_status>("update_status", Mode::Async);
  table.add<&update_ignore>("update_ignore", Mode::Async, {"version"});
  table.add<&update_clear_ignored>("update_clear_ignored", Mode::Async);
  table.add<&update_check>("update_check", Mode::Async, {"manual"});
  table.add<&about_open_url>("about_open_url", Mode::Sync, {"url"});
}

}  // namespace tallowen::updates
