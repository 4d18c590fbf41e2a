#pragma once
// What a failed statement broke, for a writer whose unique key settles a race
// and that answers that itself instead of the database error.

#include <sqlite3.h>

#include "infrastructure/database/connection.hpp"

namespace tallowen::db {

// True when the statement that failed last on the connection broke a UNIQUE
// constraint or index.
inline bool last_error_is_unique_violation(const Connection& conn) {
  return sqlite3_extended_errcode(conn.handle()) == SQLITE_CONSTRAINT_UNIQUE;
}

}  // namespace tallowen::db
