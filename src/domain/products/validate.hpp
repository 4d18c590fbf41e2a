#pragma once
// The gate every product passes before it is saved, imported, published to
// the exchange folder or applied from a peer, and the small checks the other
// product operations reuse.
//
// Failures are AppError::Product with one of three keys:
//   "productSync.invalid"       any check not named below;
//   "productSync.imageInvalid"  image content or size (check_image);
//   "productSync.conflict"      a child id or child SKU repeated inside one
//                               standard part.
// Every check answers its first failure and stops; none changes its argument.
//
// Limits (characters are Unicode scalar values; a text is blank when it is
// empty or only Unicode White_Space). A text's limit is the one declared
// beside its field (model.hpp; a variable's key: variable_key_rule), shown
// here:
//   product   name 180 (required), shortDescription 500, longDescription and
//             notes 10000; 1 to 250 variants; at most 500 units, 250 price
//             lists, 32 categories (120 each, required), 251 images, 250
//             variables, 1000 conversions; brand 120 (required when present)
//   unit      code 24, name 80, symbol 16 (all required), precision 0 to 6,
//             SKU keys of the codes distinct
//   price list  name 120 (required, search texts distinct), currency three
//             capitals A-Z, dates YYYY-MM-DD in order, priority 0 to 100000,
//             status active/archived
//   variant   name 180, sku 120 (both required; SKU keys non-empty and
//             distinct), optionValues and dimensions JSON objects of at most
//             10000 bytes compact holding at most max_value_nesting arrays
//             and objects one inside another, at most 250 codes, 1000 prices and 250
//             variables, unit codes (by SKU key) among the units
//   code      value 160, namespace 32 (required), type and source from their
//             lists, a GTIN checked and never "generated"
//   price     list (by search text) among the lists, unit among the units,
//             amount 0 to N, priority 0 to 100000, dates in order
//   conversion  two different units, numerator and denominator 1 to N
//   tax       code 24, name 80 (required), rate 0 to 1000000 basis points
//   variable  key 64 of [a-z0-9_] and not reserved, label 120, value 4000,
//             at most 250 distinct options of 120, value fitting the type;
//             one definition per key across the product
//   image     displayName 160 (required), variantSku naming a variant,
//             1 to 10485760 bytes of PNG, JPEG or WebP by signature
//   standard  sku 120 (required, non-empty key), at most 249 children,
//             every image used exactly once by the covers and the gallery,
//             children's ids UUIDs and distinct, stock event ids UUIDs and
//             distinct, stock totals per owner within -N to N. The number of
//             stock events is not limited: the ledger of a product only
//             grows, and a product must stay valid for export and sync
//             whatever its history (the files' size caps bound it)
// N is 9007199254740991 (2^53 - 1), so every number passes the JSON of the
// page and the peers unchanged.
//
// Pure functions: no database, files or clock; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"

namespace tallowen::products {

// 2^53 - 1.
inline constexpr std::int64_t max_safe_integer = 9007199254740991;
// How deep a variant's optionValues and dimensions may nest (the object
// itself counting as one): far below the 127 levels the JSON readers allow,
// so that a product stays readable inside every document that wraps it (a
// snapshot puts a variant's values six levels down).
inline constexpr int max_value_nesting = 32;
// The owner of the parent product in stock events and in the first variant
// of a standardised product.
inline constexpr std::string_view parent_owner_name = "parent";

// "productSync.invalid".
AppError invalid_product_error();

// At most `maximum` characters and, when `required`, not blank.
Status check_text(std::string_view text, std::size_t maximum, bool required);

// Absent, or exactly YYYY-MM-DD naming a real calendar date.
Status check_optional_date(const std::optional<std::string>& date);

// Exactly three ASCII capitals A to Z.
Status check_currency_code(std::string_view code);

// Whether the text reads as a UUID: 32 hexadecimal digits, plain or
// hyphenated 8-4-4-4-12, or the hyphenated form in braces or after
// "urn:uuid:"; digits in either case.
bool reads_as_uuid(std::string_view text);
Status check_uuid(std::string_view text);

// The file extension of the image's content ("png", "jpg" or "webp"), or
// "productSync.imageInvalid": 1 to 10485760 bytes, media type exactly
// image/png, image/jpeg or image/webp, bytes starting with its signature.
// The image is not decoded.
Result<std::string> check_image(const Image& image);

// The variable under its key: the limits above and its value read by its
// type (text: anything; date: check_optional_date; number: one JSON number
// with white space around allowed; boolean: "true" or "false";
// multi_select: a JSON array of texts each among the options;
// single_select: one of the options, or anything when there are none).
Status check_variable(std::string_view key, const Variable& variable);

// Whether two variables have the same definition: label, type, options and
// the archived, required and searchable flags (their values aside).
bool same_definition(const Variable& a, const Variable& b);

// The standard part's checks (a product without one passes).
Status validate_standard_details(const Product& product);

// Every check, on the product as standardised (or normalised when it has no
// standard part); the argument is not changed.
Status validate_product(const Product& product);

}  // namespace tallowen::products
