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
//
// The same sum kept in a table, a value at a time (a running total per key,
// updated by an upsert), is made of two scalar functions added with it:
// - checked_sum_add(a, b): the exact sum of two partial sums, each NULL, a
//   value (taken as a 64-bit integer, as checked_sum takes it) or a partial
//   sum made by this function. NULL when both are NULL; otherwise an integer
//   while the sum fits 64 bits, and beyond that a 16-byte blob holding it
//   whole. A blob of any other size fails the statement.
// - checked_sum_total(p): a partial sum as checked_sum answers it: NULL
//   stays NULL; the sum is held within plus or minus kLargestExactMinor.
// So checked_sum_total of the values folded by checked_sum_add, in any
// order, is checked_sum of the same values.

#include <sqlite3.h>

namespace tallowen::db {

// Adds checked_sum, checked_sum_add and checked_sum_total to the connection;
// SQLite's result code.
int register_checked_sum(sqlite3* db);

}  // namespace tallowen::db
