/*
 * Exercises the invoice calculator from the bottom up: rounded division, basis points, the
 * document discount and its split over lines, then whole documents. Small builder functions make
 * inputs that are valid apart from what a test changes, and shared error constants hold the
 * expected refusals. Parameterized tables pass whole documents to calculate_document and compare
 * either the complete result or the first error. The last part checks boundary values that must
 * pass, arithmetic rules over generated documents, and that a calculation leaves its input alone.
 */
#include "domain/invoice/calculator.hpp"

#include "domain/money/limits.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tallowen::invoice {
namespace {

using money::int128;

// The 64-bit extremes test the arithmetic guards; the business limits further down are separate
// values. kMin has no positive counterpart in 64 bits, which makes it a useful input wherever code
// might negate or take an absolute value.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto Ex = TaxCalculationType::Exclusive;
constexpr auto In = TaxCalculationType::Inclusive;

// The quantity is a scaled integer: quantity_scaled divided by scale gives the units. line(2'500,
// 1'000, 1'999) is 2.5 units at 1'999, or 4'997.5, which the calculator rounds to 4'998. Discount
// and tax are in basis points, so 600 means 6%. The braces fill the struct by position, so the
// argument order must follow its field order.
CalculateLineInput line(std::int64_t quantity_scaled, std::int64_t scale, std::int64_t price,
                        std::int64_t discount = 0, std::int64_t tax = 0, TaxCalculationType type = Ex) {
  return {quantity_scaled, scale, price, discount, tax, type};
}

// The defaults describe a document with no discount, shipping or rounding, so a test spells out
// only what it needs. Value is an amount for a Fixed discount and basis points for a Percentage
// one.
CalculateInvoiceInput document(std::vector<CalculateLineInput> lines, DiscountType type = DiscountType::None,
                               std::int64_t value = 0, std::int64_t shipping = 0, std::int64_t rounding = 0,
                               std::string currency = "EUR") {
  return {std::move(currency), std::move(lines), type, value, shipping, rounding};
}

// One unit at 100 passes the line checks, which leaves the currency as the sole reason for a
// refusal.
CalculateInvoiceInput with_currency(std::string currency) {
  return document({line(1, 1, 100)}, DiscountType::None, 0, 0, 0, std::move(currency));
}
CalculateInvoiceInput with_rounding(std::int64_t rounding) {
  return document({line(1, 1, 100)}, DiscountType::None, 0, 0, rounding);
}
CalculateInvoiceInput with_line(CalculateLineInput l) { return document({l}); }

// The lines are identical and worth 1 each, so the subtotal equals the count. That suits both the
// line count limit and the tie rule of the discount split.
CalculateInvoiceInput many_lines(std::size_t count) {
  return document(std::vector<CalculateLineInput>(count, line(1, 1, 1)));
}

AppError invalid(const char* field, const char* message) { return AppError::validation(field, message); }

const AppError kNoLines = invalid("lines", "Add at least one line item.");
const AppError kTooManyLines = invalid("lines", "A document cannot contain more than 1000 line items.");
const AppError kNegativeCharge = invalid("total", "Discounts and charges cannot be negative.");
const AppError kRounding = invalid("roundingMinor", "The rounding adjustment is outside the supported range.");
const AppError kCurrency = invalid("currencyCode", "Use a three-letter ISO currency code.");
const AppError kQuantity = invalid("quantity", "Quantity and its scale must be greater than zero.");
const AppError kPrice = invalid("unitPriceMinor", "Unit price cannot be negative.");
// Three inputs share this error but not the same bound. A line discount may reach 10'000 basis
// points, while a tax rate and a percentage document discount may reach 1'000'000.
const AppError kRate = invalid("rate", "Rate is outside the supported range.");
const AppError kNoneWithValue =
    invalid("documentDiscountValue", "A document without a discount must use a zero value.");
// Equality is allowed: 500 off a sum of 500 passes and 501 is refused.
const AppError kDiscountTooLarge =
    invalid("documentDiscountValue", "The document discount cannot exceed the discounted line subtotal.");
// The tests get this one by calling allocate_document_discount directly. In a whole document a
// positive fixed discount over a zero sum already fails as too large, before any split takes
// place.
const AppError kZeroValueLines = invalid("documentDiscountValue", "A discount cannot be applied to zero-value lines.");
const AppError kNegativeTotal = invalid("total", "The document total cannot be negative.");
const AppError kScale = invalid("scale", "Scale must be greater than zero.");
// Marks a result that the 64-bit arithmetic cannot hold, as opposed to input that breaks a rule.
// The whole-document tables expect validation errors throughout, because the amount limits are
// checked before such an overflow can arise.
const AppError kInternal = AppError::internal();

// The amount and quantity limits, and their refusals.
constexpr std::int64_t kLimit = money::kMaxAmountMinor;
// This bounds the scaled integer, not the number of units. line(kMax, 1'000'000, 1) is therefore
// refused although the scale would shrink it, and kQuantityLimit itself passes at that scale.
constexpr std::int64_t kQuantityLimit = money::kMaxScaledQuantity;
// Four fields share one message, so the field is what tells these refusals apart. A price of
// kLimit + 1 is reported on the price, whereas two units at kLimit / 2 + 1 are reported on the
// total, since that price is acceptable by itself.
const AppError kPriceTooLarge = invalid("unitPriceMinor", "This amount is too large.");
const AppError kShippingTooLarge = invalid("shippingMinor", "This amount is too large.");
const AppError kDiscountValueTooLarge = invalid("documentDiscountValue", "This amount is too large.");
const AppError kTotalTooLarge = invalid("total", "This amount is too large.");
const AppError kQuantityTooLarge = invalid("quantity", "This quantity is too large.");

}  // namespace

