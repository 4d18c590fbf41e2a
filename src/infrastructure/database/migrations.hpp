#pragma once
// The schema steps and the runner that brings a database up to date.
// Steps are forward-only; each runs in a transaction of its own and is
// recorded with its SHA-384 checksum, so a released step can never change.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/database/connection.hpp"

namespace tallowen::db {

struct Migration {
  std::int64_t version;
  std::string description;
  std::string_view sql;
  std::array<std::uint8_t, 48> checksum;
};

// The compiled-in steps in ascending order of version.
const std::vector<Migration>& schema_migrations();

// How the steps a database recorded compare with a list of steps:
// - Known: each is in the list with its checksum (the runner takes the
//   database and adds the steps it lacks);
// - Newer: besides known ones, steps after the list's last (a database of a
//   later release);
// - Unknown: a step the list lacks below its last, or one whose checksum
//   differs;
// - Failed: a step recorded as failed.
// Any but Known stops the runner. The first that applies in the order
// Failed, Unknown, Newer, Known.
enum class RecordedSteps { Known, Newer, Unknown, Failed };

// Reads the database's step records ("_schema_migrations", which must
// exist) and compares them. The database error when they cannot be read.
Result<RecordedSteps> compare_recorded_steps(Connection& conn, const std::vector<Migration>& migrations);

// Whether the database's schema objects (tables, indexes, triggers and
// views) are exactly the ones that the steps it recorded make in an empty
// database: the same types, names and tables, and the same SQL token for
// token (spacing, comments and the case of unquoted words aside). The
// recorded steps must be the first steps of the list, at least one, in
// order and each with its checksum; the statistics tables that SQLite's
// ANALYZE makes may be there besides. False when anything differs or the
// recorded steps cannot be made again; the database error when the
// database's schema or step records cannot be read. The schema that a list
// of steps makes is made once (in memory) and kept; any thread.
Result<bool> schema_made_by_recorded_steps(Connection& conn, const std::vector<Migration>& migrations);

// Runs every step that the database has not recorded. Stops with the internal
// error when a recorded step failed before, is unknown to this build or has
// another checksum, or when a step's SQL fails (that step leaves nothing).
Status run_migrations(Connection& conn, const std::vector<Migration>& migrations);

}  // namespace tallowen::db
