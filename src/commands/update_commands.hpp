#pragma once
// The update commands (status, ignore, clear, check) and the opening of
// approved links.

#include "application/updates/update_state.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::cmd {

Result<updates::UpdateStatus> update_status(AppState& state);
Result<updates::UpdateStatus> update_ignore(AppState& state, std::string version);
Result<updates::UpdateStatus> update_clear_ignored(AppState& state);
Result<updates::UpdateStatus> update_check(AppState& state, bool manual);
Result<void> about_open_url(std::string url);

inline constexpr const char* open_url_failed = "The link could not be opened.";

void register_update_commands(CommandTable& table);

}  // namespace tallowen::cmd
