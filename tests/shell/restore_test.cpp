#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "shell/restore.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Every file below the folder with its content ("attachments/a.txt" -> "...").
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const auto rel = fs::relative(e.path(), dir).generic_string();
    if (rel == restore_progress_name) continue;  // what is under way, checked on its own
    if (e.is_directory()) {
      out[rel + "/"] = "";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out[rel] = s.str();
    }
  }
  return out;
}

// Dates every item by the same fixed time, as the stamp of their last change.
RestoreFileOps fixed_stamp_ops(const std::string& date = "20260301-081530") {
  auto ops = RestoreFileOps::real();
  ops.stamp = [date](const fs::path&) { return date; };
  return ops;
}

using Files = std::map<std::string, std::string>;

// A folder as the start finds it, and what it holds once the swap is done.
struct SwapCase {
  std::string name;
  Files before;                                    // file -> content ("a/b.txt" makes its folder)
  Files after;    // every file and folder ("a/") after the swap
};

// The live pair and a staged pair, as the backup restore leaves them.
const Files staged_over_live{
    {"tallowen.sqlite", "live-db"},
    {"tallowen.sqlite-wal", "live-wal"},
    {"attachments/a.txt", "live-a"},
    {"restore.pending.sqlite", "restored-db"},
    {"restore.pending.attachments/b.txt", "restored-b"},
};

Files with(Files files, const Files& more) {
  for (const auto& [name, text] : more) files[name] = text;
  return files;
}

TEST(ShellRestore, EachFolderTheStartMayFindEndsAsItsSwapSays) {
  const std::vector<SwapCase> cases{
      {"nothing staged changes nothing, a staged folder alone stays put",
       {{"tallowen.sqlite", "live-db"}, {"restore.pending.attachments/b.txt", "staged alone"}},
       {{"tallowen.sqlite", "live-db"},
        {"restore.pending.attachments/", ""},
        {"restore.pending.attachments/b.txt", "staged alone"}}},
      {"the pair is swapped in and the live ones are saved with their journal",
       staged_over_live,
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite-wal", "live-wal"},
        {"attachments/", ""},
        {"attachments/b.txt", "restored-b"},
        {"attachments.pre-restore/", ""},
        {"attachments.pre-restore/a.txt", "live-a"}}},
      {"a staged database alone leaves the attachments alone",
       {{"tallowen.sqlite", "live-db"},
        {"attachments/a.txt", "live-a"},
        {"restore.pending.sqlite", "restored-db"},
        {"restore.pending.sqlite-wal", "restored-wal"}},
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.sqlite-wal", "restored-wal"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"attachments/", ""},
        {"attachments/a.txt", "live-a"}}},
      {"a first restore without live files makes no saved copies",
       {{"restore.pending.sqlite", "restored-db"}, {"restore.pending.attachments/b.txt", "restored-b"}},
       {{"tallowen.sqlite", "restored-db"}, {"attachments/", ""}, {"attachments/b.txt", "restored-b"}}},
      {"a second restore replaces the safety copies of the first, journals and all",
       with(staged_over_live, {{"tallowen.pre-restore.sqlite", "first-saved-db"},
                               {"tallowen.pre-restore.sqlite-shm", "first-saved-shm"},
                               {"attachments.pre-restore/old.txt", "first-saved-a"}}),
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite-wal", "live-wal"},
        {"attachments/", ""},
        {"attachments/b.txt", "restored-b"},
        {"attachments.pre-restore/", ""},
        {"attachments.pre-restore/a.txt", "live-a"}}},
      {"a restore of a database alone keeps the saved attachments, which are no copy of the live ones",
       {{"tallowen.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite", "first-saved-db"},
        {"attachments/a.txt", "live-a"},
        {"attachments.pre-restore/old.txt", "first-saved-a"},
        {"restore.pending.sqlite", "restored-db"}},
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"attachments/", ""},
        {"attachments/a.txt", "live-a"},
        {"attachments.pre-restore/", ""},
        {"attachments.pre-restore/old.txt", "first-saved-a"}}},
      {"dated copies kept by an earlier version are left as they are",
       with(staged_over_live, {{"tallowen.pre-restore.sqlite", "second-saved-db"},
                               {"tallowen.pre-restore-20260301-081530.sqlite", "first-saved-db"},
                               {"attachments.pre-restore/old.txt", "second-saved-a"},
                               {"attachments.pre-restore-20260301-081530/older.txt", "first-saved-a"}}),
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite-wal", "live-wal"},
        {"tallowen.pre-restore-20260301-081530.sqlite", "first-saved-db"},
        {"attachments/", ""},
        {"attachments/b.txt", "restored-b"},
        {"attachments.pre-restore/", ""},
        {"attachments.pre-restore/a.txt", "live-a"},
        {"attachments.pre-restore-20260301-081530/", ""},
        {"attachments.pre-restore-20260301-081530/older.txt", "first-saved-a"}}},
      // An earlier swap stopped after moving the live files away: the saved
      // names hold the only copies, and they must survive.
      {"the leftovers of an interrupted swap are never the copy that is deleted",
       {{"tallowen.pre-restore.sqlite", "live-db"},
        {"attachments.pre-restore/a.txt", "live-a"},
        {"restore.pending.sqlite", "restored-db"},
        {"restore.pending.attachments/b.txt", "restored-b"}},
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"attachments/", ""},
        {"attachments/b.txt", "restored-b"},
        {"attachments.pre-restore/", ""},
        {"attachments.pre-restore/a.txt", "live-a"}}},
      // An earlier swap stopped after moving the live journal to its saved
      // name and before moving the live database: that journal belongs to
      // the live database, and it must follow it, not be deleted.
      {"a journal moved ahead of its database by an interrupted swap stays with it",
       {{"tallowen.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite-wal", "live-wal"},
        {"restore.pending.sqlite", "restored-db"}},
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite-wal", "live-wal"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, text] : c.before) put(dir.path() / name, text);
    ASSERT_TRUE(apply_pending_restore(dir.path(), fixed_stamp_ops()));
    EXPECT_EQ(snapshot(dir.path()), c.after);
  }
}

