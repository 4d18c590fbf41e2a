#pragma once
// The limits of amounts and quantities, and the sums held within what the
// page can read.
//
// The page holds numbers exactly up to 2^53 - 1 (kLargestExactMinor); a
// larger figure is read as another number or not shown. So:
// - one amount, and one document's total, holds at most kMaxAmountMinor,
//   9,000,000,000,000 minor units (90,000,000,000.00 in a currency of two
//   decimals), about a thousandth of kLargestExactMinor. Chosen so that sums
//   stay exact: the 1,000 lines of one document, and 1,000 documents of a
//   company at the maximum, still add up within kLargestExactMinor, and more
//   than a million documents within the signed 64-bit sums of the database;
// - a scaled quantity (a line's quantity times its scale, a stock change or
//   reorder level) holds at most kLargestExactMinor;
// - sums that the page reads are held within plus or minus
//   kLargestExactMinor (held_add here, the database's checked_sum), so that
//   stored figures from before these limits never fail a read.
// Pure and thread-safe.

#include <cstdint>
#include <string_view>

#include "domain/app_error.hpp"
#include "domain/int128.hpp"

namespace tallowen::money {

inline constexpr std::int64_t kLargestExactMinor = 9'007'199'254'740'991;
inline constexpr std::int64_t kMaxAmountMinor = 9'000'000'000'000;
inline constexpr std::int64_t kMaxScaledQuantity = kLargestExactMinor;

inline constexpr std::string_view amount_limit_message = "This amount is too large.";
inline constexpr std::string_view quantity_limit_message = "This quantity is too large.";

// An amount whose magnitude is at most kMaxAmountMinor; beyond it (either
// sign) the validation error "This amount is too large." on `field`. Signs
// are the caller's own rule. (A range test, never an absolute value: the
// most negative 64-bit value has none.)
inline Status check_amount_limit(std::string_view field, std::int64_t value) {
  if (value < -kMaxAmountMinor || value > kMaxAmountMinor) return fail(AppError::validation(field, amount_limit_message));
  return {};
}

// The same for a scaled quantity and kMaxScaledQuantity: "This quantity is
// too large." on `field`.
inline Status check_quantity_limit(std::string_view field, std::int64_t value) {
  if (value < -kMaxScaledQuantity || value > kMaxScaledQuantity) {
    return fail(AppError::validation(field, quantity_limit_message));
  }
  return {};
}

// a + b, held within -kLargestExactMinor to kLargestExactMinor.
inline std::int64_t held_add(std::int64_t a, std::int64_t b) {
  const int128 sum = static_cast<int128>(a) + b;
  if (sum > kLargestExactMinor) return kLargestExactMinor;
  if (sum < -kLargestExactMinor) return -kLargestExactMinor;
  return static_cast<std::int64_t>(sum);
}

}  // namespace tallowen::money
