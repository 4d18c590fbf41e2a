#include "shell/setup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "application/backups/backups.hpp"
#include "application/backups/working_files.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/files/app_paths.hpp"
#include "shell/restore.hpp"
#include "domain/app_error.hpp"

namespace tallowen::shell {

namespace fs = std::filesystem;

std::expected<void, std::string> create_private_folder(const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(std::string(std::strerror(ENOTDIR)) + " (os error " + std::to_string(ENOTDIR) + ")");
  }
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto r = create_private_folder(dir.parent_path()); !r) return r;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    return std::unexpected(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")");
  }
  return {};
}

namespace {

// A database file and its companions left readable by others (by an earlier
// version, or copied in) become private to the user.
void make_database_files_private(const fs::path& dir) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const fs::path file = dir / (std::string(files::database_file_name) + suffix);
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
      ::chmod(file.c_str(), st.st_mode & 0700);
  }
}

}  // namespace

std::string setup_failure_message(const std::string& text) {
  return "Failed to setup app: error encountered during setup hook: " + text;
}

std::expected<std::unique_ptr<cmd::AppState>, std::string> setup_application(
    const std::optional<std::string>& data_dir, const RestoreFileOps& ops) {
  auto dir = files::resolve_data_dir(data_dir);
  if (!dir) return std::unexpected(std::string("unable to resolve the data folder: no home folder is known"));
  TRY(create_private_folder(*dir));
  backups::remove_stale_working_files(*dir);
  const auto applied = apply_pending_restore(*dir, ops);
  if (!applied) return std::unexpected(applied.error().text());
  make_database_files_private(*dir);
  const std::string live = (*dir / files::database_file_name).string();
  auto pool = db::initialize_database(live);
  // Where the restored database went when the data from before the restore
  // came back (at this start, or finished now after a start that stopped).
  std::optional<fs::path> set_aside = applied->undone;
  if (!pool && applied->database) {
    // The restored database cannot be set up: the data from before the
    // restore comes back and the restored copy is kept aside.
    const auto failure = pool.error();
    const auto rejected = undo_applied_restore(*dir, *applied, ops);
    if (!rejected) return std::unexpected(failure.text());
    set_aside = *rejected;
    make_database_files_private(*dir);
    pool = db::initialize_database(live);
  } else if (pool && applied->database) {
    if (auto finished = finish_applied_restore(*dir, ops); !finished) return std::unexpected(finished.error().text());
  }
  if (!pool) return std::unexpected(pool.error().text());
  if (set_aside) {
    // Both the history and the program's own output say so.
    (void)backups::record_unapplied_restore(**pool);
    std::fprintf(stderr,
                 "Tallowen could not open the restored backup and went back to the data from before the restore; "
                 "the restored copy is kept as %s.\n",
                 set_aside->filename().c_str());
  }
  auto state = std::make_unique<cmd::AppState>();
  state->data_dir = *dir;
  state->pool = std::move(*pool);
  return state;
}

}  // namespace tallowen::shell
