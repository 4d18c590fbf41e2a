#include "shell/restore.hpp"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infrastructure/files/safe_files.hpp"

namespace tallowen::shell {

namespace fs = std::filesystem;

namespace {

// SQLite's companion files, which belong to the database file they sit beside.
constexpr std::array<const char*, 3> journal_suffixes{"-journal", "-wal", "-shm"};

fs::path with_suffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

AppError file_error(const std::string& what, const std::error_code& ec) {
  return AppError::file(what + ": " + ec.message());
}

// The names of the data folder that the swap and the undo handle.
struct Names {
  explicit Names(const fs::path& dir)
      : live_db(dir / live_database_name),
        live_files(dir / live_attachments_name),
        staged_db(dir / staged_database_name),
        staged_files(dir / staged_attachments_name),
        saved_db(dir / saved_database_name),
        saved_files(dir / saved_attachments_name),
        progress(dir / restore_progress_name) {}
  fs::path live_db, live_files, staged_db, staged_files, saved_db, saved_files, progress;
};

// What the progress file says is under way:
//   swap                      undo
//   attachments yes|no        attachments yes|no
//                             saved-database yes|no
//                             saved-attachments yes|no
//                             aside-database <name>
//                             aside-attachments <name>
// `attachments`: the swap moves (moved) a staged attachments folder in;
// `saved-*`: the undo puts back a database or folder from before the
// restore; `aside-*`: the names the restored items are set aside under,
// chosen once when the undo begins.
struct Progress {
  enum class Phase { Swap, Undo };
  Phase phase = Phase::Swap;
  bool attachments = false;
  bool saved_database = false;
  bool saved_attachments = false;
  std::string aside_database = rejected_database_name;
  std::string aside_attachments = rejected_attachments_name;
};

std::string progress_text(const Progress& p) {
  const auto flag = [](bool on) { return std::string(on ? "yes" : "no"); };
  if (p.phase == Progress::Phase::Swap) return "swap\nattachments " + flag(p.attachments) + "\n";
  return "undo\nattachments " + flag(p.attachments) + "\nsaved-database " + flag(p.saved_database) +
         "\nsaved-attachments " + flag(p.saved_attachments) + "\naside-database " + p.aside_database +
         "\naside-attachments " + p.aside_attachments + "\n";
}

// A name of the data folder itself that begins with `stem`.
bool aside_name(std::string_view name, std::string_view stem) {
  return name.starts_with(stem) && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<Progress> parse_progress(std::string_view text) {
  if (!text.ends_with('\n')) return std::nullopt;
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  Progress p;
  if (lines.empty()) return std::nullopt;
  if (lines[0] == "undo") p.phase = Progress::Phase::Undo;
  else if (lines[0] != "swap") return std::nullopt;
  std::map<std::string_view, std::string_view> values;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t space = lines[i].find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    if (!values.emplace(lines[i].substr(0, space), lines[i].substr(space + 1)).second) return std::nullopt;
  }
  const auto flag = [&](std::string_view key, bool& out) {
    const auto it = values.find(key);
    if (it == values.end() || (it->second != "yes" && it->second != "no")) return false;
    out = it->second == "yes";
    return true;
  };
  if (!flag("attachments", p.attachments)) return std::nullopt;
  if (p.phase == Progress::Phase::Swap) return values.size() == 1 ? std::optional(p) : std::nullopt;
  if (values.size() != 5 || !flag("saved-database", p.saved_database) ||
      !flag("saved-attachments", p.saved_attachments))
    return std::nullopt;
  p.aside_database = std::string(values["aside-database"]);
  p.aside_attachments = std::string(values["aside-attachments"]);
  if (!aside_name(p.aside_database, "tallowen.restore-failed") ||
      !aside_name(p.aside_attachments, "attachments.restore-failed"))
    return std::nullopt;
  return p;
}

// What the progress file says, when there is one.
Result<std::optional<Progress>> read_progress(const Names& n, const RestoreFileOps& ops) {
  if (!ops.exists(n.progress)) return std::nullopt;
  auto text = files::read_regular_file(n.progress, 4096);
  if (!text) return fail(text.error());
  auto progress = parse_progress(*text);
  if (!progress) return fail(AppError::file("cannot make out " + n.progress.string()));
  return progress;
}

// The first name "<stem>-<UTC time of the item's last change><-n when
// taken><suffix>" that is free.
fs::path dated_name(const fs::path& dir, const std::string& stem, const std::string& suffix, const std::string& date,
                    const RestoreFileOps& ops) {
  for (int n = 1;; ++n) {
    const std::string tail = n == 1 ? "" : "-" + std::to_string(n);
    fs::path candidate = dir / (stem + "-" + date + tail + suffix);
    if (!ops.exists(candidate)) return candidate;
  }
}

// The undo, from wherever an earlier attempt stopped: each step is taken
// only while the item it moves is still where the step finds it, and the
// progress file says what there was to put back, so that a folder half-way
// through is never taken for one that is done.
Result<fs::path> finish_undo(const fs::path& dir, const Progress& p, const RestoreFileOps& ops) {
  const Names n(dir);
  const fs::path aside_db = dir / p.aside_database;
  const fs::path aside_files = dir / p.aside_attachments;
  auto move = [&](const fs::path& from, const fs::path& to, const char* what) -> Status {
    if (auto ec = files::flushed_rename(ops, dir, from, to)) return fail(file_error(what, ec));
    return {};
  };
  // The restored database with its companions steps aside first, so that
  // none of its journals is ever applied to the copy that comes back.
  auto set_aside_database = [&]() -> Status {
    for (auto suffix : journal_suffixes)
      if (ops.exists(with_suffix(n.live_db, suffix)))
        TRY(move(with_suffix(n.live_db, suffix), with_suffix(aside_db, suffix), "cannot set aside a journal"));
    return move(n.live_db, aside_db, "cannot set aside the restored database");
  };
  if (p.saved_database) {
    // While the saved copy is there, the live name holds the restored
    // database (or nothing, once it is set aside).
    if (ops.exists(n.saved_db)) {
      if (ops.exists(n.live_db)) TRY(set_aside_database());
      for (auto suffix : journal_suffixes)
        if (ops.exists(with_suffix(n.saved_db, suffix)))
          TRY(move(with_suffix(n.saved_db, suffix), with_suffix(n.live_db, suffix), "cannot put back a journal"));
      TRY(move(n.saved_db, n.live_db, "cannot put back the database"));
    }
  } else if (ops.exists(n.live_db)) {
    TRY(set_aside_database());
  }
  if (p.attachments) {
    if (p.saved_attachments) {
      if (ops.exists(n.saved_files)) {
        if (ops.exists(n.live_files)) TRY(move(n.live_files, aside_files, "cannot set aside the attachments"));
        TRY(move(n.saved_files, n.live_files, "cannot put back the attachments"));
      }
    } else if (ops.exists(n.live_files)) {
      TRY(move(n.live_files, aside_files, "cannot set aside the attachments"));
    }
  }
  if (auto ec = files::flushed_remove(ops, dir, n.progress)) return fail(file_error("cannot end the undo", ec));
  return aside_db;
}

// Removes a safety copy of the last restore: a database's companions
// before the database, so that a saved companion without a saved database
// is only ever one of the live database's, moved ahead of it by a swap that
// stopped half-way.
Status remove_saved_copy(const fs::path& dir, const fs::path& item, bool database, const RestoreFileOps& ops) {
  if (database) {
    for (auto suffix : journal_suffixes) {
      const auto companion = with_suffix(item, suffix);
      if (!ops.exists(companion)) continue;
      if (auto ec = files::flushed_remove(ops, dir, companion))
        return fail(file_error("cannot remove " + companion.string(), ec));
    }
  }
  if (auto ec = files::flushed_remove(ops, dir, item)) return fail(file_error("cannot remove " + item.string(), ec));
  return {};
}

}  // namespace

Result<AppliedRestore> apply_pending_restore(const fs::path& dir, const RestoreFileOps& ops) {
  const Names n(dir);
  auto progress = TRY(read_progress(n, ops));

  // An undo that a stopped start began is finished first.
  if (progress && progress->phase == Progress::Phase::Undo) {
    AppliedRestore undone;
    undone.undone = TRY(finish_undo(dir, *progress, ops));
    return undone;
  }
  const bool resumed = progress.has_value();
  if (!progress) {
    // 1. Nothing staged: nothing to do (a staged folder alone stays put).
    if (!ops.exists(n.staged_db)) return AppliedRestore{};
    Progress swap;
    swap.attachments = ops.exists(n.staged_files);
    if (auto ec = ops.write(n.progress, progress_text(swap))) return fail(file_error("cannot note the swap", ec));
    progress = swap;
  }
  const bool swap_folders = progress->attachments;
  const AppliedRestore applied{true, swap_folders, std::nullopt};
  // The staged database moves last: once it has gone, the swap is complete.
  if (!ops.exists(n.staged_db)) return applied;

  // 2. The safety copies of the last restore go, while the live items that
  // take their names exist: without them (an earlier swap stopped after
  // moving them away) a saved name may hold the only copy of the data.
  if (ops.exists(n.live_db) && ops.exists(n.saved_db)) TRY(remove_saved_copy(dir, n.saved_db, true, ops));
  if (swap_folders && ops.exists(n.staged_files) && ops.exists(n.live_files) && ops.exists(n.saved_files))
    TRY(remove_saved_copy(dir, n.saved_files, false, ops));

  std::vector<std::pair<fs::path, fs::path>> done;  // renames made, to undo in reverse
  std::error_code failure;
  auto move = [&](const fs::path& from, const fs::path& to) {
    if (failure) return;
    bool moved = false;
    failure = files::flushed_rename(ops, dir, from, to, &moved);
    if (moved) done.emplace_back(from, to);
  };

  // 3. Swap the attachments folders (a staged folder already moved in by a
  // stopped start is in place).
  if (swap_folders && ops.exists(n.staged_files)) {
    if (ops.exists(n.live_files)) move(n.live_files, n.saved_files);
    move(n.staged_files, n.live_files);
  }

  // 4. Swap the database with its companion files. The live companions go
  // with the live database first, so that no journal of the old database is
  // ever applied to the restored one.
  for (auto suffix : journal_suffixes)
    if (!failure && ops.exists(with_suffix(n.live_db, suffix)))
      move(with_suffix(n.live_db, suffix), with_suffix(n.saved_db, suffix));
  if (!failure && ops.exists(n.live_db)) move(n.live_db, n.saved_db);
  for (auto suffix : journal_suffixes)
    if (!failure && ops.exists(with_suffix(n.staged_db, suffix)))
      move(with_suffix(n.staged_db, suffix), with_suffix(n.live_db, suffix));
  move(n.staged_db, n.live_db);
  if (!failure) return applied;

  // 5. Undo in reverse, ignoring failures while undoing: each state passed
  // is one the swap itself passes through, which the next start continues.
  // Once everything is back as this start found it before the swap began,
  // nothing is under way any more; a swap that an earlier start began stays
  // noted.
  bool restored = !resumed;
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    if (ops.exists(it->second) && !ops.exists(it->first)) {
      if (files::flushed_rename(ops, dir, it->second, it->first)) restored = false;
    } else {
      restored = false;
    }
  }
  if (restored) (void)files::flushed_remove(ops, dir, n.progress);
  return fail(file_error("cannot swap in the staged restore", failure));
}

