#pragma once
// Swaps in a restore that the backup restore staged during the previous run.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "domain/app_error.hpp"
#include "infrastructure/files/app_paths.hpp"

namespace tallowen::shell {

inline constexpr const char* live_database_name = files::database_file_name;
inline constexpr const char* live_attachments_name = files::attachments_folder_name;
using files::saved_attachments_name;
using files::saved_database_name;
using files::staged_attachments_name;
using files::staged_database_name;

// The file operations of the swap, replaceable so that tests can make any
// one of them fail.
struct RestoreFileOps {
  std::function<bool(const std::filesystem::path&)> exists;
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> rename;
  std::function<void(const std::filesystem::path&)> sync_folder;
  // The UTC date ("%Y%m%d-%H%M%S") of an item's last change.
  std::function<std::string(const std::filesystem::path&)> stamp;

  static RestoreFileOps real();
};

// When "restore.pending.sqlite" exists: the live database (with its
// -journal, -wal and -shm files) goes to "tallowen.pre-restore.sqlite" and
// the staged one takes its place; a staged "restore.pending.attachments"
// replaces "attachments", which is kept as "attachments.pre-restore". The
// copies an earlier restore kept under those names are not deleted: they
// move to dated names ("tallowen.pre-restore-20260301-081530.sqlite",
// "attachments.pre-restore-20260301-081530", dated by their last change).
// Every rename is flushed before the next. Any failure puts back what was
// moved and answers the file error; nothing is ever deleted, and a start
// that stops at any point leaves what the next start completes.
Status apply_pending_restore(const std::filesystem::path& data_dir, const RestoreFileOps& ops = RestoreFileOps::real());

}  // namespace tallowen::shell
