/*
 * Builds the JSON that tests hand to the save command, from small parts up to whole products.
 * Prices go into variants and variants into plain products, while values go into children and
 * children into standard products. The builders keep no state and return a fresh Json, so a test
 * can change one field of the result without touching another test. The byte vectors serve both as
 * picture content and as the expected size when a picture is read back.
 */
#pragma once
// Products for the catalogue tests: plain products (units, price lists and
// variants with prices) and standard products, as the page sends them, and
// two real one-pixel PNG pictures.

#include <cstdint>
#include <string>
#include <vector>

#include "application/product_sync/product_sync_test_support.hpp"

namespace tallowen::testing::product_sync {

// Bytes are held as ints from 0 to 255, so they go into the JSON as a plain array of numbers.
// Tests that need a file or a data URL narrow them to a std::string first.
inline const std::vector<int> red_png = {
    137, 80, 78, 71, 13, 10, 26, 10, 0,   0,   0,  13, 73, 72,  68,  82,  0,   0,   0,   1,   0,  0,  0,
    1,   8,  2,  0,  0,  0,  144, 119, 83,  222, 0,  0,  0,  12,  73,  68,  65,  84,  120, 156, 99, 248, 207,
    192, 0,  0,  3,  1,  1,  0,  201, 254, 146, 239, 0, 0,  0,  0,   73,  69,  78,  68,  174, 66, 96, 130};
inline const std::vector<int> blue_png = {
    137, 80, 78, 71, 13, 10, 26, 10, 0,   0,   0,  13, 73, 72,  68, 82, 0,  0,   0,   1,   0,   0,  0,
    1,   8,  2,  0,  0,  0,  144, 119, 83,  222, 0,  0,  0,  12,  73, 68, 65, 84,  120, 156, 99,  96, 96,
    248, 15, 0,  1,  3,  1,  0,  8,   137, 194, 236, 0, 0,  0,  0,   73, 69, 78,  68,  174, 66,  96, 130};

// The message key of a product error, else the error's code ("file",
// "not_found", "database", ...).
inline std::string error_key(const AppError& error) {
  // Product errors share a kind and differ by message, so the message is what a test has to
  // compare.
  return error.kind == AppError::Kind::Product ? error.message : error.code();
}

inline Json picture(const std::vector<int>& bytes, const std::string& name = "Front",
                    std::optional<std::string> variant_sku = std::nullopt) {
  Json image = {{"displayName", name}, {"mediaType", "image/png"}, {"bytes", bytes}};
  // The key is written even without a SKU, as null. Null marks a picture of the whole product, a
  // SKU ties it to that variant.
  image["variantSku"] = variant_sku ? Json(*variant_sku) : Json(nullptr);
  return image;
}

inline Json price(const std::string& list, std::int64_t amount, const std::string& unit = "EA") {
  // The list is referred to by name, so a product needs a price list of the same name beside it.
  return {{"list", list}, {"unitCode", unit}, {"amountMinorUnits", amount}, {"taxInclusion", "exclusive"},
          {"priority", 0}};
}

inline Json variant(const std::string& name, const std::string& sku, Json prices = Json::array()) {
  // The SKU doubles as the "size" option, so variants with different SKUs also differ in their
  // options.
  return {{"name", name},          {"sku", sku},           {"baseUnitCode", "EA"},
          {"saleUnitCode", "EA"},  {"purchaseUnitCode", "EA"}, {"prices", std::move(prices)},
          {"optionValues", {{"size", sku}}}};
}

inline Json price_list(const std::string& name, const std::string& currency = "MYR", std::int64_t priority = 1) {
  return {{"name", name}, {"currencyCode", currency}, {"priority", priority}, {"status", "active"}};
}

// A product without a standard part: one variant per SKU, each priced
// 1000 + 100 * position in "Retail".
inline Json plain_product(const std::string& name, const std::vector<std::string>& skus) {
  Json variants = Json::array();
  // Names count from 1 and prices from position 0: for {"LP-1", "LP-2"} the second variant is "V2"
  // with SKU "LP-2" at 1100.
  for (std::size_t i = 0; i < skus.size(); ++i)
    variants.push_back(variant("V" + std::to_string(i + 1), skus[i],
                               Json::array({price("Retail", 1000 + 100 * static_cast<std::int64_t>(i))})));
  // The one unit "EA" and the one list "Retail" are those the variants and prices above name;
  // renaming one here means renaming it there.
  return {{"name", name},
          {"productType", "physical"},
          {"currencyCode", "MYR"},
          {"units", Json::array({{{"code", "EA"}, {"name", "Each"}, {"symbol", "ea"}, {"precision", 0}}})},
          {"priceLists", Json::array({price_list("Retail")})},
          {"variants", variants}};
}

inline Json values(std::optional<std::int64_t> price, std::optional<std::int64_t> stock,
                   const std::string& status = "active") {
  Json v = {{"status", status}, {"description", "Described"}};
  // A missing price or stock is sent as null and not left out, which keeps it distinct from 0.
  v["priceMinorUnits"] = price ? Json(*price) : Json(nullptr);
  v["stocksScaled"] = stock ? Json(*stock) : Json(nullptr);
  return v;
}

inline Json child(const std::string& id, const std::string& name, const std::string& sku, Json child_values) {
  return {{"id", id}, {"name", name}, {"sku", sku}, {"values", std::move(child_values)}};
}

// A product with a standard part and no children.
inline Json standard_product(const std::string& name, const std::string& sku, std::optional<std::int64_t> price,
                             std::optional<std::int64_t> stock, const std::string& status = "active") {
  // With haveVariants false the price and stock sit in the product's own values, and there is no
  // "variants" key.
  return {{"name", name},
          {"productType", "physical"},
          {"currencyCode", "MYR"},
          {"standard", {{"sku", sku}, {"haveVariants", false}, {"values", values(price, stock, status)}}}};
}

// Fixed ids let a test name the child it expects, for example as the owner of a stock event.
inline const std::string child_a = "11111111-1111-4111-8111-111111111111";
inline const std::string child_b = "22222222-2222-4222-8222-222222222222";

// A standard product with two children.
inline Json standard_with_children(const std::string& name, const std::string& sku, std::optional<std::int64_t> stock_a,
                                   std::optional<std::int64_t> stock_b) {
  // The parent gets neither price nor stock, because each child carries its own. For SKU "MUG" the
  // children become "MUG-S" at 1200 and "MUG-L" at 1500.
  Json product = standard_product(name, sku, std::nullopt, std::nullopt);
  product["standard"]["haveVariants"] = true;
  product["standard"]["variants"] = Json::array(
      {child(child_a, "Small", sku + "-S", values(1200, stock_a)), child(child_b, "Large", sku + "-L", values(1500, stock_b))});
  return product;
}

}  // namespace tallowen::testing::product_sync
