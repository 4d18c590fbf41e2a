#pragma once
// The arithmetic of the stock ledger: quantities are kept in thousandths of a
// unit, a level is the sum of an item's movements, and a tracked item is low
// on stock at or below its reorder level. Pure and thread-safe.

#include <cstdint>

#include "domain/app_error.hpp"

namespace tallowen::inventory {

// Movements are always written at this scale.
inline constexpr std::int64_t stock_scale = 1000;

// A document line's quantity in thousandths: quantity_scaled x 1000 /
// quantity_scale, with a 128-bit intermediate, truncated toward zero. A scale
// of zero or below is "Scale must be greater than zero." on `scale`; a result
// outside 64 bits is the internal error.
Result<std::int64_t> quantity_in_thousandths(std::int64_t quantity_scaled, std::int64_t quantity_scale);

// Tracked and at or below the reorder level (equality counts as low).
constexpr bool is_low_on_stock(bool tracked, std::int64_t level, std::int64_t reorder_level) {
  return tracked && level <= reorder_level;
}

}  // namespace tallowen::inventory
