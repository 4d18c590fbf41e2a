#pragma once
// Swaps in a restore that the backup restore staged during the previous run,
// and puts back the data from before it when the restored database cannot
// be set up. Every step is a rename or a removal flushed before the next,
// and a small progress file in the data folder ("restore.progress", written
// whole) says from the swap's first step to the undo's last which of the two
// is under way, so that a start that stops at any point (killed, or the
// power lost) leaves a folder that the next start completes without losing
// the user's data. Run by the start, before anything is served.

#include <filesystem>
#include <optional>

#include "domain/app_error.hpp"
#include "infrastructure/files/app_paths.hpp"
#include "infrastructure/files/file_steps.hpp"

namespace tallowen::shell {

inline constexpr const char* live_database_name = files::database_file_name;
inline constexpr const char* live_attachments_name = files::attachments_folder_name;
using files::saved_attachments_name;
using files::saved_database_name;
using files::staged_attachments_name;
using files::staged_database_name;

// The file operations of the swap, replaceable so that tests can make any
// one of them fail.
using RestoreFileOps = files::FileSteps;

// The progress file of a swap or an undo under way.
inline constexpr const char* restore_progress_name = "restore.progress";

// The names the restored items take when the start cannot open them.
inline constexpr const char* rejected_database_name = "tallowen.restore-failed.sqlite";
inline constexpr const char* rejected_attachments_name = "attachments.restore-failed";

// What the swap moved in: a staged database, and with it a staged
// attachments folder; or, when an earlier start stopped while putting back
// the data from before a restore, the name the restored database was set
// aside under once that was completed.
struct AppliedRestore {
  bool database = false;
  bool attachments = false;
  std::optional<std::filesystem::path> undone;
};

// First completes what a start that stopped half-way left: an undo under way
// (see undo_applied_restore) is finished; a swap under way goes on from
// where it stopped. Otherwise, when "restore.pending.sqlite" exists, the
// progress file notes the swap, then: the safety copies of the last restore
// ("tallowen.pre-restore.sqlite" with its -journal, -wal and -shm files, and
// "attachments.pre-restore" when attachments are staged) are removed, but
// only while the live item that takes their place exists (otherwise a saved
// name may hold the only copy, and it stays); a staged
// "restore.pending.attachments" replaces "attachments", which becomes
// "attachments.pre-restore"; the live database with its companions becomes
// "tallowen.pre-restore.sqlite" and the staged one takes its place. So one
// safety copy is kept. A failing step puts back every rename made (the
// staged pair waits for the next start) and answers the file error. The
// progress file stays until finish_applied_restore or the undo: only a
// database start can tell whether the swapped-in database is good. Answers
// what was moved in (nothing when nothing was staged).
Result<AppliedRestore> apply_pending_restore(const std::filesystem::path& data_dir,
                                             const RestoreFileOps& ops = RestoreFileOps::real());

// The swapped-in database has been set up: the progress file goes. The file
// error when it cannot be removed.
Status finish_applied_restore(const std::filesystem::path& data_dir,
                              const RestoreFileOps& ops = RestoreFileOps::real());

// Puts back what the swap replaced, for a start that cannot set up the
// restored database. The progress file first notes the undo with what it
// puts back and the names it sets the restored items aside under; then the
// restored database (with its -journal, -wal and -shm files) goes to
// "tallowen.restore-failed.sqlite" and, when the swap moved attachments in,
// the restored folder to "attachments.restore-failed" (a dated name such as
// "tallowen.restore-failed-20260301-081530.sqlite", by the item's last
// change, when an earlier failure holds the name); then
// "tallowen.pre-restore.sqlite" (with its companions) and
// "attachments.pre-restore" return to the live names, and the progress file
// goes. Nothing is deleted. Answers the name the restored database now has;
// the file error when a step fails (the next start finishes the undo).
Result<std::filesystem::path> undo_applied_restore(const std::filesystem::path& data_dir,
                                                   const AppliedRestore& applied,
                                                   const RestoreFileOps& ops = RestoreFileOps::real());

}  // namespace tallowen::shell
