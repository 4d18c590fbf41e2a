#include "shell/restore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace tallowen::shell {

namespace fs = std::filesystem;

namespace {

// SQLite's companion files, which belong to the database file they sit beside.
constexpr std::array<const char*, 3> journal_suffixes{"-journal", "-wal", "-shm"};

fs::path with_suffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

AppError file_error(const std::string& what, const std::error_code& ec) {
  return AppError::file(what + ": " + ec.message());
}

}  // namespace

RestoreFileOps RestoreFileOps::real() {
  RestoreFileOps ops;
  ops.exists = [](const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
  };
  ops.rename = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  ops.remove_file = [](const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    return ec;
  };
  ops.remove_tree = [](const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    return ec;
  };
  ops.sync_folder = [](const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  };
  return ops;
}

Status apply_pending_restore(const fs::path& dir, const RestoreFileOps& ops) {
  const fs::path live_db = dir / live_database_name;
  const fs::path live_files = dir / live_attachments_name;
  const fs::path staged_db = dir / staged_database_name;
  const fs::path staged_files = dir / staged_attachments_name;
  const fs::path saved_db = dir / saved_database_name;
  const fs::path saved_files = dir / saved_attachments_name;

  // 1. Nothing staged: nothing to do (a staged folder alone stays put).
  if (!ops.exists(staged_db)) return {};

  // 2. Drop the copy saved by an earlier restore. When the live database is
  // missing, the saved copy is the last database there is (an earlier swap
  // stopped half-way) and it stays. Its companions go before it, so that a
  // saved companion without a saved database can only be one of the live
  // database's, moved ahead of it by a swap that stopped half-way: it stays,
  // and the live database joins it below.
  if (ops.exists(live_db) && ops.exists(saved_db)) {
    for (auto suffix : journal_suffixes) {
      const auto companion = with_suffix(saved_db, suffix);
      if (!ops.exists(companion)) continue;
      if (auto ec = ops.remove_file(companion)) return fail(file_error("cannot remove " + companion.string(), ec));
    }
    if (auto ec = ops.remove_file(saved_db)) return fail(file_error("cannot remove " + saved_db.string(), ec));
  }

  // 3. Swap the attachments folders.
  const bool swap_folders = ops.exists(staged_files);
  if (swap_folders) {
    // 3.1 Likewise, the saved folder goes only while a live one exists.
    if (ops.exists(saved_files) && ops.exists(live_files)) {
      if (auto ec = ops.remove_tree(saved_files)) return fail(file_error("cannot remove " + saved_files.string(), ec));
    }
    // 3.2
    if (ops.exists(live_files)) {
      if (auto ec = ops.rename(live_files, saved_files)) return fail(file_error("cannot save attachments", ec));
    }
    // 3.3
    if (auto ec = ops.rename(staged_files, live_files)) {
      if (ops.exists(saved_files) && !ops.exists(live_files)) ops.rename(saved_files, live_files);
      ops.sync_folder(dir);
      return fail(file_error("cannot move the staged attachments", ec));
    }
  }

  // 4. Swap the database with its companion files. The live companions go
  // with the live database first, so that no journal of the old database is
  // ever applied to the restored one.
  std::vector<std::pair<fs::path, fs::path>> done;  // renames made, to undo in reverse
  std::error_code failure;
  auto move = [&](const fs::path& from, const fs::path& to) {
    if (failure) return;
    if (auto ec = ops.rename(from, to)) failure = ec;
    else done.emplace_back(from, to);
  };
  for (auto suffix : journal_suffixes)
    if (ops.exists(with_suffix(live_db, suffix))) move(with_suffix(live_db, suffix), with_suffix(saved_db, suffix));
  if (ops.exists(live_db)) move(live_db, saved_db);
  for (auto suffix : journal_suffixes)
    if (!failure && ops.exists(with_suffix(staged_db, suffix)))
      move(with_suffix(staged_db, suffix), with_suffix(live_db, suffix));
  move(staged_db, live_db);

  if (failure) {
    // 5. Undo, ignoring failures while undoing.
    for (auto it = done.rbegin(); it != done.rend(); ++it)
      if (ops.exists(it->second) && !ops.exists(it->first)) ops.rename(it->second, it->first);
    if (swap_folders) {
      // The restored folder goes back to its staged name, so that the staged
      // pair stays together for the next start; the saved folder returns.
      if (ops.exists(live_files) && !ops.exists(staged_files)) {
        if (!ops.rename(live_files, staged_files)) {
          if (ops.exists(saved_files) && !ops.exists(live_files)) ops.rename(saved_files, live_files);
        }
      } else if (ops.exists(saved_files) && !ops.exists(live_files)) {
        ops.rename(saved_files, live_files);
      }
    }
    ops.sync_folder(dir);
    return fail(file_error("cannot swap the staged database", failure));
  }

  ops.sync_folder(dir);
  return {};
}

}  // namespace tallowen::shell
