#include "shell/restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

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
  ops.sync_folder = [](const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  };
  ops.stamp = [](const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return std::string("undated");
    const std::time_t seconds = st.st_mtim.tv_sec;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return std::string(text);
  };
  return ops;
}

namespace {

// Renames inside `dir` and flushes the folder before the next step, so that
// the order of the steps is the order the disk sees.
auto flushed_rename(const RestoreFileOps& ops, const fs::path& dir, const fs::path& from, const fs::path& to) {
  auto ec = ops.rename(from, to);
  ops.sync_folder(dir);
  return ec;
}

// The dated name under which a safety copy of an earlier restore is kept
// once a newer one takes its name: "<stem>-<UTC time of its last
// change><-n when taken><suffix>", the first whose main item is free. The
// choice depends only on what exists, so a start that stops half-way makes
// the same choice again.
fs::path retired_name(const fs::path& dir, const std::string& stem, const std::string& suffix, const std::string& date,
                      const RestoreFileOps& ops) {
  for (int n = 1;; ++n) {
    const std::string tail = n == 1 ? "" : "-" + std::to_string(n);
    fs::path candidate = dir / (stem + "-" + date + tail + suffix);
    if (!ops.exists(candidate)) return candidate;
  }
}

}  // namespace

Result<AppliedRestore> apply_pending_restore(const fs::path& dir, const RestoreFileOps& ops) {
  const fs::path live_db = dir / live_database_name;
  const fs::path live_files = dir / live_attachments_name;
  const fs::path staged_db = dir / staged_database_name;
  const fs::path staged_files = dir / staged_attachments_name;
  const fs::path saved_db = dir / saved_database_name;
  const fs::path saved_files = dir / saved_attachments_name;

  auto rename = [&](const fs::path& from, const fs::path& to) { return flushed_rename(ops, dir, from, to); };

  // 1. Nothing staged: nothing to do (a staged folder alone stays put).
  if (!ops.exists(staged_db)) return AppliedRestore{};
  const bool swap_folders = ops.exists(staged_files);

  // 2. The safety copies of an earlier restore keep their data under dated
  // names; nothing is deleted. They move only while a live item exists to
  // take their place: when the live database is missing, the saved copy is
  // the last database there is (an earlier swap stopped half-way) and it
  // stays. The saved database's companions go before it, keyed by the
  // database's own date, so that a saved companion without a saved database
  // can only be one of the live database's, moved ahead of it by a swap that
  // stopped half-way: it stays, and the live database joins it below.
  if (ops.exists(live_db) && ops.exists(saved_db)) {
    const std::string stem = "tallowen.pre-restore";
    const fs::path retired = retired_name(dir, stem, ".sqlite", ops.stamp(saved_db), ops);
    for (auto suffix : journal_suffixes) {
      const auto companion = with_suffix(saved_db, suffix);
      if (!ops.exists(companion)) continue;
      if (auto ec = rename(companion, with_suffix(retired, suffix)))
        return fail(file_error("cannot keep " + companion.string(), ec));
    }
    if (auto ec = rename(saved_db, retired)) return fail(file_error("cannot keep " + saved_db.string(), ec));
  }
  if (swap_folders && ops.exists(saved_files) && ops.exists(live_files)) {
    const fs::path retired = retired_name(dir, "attachments.pre-restore", "", ops.stamp(saved_files), ops);
    if (auto ec = rename(saved_files, retired)) return fail(file_error("cannot keep " + saved_files.string(), ec));
  }

  // 3. Swap the attachments folders.
  if (swap_folders) {
    if (ops.exists(live_files)) {
      if (auto ec = rename(live_files, saved_files)) return fail(file_error("cannot save attachments", ec));
    }
    if (auto ec = rename(staged_files, live_files)) {
      if (ops.exists(saved_files) && !ops.exists(live_files)) rename(saved_files, live_files);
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
    if (auto ec = rename(from, to)) failure = ec;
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
      if (ops.exists(it->second) && !ops.exists(it->first)) rename(it->second, it->first);
    if (swap_folders) {
      // The restored folder goes back to its staged name, so that the staged
      // pair stays together for the next start; the saved folder returns.
      if (ops.exists(live_files) && !ops.exists(staged_files)) {
        if (!rename(live_files, staged_files)) {
          if (ops.exists(saved_files) && !ops.exists(live_files)) rename(saved_files, live_files);
        }
      } else if (ops.exists(saved_files) && !ops.exists(live_files)) {
        rename(saved_files, live_files);
      }
    }
    return fail(file_error("cannot swap the staged database", failure));
  }
  return AppliedRestore{true, swap_folders};
}

Result<fs::path> undo_applied_restore(const fs::path& dir, const AppliedRestore& applied, const RestoreFileOps& ops) {
  const fs::path live_db = dir / live_database_name;
  const fs::path live_files = dir / live_attachments_name;
  const fs::path saved_db = dir / saved_database_name;
  const fs::path saved_files = dir / saved_attachments_name;
  auto rename = [&](const fs::path& from, const fs::path& to) { return flushed_rename(ops, dir, from, to); };
  // A name an earlier failure holds gets a dated one, as the safety copies do.
  auto free_name = [&](const char* name, const std::string& stem, const std::string& suffix, const fs::path& item) {
    const fs::path plain = dir / name;
    return ops.exists(plain) ? retired_name(dir, stem, suffix, ops.stamp(item), ops) : plain;
  };
  fs::path rejected_db = dir / rejected_database_name;
  if (!applied.database) return rejected_db;

  // The restored database with its companions steps aside first, so that
  // none of its journals is ever applied to the copy that comes back.
  if (ops.exists(live_db)) {
    rejected_db = free_name(rejected_database_name, "tallowen.restore-failed", ".sqlite", live_db);
    for (auto suffix : journal_suffixes) {
      const auto companion = with_suffix(live_db, suffix);
      if (!ops.exists(companion)) continue;
      if (auto ec = rename(companion, with_suffix(rejected_db, suffix)))
        return fail(file_error("cannot set aside " + companion.string(), ec));
    }
    if (auto ec = rename(live_db, rejected_db)) return fail(file_error("cannot set aside the restored database", ec));
  }
  if (ops.exists(saved_db)) {
    for (auto suffix : journal_suffixes) {
      const auto companion = with_suffix(saved_db, suffix);
      if (!ops.exists(companion)) continue;
      if (auto ec = rename(companion, with_suffix(live_db, suffix)))
        return fail(file_error("cannot put back " + companion.string(), ec));
    }
    if (auto ec = rename(saved_db, live_db)) return fail(file_error("cannot put back the database", ec));
  }
  if (applied.attachments) {
    if (ops.exists(live_files)) {
      const fs::path rejected_files = free_name(rejected_attachments_name, "attachments.restore-failed", "", live_files);
      if (auto ec = rename(live_files, rejected_files)) return fail(file_error("cannot set aside the attachments", ec));
    }
    if (ops.exists(saved_files)) {
      if (auto ec = rename(saved_files, live_files)) return fail(file_error("cannot put back the attachments", ec));
    }
  }
  return rejected_db;
}

}  // namespace tallowen::shell
