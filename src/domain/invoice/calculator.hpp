#pragma once
// The invoice calculator: the one place where the money of a sales document
// is worked out (line subtotals, line discounts, the document discount and
// its share on every line, exclusive and inclusive taxes, shipping, the
// rounding adjustment and the document total).
//
// Pure and synchronous: no database, no state, integer arithmetic only.
// Amounts are signed 64-bit minor units of the document's currency,
// quantities are scaled integers, rates are basis points (1/100 of a
// percent). Every product and quotient is formed in signed 128-bit arithmetic
// and every division rounds half away from zero; a result outside the signed
// 64-bit range is the internal error.
//
// Limits (money::kMaxAmountMinor, kMaxScaledQuantity): a unit price,
// the shipping or a fixed document discount above the amount limit is
// "This amount is too large." on its field ("unitPriceMinor",
// "shippingMinor", "documentDiscountValue"), a scaled quantity above the
// quantity limit "This quantity is too large." on "quantity", and a line
// subtotal or the document's subtotal, line totals, total before rounding
// or total above the amount limit "This amount is too large." on "total".
// Within them no figure can overflow.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/money/arithmetic.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::invoice {

enum class DiscountType { None, Fixed, Percentage };
enum class TaxCalculationType { Exclusive, Inclusive };

inline constexpr std::size_t kMaxLines = 1000;
inline constexpr std::int64_t kMaxQuantityScale = 1'000'000;
inline constexpr std::int64_t kBasisPointDivisor = 10'000;
// Tax rates and percentage document discounts.
inline constexpr std::int64_t kMaxRateBasisPoints = 1'000'000;
// A line discount takes at most the whole line (100%).
inline constexpr std::int64_t kMaxLineDiscountBasisPoints = 10'000;
inline constexpr std::int64_t kMaxRoundingMinor = 10'000;

struct CalculateLineInput {
  std::int64_t quantity_scaled = 0;  // quantity times quantity_scale; above 0
  std::int64_t quantity_scale = 1;   // 1 to 1,000,000 (1000: three decimals)
  std::int64_t unit_price_minor = 0;  // 0 or more
  std::int64_t discount_basis_points = 0;  // 0 to 10,000
  std::int64_t tax_rate_basis_points = 0;  // 0 to 1,000,000 (0: untaxed)
  TaxCalculationType tax_calculation_type = TaxCalculationType::Exclusive;

  bool operator==(const CalculateLineInput&) const = default;

  using L = CalculateLineInput;
  static constexpr std::string_view record_name = "CalculateLineInput";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(
      fields::field("quantity_scaled", &L::quantity_scaled), fields::field("quantity_scale", &L::quantity_scale),
      fields::field("unit_price_minor", &L::unit_price_minor),
      fields::field("discount_basis_points", &L::discount_basis_points),
      fields::field("tax_rate_basis_points", &L::tax_rate_basis_points),
      fields::field("tax_calculation_type", &L::tax_calculation_type));
};

struct CalculateInvoiceInput {
  std::string currency_code;
  std::vector<CalculateLineInput> lines;  // display order, 1 to 1000
  DiscountType document_discount_type = DiscountType::None;
  // Fixed: minor units; percentage: basis points; none: must be 0.
  std::int64_t document_discount_value = 0;
  std::int64_t shipping_minor = 0;  // not discounted, not taxed
  std::int64_t rounding_minor = 0;  // -10,000 to 10,000

  bool operator==(const CalculateInvoiceInput&) const = default;

  using I = CalculateInvoiceInput;
  static constexpr std::string_view record_name = "CalculateInvoiceInput";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(
      fields::field("currency_code", &I::currency_code), fields::field("lines", &I::lines),
      fields::field("document_discount_type", &I::document_discount_type),
      fields::field("document_discount_value", &I::document_discount_value),
      fields::field("shipping_minor", &I::shipping_minor), fields::field("rounding_minor", &I::rounding_minor));
};

