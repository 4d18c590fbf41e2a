// The two shapes of a product: defaults of a product without a standard
// part, the full model derived from a standard part, and a standard part
// derived from the full model.

#include "domain/products/standardise.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "domain/products/valid_products.hpp"
#include "domain/products/validate.hpp"

namespace tallowen::products {
namespace {

using namespace testing;

// The counter sits in a shared_ptr so that copies of the returned function go on counting
// together. Each call of counting_ids starts a new count, so a test can name the ids it expects.
ChildIdSource counting_ids() {
  auto next = std::make_shared<int>(0);
  return [next] {
    // Room for the 36 characters of a UUID and the terminator; `%012d` pads the count to the last
    // group, so the first id ends in 000000000001.
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++*next);
    return std::string(id);
  };
}

TEST(ProductStandardise, NormaliseFillsDefaultsOnly) {
  Product p;
  p.name = "Mug";
  p.brand = " ";
  p.category = {"Cups", "", " \t", "Kitchen"};
  // Leaves the name and all three unit codes blank, so that each of them has to be filled in.
  Variant blank_units;
  blank_units.sku = "M1";
  p.variants = {blank_units};
  const Product out = normalize_product(p, "MYR");
  EXPECT_EQ(out.currency_code, "MYR");
  ASSERT_EQ(out.units.size(), 1u);
  // The product lists no unit and its variant names none, so a unit "EA" is added and then used
  // for the base, sale and purchase codes.
  EXPECT_EQ(out.units.front(), (Unit{"EA", "Each", "ea", 0}));
  EXPECT_EQ(out.variants.front().name, "Mug");
  EXPECT_EQ(out.variants.front().base_unit_code, "EA");
  EXPECT_EQ(out.variants.front().sale_unit_code, "EA");
  EXPECT_EQ(out.variants.front().purchase_unit_code, "EA");
  EXPECT_FALSE(out.brand);
  EXPECT_EQ(out.category, (std::vector<std::string>{"Cups", "Kitchen"}));

  // A variant naming its unit gets no "EA"; unit names and symbols default
  // to the code; texts that are not blank stay exactly as they came.
  Product named = p;
  // Blank means nothing but white space. " MYR " holds letters, so it is neither trimmed nor
  // replaced by the "USD" passed in.
  named.currency_code = " MYR ";
  named.variants.front().base_unit_code = "box";
  // Naming the base and purchase units but not the sale unit shows where the sale unit's default
  // comes from: the base, "box".
  named.variants.front().purchase_unit_code = "pcs";
  const Product kept = normalize_product(named, "USD");
  EXPECT_TRUE(kept.units.empty());
  EXPECT_EQ(kept.currency_code, " MYR ");
  EXPECT_EQ(kept.variants.front().sale_unit_code, "box");
  EXPECT_EQ(kept.variants.front().purchase_unit_code, "pcs");

  // With a unit listed, a blank base unit takes the code of the first unit, here "KG", rather than
  // "EA".
  named.units = {Unit{"KG", "", " ", 3}};
  named.variants.front().base_unit_code = "";
  const Product filled = normalize_product(named, "USD");
  EXPECT_EQ(filled.units.front(), (Unit{"KG", "KG", "KG", 3}));
  EXPECT_EQ(filled.variants.front().base_unit_code, "KG");
}

// is_normalized holds exactly when normalize_product gives the product back:
// one normalised product, and each default it may miss or already carry.
TEST(ProductStandardise, NormalisedProductsAreTheOnesNormalisingKeeps) {
  // Has every default already filled in. The sale and purchase units differ from the base unit,
  // which shows that a code already set is not overwritten, and there are two variants so that an
  // edit to the last one tests more than the first.
  Product base;
  base.name = "Mug";
  base.currency_code = "MYR";
  base.brand = "Acme";
  base.category = {"Cups"};
  base.units = {Unit{"BOX", "Box", "bx", 0}, Unit{"PCS", "Pieces", "pc", 0}};
  Variant variant;
  variant.name = "Mug small";
  variant.sku = "M1";
  variant.base_unit_code = "BOX";
  variant.sale_unit_code = variant.purchase_unit_code = "PCS";
  base.variants = {variant, variant};
  // `normalized` is expected of is_normalized and of the comparison with normalize_product's
  // result alike, so one flag holds the two functions together.
  struct Case {
    const char* what;
    std::function<void(Product&)> edit;
    bool normalized;
  };
  // A blank field does not by itself make a product unnormalised; what counts is whether filling
  // it would change anything. A unit with blank code, name and symbol stays as it is because its
  // name would be filled from the blank code. The same goes for a variant name of " " when the
  // product's name is also " ".
  const std::vector<Case> cases = {
      {"as it is", [](Product&) {}, true},
      {"blank currency", [](Product& p) { p.currency_code = " "; }, false},
      {"currency the default", [](Product& p) { p.currency_code = "USD"; }, true},
      {"no units, variants name theirs", [](Product& p) { p.units.clear(); }, true},
      {"no units, a variant without", [](Product& p) {
         // Without units a blank base code would bring in "EA", so normalising would change this
         // product, unlike the row before it.
         p.units.clear();
         p.variants.back().base_unit_code = "";
       }, false},
      {"blank unit name", [](Product& p) { p.units.back().name = "\t"; }, false},
      {"blank unit symbol", [](Product& p) { p.units.back().symbol = ""; }, false},
      {"blank name and symbol of a blank code", [](Product& p) { p.units.back() = Unit{"", "", "", 0}; }, true},
      {"blank variant name", [](Product& p) { p.variants.back().name = " "; }, false},
      {"variant name blank as the product's", [](Product& p) { p.name = p.variants.back().name = " "; }, true},
      {"blank base unit", [](Product& p) { p.variants.back().base_unit_code = ""; }, false},
      {"blank base unit, blank first unit", [](Product& p) {
         // The base unit would be filled from the first unit's code, which is blank too, so
         // nothing changes. Sale and purchase units are named to keep them out of the question.
         p.units.front().code = "";
         p.variants.back().base_unit_code = "";
         p.variants.back().sale_unit_code = p.variants.back().purchase_unit_code = "PCS";
       }, true},
      {"blank sale unit", [](Product& p) { p.variants.front().sale_unit_code = " "; }, false},
      {"blank purchase unit", [](Product& p) { p.variants.front().purchase_unit_code = ""; }, false},
      {"blank brand", [](Product& p) { p.brand = "  "; }, false},
      {"no brand", [](Product& p) { p.brand.reset(); }, true},
      {"a blank category", [](Product& p) { p.category.push_back(""); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row, so that no edit reaches the next.
    Product p = base;
    c.edit(p);
    EXPECT_EQ(is_normalized(p, "USD"), c.normalized);
    EXPECT_EQ(normalize_product(p, "USD") == p, c.normalized);
  }
  // The answer depends on the default handed in: filling an empty currency with "USD" changes the
  // product, filling it with an empty default does not.
  Product empty_currency = base;
  empty_currency.currency_code = "";
  EXPECT_FALSE(is_normalized(empty_currency, "USD"));
  EXPECT_TRUE(is_normalized(empty_currency, ""));
}

// The product's own currency, tax mode, units and conversions are set to values that disagree with
// the standard part, so the result shows which side wins.
TEST(ProductStandardise, SingleStandardProductBecomesOneVariant) {
  Product p;
  p.name = "Tea";
  p.product_type = "physical";
  p.currency_code = "USD";
  p.tax = Tax{"SST", "Sales tax", 600, "exclusive"};
  Details d;
  d.sku = "TEA";
  d.tax_inclusion = "inclusive";
  d.values.currency_code = "MYR";
  d.values.price_minor_units = 1250;
  d.values.status = "archived";
  d.values.length_scaled = 40;
  d.values.weight_scaled = 7;
  d.values.description = "Loose leaf";
  p.standard = d;
  p.units = {Unit{"BOX", "Box", "bx", 0}};
  p.conversions = {Conversion{"BOX", "EA", 1, 1, "exact"}};

  const auto out = standardize_product(p, "EUR");
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->standard, p.standard);
  // MYR from the standard part goes before the product's USD and the EUR passed as default.
  EXPECT_EQ(out->currency_code, "MYR");
  EXPECT_EQ(out->tax->calculation_mode, "inclusive");
  // The unit BOX is replaced by one stock unit, and the conversion naming BOX is dropped with it.
  EXPECT_EQ(out->units, (std::vector<Unit>{Unit{"STOCK", "Pieces", "pcs", 3}}));
  EXPECT_TRUE(out->conversions.empty());
  EXPECT_EQ(out->price_lists, (std::vector<PriceList>{PriceList{"Standard MYR", "MYR", 0, {}, {}, "active"}}));
  EXPECT_EQ(out->long_description, "Loose leaf");
  ASSERT_EQ(out->variants.size(), 1u);
  const Variant& v = out->variants.front();
  EXPECT_EQ(v.name, "Tea");
  EXPECT_EQ(v.sku, "TEA");
  EXPECT_EQ(v.status, "archived");
  EXPECT_EQ(v.option_values, Json::parse(R"({"standardOwner":"parent"})"));
  EXPECT_EQ(v.prices, (std::vector<Price>{Price{"Standard MYR", "STOCK", 1250, "inclusive", {}, {}, 0}}));
  EXPECT_EQ(v.weight_scaled, 7);
  // The dump has its keys in sorted order. Sizes that were not given appear as null, and the unit
  // is "cm" although the test set none.
  EXPECT_EQ(v.dimensions.dump(), R"({"heightScaled":null,"lengthScaled":40,"unit":"cm","widthScaled":null})");
  // This validates the input, not the result. It passes although its conversion names EA, which is
  // not among its units.
  EXPECT_TRUE(validate_product(p));
}

TEST(ProductStandardise, StandardProductWithChildrenBecomesParentAndChildren) {
  Product p = valid_standard_product();
  // A second currency among the children must give a second price list. The other child sets no
  // currency and still ends up under "Standard MYR", not under the USD passed in.
  p.standard->variants[1].values.currency_code = "SGD";
  const auto out = standardize_product(p, "USD");
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->variants.size(), 3u);
  // The parent comes first and is archived without a price; the children that follow carry the
  // prices.
  EXPECT_EQ(out->variants[0].status, "archived");
  EXPECT_TRUE(out->variants[0].prices.empty());
  EXPECT_EQ(out->variants[0].option_values["standardOwner"], "parent");
  EXPECT_EQ(out->variants[1].option_values["standardOwner"], child_a_id);
  EXPECT_EQ(out->variants[1].prices.front().list, "Standard MYR");
  EXPECT_EQ(out->variants[1].prices.front().tax_inclusion, "exclusive");
  EXPECT_EQ(out->variants[2].prices.front().list, "Standard SGD");
  EXPECT_EQ(out->price_lists.size(), 2u);
  // The child covering picture 1 names it; the others belong to no variant.
  EXPECT_FALSE(out->images[0].variant_sku);
  EXPECT_EQ(out->images[1].variant_sku, "TEA-S");
  EXPECT_FALSE(out->images[2].variant_sku);

  // Giving the second child the first one's id makes two owners alike, which is refused as a
  // conflict.
  Product broken = p;
  broken.standard->variants[1].id = child_a_id;
  EXPECT_EQ(standardize_product(broken, "USD").error(), AppError::product_sync("conflict"));
  // Without a standard part the function does no more than normalise.
  Product plain = valid_full_product();
  EXPECT_EQ(*standardize_product(plain, "USD"), normalize_product(plain, "USD"));
}

TEST(ProductStandardise, DeriveStandardDetailsFromVariants) {
  Product two = valid_full_product();
  two.tax = Tax{"SST", "Sales tax", 600, "inclusive"};
  two.long_description = "Stoneware";
  two.variants.push_back(valid_variant("A-2", "Mug large"));
  two.variants.front().sku = "A-1";
  // Lower case on purpose: the price must still find the list "Retail" to get its currency, MYR.
  two.variants.back().prices.front().list = "retail";
  // Picture 0 belongs to A-2 and becomes that child's cover. Of the two without a variant, the
  // first, 1, becomes the parent's cover and the other, 2, goes to the gallery.
  two.images = {png_image("large.png", "A-2"), png_image("front.png"), png_image("side.png")};
  derive_standard_details(two, counting_ids());
  ASSERT_TRUE(two.standard);
  const Details& d = *two.standard;
  // The parent takes the first variant's sku with a suffix, because validation refuses a child
  // whose sku has the same key as the parent's.
  EXPECT_EQ(d.sku, "A-1-PARENT");
  EXPECT_TRUE(d.have_variants);
  EXPECT_EQ(d.tax_inclusion, "inclusive");
  EXPECT_EQ(d.cover_index, 1u);
  ASSERT_EQ(d.variants.size(), 2u);
  // Ids are drawn in variant order, one for each child, starting at 1.
  EXPECT_EQ(d.variants[0].id, "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(d.variants[1].id, "00000000-0000-4000-8000-000000000002");
  EXPECT_EQ(d.variants[0].sku, "A-1");
  EXPECT_FALSE(d.variants[0].cover_index);
  EXPECT_EQ(d.variants[1].cover_index, 0u);
  EXPECT_EQ(d.variants[1].values.price_minor_units, 1250);
  EXPECT_EQ(d.variants[1].values.currency_code, "MYR");
  EXPECT_EQ(d.variants[1].values.description, "Stoneware");
  EXPECT_EQ(d.gallery_indexes, (std::vector<std::uint64_t>{2}));
  EXPECT_TRUE(d.stock_events.empty());
  // The derived part has to satisfy validation as it stands, including the rule that each picture
  // is used once.
  EXPECT_TRUE(validate_product(two)) << validate_product(two).error().message;

  Product one = valid_full_product();
  one.variants.front().sku = "A-1";
  one.variants.front().prices.front().list = "Outlet";  // names no list: the product's currency
  one.currency_code = "JPY";
  derive_standard_details(one, counting_ids());
  // One variant needs no children: it becomes the standard part itself and keeps its sku without
  // the suffix.
  EXPECT_EQ(one.standard->sku, "A-1");
  EXPECT_FALSE(one.standard->have_variants);
  EXPECT_TRUE(one.standard->variants.empty());
  EXPECT_EQ(one.standard->values.currency_code, "JPY");
  EXPECT_FALSE(one.standard->cover_index);

  // A product that has a standard part, or no variants, is left alone.
  Product standard = valid_standard_product();
  const Product before = standard;
  derive_standard_details(standard, counting_ids());
  EXPECT_EQ(standard, before);
  Product empty;
  derive_standard_details(empty, counting_ids());
  EXPECT_FALSE(empty.standard);
}

}  // namespace
}  // namespace tallowen::products
