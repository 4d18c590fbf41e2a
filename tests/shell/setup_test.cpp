/*
 * Runs setup_application on temporary data folders prepared as a staged restore, a stopped start
 * or a killed backup would leave them, then reads the folder and the opened database to see what
 * the start made of them. The staged input is restore.pending.sqlite with
 * restore.pending.attachments, and it must be in place before the call, since the swap happens
 * there. A restore that is applied leaves the replaced data under pre-restore names; one that is
 * undone leaves its own items under restore-failed names. Databases made here carry a one-row
 * marker table, which shows which of them ended up where.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "infrastructure/database/database.hpp"
#include "infrastructure/database/migrations.hpp"
#include "infrastructure/database/records.hpp"
#include "shell/setup.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that is missing or cannot be opened reads as an empty string, so a comparison with the
// expected text fails without an exception.
std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A database the program set up, holding one marker row.
void make_database(const fs::path& file, const std::string& marker) {
  auto pool = db::initialize_database(file.string());
  // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on and
  // fails again at its own checks.
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  auto conn = (*pool)->acquire();
  ASSERT_TRUE(conn);
  ASSERT_TRUE((*conn)->exec_script("CREATE TABLE marker(text TEXT)"));
  ASSERT_TRUE(db::execute(**conn, "INSERT INTO marker VALUES(?)", marker));
}

// Reads a single value. A failed query, or one without a value, is recorded as a failure and
// yields T{}, so the caller's comparison still runs instead of dereferencing nothing.
template <class T>
T value_of(db::Pool& pool, std::string_view sql) {
  auto conn = pool.acquire();
  auto v = db::query_value<T>(**conn, sql);
  EXPECT_TRUE(v && *v) << sql;
  return v && *v ? **v : T{};
}

// Each case stages something that cannot be set up. The start must still succeed, on the old data
// where there was some and on a new database where there was none.
TEST(ShellSetup, ARestoredDatabaseThatCannotBeSetUpGivesWayToTheDataFromBeforeTheRestore) {
  struct Case {
    std::string name;
    bool live_data;       // a database and attachments before the restore
    bool staged_database; // the staged file is a database (of a newer release) rather than no database at all
  };
  for (const Case& c : {Case{"a database of a newer release over live data", true, true},
                        Case{"no database at all over live data", true, false},
                        Case{"a first restore", false, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path d = dir.path();
    if (c.live_data) {
      make_database(d / "tallowen.sqlite", "before the restore");
      write_file(d / "attachments/a.txt", "live-a");
    }
    if (c.staged_database) {
      make_database(d / "restore.pending.sqlite", "restored");
      auto conn = db::Connection::open((d / "restore.pending.sqlite").string());
      ASSERT_TRUE(conn);
      // Records a migration one version above the last one this build knows. The file is therefore
      // a sound database that opens and can be read, yet set-up has to refuse it, which is a
      // different failure from a file that is no database.
      ASSERT_TRUE(db::execute(**conn,
                              "INSERT INTO _schema_migrations(version,description,success,checksum,execution_time) "
                              "VALUES(?,'later step',1,x'01',1)",
                              db::schema_migrations().back().version + 1));
    } else {
      write_file(d / "restore.pending.sqlite", "not a database at all");
    }
    write_file(d / "restore.pending.attachments/b.txt", "restored-b");

    auto state = setup_application(d.string());
    ASSERT_TRUE(state) << state.error();
    auto& pool = *(*state)->pool;
    // A first restore has no marker table and no attachments to return to, so these checks need
    // live data. The pre-restore names must be gone because the undo moves the old data back
    // rather than leaving a second copy.
    if (c.live_data) {
      EXPECT_EQ(value_of<std::string>(pool, "SELECT text FROM marker"), "before the restore");
      EXPECT_EQ(text_of(d / "attachments/a.txt"), "live-a");
      EXPECT_FALSE(fs::exists(d / "tallowen.pre-restore.sqlite"));
      EXPECT_FALSE(fs::exists(d / "attachments.pre-restore"));
    }
    // The history of the data put back says so.
    EXPECT_EQ(value_of<std::string>(pool, "SELECT group_concat(status||'|'||file_name||'|'||error_code||'|'||"
                                          "(company_id IS NULL)) FROM backup_history"),
              "failed|staged-restore.tallowen|restore_not_applied|1");
    // The restored items are kept aside, never deleted, and nothing is staged any more.
    EXPECT_TRUE(fs::exists(d / "tallowen.restore-failed.sqlite"));
    // The staged attachments go aside together with the database, even though only the database
    // was at fault.
    EXPECT_EQ(text_of(d / "attachments.restore-failed/b.txt"), "restored-b");
    EXPECT_FALSE(fs::exists(d / "restore.pending.sqlite"));
    EXPECT_FALSE(fs::exists(d / "restore.pending.attachments"));
  }
}

TEST(ShellSetup, ASecondFailedRestoreKeepsTheFirstOneAsideUnderADatedName) {
  TempDir dir;
  const fs::path d = dir.path();
  make_database(d / "tallowen.sqlite", "before the restore");
  // Takes the usual name in advance, so the start has to find another one for the second failed
  // file.
  write_file(d / "tallowen.restore-failed.sqlite", "first failed restore");
  write_file(d / "restore.pending.sqlite", "second failed restore");
  auto state = setup_application(d.string());
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(text_of(d / "tallowen.restore-failed.sqlite"), "first failed restore");
  int dated = 0;
  for (const auto& e : fs::directory_iterator(d)) {
    const std::string name = e.path().filename().string();
    // The dash after "restore-failed" keeps the first file, tallowen.restore-failed.sqlite, out of
    // the count, and the suffix leaves out any journal file.
    if (name.starts_with("tallowen.restore-failed-") && name.ends_with(".sqlite")) {
      ++dated;
      EXPECT_EQ(text_of(e.path()), "second failed restore");
    }
  }
  EXPECT_EQ(dated, 1);
  EXPECT_EQ(value_of<std::string>(*(*state)->pool, "SELECT text FROM marker"), "before the restore");
}

// A database of a later release, which this build cannot set up.
void make_newer_database(const fs::path& file, const std::string& marker) {
  // Built as an ordinary database first, so the marker stays readable after the extra migration
  // row makes set-up refuse the file.
  make_database(file, marker);
  auto conn = db::Connection::open(file.string());
  ASSERT_TRUE(conn);
  ASSERT_TRUE(db::execute(**conn,
                          "INSERT INTO _schema_migrations(version,description,success,checksum,execution_time) "
                          "VALUES(?,'later step',1,x'01',1)",
                          db::schema_migrations().back().version + 1));
}

// The marker row of a database file, read from a copy (so that no journal
// file of its own appears beside it).
std::string marker_of(const fs::path& file) {
  TempDir copy;
  // The error_code overload turns a missing file into a returned text instead of an exception, so
  // a wrong outcome shows up as a plain mismatch in the caller.
  std::error_code ec;
  fs::copy_file(file, copy.path() / "copy.sqlite", ec);
  if (ec) return "<no database>";
  auto conn = db::Connection::open((copy.path() / "copy.sqlite").string(), db::OpenMode::ReadOnly);
  if (!conn) return "<no database>";
  // An unreadable table and an empty one both give "<no marker>", which differs from "<no
  // database>" for a file that could not be copied or opened.
  auto v = db::query_value<std::string>(**conn, "SELECT text FROM marker");
  return v && *v ? **v : "<no marker>";
}

// The names in the folder that begin with `prefix`.
std::vector<std::string> names_starting(const fs::path& dir, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before callers compare them
  // with a list.
  std::sort(out.begin(), out.end());
  return out;
}

// The program stopping dead (killed, or the power lost) before a step.
struct StoppedDead {};

// For both kinds of restore, stops one start before its nth file operation, then runs two ordinary
// starts and checks that the outcome is the one an undisturbed start would have reached. Raising n
// by one each round covers the steps without the test having to know how many there are.
TEST(ShellSetup, AStartStoppedAtAnyStepOfTheSwapOrOfItsUndoLeavesTheBooksWholeAndTheNextStartCompletesIt) {
  struct Case {
    std::string name;
    bool restored_sets_up;  // the staged database is one this build sets up
  };
  // The source databases are made once and copied into each round's folder, which spares every
  // round the full set-up and leaves the originals unchanged.
  TempDir made;
  const fs::path books = made.path() / "books.sqlite";
  const fs::path older = made.path() / "older.sqlite";
  const fs::path restored = made.path() / "restored.sqlite";
  const fs::path newer = made.path() / "newer.sqlite";
  make_database(books, "the books");
  make_database(older, "older books");
  make_database(restored, "restored books");
  make_newer_database(newer, "restored books");
  for (const Case& c : {Case{"a restore that sets up", true}, Case{"a restore that cannot be set up", false}}) {
    // Each step that changes the folder stops the start in turn; the last
    // round runs through.
    for (int crash_at = 0;; ++crash_at) {
      SCOPED_TRACE(c.name + ", stopped before step " + std::to_string(crash_at));
      TempDir dir;
      const fs::path d = dir.path();
      fs::copy_file(books, d / "tallowen.sqlite");
      write_file(d / "attachments/a.txt", "live-a");
      // The safety copy of an earlier restore.
      fs::copy_file(older, d / "tallowen.pre-restore.sqlite");
      write_file(d / "attachments.pre-restore/old.txt", "older-a");
      fs::copy_file(c.restored_sets_up ? restored : newer, d / "restore.pending.sqlite");
      write_file(d / "restore.pending.attachments/b.txt", "restored-b");

      // Counts file operations across write, remove and rename together, so crash_at numbers them
      // in the order the start performs them.
      int steps = 0;
      RestoreFileOps stopping = RestoreFileOps::real();
      const auto real = RestoreFileOps::real();
      const auto stop = [&] {
        // The throw comes before the operation takes effect. With crash_at 2, operations 0 and 1
        // are carried out and the third is not.
        if (steps++ == crash_at) throw StoppedDead{};
      };
      // The comma runs stop() first and then returns the real operation's own result, so an
      // operation that is not stopped behaves exactly as it does with RestoreFileOps::real().
      stopping.write = [&](const fs::path& p, std::string_view b) { return stop(), real.write(p, b); };
      stopping.remove = [&](const fs::path& p) { return stop(), real.remove(p); };
      stopping.rename = [&](const fs::path& a, const fs::path& b) { return stop(), real.rename(a, b); };
      // Stays false once crash_at is no smaller than the number of operations, and that ends the
      // loop below.
      bool stopped = false;
      try {
        // The exception unwinds this start, so its local objects are destroyed before the next
        // start works on the same folder.
        auto state = setup_application(d.string(), stopping);
        ASSERT_TRUE(state) << state.error();
      } catch (const StoppedDead&) {
        stopped = true;
      }

      // The next start starts, with the books whole, and so does the one after it.
      for (int start = 0; start < 2; ++start) {
        auto state = setup_application(d.string());
        ASSERT_TRUE(state) << state.error();
        auto& pool = *(*state)->pool;
        // Neither the progress file nor a staged item may outlast the start, or a later one would
        // take the restore up again.
        EXPECT_FALSE(fs::exists(d / "restore.progress"));
        EXPECT_FALSE(fs::exists(d / "restore.pending.sqlite"));
        EXPECT_FALSE(fs::exists(d / "restore.pending.attachments"));
        if (c.restored_sets_up) {
          EXPECT_EQ(value_of<std::string>(pool, "SELECT text FROM marker"), "restored books");
          EXPECT_EQ(text_of(d / "attachments/b.txt"), "restored-b");
          // One safety copy: the data the restore replaced.
          EXPECT_EQ(marker_of(d / "tallowen.pre-restore.sqlite"), "the books");
          EXPECT_EQ(text_of(d / "attachments.pre-restore/a.txt"), "live-a");
          // The prefix leaves out ".sqlite" so that a second copy under a dated or otherwise
          // extended name would be caught too.
          EXPECT_EQ(names_starting(d, "tallowen.pre-restore"), std::vector<std::string>{"tallowen.pre-restore.sqlite"});
          EXPECT_EQ(names_starting(d, "attachments.pre-restore"), std::vector<std::string>{"attachments.pre-restore"});
          // The old attachments copy has to be replaced as a whole; merging the folders would
          // leave old.txt beside a.txt.
          EXPECT_FALSE(fs::exists(d / "attachments.pre-restore/old.txt"));
        } else {
          EXPECT_EQ(value_of<std::string>(pool, "SELECT text FROM marker"), "the books");
          EXPECT_EQ(text_of(d / "attachments/a.txt"), "live-a");
          // After the undo, no restored attachment may remain mixed in with the live ones.
          EXPECT_FALSE(fs::exists(d / "attachments/b.txt"));
          EXPECT_EQ(marker_of(d / "tallowen.restore-failed.sqlite"), "restored books");
          EXPECT_EQ(text_of(d / "attachments.restore-failed/b.txt"), "restored-b");
          // group_concat joins rows with commas, so a failure recorded twice, by the stopped start
          // and again by a later one, would not match this single entry.
          EXPECT_EQ(value_of<std::string>(pool, "SELECT group_concat(status||'|'||error_code) FROM backup_history"),
                    "failed|restore_not_applied");
        }
      }
      // No operation was stopped, so this round ran the whole sequence and higher numbers would
      // only repeat it.
      if (!stopped) break;
    }
  }
}

TEST(ShellSetup, ThreeRestoresInARowLeaveOneSafetyCopyOfTheDataTheLastOneReplaced) {
  TempDir dir;
  const fs::path d = dir.path();
  make_database(d / "tallowen.sqlite", "books 0");
  write_file(d / "attachments/0.txt", "files 0");
  // Round n replaces "books n-1" with "books n". The state goes out of scope at the end of each
  // round, before the next restore is staged.
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("restore " + std::to_string(n));
    make_database(d / "restore.pending.sqlite", "books " + std::to_string(n));
    write_file(d / "restore.pending.attachments" / (std::to_string(n) + ".txt"), "files " + std::to_string(n));
    auto state = setup_application(d.string());
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(value_of<std::string>(*(*state)->pool, "SELECT text FROM marker"), "books " + std::to_string(n));
  }
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(d)) {
    const std::string name = e.path().filename().string();
    // Searches anywhere in the name, so database and attachment copies are both found, as are any
    // with an extended name.
    if (name.find("pre-restore") != std::string::npos) copies.push_back(name);
  }
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"attachments.pre-restore", "tallowen.pre-restore.sqlite"}));
  // The last restore put "books 3" in place of "books 2", so "books 2" is what the one copy holds;
  // the copies of books 0 and 1 have given way.
  EXPECT_EQ(marker_of(d / "tallowen.pre-restore.sqlite"), "books 2");
  std::vector<std::string> saved_files;
  for (const auto& e : fs::directory_iterator(d / "attachments.pre-restore"))
    saved_files.push_back(e.path().filename().string());
  EXPECT_EQ(saved_files, std::vector<std::string>{"2.txt"});
}

TEST(ShellSetup, WhatAKilledBackupOrRestoreLeftInTheWorkingFolderIsRemovedAtTheStart) {
  TempDir dir;
  const fs::path d = dir.path();
  TempDir elsewhere;
  write_file(elsewhere.path() / "kept.txt", "not the program's");
  // A backup's snapshot, archive (and libzip's temporary sibling) and file;
  // a restore's folder with its decrypted archive and unpacked copies.
  for (const char* name : {"backup-0193.sqlite", "backup-0193.sqlite-journal", "backup-0193.zip", "backup-0193.zip.Ab12Cd",
                           "backup-0193.tallowen", "restore-0194/archive.zip", "restore-0194/database.sqlite",
                           "restore-0194/attachments/a.pdf", "other.txt"})
    write_file(d / "tmp" / name, "copy");
  // This link's name fits the leftover restore folders but it points outside the data folder.
  // Clean-up must remove the link itself and not follow it, which kept.txt proves below.
  fs::create_directory_symlink(elsewhere.path(), d / "tmp" / "restore-link");

  auto state = setup_application(d.string());
  ASSERT_TRUE(state) << state.error();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(d / "tmp")) left.push_back(e.path().filename().string());
  // The start removes by name and does not empty the folder, so a file that fits none of the
  // working names stays.
  EXPECT_EQ(left, std::vector<std::string>{"other.txt"});
  EXPECT_EQ(text_of(elsewhere.path() / "kept.txt"), "not the program's");
}

}  // namespace
}  // namespace tallowen::shell
