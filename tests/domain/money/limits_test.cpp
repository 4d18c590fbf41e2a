// The amount and quantity limits and the sums held within what the page reads.

#include "domain/money/limits.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tallowen::money {
namespace {

// The two ends of the 64-bit range lie far outside both limits, and kMin has no positive
// counterpart in the type, so a check that took its absolute value could not handle it.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The same value goes through both checks because their bounds differ. Amounts are accepted up to
// 9,000,000,000,000 either way and quantities up to 9,007,199,254,740,991, which is 2^53 - 1; both
// bounds are inclusive. So 9,000,000,000,001 is refused as an amount but still taken as a
// quantity.
TEST(MoneyLimits, BoundBothSignsOfAmountsAndQuantities) {
  const struct {
    std::int64_t value;
    bool amount_ok;
    bool quantity_ok;
  } cases[] = {
      {0, true, true},
      {9'000'000'000'000, true, true},
      {-9'000'000'000'000, true, true},
      {9'000'000'000'001, false, true},
      {-9'000'000'000'001, false, true},
      {9'007'199'254'740'991, false, true},
      {-9'007'199'254'740'991, false, true},
      {9'007'199'254'740'992, false, false},
      {-9'007'199'254'740'992, false, false},
      {kMax, false, false},
      {kMin, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto amount = check_amount_limit("amountMinor", c.value);
    EXPECT_EQ(amount.has_value(), c.amount_ok);
    // The error is read only after a refusal, since an accepted value carries none.
    if (!amount) {
      EXPECT_EQ(amount.error(), AppError::validation("amountMinor", "This amount is too large."));
    }
    const auto quantity = check_quantity_limit("quantity", c.value);
    EXPECT_EQ(quantity.has_value(), c.quantity_ok);
    if (!quantity) {
      EXPECT_EQ(quantity.error(), AppError::validation("quantity", "This quantity is too large."));
    }
  }
}

TEST(MoneyLimits, HeldAddStaysWithinThePagesExactIntegers) {
  EXPECT_EQ(held_add(2, 3), 5);
  EXPECT_EQ(held_add(-2, -3), -5);
  EXPECT_EQ(held_add(kLargestExactMinor, 0), kLargestExactMinor);
  EXPECT_EQ(held_add(kLargestExactMinor, 1), kLargestExactMinor);
  EXPECT_EQ(held_add(-kLargestExactMinor, -1), -kLargestExactMinor);
  EXPECT_EQ(held_add(kMax, kMax), kLargestExactMinor);
  EXPECT_EQ(held_add(kMin, kMin), -kLargestExactMinor);
  // The bound applies to the true sum, not to the operands. Bounding kMax and kMin first would
  // make them cancel to 0 instead of -1.
  EXPECT_EQ(held_add(kMax, kMin), -1);
  // Sums stay exact: 1,000 lines or documents at the amount limit.
  std::int64_t sum = 0;
  // Each result is fed back in, so a bound reached at any step would leave the total short of the
  // plain product.
  for (int i = 0; i < 1'000; ++i) sum = held_add(sum, kMaxAmountMinor);
  EXPECT_EQ(sum, 1'000 * kMaxAmountMinor);
}

}  // namespace
}  // namespace tallowen::money
