/*
 * Rescales a quantity to thousandths, multiplying in 128 bits before dividing so that 1 at scale 3
 * gives 333 rather than 0, and narrowing only the result.
 */
#include "domain/inventory/stock_rules.hpp"

#include "domain/int128.hpp"
#include "domain/money/arithmetic.hpp"

namespace tallowen::inventory {

Result<std::int64_t> quantity_in_thousandths(std::int64_t quantity_scaled, std::int64_t quantity_scale) {
  if (quantity_scale <= 0) return fail(AppError::validation("scale", "Scale must be greater than zero."));
  const money::int128 thousandths = static_cast<money::int128>(quantity_scaled) * stock_scale / quantity_scale;
  return money::narrow(thousandths);
}

}  // namespace tallowen::inventory