Status finish_applied_restore(const fs::path& dir, const RestoreFileOps& ops) {
  const Names n(dir);
  if (!ops.exists(n.progress)) return {};
  if (auto ec = files::flushed_remove(ops, dir, n.progress)) return fail(file_error("cannot end the swap", ec));
  return {};
}

Result<fs::path> undo_applied_restore(const fs::path& dir, const AppliedRestore& applied, const RestoreFileOps& ops) {
  const Names n(dir);
  if (!applied.database) return dir / rejected_database_name;
  Progress undo;
  undo.phase = Progress::Phase::Undo;
  undo.attachments = applied.attachments;
  undo.saved_database = ops.exists(n.saved_db);
  undo.saved_attachments = applied.attachments && ops.exists(n.saved_files);
  // A name an earlier failure holds gets a dated one.
  if (ops.exists(dir / rejected_database_name))
    undo.aside_database =
        dated_name(dir, "tallowen.restore-failed", ".sqlite", ops.stamp(n.live_db), ops).filename().string();
  if (applied.attachments && ops.exists(dir / rejected_attachments_name))
    undo.aside_attachments =
        dated_name(dir, "attachments.restore-failed", "", ops.stamp(n.live_files), ops).filename().string();
  if (auto ec = ops.write(n.progress, progress_text(undo))) return fail(file_error("cannot note the undo", ec));
  return finish_undo(dir, undo, ops);
}

}  // namespace tallowen::shell