// Real file operations that count the steps changing the folder (writing
// the progress file, removing, renaming) and the flushes after them, and
// make one of them fail, or stop the program dead there.
struct Crash {};
struct CountedOps {
  enum class Stop { Fail, Crash };
  int stop_at = -1;  // the step that fails or crashes
  Stop stop = Stop::Fail;
  bool count_flushes = false;  // flushes are steps that can fail too
  int steps = 0;
  std::vector<std::string> log{};

  // Whether this step is the one that stops.
  bool stops(const char* what) {
    log.emplace_back(what);
    if (steps++ != stop_at) return false;
    if (stop == Stop::Crash) throw Crash{};
    return true;
  }
  RestoreFileOps ops() {
    RestoreFileOps o = fixed_stamp_ops();
    const auto real = RestoreFileOps::real();
    const auto io = std::make_error_code(std::errc::io_error);
    o.write = [this, real, io](const fs::path& p, std::string_view b) { return stops("write") ? io : real.write(p, b); };
    o.remove = [this, real, io](const fs::path& p) { return stops("remove") ? io : real.remove(p); };
    o.rename = [this, real, io](const fs::path& a, const fs::path& b) { return stops("rename") ? io : real.rename(a, b); };
    o.sync_folder = [this, real, io](const fs::path& p) {
      if (!count_flushes) {
        log.emplace_back("flush");
        return real.sync_folder(p);
      }
      return stops("flush") ? io : real.sync_folder(p);
    };
    return o;
  }
};

// The safety copies of an earlier restore, the live pair and a staged pair.
void stage_second_restore(const fs::path& d) {
  for (const auto& [name, text] : staged_over_live) put(d / name, text);
  put(d / "tallowen.pre-restore.sqlite", "first-saved-db");
  put(d / "tallowen.pre-restore.sqlite-journal", "first-saved-journal");
  put(d / "attachments.pre-restore/old.txt", "first-saved-a");
}

// What every swap of stage_second_restore() ends with: one safety copy, of
// the data the restore replaced.
const std::map<std::string, std::string> second_restore_done{
    {"tallowen.sqlite", "restored-db"},
    {"tallowen.pre-restore.sqlite", "live-db"},
    {"tallowen.pre-restore.sqlite-wal", "live-wal"},
    {"attachments/", ""},
    {"attachments/b.txt", "restored-b"},
    {"attachments.pre-restore/", ""},
    {"attachments.pre-restore/a.txt", "live-a"},
};

