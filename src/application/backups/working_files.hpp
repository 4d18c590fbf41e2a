#pragma once
// What backup creation and restore share besides the format: the working
// folder, the stored-path rule of managed attachments, and opening a
// database copy of their own. Any thread.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/files/safe_files.hpp"

namespace tallowen::backups {

using files::lies_inside;
using files::RemovedOnExit;
using files::sha256_of_file;

// The folder of working files inside the data folder.
inline constexpr const char* working_folder_name = "tmp";

// Removes what a backup or restore that was stopped (killed, or the power
// lost) left in the working folder: every entry whose name begins
// "backup-" or "restore-" (database snapshots, archives, backup files,
// decrypted copies, unpacked folders) or "upload-" (files sent by the page
// for a restore), through descriptors, never following
// a link. Run by the start before anything is served, when no backup or
// restore can be running. A missing folder is nothing to do; failures are
// passed over (the next start tries again).
void remove_stale_working_files(const std::filesystem::path& data_dir);

// The UTC time as it appears in backup file names: "%Y%m%d-%H%M%S".
std::string utc_file_stamp(std::chrono::system_clock::time_point time);

// The part of a managed attachment's stored path below "attachments": its
// components, when the path begins with the component "attachments"
// followed by at least one more, all plain names; nothing otherwise. A
// backslash is an ordinary character of a name.
std::optional<std::vector<std::string_view>> managed_attachment_rest(std::string_view relative_path);

// A connection of its own to a database file opened by its absolute path
// (never read as a URI), foreign keys on; the database error when it cannot
// be opened.
Result<std::unique_ptr<db::Connection>> open_database_copy(const std::filesystem::path& file);
// The same, read-only: the file is never changed.
Result<std::unique_ptr<db::Connection>> open_database_read_only(const std::filesystem::path& file);

}  // namespace tallowen::backups