// One line's figures. With base = subtotal - discount - document_discount:
// exclusive tax: taxable = base, total = base + tax;
// inclusive tax: total = base, taxable + tax = base.
struct LineAmounts {
  std::int64_t subtotal_minor = 0;
  std::int64_t discount_minor = 0;
  std::int64_t document_discount_minor = 0;
  std::int64_t taxable_minor = 0;
  std::int64_t tax_minor = 0;
  std::int64_t total_minor = 0;

  bool operator==(const LineAmounts&) const = default;

  using A = LineAmounts;
  static constexpr auto fields = std::make_tuple(
      fields::field("subtotal_minor", &A::subtotal_minor), fields::field("discount_minor", &A::discount_minor),
      fields::field("document_discount_minor", &A::document_discount_minor),
      fields::field("taxable_minor", &A::taxable_minor), fields::field("tax_minor", &A::tax_minor),
      fields::field("total_minor", &A::total_minor));
};

struct DocumentCalculation {
  std::string currency_code;  // normalized
  std::vector<LineAmounts> lines;  // input order
  std::int64_t subtotal_minor = 0;
  std::int64_t line_discount_minor = 0;
  std::int64_t document_discount_minor = 0;  // equals the sum of the line shares
  std::int64_t tax_minor = 0;
  std::int64_t shipping_minor = 0;
  std::int64_t rounding_minor = 0;
  std::int64_t total_minor = 0;  // never negative

  bool operator==(const DocumentCalculation&) const = default;

  using D = DocumentCalculation;
  static constexpr auto fields = std::make_tuple(
      fields::field("currency_code", &D::currency_code), fields::field("lines", &D::lines),
      fields::field("subtotal_minor", &D::subtotal_minor), fields::field("line_discount_minor", &D::line_discount_minor),
      fields::field("document_discount_minor", &D::document_discount_minor), fields::field("tax_minor", &D::tax_minor),
      fields::field("shipping_minor", &D::shipping_minor), fields::field("rounding_minor", &D::rounding_minor),
      fields::field("total_minor", &D::total_minor));
};

// The whole calculation, or the first failure in the order of the checks.
Result<DocumentCalculation> calculate_document(CalculateInvoiceInput input);

// numerator / divisor rounded half away from zero. A divisor of 0 or less is
// the validation error on `scale`; a quotient outside 64 bits is internal.
Result<std::int64_t> divide_rounded(money::int128 numerator, money::int128 divisor);

// amount x rate / 10,000, rounded half away from zero.
Result<std::int64_t> apply_basis_points(std::int64_t amount, std::int64_t rate);

// The document discount amount for the type and value over the sum of the
// lines' discounted amounts.
Result<std::int64_t> resolve_document_discount(DiscountType type, std::int64_t value,
                                               std::int64_t discounted_line_sum);

// Shares of `amount` in proportion to each line's discounted amount, by
// largest remainder (ties go to the earlier line). The shares add up to the
// amount.
Result<std::vector<std::int64_t>> allocate_document_discount(std::int64_t amount,
                                                            std::span<const std::int64_t> discounted);

}  // namespace tallowen::invoice

template <>
struct tallowen::fields::EnumTexts<tallowen::invoice::DiscountType> {
  static constexpr std::array<std::pair<std::string_view, tallowen::invoice::DiscountType>, 3> values = {
      {{"none", tallowen::invoice::DiscountType::None},
       {"fixed", tallowen::invoice::DiscountType::Fixed},
       {"percentage", tallowen::invoice::DiscountType::Percentage}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::invoice::TaxCalculationType> {
  static constexpr std::array<std::pair<std::string_view, tallowen::invoice::TaxCalculationType>, 2> values = {
      {{"exclusive", tallowen::invoice::TaxCalculationType::Exclusive},
       {"inclusive", tallowen::invoice::TaxCalculationType::Inclusive}}};
};
