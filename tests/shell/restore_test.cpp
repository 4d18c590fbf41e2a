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
  Files after;                                     // every file and folder ("a/") after the swap
  bool real_dates = false;                         // date saved copies by their last change, not a fixed time
  std::function<void(const fs::path&)> prepare{};  // anything beyond writing the files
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
      {"a second restore keeps the saved copies of the first under dated names",
       with(staged_over_live, {{"tallowen.pre-restore.sqlite", "first-saved-db"},
                               {"tallowen.pre-restore.sqlite-shm", "first-saved-shm"},
                               {"attachments.pre-restore/old.txt", "first-saved-a"}}),
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite-wal", "live-wal"},
        {"tallowen.pre-restore-20260301-081530.sqlite", "first-saved-db"},
        {"tallowen.pre-restore-20260301-081530.sqlite-shm", "first-saved-shm"},
        {"attachments/", ""},
        {"attachments/b.txt", "restored-b"},
        {"attachments.pre-restore/", ""},
        {"attachments.pre-restore/a.txt", "live-a"},
        {"attachments.pre-restore-20260301-081530/", ""},
        {"attachments.pre-restore-20260301-081530/old.txt", "first-saved-a"}}},
      {"a dated name already taken gets a number and is never overwritten",
       with(staged_over_live, {{"tallowen.pre-restore.sqlite", "second-saved-db"},
                               {"tallowen.pre-restore-20260301-081530.sqlite", "first-saved-db"},
                               {"attachments.pre-restore/old.txt", "second-saved-a"},
                               {"attachments.pre-restore-20260301-081530/older.txt", "first-saved-a"}}),
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite-wal", "live-wal"},
        {"tallowen.pre-restore-20260301-081530.sqlite", "first-saved-db"},
        {"tallowen.pre-restore-20260301-081530-2.sqlite", "second-saved-db"},
        {"attachments/", ""},
        {"attachments/b.txt", "restored-b"},
        {"attachments.pre-restore/", ""},
        {"attachments.pre-restore/a.txt", "live-a"},
        {"attachments.pre-restore-20260301-081530/", ""},
        {"attachments.pre-restore-20260301-081530/older.txt", "first-saved-a"},
        {"attachments.pre-restore-20260301-081530-2/", ""},
        {"attachments.pre-restore-20260301-081530-2/old.txt", "second-saved-a"}}},
      {"real dates come from the last change of the saved copy",
       with(staged_over_live, {{"tallowen.pre-restore.sqlite", "first-saved-db"}}),
       {{"tallowen.sqlite", "restored-db"},
        {"tallowen.pre-restore.sqlite", "live-db"},
        {"tallowen.pre-restore.sqlite-wal", "live-wal"},
        {"tallowen.pre-restore-20250203-040506.sqlite", "first-saved-db"},
        {"attachments/", ""},
        {"attachments/b.txt", "restored-b"},
        {"attachments.pre-restore/", ""},
        {"attachments.pre-restore/a.txt", "live-a"}},
       true,
       [](const fs::path& d) {
         fs::last_write_time(d / "tallowen.pre-restore.sqlite",
                             fs::file_time_type::clock::from_sys(
                                 std::chrono::sys_days{std::chrono::year{2025} / 2 / 3} + std::chrono::hours{4} +
                                 std::chrono::minutes{5} + std::chrono::seconds{6}));
       }},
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
    if (c.prepare) c.prepare(dir.path());
    ASSERT_TRUE(apply_pending_restore(dir.path(), c.real_dates ? RestoreFileOps::real() : fixed_stamp_ops()));
    EXPECT_EQ(snapshot(dir.path()), c.after);
  }
}

// Real file operations, with the n-th rename failing.
struct FailingOps {
  int fail_rename_at = -1;
  int renames = 0;
  RestoreFileOps ops() {
    RestoreFileOps o = fixed_stamp_ops();
    auto real = o.rename;
    o.rename = [this, real](const fs::path& a, const fs::path& b) {
      if (renames++ == fail_rename_at) return std::make_error_code(std::errc::io_error);
      return real(a, b);
    };
    return o;
  }
};

