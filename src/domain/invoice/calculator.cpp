/*
 * Turns lines, discounts, taxes and charges into a document's figures in two passes over the
 * lines. The first validates and prices each line, and the sum of the discounted amounts then
 * fixes the document discount, which is split back over the lines. The second pass taxes what is
 * left of each line, and the document totals are added up from line figures that are already
 * rounded. A failing step returns its error at once, so a caller gets no partial result.
 */
#include "domain/invoice/calculator.hpp"

#include "domain/money/limits.hpp"
#include "domain/validation/validators.hpp"

#include <algorithm>
#include <utility>

#include "domain/money/currency.hpp"

namespace tallowen::invoice {

namespace {

using money::int128;

// Line discounts, tax rates and percentage document discounts all report through this one error,
// on the field `rate`.
AppError rate_out_of_range() { return AppError::validation("rate", "Rate is outside the supported range."); }

// A line subtotal or a document figure beyond the amount limit.
AppError total_too_large() { return AppError::validation("total", money::amount_limit_message); }

// Kept apart from rate_in_range because a line discount above 100% would push the line below zero.
bool line_discount_in_range(std::int64_t rate) { return rate >= 0 && rate <= kMaxLineDiscountBasisPoints; }
bool rate_in_range(std::int64_t rate) { return rate >= 0 && rate <= kMaxRateBasisPoints; }

// What the first pass keeps of a line for the second.
struct LineWork {
  std::int64_t subtotal = 0;
  std::int64_t discount = 0;
};

// Accumulates 64-bit amounts, failing on the first partial sum that leaves
// the 64-bit range.
class CheckedSum {
 public:
  // A failure sticks: later calls change nothing and value() stays at the last good partial sum.
  // Callers can therefore ignore the return value inside a loop, but must test ok() before they
  // use value().
  bool add(std::int64_t value) {
    if (!ok_) return false;
    auto next = money::checked_add(total_, value);
    if (!next) {
      ok_ = false;
      return false;
    }
    total_ = *next;
    return true;
  }
  bool ok() const { return ok_; }
  std::int64_t value() const { return total_; }

