#pragma once
// Helpers for the schema tests: an in-memory database brought up to a given
// schema step (no file, so nothing waits on the disk), a cheap copy of a new
// database, and small readers for one value.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/database/migrations.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::db::schema_test {

// The version of the last compiled-in step.
inline std::int64_t latest_step() { return schema_migrations().back().version; }

inline std::vector<Migration> steps_up_to(std::int64_t last) {
  std::vector<Migration> out;
  for (const auto& m : schema_migrations())
    if (m.version <= last) out.push_back(m);
  return out;
}

// A private in-memory database on which the steps 1..last (every step when
// not given) ran through the migration runner; null (with the failure
// reported) when that fails.
inline std::unique_ptr<Connection> memory_database(std::int64_t last = latest_step()) {
  auto conn = Connection::open(":memory:");
  if (!conn) {
    ADD_FAILURE() << conn.error().diagnostic();
    return nullptr;
  }
  if (auto s = run_migrations(**conn, steps_up_to(last)); !s) {
    ADD_FAILURE() << "migrating to step " << last << ": " << s.error().diagnostic();
    return nullptr;
  }
  return std::move(*conn);
}

// A private in-memory copy of a new, fully migrated database. The steps run
// once per test program; every call after the first only copies pages.
inline std::unique_ptr<Connection> new_database() {
  static const std::unique_ptr<Connection> original = memory_database();
  if (!original) return nullptr;
  auto conn = Connection::open(":memory:");
  if (!conn) {
    ADD_FAILURE() << conn.error().diagnostic();
    return nullptr;
  }
  sqlite3_backup* copy = sqlite3_backup_init((*conn)->handle(), "main", original->handle(), "main");
  const int stepped = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
  const int finished = sqlite3_backup_finish(copy);
  if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
    ADD_FAILURE() << "copying the new database: " << (*conn)->last_error();
    return nullptr;
  }
  return std::move(*conn);
}

inline void exec(Connection& conn, std::string_view sql) {
  auto s = conn.exec_script(sql);
  ASSERT_TRUE(s) << s.error().diagnostic() << "\n  in: " << sql;
}

// The first column of the first row as an integer; -1 when there is no row
// or the read fails (the failure is reported).
inline std::int64_t int_of(Connection& conn, std::string_view sql) {
  auto v = query_value<std::int64_t>(conn, sql);
  EXPECT_TRUE(v) << v.error().diagnostic() << "\n  in: " << sql;
  return v && *v ? **v : -1;
}

inline std::string text_of(Connection& conn, std::string_view sql) {
  auto v = query_value<std::optional<std::string>>(conn, sql);
  EXPECT_TRUE(v) << v.error().diagnostic() << "\n  in: " << sql;
  if (!v || !*v) return "<no row>";
  return **v ? ***v : "<null>";
}

// The query plan of a statement with its text values bound in order, one
// line per step as EXPLAIN QUERY PLAN details it.
inline std::vector<std::string> plan_of(Connection& conn, std::string_view sql,
                                        const std::vector<std::string>& args = {}) {
  auto stmt = conn.prepare("EXPLAIN QUERY PLAN " + std::string(sql));
  if (!stmt) {
    ADD_FAILURE() << stmt.error().diagnostic() << "\n  in: " << sql;
    return {};
  }
  int index = 0;
  for (const auto& a : args) EXPECT_TRUE(stmt->bind(++index, a));
  std::vector<std::string> lines;
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    lines.emplace_back(stmt->column_text(3));
  }
  return lines;
}

// Loads planner statistics (rows of sqlite_stat1: table, index, stat), as
// ANALYZE leaves them on a large database, so that a plan is chosen as it is
// there and not as on an empty database.
struct StatisticsRow {
  const char* table;
  const char* index;
  const char* stat;
};
inline void use_statistics(Connection& conn, const std::vector<StatisticsRow>& rows) {
  exec(conn, "ANALYZE; DELETE FROM sqlite_stat1");
  for (const auto& row : rows) {
    auto done = execute(conn, "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)", row.table, row.index,
                        row.stat);
    ASSERT_TRUE(done) << done.error().diagnostic();
  }
  exec(conn, "ANALYZE sqlite_schema");
}

// A table of cases on one migrated database per suite, filled with the
// suite's base rows (`Rows` names them); every case runs in a transaction
// that is rolled back however the case ends.
template <class Case, const char* const& Rows>
class CasesOnSharedDatabase : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    db_ = new_database();
    if (db_) exec(*db_, Rows);
  }
  static void TearDownTestSuite() { db_.reset(); }

  struct RollBack {
    Connection& conn;
    ~RollBack() { (void)conn.exec_script("ROLLBACK"); }
  };

  // Begins the case's transaction; the guard rolls it back.
  static RollBack begin_case() {
    exec(*db_, "BEGIN");
    return RollBack{*db_};
  }

  static inline std::unique_ptr<Connection> db_;
};

}  // namespace tallowen::db::schema_test