// The earlier saved copies, the live pair and a staged pair.
void stage_second_restore(const fs::path& d) {
  for (const auto& [name, text] : staged_over_live) put(d / name, text);
  put(d / "tallowen.pre-restore.sqlite", "first-saved-db");
  put(d / "tallowen.pre-restore.sqlite-journal", "first-saved-journal");
  put(d / "attachments.pre-restore/old.txt", "first-saved-a");
}

// What every swap of stage_second_restore() ends with.
const std::map<std::string, std::string> second_restore_done{
    {"tallowen.sqlite", "restored-db"},
    {"tallowen.pre-restore.sqlite", "live-db"},
    {"tallowen.pre-restore.sqlite-wal", "live-wal"},
    {"tallowen.pre-restore-20260301-081530.sqlite", "first-saved-db"},
    {"tallowen.pre-restore-20260301-081530.sqlite-journal", "first-saved-journal"},
    {"attachments/", ""},
    {"attachments/b.txt", "restored-b"},
    {"attachments.pre-restore/", ""},
    {"attachments.pre-restore/a.txt", "live-a"},
    {"attachments.pre-restore-20260301-081530/", ""},
    {"attachments.pre-restore-20260301-081530/old.txt", "first-saved-a"},
};

// Every piece of data of stage_second_restore() is somewhere in the folder.
void expect_nothing_lost(const std::map<std::string, std::string>& files) {
  for (const char* content : {"live-db", "live-wal", "live-a", "restored-db", "restored-b", "first-saved-db",
                              "first-saved-journal", "first-saved-a"}) {
    bool found = false;
    for (const auto& [name, text] : files) found = found || text == content;
    EXPECT_TRUE(found) << content << " was lost";
  }
}

TEST(ShellRestore, EveryFailingStepLeavesAFolderThatStartsAndRetries) {
  // A full swap makes 8 renames: the earlier journal, database and folder to
  // their dated names, the two folder moves, then the live journal, the live
  // database and the staged database.
  for (int rename_at = -1; rename_at < 9; ++rename_at) {
    SCOPED_TRACE("rename " + std::to_string(rename_at));
    TempDir dir;
    stage_second_restore(dir.path());

    FailingOps failing{rename_at};
    const auto result = apply_pending_restore(dir.path(), failing.ops());
    const auto after = snapshot(dir.path());
    expect_nothing_lost(after);
    const bool injected = rename_at >= 0 && rename_at < failing.renames;
    if (!injected) {
      ASSERT_TRUE(result);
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

// The program stopping dead (a crash or power cut) in the middle of a step.
struct Crash {};

TEST(ShellRestore, ACrashBetweenAnyTwoStepsLosesNothingAndTheNextStartCompletesTheSwap) {
  for (int crash_at = 0; crash_at < 8; ++crash_at) {
    SCOPED_TRACE("crash before rename " + std::to_string(crash_at));
    TempDir dir;
    stage_second_restore(dir.path());
    int renames = 0;
    RestoreFileOps crashing = fixed_stamp_ops();
    auto real = crashing.rename;
    crashing.rename = [&](const fs::path& a, const fs::path& b) {
      if (renames++ == crash_at) throw Crash{};
      return real(a, b);
    };
    EXPECT_THROW((void)apply_pending_restore(dir.path(), crashing), Crash);
    expect_nothing_lost(snapshot(dir.path()));

    // The next start finds the folder as the crash left it.
    ASSERT_TRUE(apply_pending_restore(dir.path(), fixed_stamp_ops()));
    EXPECT_EQ(snapshot(dir.path()), second_restore_done);
  }
}

TEST(ShellRestore, EveryRenameIsFlushedBeforeTheNextStep) {
  TempDir dir;
  stage_second_restore(dir.path());
  std::vector<std::string> steps;
  RestoreFileOps ops = fixed_stamp_ops();
  auto real = ops.rename;
  ops.rename = [&](const fs::path& a, const fs::path& b) {
    steps.push_back("rename");
    return real(a, b);
  };
  ops.sync_folder = [&](const fs::path&) { steps.push_back("flush"); };
  ASSERT_TRUE(apply_pending_restore(dir.path(), ops));
  ASSERT_EQ(steps.size(), 16u);
  for (std::size_t i = 0; i < steps.size(); i += 2) {
    EXPECT_EQ(steps[i], "rename");
    EXPECT_EQ(steps[i + 1], "flush");
  }
}

}  // namespace
}  // namespace tallowen::shell