// The live data and the staged data of stage_second_restore() are
// somewhere in the folder.
void expect_nothing_lost(const std::map<std::string, std::string>& files) {
  for (const char* content : {"live-db", "live-wal", "live-a", "restored-db", "restored-b"}) {
    bool found = false;
    for (const auto& [name, text] : files) found = found || text == content;
    EXPECT_TRUE(found) << content << " was lost";
  }
}

TEST(ShellRestore, EveryFailingStepLeavesAFolderThatStartsAndRetries) {
  // A full swap notes itself, removes the safety journal, database and
  // folder of the first restore, makes the two folder moves, then moves the
  // live journal, the live database and the staged database, each change
  // followed by a flush that may fail as well: 17 steps.
  for (int step = -1; step < 19; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    TempDir dir;
    stage_second_restore(dir.path());

    CountedOps failing{step, CountedOps::Stop::Fail, true};
    const auto result = apply_pending_restore(dir.path(), failing.ops());
    const auto after = snapshot(dir.path());
    expect_nothing_lost(after);
    const bool injected = step >= 0 && step < failing.steps;
    if (!injected) {
      ASSERT_TRUE(result);
      EXPECT_EQ(failing.steps, 17);
      EXPECT_EQ(after, second_restore_done);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "A local file operation could not be completed.");
    // The live database and its journal are back under their names.
    EXPECT_EQ(after.at("tallowen.sqlite"), "live-db");
    EXPECT_EQ(after.at("tallowen.sqlite-wal"), "live-wal");
    // The live attachments are back, and the staged pair waits for the next start.
    EXPECT_EQ(after.at("attachments/a.txt"), "live-a");
    EXPECT_EQ(after.at("restore.pending.sqlite"), "restored-db");
    EXPECT_EQ(after.at("restore.pending.attachments/b.txt"), "restored-b");

    // The next start, with nothing failing, completes the swap.
    ASSERT_TRUE(apply_pending_restore(dir.path(), fixed_stamp_ops()));
    EXPECT_EQ(snapshot(dir.path()), second_restore_done);
  }
}

TEST(ShellRestore, ACrashBetweenAnyTwoStepsLosesNothingAndTheNextStartCompletesTheSwap) {
  // The progress note, three removals and five renames.
  for (int crash_at = 0; crash_at < 9; ++crash_at) {
    SCOPED_TRACE("crash before step " + std::to_string(crash_at));
    TempDir dir;
    stage_second_restore(dir.path());
    CountedOps crashing{crash_at, CountedOps::Stop::Crash};
    EXPECT_THROW((void)apply_pending_restore(dir.path(), crashing.ops()), Crash);
    expect_nothing_lost(snapshot(dir.path()));

    // The next start finds the folder as the crash left it.
    const auto applied = apply_pending_restore(dir.path(), fixed_stamp_ops());
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->database);
    EXPECT_TRUE(applied->attachments);
    EXPECT_EQ(snapshot(dir.path()), second_restore_done);
  }
}

TEST(ShellRestore, EveryStepIsFlushedBeforeTheNextAndTheSwapStaysNotedUntilItsDatabaseIsSetUp) {
  TempDir dir;
  stage_second_restore(dir.path());
  CountedOps counted;
  ASSERT_TRUE(apply_pending_restore(dir.path(), counted.ops()));
  ASSERT_EQ(counted.log.size(), 17u);
  EXPECT_EQ(counted.log[0], "write");
  for (std::size_t i = 1; i < counted.log.size(); i += 2) {
    EXPECT_NE(counted.log[i], "flush");
    EXPECT_EQ(counted.log[i + 1], "flush");
  }
  EXPECT_TRUE(fs::exists(dir.path() / restore_progress_name));
  ASSERT_TRUE(finish_applied_restore(dir.path()));
  EXPECT_FALSE(fs::exists(dir.path() / restore_progress_name));
}

// A folder as a start finds it before a swap whose database then cannot be
// set up, and what it holds once the undo is done.
struct UndoCase {
  std::string name;
  Files before;
  Files after;
  std::string set_aside = "tallowen.restore-failed.sqlite";
};