// Readable failure output for the records compared below.
void PrintTo(const LineAmounts& a, std::ostream* os) {
  *os << "{subtotal " << a.subtotal_minor << ", discount " << a.discount_minor << ", share "
      << a.document_discount_minor << ", taxable " << a.taxable_minor << ", tax " << a.tax_minor << ", total "
      << a.total_minor << "}";
}

// GoogleTest finds PrintTo through argument-dependent lookup, so a printer has to sit in the
// namespace of the type it prints. Without one, a failed comparison falls back to a dump of raw
// bytes.
void PrintTo(const DocumentCalculation& c, std::ostream* os) {
  *os << c.currency_code << " lines [";
  for (const LineAmounts& a : c.lines) PrintTo(a, os);
  *os << "] subtotal " << c.subtotal_minor << ", line discount " << c.line_discount_minor << ", document discount "
      << c.document_discount_minor << ", tax " << c.tax_minor << ", shipping " << c.shipping_minor << ", rounding "
      << c.rounding_minor << ", total " << c.total_minor;
}

}  // namespace tallowen::invoice

namespace tallowen {
// The namespace is reopened for this overload so that lookup on an AppError argument can find it.
void PrintTo(const AppError& e, std::ostream* os) { *os << e.diagnostic(); }
}  // namespace tallowen

