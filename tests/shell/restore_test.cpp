#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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

// The live pair and a staged pair, as the backup restore leaves them.
void stage_full(const fs::path& d) {
  put(d / "tallowen.sqlite", "live-db");
  put(d / "tallowen.sqlite-wal", "live-wal");
  put(d / "attachments/a.txt", "live-a");
  put(d / "restore.pending.sqlite", "restored-db");
  put(d / "restore.pending.attachments/b.txt", "restored-b");
}

TEST(ShellRestore, NothingStagedChangesNothing) {
  TempDir dir;
  put(dir.path() / "tallowen.sqlite", "live-db");
  put(dir.path() / "restore.pending.attachments/b.txt", "staged alone");
  const auto before = snapshot(dir.path());
  ASSERT_TRUE(apply_pending_restore(dir.path()));
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(ShellRestore, SwapsThePairAndSavesTheLiveOnesWithTheirJournal) {
  TempDir dir;
  stage_full(dir.path());
  ASSERT_TRUE(apply_pending_restore(dir.path()));
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{
                                      {"tallowen.sqlite", "restored-db"},
                                      {"tallowen.pre-restore.sqlite", "live-db"},
                                      {"tallowen.pre-restore.sqlite-wal", "live-wal"},
                                      {"attachments/", ""},
                                      {"attachments/b.txt", "restored-b"},
                                      {"attachments.pre-restore/", ""},
                                      {"attachments.pre-restore/a.txt", "live-a"},
                                  }));
}

TEST(ShellRestore, StagedDatabaseAloneLeavesAttachmentsAlone) {
  TempDir dir;
  put(dir.path() / "tallowen.sqlite", "live-db");
  put(dir.path() / "attachments/a.txt", "live-a");
  put(dir.path() / "restore.pending.sqlite", "restored-db");
  put(dir.path() / "restore.pending.sqlite-wal", "restored-wal");
  ASSERT_TRUE(apply_pending_restore(dir.path()));
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{
                                      {"tallowen.sqlite", "restored-db"},
                                      {"tallowen.sqlite-wal", "restored-wal"},
                                      {"tallowen.pre-restore.sqlite", "live-db"},
                                      {"attachments/", ""},
                                      {"attachments/a.txt", "live-a"},
                                  }));
}

TEST(ShellRestore, FirstRestoreWithoutLiveFilesMakesNoSavedCopies) {
  TempDir dir;
  put(dir.path() / "restore.pending.sqlite", "restored-db");
  put(dir.path() / "restore.pending.attachments/b.txt", "restored-b");
  ASSERT_TRUE(apply_pending_restore(dir.path()));
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{{"tallowen.sqlite", "restored-db"},
                                                                       {"attachments/", ""},
                                                                       {"attachments/b.txt", "restored-b"}}));
}

TEST(ShellRestore, SecondRestoreReplacesTheSavedCopiesOfTheFirst) {
  TempDir dir;
  stage_full(dir.path());
  put(dir.path() / "tallowen.pre-restore.sqlite", "first-saved-db");
  put(dir.path() / "tallowen.pre-restore.sqlite-shm", "first-saved-shm");
  put(dir.path() / "attachments.pre-restore/old.txt", "first-saved-a");
  ASSERT_TRUE(apply_pending_restore(dir.path()));
  const auto after = snapshot(dir.path());
  EXPECT_EQ(after.at("tallowen.pre-restore.sqlite"), "live-db");
  EXPECT_FALSE(after.contains("tallowen.pre-restore.sqlite-shm"));
  EXPECT_FALSE(after.contains("attachments.pre-restore/old.txt"));
  EXPECT_EQ(after.at("attachments.pre-restore/a.txt"), "live-a");
  EXPECT_EQ(after.at("tallowen.sqlite"), "restored-db");
}

TEST(ShellRestore, LeftoversOfAnInterruptedSwapAreNeverTheCopyThatIsDeleted) {
  // An earlier swap stopped after moving the live files away: the saved
  // names hold the only copies, and they must survive.
  TempDir dir;
  put(dir.path() / "tallowen.pre-restore.sqlite", "live-db");
  put(dir.path() / "attachments.pre-restore/a.txt", "live-a");
  put(dir.path() / "restore.pending.sqlite", "restored-db");
  put(dir.path() / "restore.pending.attachments/b.txt", "restored-b");
  ASSERT_TRUE(apply_pending_restore(dir.path()));
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{
                                      {"tallowen.sqlite", "restored-db"},
                                      {"tallowen.pre-restore.sqlite", "live-db"},
                                      {"attachments/", ""},
                                      {"attachments/b.txt", "restored-b"},
                                      {"attachments.pre-restore/", ""},
                                      {"attachments.pre-restore/a.txt", "live-a"},
                                  }));
}

