#pragma once
// Checked integer arithmetic for money. Amounts are signed 64-bit minor
// units; products and quotients are formed in signed 128-bit arithmetic and
// brought back to 64 bits with a range check. Any result outside the signed
// 64-bit range is the internal error, never a wrapped or clipped figure.

#include <cstdint>
#include <limits>

#include "domain/app_error.hpp"
#include "domain/int128.hpp"

namespace tallowen::money {

using tallowen::int128;

inline constexpr std::int64_t kMinMinor = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kMaxMinor = std::numeric_limits<std::int64_t>::max();

// The 128-bit value as a 64-bit amount, or the internal error.
inline Result<std::int64_t> narrow(int128 value) {
  if (value < kMinMinor || value > kMaxMinor) return fail(AppError::internal());
  return static_cast<std::int64_t>(value);
}

inline Result<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
  return narrow(static_cast<int128>(a) + b);
}

inline Result<std::int64_t> checked_sub(std::int64_t a, std::int64_t b) {
  return narrow(static_cast<int128>(a) - b);
}

inline Result<std::int64_t> checked_mul(std::int64_t a, std::int64_t b) {
  return narrow(static_cast<int128>(a) * b);
}

}  // namespace tallowen::money
