#pragma once
// Which of a variant's prices is in force, and the example product that a
// plain catalogue item starts from.
//
// A price is in force on a day (YYYY-MM-DD, compared as text) for a currency
// when its own effective dates (both bounds inclusive) hold the day and some
// price list of the product has the same search text as the price's list,
// that currency exactly, status "active" and validity dates holding the day.
// Its rank is (the priority of the first list with that search text, or
// 100000 when none; the price's own priority); smaller is preferred, and
// among equal ranks the list text in byte order, then the earlier price.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/products/model.hpp"

namespace tallowen::products {

bool price_applies_on(const Price& price, const std::vector<PriceList>& lists, std::string_view currency,
                      std::string_view date);

std::pair<std::int64_t, std::int64_t> price_rank(const Price& price, const std::vector<PriceList>& lists);

// The price in force on `date` with the smallest rank; none when none is.
const Price* effective_price_on(const std::vector<PriceList>& lists, const std::vector<Price>& prices,
                                std::string_view currency, std::string_view date);

// The same on today's date in UTC.
const Price* effective_price(const std::vector<PriceList>& lists, const std::vector<Price>& prices,
                             std::string_view currency);

// Today's date in UTC as YYYY-MM-DD.
std::string utc_today();

// "Example product": no standard part, physical, MYR, one unit "EA" ("Each",
// "ea", precision 0), one active price list "Standard" (priority 100) and
// one variant "Default" (SKU "EXAMPLE-001") priced 1000 in it.
Product example_full_product();

}  // namespace tallowen::products
