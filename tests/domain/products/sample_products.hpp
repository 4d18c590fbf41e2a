/*
 * Builds one variable, one product and one entry, the larger ones out of the smaller: sample_entry
 * wraps sample_product, which takes its variables from sample_variable. Everything is returned by
 * value, so a test may change its copy freely. The product serves to cover values, not to pass
 * validation: it holds, for instance, a unit precision of -1.
 */
#pragma once
// Product documents for the tests of the exchange document: one that holds
// every record and kind of value, texts that need escapes, and a variables
// map given out of order.

#include "domain/products/model.hpp"

namespace tallowen::products::testing {

inline Variable sample_variable(std::string value) {
  Variable v;
  v.label = "Colour";
  v.variable_type = "single_select";
  v.required = true;
  v.searchable = false;
  v.options = {"red", "blue", "red"};
  v.value = std::move(value);
  return v;
}

inline Product sample_product() {
  Product p;
  Details d;
  d.sku = "TEA-001";
  d.have_variants = true;
  d.tax_inclusion = "inclusive";
  d.values.currency_code = "MYR";
  d.values.price_minor_units = 1250;
  d.values.stocks_scaled = -1500;
  d.values.valid_from = "2025-01-31";
  d.values.length_scaled = 100;
  d.values.weight_scaled = 250;
  d.values.weight_unit = "g";
  d.values.description = "Line one\nLine \"two\"";
  Child child;
  child.id = "child-1";
  child.name = "Small tin";
  child.sku = "TEA-001-S";
  child.values.status = "archived";
  child.cover_index = 1;
  // A filled child stands beside one with nothing set, so both set and default fields occur; the
  // variants below do the same.
  d.variants = {child, Child{}};
  d.cover_index = 0;
  d.gallery_indexes = {2, 0, 2};
  // Both events carry one id but different owners, and the second delta is the largest 64-bit
  // signed value.
  d.stock_events = {StockEvent{"ev-1", "parent", -250}, StockEvent{"ev-1", "child-1", 9223372036854775807}};
  p.standard = d;
  p.name = "Jasmine tea \xC3\xA9t\xC3\xA9 \xE8\x8C\xB6";
  p.product_type = "physical";
  p.currency_code = "MYR";
  p.short_description = "Tab\there, unit separator \x1F, slash / and back\\slash";
  p.long_description = "";
  // The length of 16 is needed: without it the string would end at the NUL, after "nul ".
  p.notes = std::string("nul \0 and bell \a", 16);
  p.category = {"Drinks", "Tea", "Drinks"};
  p.brand = "";
  p.tax = Tax{"SST6", "Sales tax", 600, "exclusive"};
  p.is_sellable = false;
  p.is_purchasable = true;
  p.units = {Unit{"pcs", "Pieces", "pc", 0}, Unit{"box", "Box", "bx", -1}};
  p.conversions = {Conversion{"box", "pcs", 12, 0, "half_up"}};
  p.price_lists = {PriceList{"Retail", "MYR", 1, std::nullopt, "2025-12-31", "active"}};
  Variant v;
  v.name = "Tin";
  v.sku = "TEA-001-T";
  // 18446744073709551615 is the largest unsigned 64-bit value and would not fit a signed one; the
  // keys are out of order on purpose of the nested object too.
  v.option_values = Json::parse(R"({"size":"large","colour":"green","weight":{"b":1.5,"a":-3},"tags":[1,18446744073709551615,null,true]})");
  v.base_unit_code = "pcs";
  v.sale_unit_code = "box";
  v.cost_minor_units = -5;
  v.codes = {Code{"gtin", "", "9555555555555", true, "supplied"}, Code{"alias", "shop", "TIN", false, "alias"}};
  // The lowest 64-bit signed value is written as a subtraction because 9223372036854775808 alone
  // does not fit a signed literal.
  v.prices = {Price{"Retail", "pcs", 1999, "inclusive", "2025-01-01", std::nullopt, -9223372036854775807 - 1}};
  v.dimensions = Json(nullptr);
  v.variables = {{"size", sample_variable("L")}, {"colour", sample_variable("red")}, {"", sample_variable("")}};
  p.variants = {v, Variant{}};
  Variable archived = sample_variable("x");
  archived.archived = true;
  p.variables = {{"origin", archived}, {"Origin", sample_variable("y")}};
  p.images = {Image{std::nullopt, "front.png", "image/png", {137, 80, 78, 71, 0, 255}},
              Image{"TEA-001-S", "tin.webp", "image/webp", {}}};
  return p;
}

inline Entry sample_entry() {
  Entry e;
  e.local_id = "item-1";
  e.sync_id = "0b6f2f0e-4f7d-4a53-9a55-7c1f4a1e2b3c";
  e.source_app = "tallowen";
  e.updated_at = 1735689600000;
  e.state = "active";
  e.product = sample_product();
  return e;
}

}  // namespace tallowen::products::testing
