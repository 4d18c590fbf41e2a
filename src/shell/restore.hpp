#pragma once
// Swaps in a restore that the backup restore staged during the previous run.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "domain/app_error.hpp"

namespace tallowen::shell {

inline constexpr const char* live_database_name = "tallowen.sqlite";
inline constexpr const char* live_attachments_name = "attachments";
inline constexpr const char* staged_database_name = "restore.pending.sqlite";
inline constexpr const char* staged_attachments_name = "restore.pending.attachments";
inline constexpr const char* saved_database_name = "tallowen.pre-restore.sqlite";
inline constexpr const char* saved_attachments_name = "attachments.pre-restore";

// The file operations of the swap, replaceable so that tests can make any
// one of them fail.
struct RestoreFileOps {
  std::function<bool(const std::filesystem::path&)> exists;
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> rename;
  std::function<std::error_code(const std::filesystem::path&)> remove_file;
  std::function<std::error_code(const std::filesystem::path&)> remove_tree;
  std::function<void(const std::filesystem::path&)> sync_folder;

  static RestoreFileOps real();
};

// When "restore.pending.sqlite" exists: the live database (with its
// -journal, -wal and -shm files) goes to "tallowen.pre-restore.sqlite" and
// the staged one takes its place; a staged "restore.pending.attachments"
// replaces "attachments", which is kept as "attachments.pre-restore". Any
// failure puts back what was moved and answers the file error; the only copy
// of a database or of an attachments folder is never deleted.
Status apply_pending_restore(const std::filesystem::path& data_dir, const RestoreFileOps& ops = RestoreFileOps::real());

}  // namespace tallowen::shell
