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

// Runs every step that the database has not recorded. Stops with the internal
// error when a recorded step failed before, is unknown to this build or has
// another checksum, or when a step's SQL fails (that step leaves nothing).
Status run_migrations(Connection& conn, const std::vector<Migration>& migrations);

}  // namespace tallowen::db
