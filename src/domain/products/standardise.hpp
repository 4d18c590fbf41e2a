#pragma once
// The two shapes of a product and the way between them: the standard part
// (`standard`, what the companion applications exchange) and the full model
// (units, price lists, variants with prices, ...).
//
// - normalize_product fills the defaults of a product without a standard
//   part (currency, the unit "EA" when a variant names none, unit names and
//   symbols, variant names and unit codes; a blank brand and blank
//   categories dropped). Nothing else is trimmed or reordered.
// - standardize_product derives the full model from the standard part: one
//   unit "STOCK", one variant for the parent and, with variants, one per
//   child, price lists "Standard <currency>" for the prices given.
// - derive_standard_details gives a product edited in the full model its
//   standard part (children with new ids when it has two or more variants).
//
// standardize_product fails only with the errors of
// validate_standard_details; the others cannot fail. Pure functions except
// for the child ids, which come from the caller's generator; any thread.

#include <functional>
#include <string>
#include <string_view>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"

namespace tallowen::products {

Product normalize_product(const Product& product, std::string_view default_currency);
// Whether normalize_product would give the product back as it is.
bool is_normalized(const Product& product, std::string_view default_currency);

// The full product derived from the standard part, or normalize_product of a
// product without one.
Result<Product> standardize_product(const Product& product, std::string_view default_currency);

// A new version-4 UUID in lower-case hyphenated text for each call.
using ChildIdSource = std::function<std::string()>;

// With no standard part and at least one variant: fills the standard part
// derived from the variants. Otherwise nothing changes.
void derive_standard_details(Product& product, const ChildIdSource& new_child_id);

// The standard values of one variant of the product: its first price and
// that price's list currency (the product's when none matches), the
// product's long description and the variant's status.
Values values_from_variant(const Product& product, const Variant& variant);

}  // namespace tallowen::products
