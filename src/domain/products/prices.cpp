/*
 * Picks the price in force from a product's prices and price lists, and builds an example product.
 * effective_price passes today's UTC date to effective_price_on, which drops the prices
 * price_applies_on refuses and orders the rest by price_rank. A price is tied to its list by the
 * normalized name alone. The returned pointer points into the caller's vector of prices, so it
 * lasts only while that vector stays alive and unchanged.
 */
#include "domain/products/prices.hpp"

#include <chrono>
#include <cstdio>
#include <tuple>

#include "domain/text/text_keys.hpp"

namespace tallowen::products {

namespace {

// effective_price_on never ends up with this value: a price that passed price_applies_on has a
// list of its name, which price_rank then finds too.
constexpr std::int64_t unmatched_list_priority = 100'000;

}  // namespace

bool price_applies_on(const Price& price, const std::vector<PriceList>& lists, std::string_view currency,
                      std::string_view date) {
  // Comparing text gives date order only because year, month and day are zero-padded: "2024-09-30"
  // sorts before "2024-10-01". An absent bound leaves that side open.
  if (price.effective_from && *price.effective_from > date) return false;
  if (price.effective_to && *price.effective_to < date) return false;
  const std::string key = text::normalize_search_text(price.list);
  for (const PriceList& list : lists) {
    if (list.currency_code != currency || !is_active_status(list.status)) continue;
    if (list.valid_from && *list.valid_from > date) continue;
    if (list.valid_to && *list.valid_to < date) continue;
    if (text::normalize_search_text(list.name) == key) return true;
  }
  return false;
}

std::pair<std::int64_t, std::int64_t> price_rank(const Price& price, const std::vector<PriceList>& lists) {
  const std::string key = text::normalize_search_text(price.list);
  for (const PriceList& list : lists) {
    if (text::normalize_search_text(list.name) == key) return {list.priority, price.priority};
  }
  return {unmatched_list_priority, price.priority};
}

const Price* effective_price_on(const std::vector<PriceList>& lists, const std::vector<Price>& prices,
                                std::string_view currency, std::string_view date) {
  const Price* best = nullptr;
  std::tuple<std::int64_t, std::int64_t, std::string_view> best_key;
  for (const Price& price : prices) {
    if (!price_applies_on(price, lists, currency, date)) continue;
    const auto [list_priority, own_priority] = price_rank(price, lists);
    const std::tuple<std::int64_t, std::int64_t, std::string_view> key{list_priority, own_priority, price.list};
    // best_key starts as zeros and empty text, which would beat most real keys, so the first
    // candidate is taken without comparing.
    if (!best || key < best_key) {
      best = &price;
      best_key = key;
    }
  }
  return best;
}

std::string utc_today() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day ymd{today};
  char text[16];
  // The padding to four and two digits is what the text comparisons of dates rely on.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

const Price* effective_price(const std::vector<PriceList>& lists, const std::vector<Price>& prices,
                             std::string_view currency) {
  return effective_price_on(lists, prices, currency, utc_today());
}

Product example_full_product() {
  Product product;
  product.name = "Example product";
  product.product_type = "physical";
  product.currency_code = "MYR";
  product.units = {Unit{"EA", "Each", "ea", 0}};
  product.price_lists = {PriceList{"Standard", "MYR", 100, std::nullopt, std::nullopt, "active"}};
  Variant variant = default_variant();
  variant.name = "Default";
  variant.sku = "EXAMPLE-001";
  variant.base_unit_code = variant.sale_unit_code = variant.purchase_unit_code = "EA";
  variant.prices = {Price{"Standard", "EA", 1000, "exclusive", std::nullopt, std::nullopt, 100}};
  product.variants = {std::move(variant)};
  return product;
}

}  // namespace tallowen::products
