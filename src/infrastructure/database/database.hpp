#pragma once
// The database start: opens the pool on the database file, puts it in
// write-ahead logging (readers and writers never block each other), brings
// the schema up to date and makes sure the installation has its identity;
// from then on the pool's connections keep the query planner's statistics
// up to date.

#include <memory>
#include <string>

#include "infrastructure/database/migrations.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::db {

// The oldest SQLite library whose SQL features the schema and queries use.
inline constexpr int minimum_sqlite_version = 3038000;

Result<std::shared_ptr<Pool>> initialize_database(const std::string& path, PoolOptions options = {});

// The same, with another list of schema steps (for tests of the runner).
Result<std::shared_ptr<Pool>> initialize_database(const std::string& path, const std::vector<Migration>& migrations,
                                                  PoolOptions options = {});

Status register_installation(Pool& pool);

}  // namespace tallowen::db
