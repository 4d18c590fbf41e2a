/*
 * Tests the money basics: how many decimals a currency has, how a typed currency code is cleaned
 * or refused, and how arithmetic on minor units behaves at the edges of its range. The code and
 * arithmetic functions return a result that holds either a value or an AppError, so the tests
 * compare with both.
 */
#include "domain/money/currency.hpp"
#include "domain/validation/validators.hpp"

#include <gtest/gtest.h>

#include <string>

#include "domain/money/arithmetic.hpp"

namespace tallowen::money {
namespace {

// Lookup ignores case but does not trim, so " JPY" misses the table and gets the default of 2
// where "JPY" gives 0. Text with stray spaces has to be normalized before it comes here.
TEST(CurrencyExponent, FollowsTheOneTable) {
  const struct {
    const char* code;
    int digits;
  } cases[] = {
      {"BHD", 3}, {"JOD", 3}, {"KWD", 3}, {"OMR", 3}, {"TND", 3},  // three decimals
      {"JPY", 0}, {"KRW", 0},                                      // none
      {"EUR", 2}, {"USD", 2}, {"GBP", 2}, {"CLP", 2}, {"XYZ", 2},  // everything else
      {"jpy", 0}, {"Kwd", 3},                                      // either case
      {"", 2},    {"JPYX", 2}, {" JPY", 2},                        // not a code: the default
  };
  for (const auto& c : cases) {
    EXPECT_EQ(currency_exponent(c.code), c.digits) << '"' << c.code << '"';
  }
}

TEST(CurrencyCodeNormalization, TrimsUnicodeWhiteSpaceAndUpperCases) {
  const struct {
    const char* text;
    const char* code;
  } cases[] = {
      {"EUR", "EUR"},
      {"  eur ", "EUR"},
      {"\t\n uSd\r\v\f", "USD"},
      {"\u00A0jpy\u3000", "JPY"},          // no-break space, ideographic space
      {"\u2028\u2003kwd\u202F\u0085", "KWD"},  // line separator, em space, narrow no-break, next line
  };
  for (const auto& c : cases) {
    auto result = validation::normalize_currency_code(c.text);
    ASSERT_TRUE(result.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*result, c.code);
  }
}

TEST(CurrencyCodeNormalization, RefusesAnythingButThreeAsciiLetters) {
  const char* refused[] = {
      "",      "   ",   "EU",      "EURO",        "EU1",
      "E R",   "E-R",   "\xC3\x89UR",  // É: a non-ASCII letter
      "\u200BEUR",                     // zero-width space is not white space
      "EU\xC2",                        // cut-off UTF-8 at the end
      "\xE3\x80",                      // cut-off ideographic space alone
  };
  for (const char* text : refused) {
    auto result = validation::normalize_currency_code(text);
    // ASSERT stops the test before error() is read from a result that holds a value. Cut-off UTF-8
    // must end in this same refusal and not in a read past the end of the text.
    ASSERT_FALSE(result.has_value()) << '"' << text << '"';
    EXPECT_EQ(result.error(), AppError::validation("currencyCode", "Use a three-letter ISO currency code."));
  }
}

// The negative end reaches one further than the positive one, so 0 - kMinMinor and kMinMinor * -1
// both fail. For products, 2^32 * 2^30 = 2^62 still fits in a signed 64-bit number, while 2^32 *
// 2^31 = 2^63 is one too large.
TEST(CurrencyArithmetic, OverflowIsTheInternalErrorNeverAWrap) {
  EXPECT_EQ(checked_add(kMaxMinor - 1, 1), kMaxMinor);
  EXPECT_EQ(checked_add(kMaxMinor, 1), fail(AppError::internal()));
  EXPECT_EQ(checked_add(kMinMinor, -1), fail(AppError::internal()));
  EXPECT_EQ(checked_sub(kMinMinor + 1, 1), kMinMinor);
  EXPECT_EQ(checked_sub(kMinMinor, 1), fail(AppError::internal()));
  EXPECT_EQ(checked_sub(0, kMinMinor), fail(AppError::internal()));
  EXPECT_EQ(checked_mul(kMinMinor, 1), kMinMinor);
  EXPECT_EQ(checked_mul(kMinMinor, -1), fail(AppError::internal()));
  EXPECT_EQ(checked_mul(std::int64_t{1} << 32, std::int64_t{1} << 30), std::int64_t{1} << 62);
  EXPECT_EQ(checked_mul(std::int64_t{1} << 32, std::int64_t{1} << 31), fail(AppError::internal()));
  // The cast comes before the addition, so the sum is formed in 128 bits and narrow() gets the
  // true value, one above the limit.
  EXPECT_EQ(narrow(static_cast<int128>(kMaxMinor) + 1), fail(AppError::internal()));
  EXPECT_EQ(narrow(static_cast<int128>(kMinMinor)), kMinMinor);
}

}  // namespace
}  // namespace tallowen::money