 private:
  std::int64_t total_ = 0;
  bool ok_ = true;
};

}  // namespace

Result<std::int64_t> divide_rounded(int128 numerator, int128 divisor) {
  if (divisor <= 0) return fail(AppError::validation("scale", "Scale must be greater than zero."));
  // Same result as adding (or, for a negative numerator, subtracting) half
  // the divisor before a truncating division, without forming a sum that
  // could leave the 128-bit range.
  if (numerator >= money::kMinMinor && numerator <= money::kMaxMinor && divisor <= money::kMaxMinor) {
    // The common case, in 64-bit division.
    const auto n = static_cast<std::int64_t>(numerator);
    const auto d = static_cast<std::int64_t>(divisor);
    // The divisor is at least 1 here, so the one 64-bit division that overflows, the minimum by
    // -1, cannot arise.
    std::int64_t quotient = n / d;
    const std::int64_t remainder = n % d;
    // The smallest remainder that rounds away is half the divisor, rounded up: 3 for a divisor of
    // 5, so 7 / 5 (remainder 2) stays 1 and 8 / 5 (remainder 3) becomes 2.
    const std::int64_t half_up = d - d / 2;
    // The quotient only moves away from zero when the remainder is not 0;
    // then |quotient| < |n|, so the step stays in range.
    if (remainder >= half_up) {
      ++quotient;
    } else if (-remainder >= half_up) {
      // Division truncates toward zero and the remainder takes the numerator's sign, so -7 / 2
      // starts as -3 with remainder -1 and ends here as -4.
      --quotient;
    }
    return quotient;
  }
  int128 quotient = numerator / divisor;
  const int128 remainder = numerator % divisor;  // same sign as the numerator
  const int128 half_up = divisor - divisor / 2;  // the remainder that rounds away
  if (remainder >= half_up) {
    ++quotient;
  } else if (-remainder >= half_up) {
    --quotient;
  }
  // Only the rounded quotient has to fit 64 bits; a much larger numerator is fine when the divisor
  // brings it back into range.
  return money::narrow(quotient);
}

// The rate is not checked here, so callers test its range first. For example, 1999 at 750 basis
// points is 1,499,250 / 10,000 = 149.925, which rounds to 150.
Result<std::int64_t> apply_basis_points(std::int64_t amount, std::int64_t rate) {
  return divide_rounded(static_cast<int128>(amount) * rate, kBasisPointDivisor);
}

Result<std::int64_t> resolve_document_discount(DiscountType type, std::int64_t value,
                                               std::int64_t discounted_line_sum) {
  std::int64_t amount = 0;
  switch (type) {
    case DiscountType::None:
      if (value != 0) {
        return fail(AppError::validation("documentDiscountValue",
                                         "A document without a discount must use a zero value."));
      }
      amount = 0;
      break;
    case DiscountType::Fixed:
      amount = value;
      break;
    case DiscountType::Percentage: {
      // This range reaches far beyond 100%, so a rate such as 20,000 passes here and it is the
      // comparison after the switch that refuses the resulting amount.
      if (!rate_in_range(value)) return fail(rate_out_of_range());
      amount = TRY(apply_basis_points(discounted_line_sum, value));
      break;
    }
  }
  // An amount equal to the sum is allowed and brings every line down to zero. Negative fixed
  // values are not tested here; calculate_document refuses them beforehand.
  if (amount > discounted_line_sum) {
    return fail(AppError::validation("documentDiscountValue",
                                     "The document discount cannot exceed the discounted line subtotal."));
  }
  return amount;
}

// Each line first gets its truncated share, then the units lost to truncation go out one by one.
// Splitting 100 over 333, 333 and 334 gives 33 each with remainders 300, 300 and 400, so the one
// leftover unit makes the third share 34.
Result<std::vector<std::int64_t>> allocate_document_discount(std::int64_t amount,
                                                            std::span<const std::int64_t> discounted) {
  std::vector<std::int64_t> shares(discounted.size(), 0);
  // Returning before the sum is examined lets a document of zero-value lines through when there is
  // no discount to spread.
  if (amount == 0) return shares;

  CheckedSum sum;
  for (const std::int64_t value : discounted) sum.add(value);
  if (!sum.ok()) return fail(AppError::internal());
  // The sum becomes the divisor below, so it has to be above zero.
  if (discounted.empty() || sum.value() <= 0) {
    return fail(AppError::validation("documentDiscountValue", "A discount cannot be applied to zero-value lines."));
  }

  // Carries the line index along with the remainder, since sorting loses the original order that
  // `shares` still follows.
  struct Remainder {
    int128 remainder;
    std::size_t position;
  };
  std::vector<Remainder> remainders;
  remainders.reserve(discounted.size());
  const int128 divisor = sum.value();
  CheckedSum allocated;
  for (std::size_t i = 0; i < discounted.size(); ++i) {
    const int128 product = static_cast<int128>(amount) * discounted[i];
    const int128 share = product / divisor;  // truncated toward zero
    const auto narrowed = TRY(money::narrow(share));
    shares[i] = narrowed;
    allocated.add(narrowed);
    // All remainders belong to the same divisor, so comparing them directly ranks the lost
    // fractions.
    remainders.push_back({product - share * divisor, i});
  }
  if (!allocated.ok()) return fail(AppError::internal());

  const auto leftover = TRY(money::checked_sub(amount, allocated.value()));
  // Each share is within one unit of its exact value, so the leftover is
  // below the number of lines; a negative one (possible only with negative
  // line amounts) cannot be given back.
  if (leftover < 0 || static_cast<std::uint64_t>(leftover) > remainders.size()) return fail(AppError::internal());
  if (leftover == 0) return shares;

  // Largest remainder first; equal remainders by ascending position. Only
  // the first `leftover` places matter.
  const auto first_after = remainders.begin() + static_cast<std::ptrdiff_t>(leftover);
  // partial_sort is not stable, so without the position test equal remainders could be served in
  // an unspecified order.
  std::partial_sort(remainders.begin(), first_after, remainders.end(), [](const Remainder& a, const Remainder& b) {
    if (a.remainder != b.remainder) return a.remainder > b.remainder;
    return a.position < b.position;
  });
  for (auto it = remainders.begin(); it != first_after; ++it) {
    // With no negative line amounts, the leftover is smaller than the number of non-zero
    // remainders, so a line that divided evenly gets nothing extra. As long as the amount does not
    // exceed the sum, no share then exceeds its own line.
    shares[it->position] = TRY(money::checked_add(shares[it->position], 1));
  }
  return shares;
}

Result<DocumentCalculation> calculate_document(CalculateInvoiceInput input) {
  if (input.lines.empty()) return fail(AppError::validation("lines", "Add at least one line item."));
  if (input.lines.size() > kMaxLines) {
    return fail(AppError::validation("lines", "A document cannot contain more than 1000 line items."));
  }
  if (input.document_discount_value < 0 || input.shipping_minor < 0) {
    return fail(AppError::validation("total", "Discounts and charges cannot be negative."));
  }
  TRY(money::check_amount_limit("shippingMinor", input.shipping_minor));
  // The amount limit suits only a fixed value in minor units; a percentage gets its range test in
  // resolve_document_discount.
  if (input.document_discount_type == DiscountType::Fixed) {
    TRY(money::check_amount_limit("documentDiscountValue", input.document_discount_value));
  }
  // A range test, never an absolute value: the most negative 64-bit value
  // has none.
  if (input.rounding_minor < -kMaxRoundingMinor || input.rounding_minor > kMaxRoundingMinor) {
    return fail(AppError::validation("roundingMinor", "The rounding adjustment is outside the supported range."));
  }
  // Done ahead of the line loop, so a refused currency code is reported before any problem in a
  // line.
  std::string currency = TRY(validation::normalize_currency_code(input.currency_code));

  const std::size_t count = input.lines.size();
  std::vector<LineWork> work(count);
  std::vector<std::int64_t> discounted(count);

  for (std::size_t i = 0; i < count; ++i) {
    const CalculateLineInput& line = input.lines[i];
    if (line.quantity_scaled <= 0 || line.quantity_scale < 1 || line.quantity_scale > kMaxQuantityScale) {
      return fail(AppError::validation("quantity", "Quantity and its scale must be greater than zero."));
    }
    TRY(money::check_quantity_limit("quantity", line.quantity_scaled));
    if (line.unit_price_minor < 0) {
      return fail(AppError::validation("unitPriceMinor", "Unit price cannot be negative."));
    }
    TRY(money::check_amount_limit("unitPriceMinor", line.unit_price_minor));

    // Both factors are within their limits, so the product fits 128 bits;
    // a subtotal beyond the amount limit is refused before it is narrowed.
    const int128 product = static_cast<int128>(line.quantity_scaled) * line.unit_price_minor;
    if (product / line.quantity_scale > money::kMaxAmountMinor) return fail(total_too_large());
    // For example, 1500 at scale 1000 times a price of 333 is 499,500 / 1000 = 499.5, stored as
    // 500.
    const auto subtotal = TRY(divide_rounded(product, line.quantity_scale));
    // Rounding can lift a quotient that truncated to exactly the limit by one, so the limit is
    // tested again.
    if (subtotal > money::kMaxAmountMinor) return fail(total_too_large());

    if (!line_discount_in_range(line.discount_basis_points)) return fail(rate_out_of_range());
    // Taken from the rounded subtotal: 500 at 1,250 basis points gives 62.5, rounded to 63, and
    // leaves 437. With the rate capped at 100% the remainder is never negative, which the
    // allocation relies on.
    const auto discount = TRY(apply_basis_points(subtotal, line.discount_basis_points));
    const auto after_discount = TRY(money::checked_sub(subtotal, discount));

    // The tax rate is not used until the second pass, but testing it here reports a bad rate
    // before any document discount error.
    if (!rate_in_range(line.tax_rate_basis_points)) return fail(rate_out_of_range());

    work[i] = {subtotal, discount};
    discounted[i] = after_discount;
  }

  CheckedSum discounted_sum;
  for (const std::int64_t value : discounted) discounted_sum.add(value);
  if (!discounted_sum.ok()) return fail(AppError::internal());

  const std::int64_t document_discount = TRY(
      resolve_document_discount(input.document_discount_type, input.document_discount_value, discounted_sum.value()));
  const std::vector<std::int64_t> shares = TRY(allocate_document_discount(document_discount, discounted));

  DocumentCalculation result;
  result.lines.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const CalculateLineInput& line = input.lines[i];
    LineAmounts& amounts = result.lines[i];
    const std::int64_t share = shares[i];

    // The document discount comes off before tax, so it lowers the tax in both modes.
    const auto base = TRY(money::checked_sub(discounted[i], share));

    amounts.subtotal_minor = work[i].subtotal;
    amounts.discount_minor = work[i].discount;
    amounts.document_discount_minor = share;
    if (line.tax_calculation_type == TaxCalculationType::Exclusive) {
      // A base of 437 at 2,000 basis points gives 87.4, so the tax is 87 and the total 524.
      const auto tax = TRY(apply_basis_points(base, line.tax_rate_basis_points));
      const auto total = TRY(money::checked_add(base, tax));
      amounts.taxable_minor = base;
      amounts.tax_minor = tax;
      amounts.total_minor = total;
    } else {
      // The base already contains the tax, so it is divided by one plus the rate: 437 at 2,000
      // basis points is 4,370,000 / 12,000, rounded to 364, which leaves 73 as tax.
      const auto taxable = TRY(divide_rounded(static_cast<int128>(base) * kBasisPointDivisor,
                                              static_cast<int128>(kBasisPointDivisor) + line.tax_rate_basis_points));
      // Taking the tax as the difference, instead of rounding it separately, keeps the two parts
      // adding up to the base exactly.
      const auto tax = TRY(money::checked_sub(base, taxable));
      amounts.taxable_minor = taxable;
      amounts.tax_minor = tax;
      amounts.total_minor = base;
    }
  }

