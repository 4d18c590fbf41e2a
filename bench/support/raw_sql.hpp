#pragma once
// What the benchmarks that compare a command with its own SQL share: a
// statement prepared once and a run of it that reads every column of every
// row with plain sqlite3 calls, building nothing.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace tallowen::bench {

// Steps the bound statement to its end, reading every column, then resets
// it. `first`, when given, receives the first column of the last row.
// Answers whether the statement ran to its end.
inline bool read_all_rows(sqlite3_stmt* stmt, std::int64_t* first = nullptr) {
  std::int64_t sink = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first != nullptr) *first = sqlite3_column_int64(stmt, 0);
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
        sink += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) != nullptr);
      else
        sink += sqlite3_column_int64(stmt, c);
    }
  }
  benchmark::DoNotOptimize(sink);
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

// A statement prepared once for repeated runs; null when it does not prepare.
inline sqlite3_stmt* prepare_persistent(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

}  // namespace tallowen::bench
