/*
 * Adds to a SQLite connection an aggregate that sums in 128 bits, and two scalar functions that
 * keep the same sum as a stored partial value. The aggregate gathers its total in memory that
 * SQLite owns for each group, and both it and the scalar total clamp only at the very end. Partial
 * sums stay exact until then, so the order of adding does not change the result.
 */
#include "infrastructure/database/checked_sum.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "domain/int128.hpp"
#include "domain/money/limits.hpp"

namespace tallowen::db {

namespace {

// SQLite hands out aggregate memory aligned for 8 bytes only, so the 128-bit
// total is kept as bytes and copied in and out.
struct CheckedSumState {
  // A plain int128 member could need 16-byte alignment; a byte array needs none.
  unsigned char total[sizeof(int128)];
  bool any;
};

int128 total_of(const CheckedSumState& state) {
  int128 total;
  std::memcpy(&total, state.total, sizeof total);
  return total;
}

// Clamping to plus or minus 2^53 - 1 comes first and makes the cast to 64 bits lossless: a total
// of 2^60 comes out as 9007199254740991.
void result_held(sqlite3_context* context, int128 total) {
  const int128 held = std::clamp<int128>(total, -money::kLargestExactMinor, money::kLargestExactMinor);
  sqlite3_result_int64(context, static_cast<std::int64_t>(held));
}

void checked_sum_step(sqlite3_context* context, int, sqlite3_value** values) {
  // Leaving before the state is requested means that a group of NULLs alone allocates nothing.
  if (sqlite3_value_type(values[0]) == SQLITE_NULL) return;
  auto* state = static_cast<CheckedSumState*>(sqlite3_aggregate_context(context, sizeof(CheckedSumState)));
  if (state == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  // The memory starts zeroed: a total of 0, no value yet.
  const int128 total = total_of(*state) + sqlite3_value_int64(values[0]);
  std::memcpy(state->total, &total, sizeof total);
  state->any = true;
}

void checked_sum_final(sqlite3_context* context) {
  // A size of 0 asks for the existing state without allocating: null means that no step stored a
  // value, and the result is NULL, not 0.
  const auto* state = static_cast<CheckedSumState*>(sqlite3_aggregate_context(context, 0));
  if (state == nullptr || !state->any) {
    sqlite3_result_null(context);
    return;
  }
  result_held(context, total_of(*state));
}

// A partial sum: nothing (NULL), a value, or the 16 bytes of a sum beyond
// 64 bits. False for a blob of another size.
bool read_partial(sqlite3_value* value, std::optional<int128>& out) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      out.reset();
      return true;
    case SQLITE_BLOB: {
      // The size is checked before the copy, which reads exactly 16 bytes in the machine's own
      // byte order, as checked_sum_add wrote them.
      if (sqlite3_value_bytes(value) != static_cast<int>(sizeof(int128))) return false;
      int128 whole;
      std::memcpy(&whole, sqlite3_value_blob(value), sizeof whole);
      out = whole;
      return true;
    }
    default:
      // Other types go through SQLite's integer conversion, the same one that the aggregate's step
      // uses.
      out = sqlite3_value_int64(value);
      return true;
  }
}

constexpr const char* not_a_partial_sum = "checked_sum_add: not a partial sum";

void checked_sum_add(sqlite3_context* context, int, sqlite3_value** values) {
  std::optional<int128> a, b;
  if (!read_partial(values[0], a) || !read_partial(values[1], b)) {
    sqlite3_result_error(context, not_a_partial_sum, -1);
    return;
  }
  if (!a && !b) {
    sqlite3_result_null(context);
    return;
  }
  // One NULL side counts as 0; two were answered above.
  const int128 sum = a.value_or(0) + b.value_or(0);
  // 2^63 - 1 plus 1 no longer fits and becomes a blob; adding -1 to that blob gives an integer
  // again.
  if (sum >= std::numeric_limits<std::int64_t>::min() && sum <= std::numeric_limits<std::int64_t>::max()) {
    sqlite3_result_int64(context, static_cast<std::int64_t>(sum));
    return;
  }
  // Two 64-bit values, or sums of fewer than 2^64 of them, stay far inside
  // 128 bits.
  sqlite3_result_blob(context, &sum, sizeof sum, SQLITE_TRANSIENT);
}

void checked_sum_total(sqlite3_context* context, int, sqlite3_value** values) {
  std::optional<int128> partial;
  if (!read_partial(values[0], partial)) {
    sqlite3_result_error(context, not_a_partial_sum, -1);
    return;
  }
  if (!partial) {
    sqlite3_result_null(context);
    return;
  }
  result_held(context, *partial);
}

}  // namespace

int register_checked_sum(sqlite3* db) {
  constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  // An aggregate is registered with step and final callbacks and no scalar one; the two functions
  // below do the reverse.
  int rc = sqlite3_create_function_v2(db, "checked_sum", 1, flags, nullptr, nullptr, checked_sum_step,
                                      checked_sum_final, nullptr);
  // Each registration runs only if the one before succeeded, so the first error code is the one
  // returned.
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "checked_sum_add", 2, flags, nullptr, checked_sum_add, nullptr, nullptr,
                                    nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "checked_sum_total", 1, flags, nullptr, checked_sum_total, nullptr, nullptr,
                                    nullptr);
  return rc;
}

}  // namespace tallowen::db
