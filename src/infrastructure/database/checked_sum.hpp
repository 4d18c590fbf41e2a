#pragma once
// The SQL aggregate checked_sum(x), which Connection::open adds to every
// connection. Every sum of amounts or quantities that the program reads uses
// it instead of SUM, which fails its statement with "integer overflow" once
// a sum leaves the signed 64-bit range.
//
// checked_sum(x) skips NULLs and is NULL when no value is left (as SUM is);
// otherwise it is the exact sum of the values taken as 64-bit integers
// (formed in 128 bits, which no number of rows overflows), held within
// plus or minus money::kLargestExactMinor (2^53 - 1, the largest integer the
// page reads exactly). It never fails a statement. Deterministic and
// innocuous; a connection runs it on its own thread.

#include <sqlite3.h>

namespace tallowen::db {

// Adds checked_sum to the connection; SQLite's result code.
int register_checked_sum(sqlite3* db);

}  // namespace tallowen::db
