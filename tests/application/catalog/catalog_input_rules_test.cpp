// The rules declared beside the fields of the catalogue's inputs, as
// validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

#include "application/catalog/catalog.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::catalog {
namespace {

using testing::Case;
using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Valid but untidy: padded texts, a line break inside the description and an image of blanks only.
// The same value thus shows what the rules tidy and gives the refusal cases an input with nothing
// else wrong.
SaveItemInput good_item() {
  SaveItemInput input;
  input.item_type = " product ";
  input.sku = "SKU-1";
  input.name = " Desk ";
  input.description = " Oak\nwide ";
  input.image_data_url = "  ";
  input.currency_code = "USD";
  return input;
}

// These three are filled by position, so they depend on the order in which the input types declare
// their members.
SaveUnitInput good_unit() { return {std::nullopt, "company", " Box ", " bx "}; }
SaveCategoryInput good_category() { return {std::nullopt, "company", " Furniture "}; }
SaveTaxInput good_tax() { return {std::nullopt, "company", " VAT ", 2000, "exclusive", "standard", false}; }

TEST(CatalogInputRules, CleanEveryField) {
  auto item = good_item();
  // The rules change the input in place, so the checks that follow read the same object that was
  // passed in.
  ASSERT_TRUE(validation::apply_field_rules(item).has_value());
  EXPECT_EQ(item.item_type, "product");
  EXPECT_EQ(item.name, "Desk");
  // Only the ends are trimmed. A line break within the description stays, though the same break in
  // a name is refused.
  EXPECT_EQ(item.description, "Oak\nwide");
  // An optional text that is blank after trimming becomes no value at all, not an empty string.
  EXPECT_EQ(item.image_data_url, std::nullopt);
  auto unit = good_unit();
  ASSERT_TRUE(validation::apply_field_rules(unit).has_value());
  EXPECT_EQ(unit.name, "Box");
  EXPECT_EQ(unit.symbol, "bx");
  auto category = good_category();
  ASSERT_TRUE(validation::apply_field_rules(category).has_value());
  EXPECT_EQ(category.name, "Furniture");
  auto tax = good_tax();
  ASSERT_TRUE(validation::apply_field_rules(tax).has_value());
  EXPECT_EQ(tax.name, "VAT");
}

TEST(CatalogInputRules, RefuseEachFieldByItsKey) {
  // Each case spoils one field of a good input and names the key and message expected. Lengths go
  // one past the limit, such as 21 for 20, and a type of one blank is refused like an empty one
  // because trimming comes first. The last case is a data URL of the wrong media type.
  expect_refusals<SaveItemInput>(
      good_item, {
                     {"blank type", [](auto& i) { i.item_type = " "; }, "itemType", required},
                     {"long type", [](auto& i) { i.item_type = text(21); }, "itemType", longer(20)},
                     {"blank name", [](auto& i) { i.name = ""; }, "name", required},
                     {"long name", [](auto& i) { i.name = text(161); }, "name", longer(160)},
                     {"name on two lines", [](auto& i) { i.name = "a\nb"; }, "name", control},
                     {"long description", [](auto& i) { i.description = text(4001); }, "description", longer(4000)},
                     {"not an image", [](auto& i) { i.image_data_url = "data:text/plain;base64,AA"; }, "imageDataUrl",
                      "Use a PNG, JPEG, or WebP image."},
                 });
  expect_refusals<SaveUnitInput>(good_unit, {
                                                {"blank name", [](auto& i) { i.name = " "; }, "name", required},
                                                {"long name", [](auto& i) { i.name = text(81); }, "name", longer(80)},
                                                {"long symbol", [](auto& i) { i.symbol = text(21); }, "symbol", longer(20)},
                                                {"symbol on two lines", [](auto& i) { i.symbol = "a\nb"; }, "symbol", control},
                                            });
  expect_refusals<SaveCategoryInput>(good_category,
                                     {{"long name", [](auto& i) { i.name = text(81); }, "name", longer(80)}});
  // Only one rule is tried for the tax, as the name is the field spoiled here; the line break
  // stands inside the text, where trimming cannot remove it.
  expect_refusals<SaveTaxInput>(good_tax, {{"name on two lines", [](auto& i) { i.name = "a\nb"; }, "name", control}});
}

// The mapping back loses detail: Digital, NonStock and Others all become Product, which leads to
// Physical again. Only Physical and Service survive the round trip.
TEST(CatalogItemTypes, EachItemTypeHasItsProductTypeAndBack) {
  using products::ProductType;
  // Only the exact text "service" gives Service. A capital letter, an empty text or an unknown
  // word falls back to Physical and is not refused.
  const struct {
    const char* item_type;
    ProductType product_type;
  } items[] = {
      {"product", ProductType::Physical}, {"service", ProductType::Service}, {"Service", ProductType::Physical},
      {"", ProductType::Physical},        {"digital", ProductType::Physical},
  };
  for (const auto& c : items) EXPECT_EQ(product_type_of_item(c.item_type), c.product_type) << c.item_type;
  const struct {
    ProductType product_type;
    ItemType item_type;
  } products_[] = {
      {ProductType::Physical, ItemType::Product}, {ProductType::Digital, ItemType::Product},
      {ProductType::Service, ItemType::Service},  {ProductType::NonStock, ItemType::Product},
      {ProductType::Others, ItemType::Product},
  };
  for (const auto& c : products_)
    EXPECT_EQ(item_type_of_product(c.product_type), c.item_type) << fields::enum_text(c.product_type);
}

}  // namespace
}  // namespace tallowen::catalog