namespace tallowen::invoice {
namespace {

// ---------------------------------------------------------------------------
// Rounding primitives

TEST(CalculatorDivideRounded, RoundsHalfAwayFromZero) {
  // Halves move away from zero on both sides: 14 / 4 is 3.5 and gives 4, and -14 / 4 gives -4.
  // kMax is odd, so kMax / 2 is an exact half and rounds up to one more than the truncated
  // quotient. In the 128-bit rows a remainder of 4'999 out of 10'000 stays just under a half, so
  // the quotient remains exactly at the edge of the range.
  const struct {
    int128 numerator;
    int128 divisor;
    std::int64_t quotient;
  } cases[] = {
      {0, 7, 0},     {7, 7, 1},     {1, 2, 1},     {-1, 2, -1},   {3, 2, 2},   {-3, 2, -2},
      {5, 10, 1},    {4, 10, 0},    {-5, 10, -1},  {-4, 10, 0},   {15, 10, 2}, {-15, 10, -2},
      {1, 3, 0},     {2, 3, 1},     {-1, 3, 0},    {-2, 3, -1},   {14, 4, 4},  {-14, 4, -4},
      {13, 4, 3},    {-13, 4, -3},
      // Edges of the 64-bit range with 64-bit numerators.
      {kMax, 1, kMax},
      {kMax, 2, kMax / 2 + 1},
      {kMin, 2, kMin / 2},
      {kMin + 1, 2, kMin / 2},
      {kMax, kMax, 1},
      {kMin, kMax, -1},
      {kMax - 1, kMax, 1},
      {kMax / 2, kMax, 0},
      {-(kMax / 2) - 1, kMax, -1},
      // Edges of the 64-bit range, reached through 128-bit numerators.
      {static_cast<int128>(kMax) * 10'000 + 4'999, 10'000, kMax},
      {static_cast<int128>(kMin) * 10'000 - 4'999, 10'000, kMin},
      {static_cast<int128>(kMin), 1, kMin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(divide_rounded(c.numerator, c.divisor), c.quotient)
        << static_cast<long long>(c.numerator) << " / " << static_cast<long long>(c.divisor);
  }
}

TEST(CalculatorDivideRounded, QuotientOutside64BitsIsInternal) {
  // Shifting 1 by 127 would not fit a signed 128-bit integer, so the maximum is put together from
  // two halves: (2^126 - 1) + 2^126. The minimum is then one below its negation.
  constexpr int128 kMax128 = ((static_cast<int128>(1) << 126) - 1) + (static_cast<int128>(1) << 126);  // 2^127 - 1
  constexpr int128 kMin128 = -kMax128 - 1;
  // The range has to be judged after rounding. kMax * 10'000 + 5'000 truncates to kMax, which
  // fits, but its half unit rounds to kMax + 1, which does not. The last rows show that dividing a
  // 128-bit extreme by 2 or 3 still leaves it far outside 64 bits.
  const struct {
    int128 numerator;
    int128 divisor;
  } cases[] = {
      {static_cast<int128>(kMax) + 1, 1},
      {static_cast<int128>(kMin) - 1, 1},
      {static_cast<int128>(kMax) * 10'000 + 5'000, 10'000},  // rounds up past the top
      {static_cast<int128>(kMin) * 10'000 - 5'000, 10'000},  // rounds down past the bottom
      {kMax128, 1},
      {kMin128, 1},
      {kMax128, 2},
      {kMin128, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(divide_rounded(c.numerator, c.divisor), fail(kInternal));
}

// The divisor is checked before anything is computed. kMin / -1 would be 2^63, one past the 64-bit
// maximum, yet the answer is the scale error and not the internal one.
TEST(CalculatorDivideRounded, RefusesADivisorOfZeroOrLess) {
  EXPECT_EQ(divide_rounded(10, 0), fail(kScale));
  EXPECT_EQ(divide_rounded(10, -1), fail(kScale));
  EXPECT_EQ(divide_rounded(static_cast<int128>(kMin), -1), fail(kScale));
}

// The result is amount * rate / 10'000, so 1'000 at 600 gives 60. kMax at 10'000 must come back
// unchanged although the product is far beyond 64 bits, which means the multiplication has to be
// done in a wider type. A single basis point more than the whole pushes kMin out of range.
TEST(CalculatorApplyBasisPoints, RoundsHalfAwayFromZeroAndGuardsTheRange) {
  EXPECT_EQ(apply_basis_points(1, 5'000), 1);
  EXPECT_EQ(apply_basis_points(-1, 5'000), -1);
  EXPECT_EQ(apply_basis_points(1, 4'999), 0);
  EXPECT_EQ(apply_basis_points(5, 1'000), 1);  // 0.5
  EXPECT_EQ(apply_basis_points(-5, 1'000), -1);
  EXPECT_EQ(apply_basis_points(1'000, 600), 60);
  EXPECT_EQ(apply_basis_points(kMax, 10'000), kMax);
  EXPECT_EQ(apply_basis_points(kMin, 10'000), kMin);
  EXPECT_EQ(apply_basis_points(kMax, 1'000'000), fail(kInternal));
  EXPECT_EQ(apply_basis_points(kMin, 10'001), fail(kInternal));
}

// ---------------------------------------------------------------------------
// Document discount

TEST(CalculatorDocumentDiscount, ResolvesEachType) {
  // The arguments are the type, its value and the sum of the discounted lines. With None a
  // non-zero value is refused, not ignored.
  EXPECT_EQ(resolve_document_discount(DiscountType::None, 0, 500), 0);
  EXPECT_EQ(resolve_document_discount(DiscountType::None, 5, 500), fail(kNoneWithValue));
  EXPECT_EQ(resolve_document_discount(DiscountType::Fixed, 0, 500), 0);
  EXPECT_EQ(resolve_document_discount(DiscountType::Fixed, 500, 500), 500);
  EXPECT_EQ(resolve_document_discount(DiscountType::Fixed, 501, 500), fail(kDiscountTooLarge));
  // 10% of 5 is 0.5, which rounds to a full unit.
  EXPECT_EQ(resolve_document_discount(DiscountType::Percentage, 1'000, 5), 1);
  EXPECT_EQ(resolve_document_discount(DiscountType::Percentage, 10'000, 5), 5);
  // 100.1% of 5 is 5.005, which rounds to the sum itself and so passes.
  EXPECT_EQ(resolve_document_discount(DiscountType::Percentage, 10'010, 5), 5);
  // The limit is applied to the rounded amount, not to the rate: 110% of 5 is 5.5, becomes 6 and
  // exceeds 5. The rate check alone would let 11'000 through, as it stops at 1'000'000.
  EXPECT_EQ(resolve_document_discount(DiscountType::Percentage, 11'000, 5), fail(kDiscountTooLarge));
  EXPECT_EQ(resolve_document_discount(DiscountType::Percentage, 1'000'001, 5), fail(kRate));
  EXPECT_EQ(resolve_document_discount(DiscountType::Percentage, -1, 5), fail(kRate));
  // A rate of 1'000'000 multiplies by 100, so the result is about ten times kMax. The overflow is
  // detected before the amount could be compared with the sum, hence the internal error here.
  EXPECT_EQ(resolve_document_discount(DiscountType::Percentage, 1'000'000, kMax / 10), fail(kInternal));
  // A fixed amount over a zero sum is refused as too large.
  EXPECT_EQ(resolve_document_discount(DiscountType::Fixed, 1, 0), fail(kDiscountTooLarge));
}

// Each line first gets amount * line / sum, truncated, and the units left over go to the largest
// remainders. For 10 over 300, 200 and 100 the truncated shares are 5, 3 and 1 with remainders 0,
// 200 and 400, so the spare unit goes to the third line and gives 5, 3, 2. Equal remainders favour
// the lower index, which turns 100 over three equal lines into 34, 33, 33.
TEST(CalculatorAllocation, LargestRemainderWithTiesToTheEarlierLine) {
  const struct {
    const char* name;
    std::int64_t amount;
    std::vector<std::int64_t> discounted;
    std::vector<std::int64_t> shares;
  } cases[] = {
      {"equal thirds", 100, {100, 100, 100}, {34, 33, 33}},
      {"remainders 0, 200, 400", 10, {300, 200, 100}, {5, 3, 2}},
      {"two units over three equal lines", 2, {1, 1, 1}, {1, 1, 0}},
      {"three units over four equal lines", 3, {7, 7, 7, 7}, {1, 1, 1, 0}},
      {"larger remainder on the later line", 1, {1, 2}, {0, 1}},
      {"tie behind a larger remainder", 2, {2, 1, 1, 2}, {1, 0, 0, 1}},
      {"exact split", 60, {10, 20, 30}, {10, 20, 30}},
      {"zero amount", 0, {5, 0, 7}, {0, 0, 0}},
      {"zero amount, zero lines", 0, {0, 0}, {0, 0}},
      {"zero amount, no lines", 0, {}, {}},
      {"zero-value line gets nothing", 7, {0, 10, 0, 4}, {0, 5, 0, 2}},
      {"whole sum on one line", kMax, {kMax}, {kMax}},
      {"whole range over two lines", kMax, {kMax - 1, 1}, {kMax - 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shares = allocate_document_discount(c.amount, c.discounted);
    // A failed ASSERT leaves the test before the empty result is dereferenced. The streamed text
    // is evaluated only on failure, so error() is not called on a result that holds a value.
    ASSERT_TRUE(shares.has_value()) << shares.error().diagnostic();
    EXPECT_EQ(*shares, c.shares);
  }
}

// A positive amount needs a positive sum to be split over, so no lines, all zeros, and 3 with -3
// get the same answer. In the last case the sum is 3: the products -2, -2 and 10 truncate to 0, 0
// and 3, which is already more than the amount of 2.
TEST(CalculatorAllocation, RefusesZeroValueLinesAndGuardsOverflow) {
  EXPECT_EQ(allocate_document_discount(5, std::vector<std::int64_t>{}), fail(kZeroValueLines));
  EXPECT_EQ(allocate_document_discount(5, std::vector<std::int64_t>{0, 0}), fail(kZeroValueLines));
  EXPECT_EQ(allocate_document_discount(5, std::vector<std::int64_t>{3, -3}), fail(kZeroValueLines));
  // The sum of the lines is kMax + 1, which no longer fits 64 bits, so the split stops there.
  EXPECT_EQ(allocate_document_discount(1, std::vector<std::int64_t>{kMax, 1}), fail(kInternal));
  // Truncating negative products toward zero can hand out more than the
  // amount; that cannot be given back. (Never reached from a document: its
  // discounted line amounts are never negative.)
  EXPECT_EQ(allocate_document_discount(2, std::vector<std::int64_t>{-1, -1, 5}), fail(kInternal));
}

// ---------------------------------------------------------------------------
// Whole documents: worked examples

struct Example {
  // The name becomes part of the GoogleTest test name, so it must be unique within its suite and
  // contain only letters, digits and underscores.
  const char* name;
  CalculateInvoiceInput input;
  DocumentCalculation expected;
};

// Prints the name alone, which keeps test listings and failure headers short; the figures show up
// in the failed comparison.
void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class CalculatorExample : public ::testing::TestWithParam<Example> {};

TEST_P(CalculatorExample, GivesTheExpectedFigures) {
  // MixedDocument shows the order of the steps. 2.5 * 1'999 rounds to 4'998, less 10% (500) leaves
  // 4'498, and the 3'000 of the second line brings the sum to 7'498. 5% of that rounds to 375,
  // split 225 and 150. Line one is taxed on 4'273, giving 812. Line two keeps 2'850 as its total,
  // of which 186 is tax. 5'085 + 2'850 + 500 - 3 makes 8'432.
  auto result = calculate_document(GetParam().input);
  ASSERT_TRUE(result.has_value()) << result.error().diagnostic();
  // Compares the complete record, so a wrong figure on one line fails even when the document
  // totals agree.
  EXPECT_EQ(*result, GetParam().expected);
}

//                                  subtotal discount share taxable tax total
// DocumentCalculation: code, lines, subtotal, line discount, document discount, tax, shipping, rounding, total
INSTANTIATE_TEST_SUITE_P(
    Documents, CalculatorExample,
    ::testing::Values(
        Example{"HalfUnitRoundsUp", document({line(1, 2, 1)}),
                {"EUR", {{1, 0, 0, 1, 0, 1}}, 1, 0, 0, 0, 0, 0, 1}},
        Example{"ThirdOfAUnitRoundsDown", document({line(1, 3, 1)}),
                {"EUR", {{0, 0, 0, 0, 0, 0}}, 0, 0, 0, 0, 0, 0, 0}},
        Example{"HalfDiscountOnOneUnitTakesIt", document({line(1, 1, 1, 5'000)}),
                {"EUR", {{1, 1, 0, 0, 0, 0}}, 1, 1, 0, 0, 0, 0, 0}},
        Example{"ExclusiveTax", document({line(1, 1, 1'000, 0, 600, Ex)}),
                {"EUR", {{1'000, 0, 0, 1'000, 60, 1'060}}, 1'000, 0, 0, 60, 0, 0, 1'060}},
        Example{"InclusiveTax", document({line(1, 1, 1'000, 0, 600, In)}),
                {"EUR", {{1'000, 0, 0, 943, 57, 1'000}}, 1'000, 0, 0, 57, 0, 0, 1'000}},
        Example{"HighestTaxRates",
                document({line(1, 1, 3, 0, 1'000'000, Ex), line(1, 1, 1'000, 0, 1'000'000, In)}),
                {"EUR", {{3, 0, 0, 3, 300, 303}, {1'000, 0, 0, 10, 990, 1'000}}, 1'003, 0, 0, 1'290, 0, 0, 1'303}},
        Example{"FullLineDiscount", document({line(2, 1, 700, 10'000, 2'000)}),
                {"EUR", {{1'400, 1'400, 0, 0, 0, 0}}, 1'400, 1'400, 0, 0, 0, 0, 0}},
        Example{"FixedDiscountEqualToTheLineSum",
                document({line(2, 1, 300, 0, 1'000, Ex), line(1, 1, 400, 0, 700, In)}, DiscountType::Fixed, 1'000,
                         250),
                {"EUR", {{600, 0, 600, 0, 0, 0}, {400, 0, 400, 0, 0, 0}}, 1'000, 0, 1'000, 0, 250, 0, 250}},
        Example{"FixedDiscountOfZero", document({line(1, 1, 500), line(1, 1, 0)}, DiscountType::Fixed, 0),
                {"EUR", {{500, 0, 0, 500, 0, 500}, {0, 0, 0, 0, 0, 0}}, 500, 0, 0, 0, 0, 0, 500}},
        Example{"PercentageDiscountHalfRoundsUp", document({line(5, 1, 1)}, DiscountType::Percentage, 1'000),
                {"EUR", {{5, 0, 1, 4, 0, 4}}, 5, 0, 1, 0, 0, 0, 4}},
        Example{"EqualRemaindersGoToTheFirstLine",
                document({line(1, 1, 100), line(1, 1, 100), line(1, 1, 100)}, DiscountType::Fixed, 100),
                {"EUR",
                 {{100, 0, 34, 66, 0, 66}, {100, 0, 33, 67, 0, 67}, {100, 0, 33, 67, 0, 67}},
                 300, 0, 100, 0, 0, 0, 200}},
        Example{"LargestRemainderWins",
                document({line(1, 1, 300), line(1, 1, 200), line(1, 1, 100)}, DiscountType::Fixed, 10),
                {"EUR",
                 {{300, 0, 5, 295, 0, 295}, {200, 0, 3, 197, 0, 197}, {100, 0, 2, 98, 0, 98}},
                 600, 0, 10, 0, 0, 0, 590}},
        Example{"CurrencyCodeIsNormalized", document({line(1, 1, 100)}, DiscountType::None, 0, 0, 0, "  usd "),
                {"USD", {{100, 0, 0, 100, 0, 100}}, 100, 0, 0, 0, 0, 0, 100}},
        Example{"RoundingDownToExactlyZero", document({line(1, 1, 10'000)}, DiscountType::None, 0, 0, -10'000),
                {"EUR", {{10'000, 0, 0, 10'000, 0, 10'000}}, 10'000, 0, 0, 0, 0, -10'000, 0}},
        Example{"LargestRoundingUp", document({line(1, 1, 1)}, DiscountType::None, 0, 0, 10'000),
                {"EUR", {{1, 0, 0, 1, 0, 1}}, 1, 0, 0, 0, 0, 10'000, 10'001}},
        Example{"ShippingIsNeitherDiscountedNorTaxed",
                document({line(1, 1, 1'000, 0, 2'000, Ex)}, DiscountType::Percentage, 1'000, 495),
                {"EUR", {{1'000, 0, 100, 900, 180, 1'080}}, 1'000, 0, 100, 180, 495, 0, 1'575}},
        Example{"HoursAtThreeDecimals", document({line(1'250, 1'000, 8'000), line(333, 1'000, 1'000)}),
                {"EUR", {{10'000, 0, 0, 10'000, 0, 10'000}, {333, 0, 0, 333, 0, 333}}, 10'333, 0, 0, 0, 0, 0, 10'333}},
        // 2.5 x 19.99 less 10% with 19% on top; 3 x 10.00 with 7% inside; 5% off the
        // document; shipping 5.00; rounding -0.03.
        Example{"MixedDocument",
                document({line(2'500, 1'000, 1'999, 1'000, 1'900, Ex), line(3, 1, 1'000, 0, 700, In)},
                         DiscountType::Percentage, 500, 500, -3, "eur"),
                {"EUR",
                 {{4'998, 500, 225, 4'273, 812, 5'085}, {3'000, 0, 150, 2'664, 186, 2'850}},
                 7'998, 500, 375, 998, 500, -3, 8'432}},
        Example{"LargestAmountFromTheLargestQuantity",
                document({line(kLimit * 1'000, 1'000, 1)}),
                {"EUR", {{kLimit, 0, 0, kLimit, 0, kLimit}}, kLimit, 0, 0, 0, 0, 0, kLimit}}),
    [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Whole documents: refusals, one rule at a time and in the order of the checks

struct Refusal {
  // The name follows the same naming rules as in Example, because it also ends up in the test
  // name.
  const char* name;
  CalculateInvoiceInput input;
  AppError error;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class CalculatorRefusal : public ::testing::TestWithParam<Refusal> {};

// One test body serves three tables: single broken rules, the order of the checks, and the upper
// limits. A new refusal needs a new row, not a new test.
TEST_P(CalculatorRefusal, AnswersTheFirstFailingCheck) {
  // The limit also covers intermediate sums. Lines of kLimit - 5 with shipping of 10 are refused
  // even when a rounding of -10 would bring the final total back under the limit.
  EXPECT_EQ(calculate_document(GetParam().input), fail(GetParam().error));
}

// Many rows sit one step outside a bound whose accepted side is tested under CalculatorLimits,
// such as a rounding of 10'001 against 10'000. kMin as rounding catches a range check that negates
// its input, since -kMin overflows. FixedOneAboveLineSum shows that the discounted sum counts: 600
// less 50% plus 400 is 700, so 701 is too much although the gross subtotal is 1'000.
INSTANTIATE_TEST_SUITE_P(
    OneRule, CalculatorRefusal,
    ::testing::Values(
        Refusal{"NoLines", document({}), kNoLines},
        Refusal{"ThousandAndOneLines", many_lines(1'001), kTooManyLines},
        Refusal{"NegativeDiscountValue", document({line(1, 1, 100)}, DiscountType::Fixed, -1), kNegativeCharge},
        Refusal{"NegativeShipping", document({line(1, 1, 100)}, DiscountType::None, 0, -1), kNegativeCharge},
        Refusal{"RoundingAboveRange", with_rounding(10'001), kRounding},
        Refusal{"RoundingBelowRange", with_rounding(-10'001), kRounding},
        Refusal{"RoundingMostNegative", with_rounding(kMin), kRounding},
        Refusal{"RoundingMostPositive", with_rounding(kMax), kRounding},
        Refusal{"CurrencyTwoLetters", with_currency("EU"), kCurrency},
        Refusal{"CurrencyFourLetters", with_currency("EURO"), kCurrency},
        Refusal{"CurrencyWithDigit", with_currency("EU1"), kCurrency},
        Refusal{"CurrencyBlank", with_currency("  "), kCurrency},
        Refusal{"QuantityZero", with_line(line(0, 1, 100)), kQuantity},
        Refusal{"QuantityNegative", with_line(line(-1, 1, 100)), kQuantity},
        Refusal{"ScaleZero", with_line(line(1, 0, 100)), kQuantity},
        Refusal{"ScaleAboveMillion", with_line(line(1, 1'000'001, 100)), kQuantity},
        Refusal{"NegativePrice", with_line(line(1, 1, -1)), kPrice},
        Refusal{"LineDiscountNegative", with_line(line(1, 1, 100, -1)), kRate},
        Refusal{"LineDiscountAboveWholeLine", with_line(line(1, 1, 100, 10'001)), kRate},
        Refusal{"LineDiscountAtTaxRateLimit", with_line(line(1, 1, 100, 1'000'000)), kRate},
        Refusal{"TaxRateNegative", with_line(line(1, 1, 100, 0, -1)), kRate},
        Refusal{"TaxRateAboveRange", with_line(line(1, 1, 100, 0, 1'000'001, In)), kRate},
        Refusal{"NoneWithValue", document({line(1, 1, 100)}, DiscountType::None, 5), kNoneWithValue},
        Refusal{"PercentageAboveRange", document({line(1, 1, 100)}, DiscountType::Percentage, 1'000'001), kRate},
        Refusal{"FixedOneAboveLineSum",
                document({line(2, 1, 300, 5'000), line(1, 1, 400)}, DiscountType::Fixed, 701), kDiscountTooLarge},
        Refusal{"PercentageAboveWholeSum", document({line(1, 1, 100)}, DiscountType::Percentage, 10'100),
                kDiscountTooLarge},
        Refusal{"FixedOverZeroValueLines", document({line(1, 1, 0)}, DiscountType::Fixed, 1), kDiscountTooLarge},
        Refusal{"RoundingBelowZeroTotal", document({line(1, 1, 100)}, DiscountType::None, 0, 0, -101),
                kNegativeTotal},
        Refusal{"RoundingBelowZeroAfterFullDiscount",
                document({line(1, 1, 100)}, DiscountType::Fixed, 100, 0, -1), kNegativeTotal}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// These inputs break more than one rule in nearly all rows, and the expected error pins down which
// check runs first. The order is line count, negative charges, shipping limit, rounding, currency,
// then the lines, the document discount and the totals. One line is checked completely before the
// next: a bad tax rate on line one wins over a zero quantity on line two. Moving a check in the
// calculator changes which error a user sees and fails here.
INSTANTIATE_TEST_SUITE_P(
    Order, CalculatorRefusal,
    ::testing::Values(
        Refusal{"NoLinesBeforeNegativeShippingAndCurrency",
                document({}, DiscountType::None, 0, -1, 20'000, "x"), kNoLines},
        Refusal{"TooManyLinesBeforeNegativeDiscountValue",
                [] {
                  // many_lines takes only a count, so the extra field is set on a copy. The lambda
                  // is called on the spot because the table row needs an expression.
                  auto input = many_lines(1'001);
                  // With an accepted number of lines this value would be refused as a negative
                  // charge.
                  input.document_discount_value = -1;
                  return input;
                }(),
                kTooManyLines},
        Refusal{"NegativeChargeBeforeRounding",
                document({line(1, 1, 100)}, DiscountType::None, 0, -1, 10'001), kNegativeCharge},
        Refusal{"RoundingBeforeCurrency",
                document({line(1, 1, 100)}, DiscountType::None, 0, 0, -10'001, "EU"), kRounding},
        Refusal{"CurrencyBeforeLines", document({line(0, 0, -1)}, DiscountType::None, 0, 0, 0, "EU1"), kCurrency},
        Refusal{"QuantityBeforePriceOnOneLine", with_line(line(1, 1'000'001, -1, -1, -1)), kQuantity},
        Refusal{"PriceBeforeRatesOnOneLine", with_line(line(1, 1, -1, -1, -1)), kPrice},
        Refusal{"FirstFailingLineDecides", document({line(1, 1, -5), line(0, 1, 100)}), kPrice},
        Refusal{"LineByLineNotCheckByCheck", document({line(1, 1, 100, 0, 1'000'001), line(0, 1, 100)}), kRate},
        Refusal{"QuantityLimitBeforeLineDiscountRate", with_line(line(kMax, 1, 2, -1)), kQuantityTooLarge},
        Refusal{"SubtotalLimitBeforeLineDiscountRate", with_line(line(kQuantityLimit, 1, 2, -1)), kTotalTooLarge},
        Refusal{"PriceLimitBeforeRates", with_line(line(1, 1, kLimit + 1, -1, -1)), kPriceTooLarge},
        Refusal{"ShippingLimitBeforeRounding",
                document({line(1, 1, 100)}, DiscountType::None, 0, kLimit + 1, 10'001), kShippingTooLarge},
        Refusal{"LineChecksBeforeDocumentDiscount",
                document({line(1, 1, 100), line(1, 1, 100, 0, -1)}, DiscountType::None, 5), kRate},
        Refusal{"LineChecksBeforeTheSumOfLines",
                document({line(1, 1, kLimit), line(1, 1, kLimit), line(1, 1, -1)}), kPrice},
        Refusal{"DocumentDiscountBeforeTheTotalLimit",
                document({line(1, 1, kLimit), line(1, 1, 1)}, DiscountType::None, 5), kNoneWithValue},
        Refusal{"TooLargeBeforeZeroValueLines",
                document({line(1, 1, 100, 10'000)}, DiscountType::Fixed, 1), kDiscountTooLarge},
        Refusal{"NegativeTotalBeforeTheTotalLimit",
                document({line(1, 1, 100)}, DiscountType::None, 0, 0, -101), kNegativeTotal}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Beyond the limits every figure is refused as too large, on its own field
// or on "total", before anything can overflow.
INSTANTIATE_TEST_SUITE_P(
    Limits, CalculatorRefusal,
    ::testing::Values(
        Refusal{"Quantity", with_line(line(kQuantityLimit + 1, 1, 1)), kQuantityTooLarge},
        Refusal{"LargestQuantity", with_line(line(kMax, 1'000'000, 1)), kQuantityTooLarge},
        Refusal{"Price", with_line(line(1, 1, kLimit + 1)), kPriceTooLarge},
        Refusal{"LargestPrice", with_line(line(1, 1, kMax)), kPriceTooLarge},
        Refusal{"PriceThePageCannotHoldTwice", with_line(line(2, 1, kQuantityLimit)), kPriceTooLarge},
        Refusal{"Subtotal", with_line(line(2, 1, kLimit / 2 + 1)), kTotalTooLarge},
        Refusal{"SubtotalRoundedPastTheLimit", with_line(line(2 * kLimit + 1, 2, 1)), kTotalTooLarge},
        Refusal{"SubtotalAtLargestScale", with_line(line(kQuantityLimit, 1'000'000, kLimit)), kTotalTooLarge},
        Refusal{"SumOfDiscountedLines", document({line(1, 1, kLimit / 2 + 1), line(1, 1, kLimit / 2 + 1)}),
                kTotalTooLarge},
        Refusal{"SumOfSubtotalsWhenEveryLineIsFullyDiscounted",
                document({line(1, 1, kLimit, 10'000), line(1, 1, kLimit, 10'000)}), kTotalTooLarge},
        Refusal{"PercentageOfLineSum",
                document({line(1, 1, kLimit / 10)}, DiscountType::Percentage, 1'000'000), kDiscountTooLarge},
        Refusal{"FixedDiscountValue", document({line(1, 1, 100)}, DiscountType::Fixed, kLimit + 1),
                kDiscountValueTooLarge},
        Refusal{"ExclusiveTax", with_line(line(1, 1, kLimit, 0, 1'000'000)), kTotalTooLarge},
        Refusal{"LineTotal", with_line(line(1, 1, kLimit, 0, 1)), kTotalTooLarge},
        Refusal{"SumOfTaxes", document(std::vector<CalculateLineInput>(3, line(1, 1, kLimit / 3, 0, 40'000))),
                kTotalTooLarge},
        Refusal{"Shipping", document({line(1, 1, kLimit - 5)}, DiscountType::None, 0, 10), kTotalTooLarge},
        Refusal{"ShippingBeforeRoundingDown", document({line(1, 1, kLimit - 5)}, DiscountType::None, 0, 10, -10),
                kTotalTooLarge},
        Refusal{"LargestShipping", document({line(1, 1, 1)}, DiscountType::None, 0, kMax), kShippingTooLarge},
        Refusal{"RoundingUp", document({line(1, 1, kLimit)}, DiscountType::None, 0, 0, 1), kTotalTooLarge}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Limits that pass

TEST(CalculatorLimits, AcceptsEveryBoundaryValue) {
  // The other side of the refusals: these values lie on a bound and must pass. Some rows need a
  // suitable partner value. A rounding of -10'000 comes with a line of 20'000 so that the total
  // stays positive. The largest tax uses kLimit / 101, because a rate of 1'000'000 adds 100 times
  // the price and the line total becomes 101 times it.
  const struct {
    const char* name;
    CalculateInvoiceInput input;
  } cases[] = {
      {"1000 lines", many_lines(1'000)},
      {"rounding -10000", document({line(1, 1, 20'000)}, DiscountType::None, 0, 0, -10'000)},
      {"rounding 10000", with_rounding(10'000)},
      {"scale 1", with_line(line(1, 1, 1))},
      {"scale 1000000", with_line(line(1, 1'000'000, 1))},
      {"price 0", with_line(line(1, 1, 0))},
      {"line discount 0", with_line(line(1, 1, 100, 0))},
      {"line discount 10000", with_line(line(1, 1, 100, 10'000))},
      {"tax rate 0", with_line(line(1, 1, 100, 0, 0, In))},
      {"tax rate 1000000", with_line(line(1, 1, 100, 0, 1'000'000, In))},
      {"percentage 10000", document({line(1, 1, 100)}, DiscountType::Percentage, 10'000)},
      {"largest amount", document({line(1, 1, kLimit)})},
      {"largest quantity", with_line(line(kQuantityLimit, 1'000'000, 111))},
      {"largest shipping", document({line(1, 1, 0)}, DiscountType::None, 0, kLimit)},
      {"largest shipping, rounded down", document({line(1, 1, 0)}, DiscountType::None, 0, kLimit, -10'000)},
      {"largest total, rounded up", document({line(1, 1, kLimit - 10'000)}, DiscountType::None, 0, 0, 10'000)},
      {"largest fixed discount", document({line(1, 1, kLimit)}, DiscountType::Fixed, kLimit)},
      {"largest tax", with_line(line(1, 1, kLimit / 101, 0, 1'000'000))},
  };
  for (const auto& c : cases) {
    auto result = calculate_document(c.input);
    // EXPECT lets the remaining cases run after a failure, and the case name in the message
    // identifies the row.
    EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().diagnostic();
  }
}

// Combines the highest accepted line count with the longest possible run of equal remainders. 999
// * 1 / 1'000 truncates to 0 on each line, so all 999 units are handed out by remainder and the
// tie rule decides who goes without.
TEST(CalculatorLimits, ThousandLinesShareADiscountExactly) {
  auto input = many_lines(1'000);
  input.document_discount_type = DiscountType::Fixed;
  input.document_discount_value = 999;
  auto result = calculate_document(input);
  ASSERT_TRUE(result.has_value()) << result.error().diagnostic();
  // The size must be right before the indexed reads below.
  ASSERT_EQ(result->lines.size(), 1'000u);
  // Every line has a remainder of 999/1000: the first 999 lines get the units.
  for (std::size_t i = 0; i < 999; ++i) ASSERT_EQ(result->lines[i].document_discount_minor, 1) << i;
  EXPECT_EQ(result->lines[999].document_discount_minor, 0);
  // The last line keeps its full price of 1 and, with no tax, shipping or rounding, is the whole
  // document total.
  EXPECT_EQ(result->lines[999].total_minor, 1);
  EXPECT_EQ(result->total_minor, 1);
}

// ---------------------------------------------------------------------------
// Invariants over many generated documents

TEST(CalculatorInvariants, HoldForEveryAcceptedDocument) {
  // The fixed seed repeats the same sequence of raw numbers on each run. The documents built from
  // it can still differ between toolchains, because the standard leaves the distribution's
  // algorithm open. Adding or moving a draw also changes the documents that follow.
  std::mt19937_64 random(20'240'601);
  // Both bounds are included, so pick(0, 4) can return 4 and has to match the five entries of
  // kScales.
  const auto pick = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  constexpr std::int64_t kScales[] = {1, 10, 100, 1'000, 1'000'000};
  int accepted = 0;
  for (int round = 0; round < 600; ++round) {
    CalculateInvoiceInput input;
    input.currency_code = "eur";
    const auto count = static_cast<std::size_t>(pick(1, 25));
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t scale = kScales[pick(0, 4)];
      // A quantity of up to 50 * scale means at most 50 units whatever the scale, and with a price
      // of up to 1'000'000 a line stays within 50'000'000. About one line in four gets a discount.
      // Rates stay inside their accepted ranges, so no line check can refuse the document.
      input.lines.push_back(line(pick(1, 50 * scale), scale, pick(0, 1'000'000), pick(0, 3) == 0 ? pick(0, 10'000) : 0,
                                 pick(0, 2'700), pick(0, 1) == 0 ? Ex : In));
    }
    // Relies on the enumerators having the values 0 to 2. A type added with a higher value would
    // not be drawn until this bound is raised.
    input.document_discount_type = static_cast<DiscountType>(pick(0, 2));
    // The value has to fit the type drawn above: an amount, a rate up to the whole, or zero, since
    // None refuses anything else. A fixed amount of up to 200'000 can exceed a small document,
    // which is one source of the refusals tolerated below.
    input.document_discount_value = input.document_discount_type == DiscountType::Fixed        ? pick(0, 200'000)
                                    : input.document_discount_type == DiscountType::Percentage ? pick(0, 10'000)
                                                                                               : 0;
    input.shipping_minor = pick(0, 5'000);
    // A negative rounding can exceed what a small document is worth and so produce the negative
    // total refusal.
    input.rounding_minor = pick(-10'000, 10'000);

    auto result = calculate_document(input);
    if (!result) {
      // Only these two refusals can come from the generated values.
      EXPECT_TRUE(result.error() == kDiscountTooLarge || result.error() == kNegativeTotal)
          << result.error().diagnostic();
      continue;
    }
    ++accepted;
    const DocumentCalculation& c = *result;
    ASSERT_EQ(c.currency_code, "EUR");
    ASSERT_EQ(c.lines.size(), count);

    // Computed in a pass of its own because the share check on the first line already needs the
    // sum over all lines.
    std::int64_t discounted_sum = 0;
    for (std::size_t i = 0; i < count; ++i) discounted_sum += c.lines[i].subtotal_minor - c.lines[i].discount_minor;

    std::int64_t subtotal = 0, line_discount = 0, shares = 0, tax = 0, total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(::testing::Message() << "document " << round << ", line " << i);
      const LineAmounts& a = c.lines[i];
      const CalculateLineInput& in = input.lines[i];
      for (std::int64_t v : {a.subtotal_minor, a.discount_minor, a.document_discount_minor, a.taxable_minor,
                             a.tax_minor, a.total_minor}) {
        EXPECT_GE(v, 0);
      }
      const std::int64_t discounted = a.subtotal_minor - a.discount_minor;
      // What remains of the line after both discounts; the tax rules below start from this figure.
      const std::int64_t base = discounted - a.document_discount_minor;
      EXPECT_GE(base, 0);
      // Exclusive tax is added on top, so the base is the taxable amount. Inclusive tax is already
      // inside, so the base is the line total and is split into taxable and tax without losing a
      // unit to rounding.
      if (in.tax_calculation_type == Ex) {
        EXPECT_EQ(a.taxable_minor, base);
        EXPECT_EQ(a.total_minor, base + a.tax_minor);
      } else {
        EXPECT_EQ(a.total_minor, base);
        EXPECT_EQ(a.taxable_minor + a.tax_minor, base);
      }
      // Each share is within one unit of its exact proportional value.
      if (discounted_sum > 0) {
        // The exact share is document discount * discounted / discounted_sum. Multiplying both
        // sides by the sum avoids a division and its rounding, and one unit then equals
        // discounted_sum. With 100 over three lines of 100, the share of 34 gives 34 * 300 =
        // 10'200 against 100 * 100 = 10'000, and the difference of 200 is below 300. The products
        // are widened to 128 bits first. A zero sum is skipped because nothing is strictly less
        // than zero distance.
        const int128 exact = static_cast<int128>(c.document_discount_minor) * discounted;
        const int128 given = static_cast<int128>(a.document_discount_minor) * discounted_sum;
        EXPECT_LT(given - exact < 0 ? exact - given : given - exact, discounted_sum);
      }
      subtotal += a.subtotal_minor;
      line_discount += a.discount_minor;
      shares += a.document_discount_minor;
      tax += a.tax_minor;
      total += a.total_minor;
    }
    // Document figures must be the sums of the rounded line figures. Tax worked out again from the
    // document totals could differ by some units, as rounding happens per line.
    EXPECT_EQ(c.subtotal_minor, subtotal);
    EXPECT_EQ(c.line_discount_minor, line_discount);
    // The shares must add up to the discount exactly, which is the purpose of handing out the
    // leftover units.
    EXPECT_EQ(c.document_discount_minor, shares);
    EXPECT_EQ(c.tax_minor, tax);
    EXPECT_EQ(c.shipping_minor, input.shipping_minor);
    EXPECT_EQ(c.rounding_minor, input.rounding_minor);
    // Shipping and rounding enter at face value after the line totals, untouched by discount and
    // tax.
    EXPECT_EQ(c.total_minor, total + input.shipping_minor + input.rounding_minor);
    EXPECT_GE(c.total_minor, 0);
  }
  // Refused documents skip the checks above, so this minimum out of 600 rounds keeps the test from
  // passing with hardly anything examined.
  EXPECT_GT(accepted, 400);
}

// The currency arrives with a leading space and in lower case, so normalizing it in place would
// show up in the comparison with the copy. The second call must match the first, which rules out
// state carried between calculations.
TEST(CalculatorInput, IsNotChangedForTheCaller) {
  // The figures force rounding at several steps: 1.5 * 999 is 1'498.5 and becomes 1'499, 2.5% of
  // that becomes 37, and 3% of the remaining 1'462 becomes 44.
  const CalculateInvoiceInput input =
      document({line(3, 2, 999, 250, 1'000, In)}, DiscountType::Percentage, 300, 10, 1, " gbp");
  const CalculateInvoiceInput copy = input;
  auto first = calculate_document(input);
  auto second = calculate_document(input);
  // Without this check, two identical refusals would also satisfy the comparison of the results.
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(input, copy);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace tallowen::invoice
