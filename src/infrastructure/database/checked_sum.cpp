#include "infrastructure/database/checked_sum.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "domain/int128.hpp"
#include "domain/money/limits.hpp"

namespace tallowen::db {

namespace {

// SQLite hands out aggregate memory aligned for 8 bytes only, so the 128-bit
// total is kept as bytes and copied in and out.
struct CheckedSumState {
  unsigned char total[sizeof(int128)];
  bool any;
};

int128 total_of(const CheckedSumState& state) {
  int128 total;
  std::memcpy(&total, state.total, sizeof total);
  return total;
}

void checked_sum_step(sqlite3_context* context, int, sqlite3_value** values) {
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
  const auto* state = static_cast<CheckedSumState*>(sqlite3_aggregate_context(context, 0));
  if (state == nullptr || !state->any) {
    sqlite3_result_null(context);
    return;
  }
  const int128 held = std::clamp<int128>(total_of(*state), -money::kLargestExactMinor, money::kLargestExactMinor);
  sqlite3_result_int64(context, static_cast<std::int64_t>(held));
}

}  // namespace

int register_checked_sum(sqlite3* db) {
  return sqlite3_create_function_v2(db, "checked_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, nullptr, checked_sum_step, checked_sum_final, nullptr);
}

}  // namespace tallowen::db
