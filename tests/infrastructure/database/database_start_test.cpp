/*
 * Starts databases in temporary folders through initialize_database and looks at the outcome
 * through pooled connections and, where nothing may change, through the bytes of the file. A start
 * runs the schema steps that _schema_migrations does not record yet, and a first start also writes
 * the installation id and its device row. A history that does not fit the step list makes the
 * start fail with the file untouched. Tests that start twice end the first pool in an inner scope,
 * so the second start meets a file nobody holds. The last tests take five connections at once,
 * because settings made per connection have to be checked on each.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/records.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::db {
namespace {

using testing::TempDir;

// Gives the bytes of the main database file alone; a write-ahead log is a separate file beside it.
// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The last schema step this build holds, and how many it holds (a number
// may stay free while the step reserved for it is still being written).
std::int64_t latest_step() { return schema_migrations().back().version; }
std::int64_t step_count() { return static_cast<std::int64_t>(schema_migrations().size()); }

std::int64_t count(Connection& conn, std::string_view sql) {
  auto value = query_value<std::int64_t>(conn, sql);
  EXPECT_TRUE(value.has_value());
  return value && *value ? **value : -1;
}

struct Device {
  std::string id, display_name, platform;
  // Pairs each column name with its member, in the order the SELECT below lists the columns.
  static constexpr auto fields = std::make_tuple(field("id", &Device::id), field("display_name", &Device::display_name),
                                                 field("platform", &Device::platform));
};

// Stands in for an older build's step list. The bound is a version and not a number of steps, so
// free numbers make the result shorter than last.
std::vector<Migration> first_steps(std::int64_t last) {
  std::vector<Migration> out;
  for (const auto& m : schema_migrations())
    if (m.version <= last) out.push_back(m);
  return out;
}

TEST(DatabaseStart, FirstStartCreatesTheWholeSchemaAndIdentity) {
  TempDir dir;
  auto pool = initialize_database(dir.file("tallowen.sqlite"));
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  auto conn = (*pool)->acquire();
  ASSERT_TRUE(conn);

  ASSERT_EQ(schema_migrations().front().version, 1);
  for (std::size_t i = 1; i < schema_migrations().size(); ++i)
    EXPECT_LT(schema_migrations()[i - 1].version, schema_migrations()[i].version);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM _schema_migrations WHERE success = 1"), step_count());
  // Checks both ends in one number: with the first version 1 and a latest of, say, 40, the query
  // gives 140.
  EXPECT_EQ(count(**conn, "SELECT min(version) * 100 + max(version) FROM _schema_migrations"), 100 + latest_step());
  // In LIKE a bare underscore matches any character, so it is escaped to leave out only names that
  // begin with sqlite_ itself. A step that adds or drops a table has to change the 120, and one
  // that does so for a trigger the 111 below.
  EXPECT_EQ(count(**conn,
                  "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                  "AND name <> '_schema_migrations'"),
            120);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 111);

  auto id = query_value<std::string>(**conn, "SELECT value FROM app_settings WHERE key = 'installation_id'");
  ASSERT_TRUE(id && *id);
  // A UUID in text form has 36 characters, and the one at index 14, the first of the third group,
  // is its version digit: 4, a random UUID.
  EXPECT_EQ((*id)->size(), 36u);
  EXPECT_EQ((**id)[14], '4');
  // The installation id is also the key of the one device row, so both must come from the same
  // start.
  auto devices = query_all<Device>(**conn, "SELECT id, display_name, platform FROM devices");
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 1u);
  EXPECT_EQ((*devices)[0].id, **id);
  EXPECT_EQ((*devices)[0].display_name, "This device");
  EXPECT_EQ((*devices)[0].platform, "linux");
  EXPECT_EQ(**query_value<std::string>(**conn, "SELECT value FROM schema_metadata WHERE key = 'application_schema'"),
            "9");
}

TEST(DatabaseStart, SecondStartChangesNothing) {
  TempDir dir;
  const auto path = dir.file("tallowen.sqlite");
  std::string first_id;
  {
    auto pool = initialize_database(path);
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    first_id = **query_value<std::string>(**conn, "SELECT value FROM app_settings WHERE key = 'installation_id'");
  }
  // Locals go in reverse order at the end of the block above, so the handle is gone before its
  // pool, and both before these bytes are read.
  const auto before = read_file(path);
  auto pool = initialize_database(path);
  ASSERT_TRUE(pool);
  auto conn = (*pool)->acquire();
  EXPECT_EQ(**query_value<std::string>(**conn, "SELECT value FROM app_settings WHERE key = 'installation_id'"),
            first_id);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM devices"), 1);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM _schema_migrations"), step_count());
  EXPECT_EQ(read_file(path), before);
}

TEST(DatabaseStart, MissingStepsRunOnAnOlderDatabaseAndKeepItsData) {
  TempDir dir;
  const auto path = dir.file("tallowen.sqlite");
  {
    // Only steps up to version 20 are run here; the later start gets no list and so uses the full
    // one, which has to add the rest around the existing row.
    auto pool = initialize_database(path, first_steps(20));
    ASSERT_TRUE(pool) << pool.error().diagnostic();
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(execute(**conn, "INSERT INTO companies (id, name, currency_code, created_at, updated_at) "
                                       "VALUES ('c1', 'Acme', 'MYR', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"))
        << "the companies table takes a minimal row";
  }
  auto pool = initialize_database(path);
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  auto conn = (*pool)->acquire();
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM _schema_migrations"), step_count());
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM companies WHERE id = 'c1' AND name = 'Acme'"), 1);
}

// Each case prepares a database that the start must refuse, leaving the file
// as it was.
struct RefusedCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  // May hold several statements, as it runs through exec_script.
  const char* tamper;  // SQL run on a fully migrated database
};

class DatabaseStartRefuses : public ::testing::TestWithParam<RefusedCase> {};

// The error kind matters as much as the failure: a history that does not fit is Internal, while a
// file that cannot be opened is Database.
TEST_P(DatabaseStartRefuses, WithTheInternalErrorAndNoChange) {
  TempDir dir;
  const auto path = dir.file("tallowen.sqlite");
  {
    auto pool = initialize_database(path);
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    ASSERT_TRUE((*conn)->exec_script(GetParam().tamper));
  }
  const auto before = read_file(path);
  auto pool = initialize_database(path);
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().kind, AppError::Kind::Internal);
  EXPECT_EQ(pool.error().code(), "internal");
  EXPECT_EQ(read_file(path), before);
}

// A recorded checksum is a SHA-384 of the step's SQL, so the two bytes x'0011' can match no step.
// In the last case step 34 looks merely missing and could be run, but the failed step 33 must stop
// the start before anything is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseStartRefuses,
    ::testing::Values(
        RefusedCase{"UnknownLaterStep",
                    "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time) "
                    "VALUES (9999, 'from a later build', 1, x'00', 0)"},
        RefusedCase{"ChangedChecksum", "UPDATE _schema_migrations SET checksum = x'0011' WHERE version = 7"},
        RefusedCase{"UnsuccessfulStep", "UPDATE _schema_migrations SET success = 0 WHERE version = 34"},
        RefusedCase{"UnsuccessfulAndMissingStep",
                    "DELETE FROM _schema_migrations WHERE version = 34; "
                    "UPDATE _schema_migrations SET success = 0 WHERE version = 33"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DatabaseStart, AFailingStepLeavesNothingBehind) {
  TempDir dir;
  const auto path = dir.file("tallowen.sqlite");
  auto steps = first_steps(1);
  // The first statement succeeds and the second fails, so the table already exists when the step
  // breaks off and has to be rolled back.
  static const std::string bad = "CREATE TABLE half_done (id TEXT); INSERT INTO no_such_table VALUES (1);";
  // The checksum is the true one for this SQL, which leaves the missing table as the reason for
  // the failure.
  steps.push_back({2, "broken", bad, crypto::sha384(bad)});
  auto pool = initialize_database(path, steps);
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().kind, AppError::Kind::Internal);

  // Opened as a plain pool, which takes no step list, so the file is seen as the failed start left
  // it.
  auto reopened = Pool::open(path);
  ASSERT_TRUE(reopened);
  auto conn = (*reopened)->acquire();
  // Step 1 stays recorded: the failure undoes its own step and not the ones finished before it.
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM _schema_migrations"), 1);
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM sqlite_master WHERE name = 'half_done'"), 0);
}

TEST(DatabaseStart, PresentIdentityWithoutDeviceRowWritesNothing) {
  TempDir dir;
  const auto path = dir.file("tallowen.sqlite");
  {
    auto pool = initialize_database(path);
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    // Removes the device row but leaves installation_id in app_settings. The next start goes by
    // that setting, and so does not create the device again.
    ASSERT_TRUE((*conn)->exec_script("DELETE FROM devices"));
  }
  auto pool = initialize_database(path);
  ASSERT_TRUE(pool);
  auto conn = (*pool)->acquire();
  EXPECT_EQ(count(**conn, "SELECT count(*) FROM devices"), 0);
}

TEST(DatabaseStart, UnopenableFileIsTheDatabaseError) {
  TempDir dir;
  // SQLite creates a missing file but not a missing folder, so the open itself fails.
  auto pool = initialize_database(dir.file("missing-folder/tallowen.sqlite"));
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().kind, AppError::Kind::Database);
}

TEST(DatabaseStart, ForeignKeysAreEnforcedOnEveryPooledConnection) {
  TempDir dir;
  auto pool = initialize_database(dir.file("tallowen.sqlite"));
  ASSERT_TRUE(pool);
  // Holding every handle forces the pool to open a new connection each time. Handles given back at
  // once could all be the same connection, and foreign key enforcement is a setting of each
  // connection in SQLite.
  std::vector<PooledConnection> held;
  for (int i = 0; i < 5; ++i) {
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    held.push_back(std::move(*conn));
  }
  EXPECT_EQ((*pool)->open_connections(), 5u);
  for (auto& conn : held) {
    // No company has this id, so only an enforced foreign key makes the insert fail.
    auto r = execute(*conn,
                     "INSERT INTO company_bank_accounts (id, company_id, bank_name, account_name, account_number, "
                     "created_at, updated_at) VALUES (?, 'no-such-company', 'Bank', 'Name', '123', "
                     "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                     crypto::uuid_v7());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::Database);
  }
}


// What every connection of a started pool is set to: the pragmas a commit's
// safety and a writer's wait depend on, on a new file and on one reopened.
TEST(DatabaseStart, EveryPooledConnectionIsDurableWriteAheadAndWaitsForWriters) {
  // One folder serves both rounds, so the second round reopens the file the first one created.
  TempDir dir;
  for (const char* start : {"first", "second"}) {
    SCOPED_TRACE(start);
    auto pool = initialize_database(dir.file("tallowen.sqlite"));
    ASSERT_TRUE(pool) << pool.error().diagnostic();
    // Declared after the pool, so the handles are given back before the pool goes at the end of
    // each round.
    std::vector<PooledConnection> held;
    for (int i = 0; i < 5; ++i) {
      auto conn = (*pool)->acquire();
      ASSERT_TRUE(conn);
      held.push_back(std::move(*conn));
    }
    for (auto& conn : held) {
      // SQLite keeps synchronous, foreign_keys and busy_timeout per connection and not in the
      // file, so a reopened database has to be given them again. The timeout is in milliseconds:
      // 5000 is five seconds.
      EXPECT_EQ(count(*conn, "PRAGMA synchronous"), 2);  // FULL
      EXPECT_EQ(count(*conn, "PRAGMA foreign_keys"), 1);
      EXPECT_EQ(count(*conn, "PRAGMA busy_timeout"), 5000);
      auto mode = query_value<std::string>(*conn, "PRAGMA journal_mode");
      ASSERT_TRUE(mode && *mode);
      EXPECT_EQ(**mode, "wal");
    }
  }
}

}  // namespace
}  // namespace tallowen::db