TEST(ShellRestore, AnUndoPutsBackWhatTheSwapReplacedAndAStopAtAnyStepIsFinishedByTheNextStart) {
  const Files staged{{"restore.pending.sqlite", "restored-db"},
                     {"restore.pending.sqlite-wal", "restored-wal"},
                     {"restore.pending.attachments/b.txt", "restored-b"}};
  const Files live{{"tallowen.sqlite", "live-db"}, {"tallowen.sqlite-wal", "live-wal"}, {"attachments/a.txt", "live-a"}};
  const Files undone{{"tallowen.sqlite", "live-db"},
                     {"tallowen.sqlite-wal", "live-wal"},
                     {"attachments/", ""},
                     {"attachments/a.txt", "live-a"}};
  const std::vector<UndoCase> cases{
      {"the data from before comes back and the restored copy is set aside",
       with(live, staged),
       with(undone, {{"tallowen.restore-failed.sqlite", "restored-db"},
                     {"tallowen.restore-failed.sqlite-wal", "restored-wal"},
                     {"attachments.restore-failed/", ""},
                     {"attachments.restore-failed/b.txt", "restored-b"}})},
      {"a first restore leaves no live data",
       staged,
       {{"tallowen.restore-failed.sqlite", "restored-db"},
        {"tallowen.restore-failed.sqlite-wal", "restored-wal"},
        {"attachments.restore-failed/", ""},
        {"attachments.restore-failed/b.txt", "restored-b"}}},
      {"a database restored alone leaves the attachments alone",
       with(live, {{"restore.pending.sqlite", "restored-db"}, {"attachments.pre-restore/old.txt", "older-a"}}),
       with(undone, {{"tallowen.restore-failed.sqlite", "restored-db"},
                     {"attachments.pre-restore/", ""},
                     {"attachments.pre-restore/old.txt", "older-a"}})},
      {"an earlier failure keeps its names and this one is dated by its last change",
       with(with(live, staged), {{"tallowen.restore-failed.sqlite", "first-failed-db"},
                                 {"attachments.restore-failed/c.txt", "first-failed-c"}}),
       with(undone, {{"tallowen.restore-failed.sqlite", "first-failed-db"},
                     {"tallowen.restore-failed-20250203-040506.sqlite", "restored-db"},
                     {"tallowen.restore-failed-20250203-040506.sqlite-wal", "restored-wal"},
                     {"attachments.restore-failed/", ""},
                     {"attachments.restore-failed/c.txt", "first-failed-c"},
                     {"attachments.restore-failed-20250203-040506/", ""},
                     {"attachments.restore-failed-20250203-040506/b.txt", "restored-b"}}),
       "tallowen.restore-failed-20250203-040506.sqlite"},
  };
  const auto last_change = fs::file_time_type::clock::from_sys(
      std::chrono::sys_days{std::chrono::year{2025} / 2 / 3} + std::chrono::hours{4} + std::chrono::minutes{5} +
      std::chrono::seconds{6});
  for (const auto& c : cases) {
    // Each step of the undo stops the program in turn; the last round runs through.
    for (int crash_at = 0;; ++crash_at) {
      SCOPED_TRACE(c.name + ", crash before step " + std::to_string(crash_at));
      TempDir dir;
      const fs::path d = dir.path();
      for (const auto& [name, text] : c.before) put(d / name, text);
      const auto applied = apply_pending_restore(d);
      ASSERT_TRUE(applied);
      ASSERT_TRUE(applied->database);
      fs::last_write_time(d / "tallowen.sqlite", last_change);
      if (fs::exists(d / "attachments")) fs::last_write_time(d / "attachments", last_change);

      CountedOps crashing{crash_at, CountedOps::Stop::Crash};
      RestoreFileOps ops = crashing.ops();
      ops.stamp = RestoreFileOps::real().stamp;
      bool crashed = false;
      fs::path set_aside;
      try {
        const auto undone = undo_applied_restore(d, *applied, ops);
        ASSERT_TRUE(undone);
        set_aside = *undone;
      } catch (const Crash&) {
        crashed = true;
        // The next start finishes an undo under way, or, when the crash came
        // before it was noted, finds the swap unconfirmed and undoes it again.
        const auto next = apply_pending_restore(d);
        ASSERT_TRUE(next);
        if (next->database) {
          const auto undone = undo_applied_restore(d, *next);
          ASSERT_TRUE(undone);
          set_aside = *undone;
        } else {
          ASSERT_TRUE(next->undone);
          set_aside = *next->undone;
        }
      }
      EXPECT_EQ(set_aside.filename(), c.set_aside);
      EXPECT_EQ(snapshot(d), c.after);
      EXPECT_FALSE(fs::exists(d / restore_progress_name));
      if (!crashed) break;
    }
  }
}

}  // namespace
}  // namespace tallowen::shell
