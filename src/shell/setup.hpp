#pragma once
// The set-up step: data folder, staged restore, database start, application
// state. Runs once before anything is served.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/app_state.hpp"
#include "shell/restore.hpp"

namespace tallowen::shell {

// The data folder (given, else TALLOWEN_DATA_DIR, else the XDG data home's
// com.tallowen.app) made ready with the database started; on failure the
// text that follows "error encountered during setup hook: ". A restore
// staged by the last run is swapped in (and undone when its database cannot
// be set up) through `ops`.
std::expected<std::unique_ptr<cmd::AppState>, std::string> setup_application(
    const std::optional<std::string>& data_dir, const RestoreFileOps& ops = RestoreFileOps::real());

// Creates the folder and its missing parents with mode 0700; the operating
// system's error text on failure.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& dir);

// "Failed to setup app: error encountered during setup hook: <text>"
std::string setup_failure_message(const std::string& text);

}  // namespace tallowen::shell