  CheckedSum subtotal_sum;
  CheckedSum line_discount_sum;
  CheckedSum tax_sum;
  CheckedSum line_total_sum;
  for (const LineAmounts& amounts : result.lines) subtotal_sum.add(amounts.subtotal_minor);
  for (const LineAmounts& amounts : result.lines) line_discount_sum.add(amounts.discount_minor);
  for (const LineAmounts& amounts : result.lines) tax_sum.add(amounts.tax_minor);
  for (const LineAmounts& amounts : result.lines) line_total_sum.add(amounts.total_minor);
  if (!subtotal_sum.ok() || !line_discount_sum.ok() || !tax_sum.ok() || !line_total_sum.ok()) {
    return fail(AppError::internal());
  }

  // Shipping joins after the line taxes are summed, so it changes neither the tax nor the
  // discounts.
  const auto with_shipping = TRY(money::checked_add(line_total_sum.value(), input.shipping_minor));
  const auto total = TRY(money::checked_add(with_shipping, input.rounding_minor));
  // A negative rounding adjustment can outweigh a small document: 50 with an adjustment of -100
  // would come to -50.
  if (total < 0) return fail(AppError::validation("total", "The document total cannot be negative."));
  // Every figure of a line is at most its line total or its subtotal, so
  // these bound every amount the document stores.
  for (const std::int64_t figure : {subtotal_sum.value(), line_total_sum.value(), with_shipping, total}) {
    // The figure before rounding is tested as well as the total, because a negative adjustment
    // could bring an oversized one back under the limit.
    if (figure > money::kMaxAmountMinor) return fail(total_too_large());
  }

  result.currency_code = std::move(currency);
  result.subtotal_minor = subtotal_sum.value();
  result.line_discount_minor = line_discount_sum.value();
  result.document_discount_minor = document_discount;
  result.tax_minor = tax_sum.value();
  result.shipping_minor = input.shipping_minor;
  result.rounding_minor = input.rounding_minor;
  result.total_minor = total;
  return result;
}

}  // namespace tallowen::invoice
