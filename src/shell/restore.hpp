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

// What a swap moved in: a staged database, and with it a staged
// attachments folder.
struct AppliedRestore {
  bool database = false;
  bool attachments = false;
};

// The names the restored items take when the start cannot open them.
inline constexpr const char* rejected_database_name = "tallowen.restore-failed.sqlite";
inline constexpr const char* rejected_attachments_name = "attachments.restore-failed";

// When "restore.pending.sqlite" exists: the live database (with its
// -journal, -wal and -shm files) goes to "tallowen.pre-restore.sqlite" and
// the staged one takes its place; a staged "restore.pending.attachments"
// replaces "attachments", which is kept as "attachments.pre-restore". The
// copies an earlier restore kept under those names are not deleted: they
// move to dated names ("tallowen.pre-restore-20260301-081530.sqlite",
// "attachments.pre-restore-20260301-081530", dated by their last change).
// Every rename is flushed before the next. Any failure puts back what was
// moved and answers the file error; nothing is ever deleted, and a start
// that stops at any point leaves what the next start completes. Answers
// what was moved in (nothing when nothing was staged).
Result<AppliedRestore> apply_pending_restore(const std::filesystem::path& data_dir,
                                             const RestoreFileOps& ops = RestoreFileOps::real());

// Puts back what the swap replaced, for a start that cannot set up the
// restored database: the restored database (with its -journal, -wal and
// -shm files) goes to "tallowen.restore-failed.sqlite" and, when the swap
// moved attachments in, the restored folder to "attachments.restore-failed"
// (a dated name when an earlier failure holds the name, as above); then
// "tallowen.pre-restore.sqlite" (with its companions) and
// "attachments.pre-restore" return to the live names. Nothing is deleted.
// Answers the name the restored database now has; the file error when a
// rename fails.
Result<std::filesystem::path> undo_applied_restore(const std::filesystem::path& data_dir,
                                                   const AppliedRestore& applied,
                                                   const RestoreFileOps& ops = RestoreFileOps::real());

}  // namespace tallowen::shell