TEST(ShellRestore, AJournalMovedAheadOfItsDatabaseByAnInterruptedSwapStaysWithIt) {
  // An earlier swap stopped after moving the live journal to its saved name
  // and before moving the live database: that journal belongs to the live
  // database, and it must follow it, not be deleted.
  TempDir dir;
  put(dir.path() / "tallowen.sqlite", "live-db");
  put(dir.path() / "tallowen.pre-restore.sqlite-wal", "live-wal");
  put(dir.path() / "restore.pending.sqlite", "restored-db");
  ASSERT_TRUE(apply_pending_restore(dir.path()));
  EXPECT_EQ(snapshot(dir.path()), (std::map<std::string, std::string>{
                                      {"tallowen.sqlite", "restored-db"},
                                      {"tallowen.pre-restore.sqlite", "live-db"},
                                      {"tallowen.pre-restore.sqlite-wal", "live-wal"},
                                  }));
}

// Real file operations, with the n-th rename (or removal) failing.
struct FailingOps {
  int fail_rename_at = -1;
  int fail_remove_at = -1;
  int renames = 0;
  int removes = 0;
  RestoreFileOps ops() {
    auto real = RestoreFileOps::real();
    RestoreFileOps o = real;
    o.rename = [this, real](const fs::path& a, const fs::path& b) {
      if (renames++ == fail_rename_at) return std::make_error_code(std::errc::io_error);
      return real.rename(a, b);
    };
    auto remove = [this](auto fn) {
      return [this, fn](const fs::path& p) {
        if (removes++ == fail_remove_at) return std::make_error_code(std::errc::permission_denied);
        return fn(p);
      };
    };
    o.remove_file = remove(real.remove_file);
    o.remove_tree = remove(real.remove_tree);
    return o;
  }
};

TEST(ShellRestore, EveryFailingStepLeavesAFolderThatStartsAndRetries) {
  // A full swap makes 5 renames (wal, db, staged db, and the two folder
  // moves) and 3 removals (the earlier saved copies).
  for (int rename_at = -1; rename_at < 6; ++rename_at) {
    for (int remove_at = -1; remove_at < 4; ++remove_at) {
      if (rename_at >= 0 && remove_at >= 0) continue;
      SCOPED_TRACE("rename " + std::to_string(rename_at) + ", removal " + std::to_string(remove_at));
      TempDir dir;
      stage_full(dir.path());
      put(dir.path() / "tallowen.pre-restore.sqlite", "first-saved-db");
      put(dir.path() / "tallowen.pre-restore.sqlite-journal", "first-saved-journal");
      put(dir.path() / "attachments.pre-restore/old.txt", "first-saved-a");

      FailingOps failing{rename_at, remove_at};
      const auto result = apply_pending_restore(dir.path(), failing.ops());
      const auto after = snapshot(dir.path());
      const bool injected = (rename_at >= 0 && rename_at < failing.renames) ||
                            (remove_at >= 0 && remove_at < failing.removes);
      if (!injected) {
        ASSERT_TRUE(result);
        EXPECT_EQ(after.at("tallowen.sqlite"), "restored-db");
        EXPECT_EQ(after.at("attachments/b.txt"), "restored-b");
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
      ASSERT_TRUE(apply_pending_restore(dir.path()));
      const auto retried = snapshot(dir.path());
      EXPECT_EQ(retried.at("tallowen.sqlite"), "restored-db");
      EXPECT_FALSE(retried.contains("tallowen.sqlite-wal"));
      EXPECT_EQ(retried.at("tallowen.pre-restore.sqlite"), "live-db");
      EXPECT_EQ(retried.at("tallowen.pre-restore.sqlite-wal"), "live-wal");
      EXPECT_EQ(retried.at("attachments/b.txt"), "restored-b");
      EXPECT_EQ(retried.at("attachments.pre-restore/a.txt"), "live-a");
      EXPECT_FALSE(retried.contains("restore.pending.sqlite"));
      EXPECT_FALSE(retried.contains("restore.pending.attachments/"));
    }
  }
}

}  // namespace
}  // namespace tallowen::shell
