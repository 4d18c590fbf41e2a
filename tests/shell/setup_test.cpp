#include <gtest/gtest.h>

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

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A database the program set up, holding one marker row.
void make_database(const fs::path& file, const std::string& marker) {
  auto pool = db::initialize_database(file.string());
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  auto conn = (*pool)->acquire();
  ASSERT_TRUE(conn);
  ASSERT_TRUE((*conn)->exec_script("CREATE TABLE marker(text TEXT)"));
  ASSERT_TRUE(db::execute(**conn, "INSERT INTO marker VALUES(?)", marker));
}

template <class T>
T value_of(db::Pool& pool, std::string_view sql) {
  auto conn = pool.acquire();
  auto v = db::query_value<T>(**conn, sql);
  EXPECT_TRUE(v && *v) << sql;
  return v && *v ? **v : T{};
}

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
    EXPECT_EQ(text_of(d / "attachments.restore-failed/b.txt"), "restored-b");
    EXPECT_FALSE(fs::exists(d / "restore.pending.sqlite"));
    EXPECT_FALSE(fs::exists(d / "restore.pending.attachments"));
  }
}

TEST(ShellSetup, ASecondFailedRestoreKeepsTheFirstOneAsideUnderADatedName) {
  TempDir dir;
  const fs::path d = dir.path();
  make_database(d / "tallowen.sqlite", "before the restore");
  write_file(d / "tallowen.restore-failed.sqlite", "first failed restore");
  write_file(d / "restore.pending.sqlite", "second failed restore");
  auto state = setup_application(d.string());
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(text_of(d / "tallowen.restore-failed.sqlite"), "first failed restore");
  int dated = 0;
  for (const auto& e : fs::directory_iterator(d)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("tallowen.restore-failed-") && name.ends_with(".sqlite")) {
      ++dated;
      EXPECT_EQ(text_of(e.path()), "second failed restore");
    }
  }
  EXPECT_EQ(dated, 1);
  EXPECT_EQ(value_of<std::string>(*(*state)->pool, "SELECT text FROM marker"), "before the restore");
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
  fs::create_directory_symlink(elsewhere.path(), d / "tmp" / "restore-link");

  auto state = setup_application(d.string());
  ASSERT_TRUE(state) << state.error();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(d / "tmp")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"other.txt"});
  EXPECT_EQ(text_of(elsewhere.path() / "kept.txt"), "not the program's");
}

}  // namespace
}  // namespace tallowen::shell
