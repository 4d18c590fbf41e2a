/*
 * Builds the two products from small helpers and returns them by value, so a test can spoil one
 * field of its own copy. The parts must agree with each other: valid_variant uses the unit "EA"
 * and the list "Retail", which valid_full_product supplies, and the standard product's picture
 * indexes match its three images.
 */
#pragma once
// Products that pass validation, for tests to break one field at a time:
// a full-model product (one unit, one price list, one variant with a price)
// and a standard product (parent and two children, three pictures).

#include <string>
#include <vector>

#include "domain/products/model.hpp"

namespace tallowen::products::testing {

// The signature takes eight bytes, so `size` must be at least 8 or the copy runs past the end. The
// other bytes stay zero.
inline std::vector<std::uint8_t> png_bytes(std::size_t size = 16) {
  std::vector<std::uint8_t> bytes(size, 0);
  const std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(signature), std::end(signature), bytes.begin());
  return bytes;
}

inline Image png_image(std::string name, std::optional<std::string> variant_sku = std::nullopt) {
  return Image{std::move(variant_sku), std::move(name), "image/png", png_bytes()};
}

// Valid only within a product that lists the unit "EA" and the price list "Retail"; add several
// with different skus.
inline Variant valid_variant(std::string sku, std::string name = "Mug") {
  Variant v;
  v.name = std::move(name);
  v.sku = std::move(sku);
  v.base_unit_code = v.sale_unit_code = v.purchase_unit_code = "EA";
  v.prices = {Price{"Retail", "EA", 1250, "exclusive", std::nullopt, std::nullopt, 0}};
  return v;
}

inline Product valid_full_product() {
  Product p;
  p.name = "Blue mug";
  p.product_type = "physical";
  p.currency_code = "MYR";
  p.units = {Unit{"EA", "Each", "ea", 0}};
  p.price_lists = {PriceList{"Retail", "MYR", 0, std::nullopt, std::nullopt, "active"}};
  p.variants = {valid_variant("MUG-1")};
  return p;
}

inline constexpr const char* child_a_id = "3f2b8c1e-0d4a-4b6f-9c2d-7e1a5b3c9d01";
inline constexpr const char* child_b_id = "8a7d6c5b-4e3f-4a1b-8c9d-0e1f2a3b4c5d";

inline Product valid_standard_product() {
  Product p;
  p.name = "Tea tin";
  p.product_type = "physical";
  Details d;
  d.sku = "TEA";
  d.have_variants = true;
  d.values.currency_code = "MYR";
  Child a;
  a.id = child_a_id;
  a.name = "Small";
  a.sku = "TEA-S";
  a.values.price_minor_units = 900;
  // Parent cover 0, this cover 1 and gallery 2 use each picture exactly once, as validation
  // demands.
  a.cover_index = 1;
  Child b;
  b.id = child_b_id;
  b.name = "Large";
  b.sku = "TEA-L";
  b.values.price_minor_units = 1500;
  d.variants = {a, b};
  d.cover_index = 0;
  d.gallery_indexes = {2};
  p.standard = d;
  p.images = {png_image("front.png"), png_image("small.png"), png_image("side.png")};
  return p;
}

}  // namespace tallowen::products::testing
