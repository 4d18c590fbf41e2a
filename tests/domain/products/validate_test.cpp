// Product validation: every limit at its edge with the key it raises, the
// small checks the other product operations reuse, and that validation never
// changes its argument.

#include "domain/products/validate.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/products/choices.hpp"
#include "domain/products/product_type.hpp"
#include "domain/products/valid_products.hpp"

namespace tallowen::products {
namespace {

using namespace testing;

// The largest amount the checks accept, used for costs, prices, conversion numerators and stock.
// Rows also compute N + 1 and -N - 1, so it must leave room within 64 bits.
constexpr std::int64_t N = max_safe_integer;

// One edit to a valid product and the result it must lead to. The two pointers are not owned: they
// point to literals, or to a string that has to outlive run_cases.
struct ValidationCase {
  const char* name;
  std::function<void(Product&)> change;
  const char* expected;  // "ok" or the message key
};

// Turns a status into one text, so that a mismatch prints the key that was raised instead of a
// bare true or false.
std::string outcome(const Status& status) { return status ? "ok" : status.error().message; }

// `characters` counts repetitions of `unit`, which may take several bytes. text_of(180,
// "\xE8\x8C\xB6") is 540 bytes long but 180 characters, and its row passes, which shows that the
// name limit counts characters and not bytes.
std::string text_of(std::size_t characters, const char* unit = "a") {
  std::string out;
  for (std::size_t i = 0; i < characters; ++i) out += unit;
  return out;
}

// An object holding `levels` arrays and objects one inside another, itself
// included: {"k":[[...[1]...]]}.
Json nested_object(int levels) {
  // The loop adds levels - 1 arrays and the object around them is the last level: 1 gives {"k":1}
  // and 3 gives {"k":[[1]]}. Json::array states the wrapping outright, as a braced list of one
  // element can be taken for a copy.
  Json inner = 1;
  for (int i = 1; i < levels; ++i) inner = Json::array({std::move(inner)});
  return Json{{"k", std::move(inner)}};
}

// Gives a variable that passes under a good key, with an empty value by default. The key is not
// part of the variable: callers supply it as the map key or as the argument of check_variable.
Variable text_variable(std::string value = "") {
  Variable v;
  v.label = "Origin";
  v.variable_type = "text";
  v.value = std::move(value);
  return v;
}

// Runs each row on its own copy of a base product. The base has to be valid, or the refusals would
// prove nothing; both tables therefore begin with a row that changes nothing and expects "ok".
void run_cases(const Product& base, const std::vector<ValidationCase>& cases) {
  for (const ValidationCase& c : cases) {
    Product product = base;
    c.change(product);
    // Copied after the row's edit, so the comparison below sees what validation did and not what
    // the row did.
    const Product before = product;
    EXPECT_EQ(outcome(validate_product(product)), c.expected) << c.name;
    // Validation judges a blank brand or a blank variant name as if its default had been applied,
    // and this line makes sure that such filling in is not written back to the caller's product.
    EXPECT_EQ(product, before) << c.name << ": validation changed its argument";
  }
}

// Covers a product without a standard part. Many limits come as two rows, the last value accepted
// and the first one refused, so a limit moved by one breaks a row.
TEST(ProductValidate, FullModelLimitsWithTheirKeys) {
  // Kept as a named string because one row points into it through c_str(); it lives until the end
  // of the test, after run_cases has finished.
  const std::string invalid = "productSync.invalid";
  // The return type is spelled out because a lambda would otherwise return a copy, and the edits
  // made through it would be lost.
  auto variant = [](Product& p) -> Variant& { return p.variants.front(); };
  // The option value limit counts the written JSON: {"k":"..."} adds 8 bytes around the text, so
  // 9992 characters make 10000 bytes and 9993 make one too many. Skus are compared by a key that
  // ignores case, spaces and hyphens: "mug 1" clashes with "MUG-1", and "--" is refused because
  // nothing is left of it. Pictures may number 251, one more than the 250 variants.
  const std::vector<ValidationCase> cases = {
      {"valid product", [](Product&) {}, "ok"},
      // Product texts and lists.
      {"name of 180 characters", [](Product& p) { p.name = text_of(180, "\xE8\x8C\xB6"); }, "ok"},
      {"name of 181 characters", [](Product& p) { p.name = text_of(181); }, "productSync.invalid"},
      {"blank name", [](Product& p) { p.name = " \xE3\x80\x80"; }, "productSync.invalid"},
      {"short description 500", [](Product& p) { p.short_description = text_of(500); }, "ok"},
      {"short description 501", [](Product& p) { p.short_description = text_of(501); }, "productSync.invalid"},
      {"long description 10001", [](Product& p) { p.long_description = text_of(10001); }, "productSync.invalid"},
      {"notes 10000", [](Product& p) { p.notes = text_of(10000); }, "ok"},
      {"notes 10001", [](Product& p) { p.notes = text_of(10001); }, "productSync.invalid"},
      {"currency lower case", [](Product& p) { p.currency_code = "myr"; }, "productSync.invalid"},
      {"currency empty", [](Product& p) { p.currency_code = ""; }, "ok"},
      {"product type others", [](Product& p) { p.product_type = "others"; }, "ok"},
      {"product type other", [](Product& p) { p.product_type = "other"; }, "productSync.invalid"},
      {"no variants", [](Product& p) { p.variants.clear(); }, "productSync.invalid"},
      {"251 variants",
       [](Product& p) {
         p.variants.clear();
         // The skus run from V0 to V250 and all differ, which leaves the number of variants as the
         // one fault.
         for (int i = 0; i < 251; ++i) p.variants.push_back(valid_variant("V" + std::to_string(i)));
       },
       "productSync.invalid"},
      {"250 variants",
       [](Product& p) {
         p.variants.clear();
         for (int i = 0; i < 250; ++i) p.variants.push_back(valid_variant("V" + std::to_string(i)));
       },
       "ok"},
      {"33 categories", [](Product& p) { p.category.assign(33, "Cups"); }, "productSync.invalid"},
      {"32 categories", [](Product& p) { p.category.assign(32, "Cups"); }, "ok"},
      {"category 121", [](Product& p) { p.category = {text_of(121)}; }, "productSync.invalid"},
      {"blank category is dropped", [](Product& p) { p.category = {" "}; }, "ok"},
      {"blank brand is dropped", [](Product& p) { p.brand = ""; }, "ok"},
      {"brand 121", [](Product& p) { p.brand = text_of(121); }, "productSync.invalid"},
      {"501 units",
       [](Product& p) {
         // The product starts with one unit, so 500 more make 501. Their codes differ, because
         // repeated codes would be refused for another reason.
         for (int i = 0; i < 500; ++i) p.units.push_back(Unit{"U" + std::to_string(i), "u", "u", 0});
       },
       "productSync.invalid"},
      {"251 price lists",
       [](Product& p) {
         // Together with "Retail" this makes 251 lists, and the names differ to keep the name
         // check out of the way.
         for (int i = 0; i < 250; ++i) p.price_lists.push_back(PriceList{"L" + std::to_string(i), "MYR", 0, {}, {}, "active"});
       },
       "productSync.invalid"},
      {"251 images", [](Product& p) { p.images.assign(251, png_image("a.png")); }, "ok"},
      {"252 images", [](Product& p) { p.images.assign(252, png_image("a.png")); }, "productSync.invalid"},
      {"251 variables", [](Product& p) { for (int i = 0; i < 251; ++i) p.variables["v" + std::to_string(i)] = text_variable(); }, "productSync.invalid"},
      {"1001 conversions",
       [](Product& p) {
         // BOX has to be listed first, since a conversion naming an unknown unit is refused
         // whatever the number of conversions.
         p.units.push_back(Unit{"BOX", "Box", "bx", 0});
         p.conversions.assign(1001, Conversion{"BOX", "EA", 12, 1, "exact"});
       },
       "productSync.invalid"},
      // Units.
      {"unit code 25", [](Product& p) { p.units.push_back(Unit{text_of(25), "n", "s", 0}); }, "productSync.invalid"},
      {"unit name 81", [](Product& p) { p.units.front().name = text_of(81); }, "productSync.invalid"},
      {"unit symbol 17", [](Product& p) { p.units.front().symbol = text_of(17); }, "productSync.invalid"},
      {"unit precision 6", [](Product& p) { p.units.front().precision = 6; }, "ok"},
      {"unit precision 7", [](Product& p) { p.units.front().precision = 7; }, "productSync.invalid"},
      {"unit precision -1", [](Product& p) { p.units.front().precision = -1; }, "productSync.invalid"},
      {"units KG and kg", [](Product& p) { p.units.push_back(Unit{"KG", "kg", "kg", 0}); p.units.push_back(Unit{"kg", "kg", "kg", 0}); }, invalid.c_str()},
      {"sale unit ea against EA", [&](Product& p) { variant(p).sale_unit_code = "ea"; }, "ok"},
      {"sale unit ea against E-A",
       [&](Product& p) {
         // The variant's own three codes stay "EA" and still find the unit, so hyphens do not
         // count when unit codes are matched.
         p.units.front().code = "E-A";
         variant(p).prices.front().unit_code = "E-A";
       },
       "ok"},
      {"only unit pcs",
       [&](Product& p) {
         // The sale unit is left at "EA", which is no longer listed, so the variant names an
         // unknown unit although its other codes fit.
         p.units.front().code = "pcs";
         variant(p).base_unit_code = variant(p).purchase_unit_code = variant(p).prices.front().unit_code = "pcs";
       },
       "productSync.invalid"},
      // Price lists.
      {"list priority 100000", [](Product& p) { p.price_lists.front().priority = 100000; }, "ok"},
      {"list priority 100001", [](Product& p) { p.price_lists.front().priority = 100001; }, "productSync.invalid"},
      {"list dates equal", [](Product& p) { p.price_lists.front().valid_from = p.price_lists.front().valid_to = "2025-03-01"; }, "ok"},
      {"list dates reversed",
       [](Product& p) {
         // The end lies one day before the start. The row above gives both the same day and
         // passes, so a list may be valid for a single day.
         p.price_lists.front().valid_from = "2025-03-02";
         p.price_lists.front().valid_to = "2025-03-01";
       },
       "productSync.invalid"},
      {"list date not real", [](Product& p) { p.price_lists.front().valid_to = "2023-02-29"; }, "productSync.invalid"},
      {"list currency empty", [](Product& p) { p.price_lists.front().currency_code = ""; }, "productSync.invalid"},
      {"list status draft", [](Product& p) { p.price_lists.front().status = "draft"; }, "productSync.invalid"},
      {"lists Retail and retail", [](Product& p) { p.price_lists.push_back(PriceList{"retail", "MYR", 0, {}, {}, "active"}); }, "productSync.invalid"},
      {"price names its list by search text", [&](Product& p) { variant(p).prices.front().list = " RETAIL "; }, "ok"},
      // Variants.
      {"variant sku 121", [&](Product& p) { variant(p).sku = text_of(121); }, "productSync.invalid"},
      {"variant sku only hyphens", [&](Product& p) { variant(p).sku = "--"; }, "productSync.invalid"},
      {"variant skus same key", [&](Product& p) { p.variants.push_back(valid_variant("mug 1")); }, "productSync.invalid"},
      {"variant name blank takes the product name", [&](Product& p) { variant(p).name = ""; }, "ok"},
      {"option values not an object", [&](Product& p) { variant(p).option_values = Json::array(); }, "productSync.invalid"},
      {"option values 10000 bytes", [&](Product& p) { variant(p).option_values = Json{{"k", text_of(9992)}}; }, "ok"},
      {"option values 10001 bytes", [&](Product& p) { variant(p).option_values = Json{{"k", text_of(9993)}}; }, "productSync.invalid"},
      {"option values nested 32 deep", [&](Product& p) { variant(p).option_values = nested_object(32); }, "ok"},
      {"option values nested 33 deep", [&](Product& p) { variant(p).option_values = nested_object(33); }, "productSync.invalid"},
      {"option values nested 122 deep", [&](Product& p) { variant(p).option_values = nested_object(122); }, "productSync.invalid"},
      {"dimensions nested 33 deep", [&](Product& p) { variant(p).dimensions = nested_object(33); }, "productSync.invalid"},
      {"dimensions null", [&](Product& p) { variant(p).dimensions = nullptr; }, "productSync.invalid"},
      {"variant status draft", [&](Product& p) { variant(p).status = "draft"; }, "productSync.invalid"},
      {"cost N", [&](Product& p) { variant(p).cost_minor_units = N; }, "ok"},
      {"cost N+1", [&](Product& p) { variant(p).cost_minor_units = N + 1; }, "productSync.invalid"},
      {"cost -1", [&](Product& p) { variant(p).cost_minor_units = -1; }, "productSync.invalid"},
      {"weight -1", [&](Product& p) { variant(p).weight_scaled = -1; }, "productSync.invalid"},
      {"251 codes", [&](Product& p) { variant(p).codes.assign(251, Code{"alias", "shop", "X", false, "alias"}); }, "productSync.invalid"},
      {"1001 prices", [&](Product& p) { variant(p).prices.assign(1001, variant(p).prices.front()); }, "productSync.invalid"},
      {"1000 prices", [&](Product& p) { variant(p).prices.assign(1000, variant(p).prices.front()); }, "ok"},
      {"251 variant variables", [&](Product& p) { for (int i = 0; i < 251; ++i) variant(p).variables["v" + std::to_string(i)] = text_variable(); }, "productSync.invalid"},
      {"unknown base unit", [&](Product& p) { variant(p).base_unit_code = "BOX"; }, "productSync.invalid"},
      // Codes.
      {"code value 160", [&](Product& p) { variant(p).codes = {Code{"alias", "shop", text_of(160), false, "alias"}}; }, "ok"},
      {"code value 161", [&](Product& p) { variant(p).codes = {Code{"alias", "shop", text_of(161), false, "alias"}}; }, "productSync.invalid"},
      {"code namespace 33", [&](Product& p) { variant(p).codes = {Code{"alias", text_of(33), "X", false, "alias"}}; }, "productSync.invalid"},
      {"code namespace blank", [&](Product& p) { variant(p).codes = {Code{"alias", "", "X", false, "alias"}}; }, "productSync.invalid"},
      {"code type ean", [&](Product& p) { variant(p).codes = {Code{"ean", "shop", "X", false, "alias"}}; }, "productSync.invalid"},
      {"code source manual", [&](Product& p) { variant(p).codes = {Code{"alias", "shop", "X", false, "manual"}}; }, "productSync.invalid"},
      {"gtin valid", [&](Product& p) { variant(p).codes = {Code{"gtin", "gs1", "4006381333931", true, "supplied"}}; }, "ok"},
      {"gtin bad check digit", [&](Product& p) { variant(p).codes = {Code{"gtin", "gs1", "4006381333932", true, "supplied"}}; }, "productSync.invalid"},
      {"gtin generated", [&](Product& p) { variant(p).codes = {Code{"gtin", "gs1", "4006381333931", true, "generated"}}; }, "productSync.invalid"},
      // Prices.
      {"price list unknown", [&](Product& p) { variant(p).prices.front().list = "Wholesale"; }, "productSync.invalid"},
      {"price unit unknown", [&](Product& p) { variant(p).prices.front().unit_code = "BOX"; }, "productSync.invalid"},
      {"price amount N", [&](Product& p) { variant(p).prices.front().amount_minor_units = N; }, "ok"},
      {"price amount N+1", [&](Product& p) { variant(p).prices.front().amount_minor_units = N + 1; }, "productSync.invalid"},
      {"price amount -1", [&](Product& p) { variant(p).prices.front().amount_minor_units = -1; }, "productSync.invalid"},
      {"price priority 100001", [&](Product& p) { variant(p).prices.front().priority = 100001; }, "productSync.invalid"},
      {"price tax inclusion none", [&](Product& p) { variant(p).prices.front().tax_inclusion = "none"; }, "productSync.invalid"},
      {"price dates reversed",
       [&](Product& p) {
         variant(p).prices.front().effective_from = "2025-01-02";
         variant(p).prices.front().effective_to = "2025-01-01";
       },
       "productSync.invalid"},
      // Conversions.
      {"conversion valid", [](Product& p) { p.units.push_back(Unit{"BOX", "Box", "bx", 0}); p.conversions = {Conversion{"box", "ea", 12, 1, "half_up"}}; }, "ok"},
      {"conversion to itself", [](Product& p) { p.conversions = {Conversion{"EA", "e-a", 1, 1, "exact"}}; }, "productSync.invalid"},
      {"conversion unknown unit", [](Product& p) { p.conversions = {Conversion{"BOX", "EA", 1, 1, "exact"}}; }, "productSync.invalid"},
      {"conversion denominator 0", [](Product& p) { p.units.push_back(Unit{"BOX", "Box", "bx", 0}); p.conversions = {Conversion{"BOX", "EA", 12, 0, "exact"}}; }, "productSync.invalid"},
      {"conversion numerator N+1", [](Product& p) { p.units.push_back(Unit{"BOX", "Box", "bx", 0}); p.conversions = {Conversion{"BOX", "EA", N + 1, 1, "exact"}}; }, "productSync.invalid"},
      {"conversion rounding nearest", [](Product& p) { p.units.push_back(Unit{"BOX", "Box", "bx", 0}); p.conversions = {Conversion{"BOX", "EA", 12, 1, "nearest"}}; }, "productSync.invalid"},
      // Tax.
      {"tax valid", [](Product& p) { p.tax = Tax{"SST", "Sales tax", 1000000, "inclusive"}; }, "ok"},
      {"tax rate 1000001", [](Product& p) { p.tax = Tax{"SST", "Sales tax", 1000001, "inclusive"}; }, "productSync.invalid"},
      {"tax code 25", [](Product& p) { p.tax = Tax{text_of(25), "Sales tax", 0, "inclusive"}; }, "productSync.invalid"},
      {"tax name 81", [](Product& p) { p.tax = Tax{"SST", text_of(81), 0, "inclusive"}; }, "productSync.invalid"},
      {"tax mode gross", [](Product& p) { p.tax = Tax{"SST", "Sales tax", 0, "gross"}; }, "productSync.invalid"},
      // Variables across the product.
      {"product variable bad key", [](Product& p) { p.variables["Color"] = text_variable(); }, "productSync.invalid"},
      {"same definition twice", [&](Product& p) { p.variables["origin"] = text_variable("a"); variant(p).variables["origin"] = text_variable("b"); }, "ok"},
      {"definitions differ",
       [&](Product& p) {
         // The same key may stand on the product and on a variant as long as the definitions
         // agree. Here they differ in `searchable`; the row above differs in the value alone and
         // passes, so the value is not part of the definition.
         p.variables["origin"] = text_variable();
         Variable other = text_variable();
         other.searchable = true;
         variant(p).variables["origin"] = other;
       },
       "productSync.invalid"},
      {"definitions differ between variants",
       [&](Product& p) {
         // The variants are compared with each other too, even when the product itself has no such
         // variable. The second variant is added first because push_back may move the elements,
         // after which `variant(p)` looks up the front again.
         p.variants.push_back(valid_variant("MUG-2"));
         variant(p).variables["origin"] = text_variable();
         Variable other = text_variable();
         other.label = "From";
         p.variants.back().variables["origin"] = other;
       },
       "productSync.invalid"},
      // Images.
      {"image display name 161", [](Product& p) { p.images = {png_image(text_of(161))}; }, "productSync.invalid"},
      {"image variant sku by key", [](Product& p) { p.images = {png_image("a.png", "mug 1")}; }, "ok"},
      {"image variant sku unknown", [](Product& p) { p.images = {png_image("a.png", "MUG-2")}; }, "productSync.invalid"},
      {"image content wrong", [](Product& p) { p.images = {Image{std::nullopt, "a.jpg", "image/jpg", png_bytes()}}; }, "productSync.imageInvalid"},
  };
  run_cases(valid_full_product(), cases);
}

// Two keys are in play here. Children that collide, by a repeated id or by a sku with the same key
// as the parent's or another child's, raise "productSync.conflict"; the other refusals raise
// "productSync.invalid".
TEST(ProductValidate, StandardPartLimitsWithTheirKeys) {
  auto details = [](Product& p) -> Details& { return *p.standard; };
  // Goes through `details`, so both lambdas need a product with a standard part and `i` must be
  // below the number of children, two in the base product.
  auto child = [&](Product& p, std::size_t i) -> Child& { return details(p).variants[i]; };
  // Each picture must be used exactly once as a parent cover, child cover or gallery entry.
  // Clearing the gallery leaves picture 2 unused, and a gallery of 0, 1 and 2 uses 0 and 1 a
  // second time. Rows that remove the children therefore also cut the pictures to one and clear
  // the gallery; otherwise this rule could refuse them first. A child id may be written with
  // braces, as a urn, in upper case or without hyphens.
  const std::vector<ValidationCase> cases = {
      {"valid standard product", [](Product&) {}, "ok"},
      {"sku 121", [&](Product& p) { details(p).sku = text_of(121); }, "productSync.invalid"},
      {"sku blank", [&](Product& p) { details(p).sku = "  "; }, "productSync.invalid"},
      {"sku key empty", [&](Product& p) { details(p).sku = "-"; }, "productSync.invalid"},
      {"tax inclusion gross", [&](Product& p) { details(p).tax_inclusion = "gross"; }, "productSync.invalid"},
      {"variants without children", [&](Product& p) { details(p).variants.clear(); p.images.resize(1); details(p).gallery_indexes.clear(); }, "productSync.invalid"},
      {"250 children",
       [&](Product& p) {
         // The base has two children and 248 more make 250. The parent becomes a variant as well,
         // which gives 251, one above the limit for variants. The child copied has no cover, so
         // the copies do not use a picture twice.
         Child extra = child(p, 1);
         for (int i = 0; i < 248; ++i) {
           char id[37];
           // New ids and skus keep the copies from clashing, as a clash would raise the conflict
           // key instead of the expected one.
           std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
           extra.id = id;
           extra.sku = "X" + std::to_string(i);
           details(p).variants.push_back(extra);
         }
       },
       "productSync.invalid"},
      {"two children of one id", [&](Product& p) { child(p, 1).id = child_a_id; }, "productSync.conflict"},
      {"child id named parent", [&](Product& p) { child(p, 1).id = "parent"; }, "productSync.invalid"},
      {"child id as upper-case braces", [&](Product& p) { child(p, 1).id = "{8A7D6C5B-4E3F-4A1B-8C9D-0E1F2A3B4C5D}"; }, "ok"},
      {"child id as urn", [&](Product& p) { child(p, 1).id = "urn:uuid:8a7d6c5b-4e3f-4a1b-8c9d-0e1f2a3b4c5d"; }, "ok"},
      {"child id plain hex", [&](Product& p) { child(p, 1).id = "8a7d6c5b4e3f4a1b8c9d0e1f2a3b4c5d"; }, "ok"},
      {"child id not a uuid", [&](Product& p) { child(p, 1).id = "8a7d6c5b-4e3f-4a1b-8c9d-0e1f2a3b4c5"; }, "productSync.invalid"},
      {"child sku as parent's in case and hyphens", [&](Product& p) { child(p, 1).sku = "t-e-a"; }, "productSync.conflict"},
      {"child skus same key", [&](Product& p) { child(p, 1).sku = "tea s"; }, "productSync.conflict"},
      {"child name 181", [&](Product& p) { child(p, 1).name = text_of(181); }, "productSync.invalid"},
      {"child name blank", [&](Product& p) { child(p, 1).name = ""; }, "productSync.invalid"},
      {"child values currency lower", [&](Product& p) { child(p, 1).values.currency_code = "myr"; }, "productSync.invalid"},
      {"child values description 10001", [&](Product& p) { child(p, 1).values.description = text_of(10001); }, "productSync.invalid"},
      {"values weight unit 25", [&](Product& p) { details(p).values.weight_unit = text_of(25); }, "productSync.invalid"},
      {"values dates equal", [&](Product& p) { details(p).values.valid_from = details(p).values.valid_to = "2024-02-29"; }, "ok"},
      {"values dates reversed", [&](Product& p) { details(p).values.valid_from = "2024-03-01"; details(p).values.valid_to = "2024-02-29"; }, "productSync.invalid"},
      {"values status draft", [&](Product& p) { child(p, 0).values.status = "draft"; }, "productSync.invalid"},
      {"values dimension unit m", [&](Product& p) { child(p, 0).values.dimension_unit = "m"; }, "productSync.invalid"},
      {"values stock -N", [&](Product& p) { child(p, 0).values.stocks_scaled = -N; }, "ok"},
      {"values stock -N-1", [&](Product& p) { child(p, 0).values.stocks_scaled = -N - 1; }, "productSync.invalid"},
      {"values price N+1", [&](Product& p) { child(p, 0).values.price_minor_units = N + 1; }, "productSync.invalid"},
      {"values length -1", [&](Product& p) { child(p, 0).values.length_scaled = -1; }, "productSync.invalid"},
      {"image 2 unused", [&](Product& p) { details(p).gallery_indexes.clear(); }, "productSync.invalid"},
      {"image 0 used twice", [&](Product& p) { details(p).gallery_indexes = {0, 1, 2}; }, "productSync.invalid"},
      {"cover beyond the images", [&](Product& p) { details(p).cover_index = 3; }, "productSync.invalid"},
      {"child cover beyond", [&](Product& p) { child(p, 1).cover_index = 7; p.images.push_back(png_image("x.png")); }, "productSync.invalid"},
      {"stock events of N and 1 for parent",
       [&](Product& p) {
         // Each delta is within range, but the two add up to N + 1 for one owner, and it is the
         // sum that is refused.
         details(p).stock_events = {StockEvent{"11111111-1111-4111-8111-111111111111", "parent", N},
                                    StockEvent{"22222222-2222-4222-8222-222222222222", "parent", 1}};
       },
       "productSync.invalid"},
      {"stock events of N for two owners",
       [&](Product& p) {
         // Sums are kept for each owner separately, so N for the parent and N for a child are both
         // allowed.
         details(p).stock_events = {StockEvent{"11111111-1111-4111-8111-111111111111", "parent", N},
                                    StockEvent{"22222222-2222-4222-8222-222222222222", child_a_id, N}};
       },
       "ok"},
      {"stock events back within N",
       [&](Product& p) {
         // The running total goes to 2N before it returns to N, so the limit applies to the final
         // sum and not to the steps on the way.
         details(p).stock_events = {StockEvent{"11111111-1111-4111-8111-111111111111", "parent", N},
                                    StockEvent{"22222222-2222-4222-8222-222222222222", "parent", N},
                                    StockEvent{"33333333-3333-4333-8333-333333333333", "parent", -N}};
       },
       "ok"},
      {"stock event delta N+1", [&](Product& p) { details(p).stock_events = {StockEvent{"11111111-1111-4111-8111-111111111111", "parent", N + 1}}; }, "productSync.invalid"},
      {"stock event id repeated",
       [&](Product& p) {
         // A repeated event id is refused even when owner and delta are the same as before; an
         // exact copy is not skipped as harmless.
         details(p).stock_events = {StockEvent{"11111111-1111-4111-8111-111111111111", "parent", 1},
                                    StockEvent{"11111111-1111-4111-8111-111111111111", "parent", 1}};
       },
       "productSync.invalid"},
      {"stock event id not a uuid", [&](Product& p) { details(p).stock_events = {StockEvent{"ev-1", "parent", 1}}; }, "productSync.invalid"},
      {"stock event owner other", [&](Product& p) { details(p).stock_events = {StockEvent{"11111111-1111-4111-8111-111111111111", "Parent", 1}}; }, "productSync.invalid"},
      {"single product without children needs no child names",
       [&](Product& p) {
         // Turning `have_variants` off goes with clearing the children. The one picture left is
         // the parent's cover, so the picture rule still holds.
         details(p).have_variants = false;
         details(p).variants.clear();
         p.images.resize(1);
         details(p).gallery_indexes.clear();
       },
       "ok"},
      {"standardised name still required", [](Product& p) { p.name = ""; }, "productSync.invalid"},
  };
  run_cases(valid_standard_product(), cases);
}

// Calls check_variable directly, so the key and the variable are tested without a product around
// them. Keys may have up to 64 characters; capitals and hyphens are refused, and so are `sku` and
// `notes`, although they are well formed.
TEST(ProductValidate, VariableChecks) {
  struct VariableCase {
    std::string key;
    std::function<void(Variable&)> change;
    bool passes;
  };
  auto typed = [](std::string type, std::string value, std::vector<std::string> options = {}) {
    // Captures by copy because the arguments of `typed` are gone once it returns, while the
    // function it hands back runs later. It replaces type, value and options together and leaves
    // the label alone.
    return [=](Variable& v) {
      v.variable_type = type;
      v.value = value;
      v.options = options;
    };
  };
  // Numbers follow the JSON way of writing them, with spaces around allowed: " -3.5 " and "1e3"
  // pass, "+1", "01" and ".5" do not. A multi_select value is a JSON array of texts taken from the
  // options, so a bare `a` is refused even when it is an option, while "[]" chooses nothing and
  // passes. A single_select without options accepts any text; with options the value must be one
  // of them.
  const std::vector<VariableCase> cases = {
      {"colour_2", [](Variable&) {}, true},
      {"Color", [](Variable&) {}, false},
      {"sku", [](Variable&) {}, false},
      {"notes", [](Variable&) {}, false},
      {"col-our", [](Variable&) {}, false},
      {"", [](Variable&) {}, false},
      {text_of(64), [](Variable&) {}, true},
      {text_of(65), [](Variable&) {}, false},
      {"k", [](Variable& v) { v.label = " "; }, false},
      {"k", [](Variable& v) { v.label = text_of(121); }, false},
      {"k", [](Variable& v) { v.value = text_of(4000); }, true},
      {"k", [](Variable& v) { v.value = text_of(4001); }, false},
      {"k", [](Variable& v) { v.options.assign(251, "x"); }, false},
      {"k", [](Variable& v) { v.options = {"a", "a"}; }, false},
      {"k", [](Variable& v) { v.options = {"a", " "}; }, false},
      {"k", [](Variable& v) { v.options = {"a", text_of(121)}; }, false},
      {"k", typed("colour", ""), false},
      {"k", typed("colour", "x"), false},
      {"k", typed("date", "2024-02-29"), true},
      {"k", typed("date", "2024-2-9"), false},
      {"k", typed("number", "12"), true},
      {"k", typed("number", " -3.5 "), true},
      {"k", typed("number", "1e3"), true},
      {"k", typed("number", "+1"), false},
      {"k", typed("number", "01"), false},
      {"k", typed("number", ".5"), false},
      {"k", typed("number", "NaN"), false},
      {"k", typed("number", "1,5"), false},
      {"k", typed("boolean", "true"), true},
      {"k", typed("boolean", "True"), false},
      {"k", typed("multi_select", "[]", {"a"}), true},
      {"k", typed("multi_select", R"(["a","b"])", {"a", "b"}), true},
      {"k", typed("multi_select", R"(["c"])", {"a", "b"}), false},
      {"k", typed("multi_select", R"([1])", {"a"}), false},
      {"k", typed("multi_select", "a", {"a"}), false},
      {"k", typed("single_select", "b", {"a", "b"}), true},
      {"k", typed("single_select", "c", {"a", "b"}), false},
      {"k", typed("single_select", "anything", {}), true},
  };
  for (const auto& c : cases) {
    // Starts from a text variable that passes, so a refusal comes from the key or from the row's
    // change.
    Variable v = text_variable();
    c.change(v);
    EXPECT_EQ(check_variable(c.key, v).has_value(), c.passes) << c.key << " " << v.variable_type << " " << v.value;
    if (!c.passes) {
      EXPECT_EQ(check_variable(c.key, v).error().message, "productSync.invalid");
    }
  }
}

TEST(ProductValidate, SmallChecks) {
  // An absent date passes but an empty text does not. 2024 is a leap year and 2023 is not, so
  // February 29 shows that the calendar is checked as well as the form, which needs two digits for
  // month and day and nothing after them.
  for (auto [date, passes] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {std::nullopt, true}, {"2024-02-29", true}, {"2023-02-29", false}, {"2024-2-9", false},
           {"2024-02-29T00", false}, {"", false}})
    EXPECT_EQ(check_optional_date(date).has_value(), passes) << date.value_or("absent");
  // The last code is three characters long but begins with a letter outside A to Z, so three
  // capitals are not enough: they must be ASCII.
  for (auto [code, passes] : std::vector<std::pair<std::string, bool>>{
           {"MYR", true}, {"myr", false}, {"MY", false}, {"MYRR", false}, {"M1R", false}, {"\xC3\x84YR", false}})
    EXPECT_EQ(check_currency_code(code).has_value(), passes) << code;
  // The maximum counts characters, as two of three bytes each fit a limit of 2. A text of white
  // space alone counts as missing when the text is required, and an empty one passes when it is
  // not.
  for (auto [text, max, required, passes] : std::vector<std::tuple<std::string, std::size_t, bool, bool>>{
           {"", 5, false, true}, {"", 5, true, false}, {"\t\n", 5, true, false}, {"\xE8\x8C\xB6\xE8\x8C\xB6", 2, true, true},
           {"abc", 2, false, false}})
    EXPECT_EQ(check_text(text, max, required).has_value(), passes) << text;
  EXPECT_EQ(invalid_product_error(), AppError::product_sync("invalid"));
}

// check_image gives back the file extension on success. It needs the media type to match exactly
// and the content to begin as that type does, so a PNG sent as image/webp is refused. The size
// limit is 10485760 bytes, which is 10 * 1024 * 1024, and that size itself still passes.
TEST(ProductValidate, ImageChecks) {
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
  // A WebP file has "RIFF" at the start and "WEBP" from byte 8, with a length in between. The
  // length bytes here do not match the 12 bytes given and the image still passes, so they are not
  // compared with the real size.
  const std::vector<std::uint8_t> webp = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'};
  // One byte short of the full 12-byte header, so the check must look at the length before it
  // compares the second mark.
  const std::vector<std::uint8_t> short_webp = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B'};
  struct ImageCase {
    std::string media_type;
    std::vector<std::uint8_t> bytes;
    std::string expected;  // the extension or the error key
  };
  const std::vector<ImageCase> cases = {
      {"image/png", testing::png_bytes(), "png"},
      {"image/png", testing::png_bytes(10485760), "png"},
      {"image/png", testing::png_bytes(10485761), "productSync.imageInvalid"},
      {"image/jpeg", jpeg, "jpg"},
      {"image/jpg", jpeg, "productSync.imageInvalid"},
      {"image/JPEG", jpeg, "productSync.imageInvalid"},
      {"image/jpeg; q=1", jpeg, "productSync.imageInvalid"},
      {"image/webp", webp, "webp"},
      {"image/webp", short_webp, "productSync.imageInvalid"},
      {"image/webp", testing::png_bytes(), "productSync.imageInvalid"},
      {"image/png", {}, "productSync.imageInvalid"},
  };
  for (const auto& c : cases) {
    const auto result = check_image(Image{std::nullopt, "a", c.media_type, c.bytes});
    // Extension and error key can share one column because no extension looks like a key. The
    // number of bytes is printed instead of the content, which runs to ten million in some rows.
    EXPECT_EQ(result ? *result : result.error().message, c.expected) << c.media_type << " " << c.bytes.size();
  }
}

// The texts of enumeration E, as the contract lists them for the page.
template <class E>
std::vector<std::string> list_texts() {
  std::vector<std::string> texts;
  // Reading the enumeration's own table means that a text added there is tried below without a
  // change to this test.
  for (const auto& [text, value] : fields::EnumTexts<E>::values) texts.emplace_back(text);
  return texts;
}

// Ties the validator to the enumerations from both sides: for each field, the texts of its
// enumeration must pass, and four near misses must fail. A validator with its own, different list
// would break one side or the other.
TEST(ProductValidate, EachClosedListTakesItsEnumerationsTextsAndNoOther) {
  struct ListCase {
    const char* name;
    Product base;
    // Returns a reference into the product so that the loop can write the text under test straight
    // into the field. The lambdas below therefore state `std::string&` as their return type;
    // without it they would return a copy.
    std::function<std::string&(Product&)> text;
    std::vector<std::string> listed;
  };
  // Adds a tax and the variable "origin" because the rows reach into both: `p.tax->` needs a tax
  // to be present, and `at("origin")` throws without the key. The variable's value is empty, which
  // has to be acceptable for each variable type, as the rows change the type and nothing else.
  const Product full = [] {
    Product p = valid_full_product();
    p.tax = Tax{"SST8", "SST", 800, "exclusive"};
    p.variables["origin"] = text_variable();
    return p;
  }();
  const Product standard = valid_standard_product();
  using invoice::TaxCalculationType;
  const std::vector<ListCase> cases = {
      {"product type", full, [](Product& p) -> std::string& { return p.product_type; }, list_texts<ProductType>()},
      {"variant status", full, [](Product& p) -> std::string& { return p.variants[0].status; },
       list_texts<ProductStatus>()},
      {"price list status", full, [](Product& p) -> std::string& { return p.price_lists[0].status; },
       list_texts<ProductStatus>()},
      {"price tax inclusion", full, [](Product& p) -> std::string& { return p.variants[0].prices[0].tax_inclusion; },
       list_texts<TaxCalculationType>()},
      {"tax calculation mode", full, [](Product& p) -> std::string& { return p.tax->calculation_mode; },
       list_texts<TaxCalculationType>()},
      {"variable type", full, [](Product& p) -> std::string& { return p.variables.at("origin").variable_type; },
       list_texts<ProductVariableType>()},
      {"child status", standard, [](Product& p) -> std::string& { return p.standard->variants[0].values.status; },
       list_texts<ProductStatus>()},
      {"child dimension unit", standard,
       [](Product& p) -> std::string& { return p.standard->variants[0].values.dimension_unit; },
       list_texts<DimensionUnit>()},
      {"parent dimension unit", standard, [](Product& p) -> std::string& { return p.standard->values.dimension_unit; },
       list_texts<DimensionUnit>()},
      {"standard tax inclusion", standard, [](Product& p) -> std::string& { return p.standard->tax_inclusion; },
       list_texts<TaxCalculationType>()},
  };
  for (const ListCase& c : cases) {
    // An empty list would make the loop below check nothing, and `front()` further down needs an
    // element.
    ASSERT_FALSE(c.listed.empty()) << c.name;
    for (const std::string& text : c.listed) {
      Product product = c.base;
      c.text(product) = text;
      EXPECT_EQ(outcome(validate_product(product)), "ok") << c.name << " " << text;
    }
    std::string shouted = c.listed.front();
    // toupper is undefined for negative values, hence the cast to unsigned char first. The
    // capitals show that the texts are compared with case.
    for (char& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The empty text is among the refused ones, so a blank choice is not replaced by a default,
    // and the added space shows that the text is not trimmed before it is compared.
    for (const std::string& text : {std::string(), std::string("unknown"), shouted, c.listed.front() + " "}) {
      Product product = c.base;
      c.text(product) = text;
      EXPECT_EQ(outcome(validate_product(product)), "productSync.invalid") << c.name << " '" << text << "'";
    }
  }
}

// is_active_status gives a plain yes or no, so "deleted" and unknown texts both come out as not
// active. entry_state_is tells them apart, as an unknown text matches no state.
TEST(ProductChoices, StatusesAndEntryStatesAreReadAndWrittenByTheirLists) {
  EXPECT_EQ(status_text(true), "active");
  EXPECT_EQ(status_text(false), "archived");
  const struct {
    const char* text;
    bool active;
    // Empty when the text names no state; the comparison in the loop is then false for each state,
    // so all of them must answer no.
    std::optional<EntryState> state;
  } cases[] = {
      {"active", true, EntryState::Active},
      {"archived", false, EntryState::Archived},
      {"deleted", false, EntryState::Deleted},
      {"Active", false, std::nullopt},
      {" active", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_active_status(c.text), c.active);
    // Asks about all states and not just the expected one, which also catches a text that would
    // match two of them.
    for (const auto& [text, state] : fields::EnumTexts<EntryState>::values)
      EXPECT_EQ(entry_state_is(c.text, state), c.state == state) << text;
  }
}

}  // namespace
}  // namespace tallowen::products
