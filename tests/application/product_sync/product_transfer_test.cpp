// The product transfer actions of the workspace: the template and the
// preview of a chosen file.

#include <gtest/gtest.h>

#include "application/product_sync/product_sync_test_support.hpp"

namespace tallowen::testing::product_sync {
namespace {

class ProductTransferTest : public ProductWorkspaceTest {};

TEST_F(ProductTransferTest, TemplateAnswersTheFileInTheFormat) {
  const struct {
    std::string format;
    std::string starts;
  } cases[] = {
      {"csv", "product_name,sku,product_type,product_json\nExample product,EXAMPLE-001,physical,\"{"},
      {"txt", "product_name\tsku\tproduct_type\tproduct_json\nExample product\tEXAMPLE-001\tphysical\t\"{"},
  };
  for (const auto& c : cases) {
    const OJson out = answer("template", {{"format", c.format}});
    ASSERT_EQ(out.size(), 1u) << out.dump();
    EXPECT_TRUE(out["contents"].get<std::string>().starts_with(c.starts)) << out.dump();
  }
  EXPECT_EQ(failure("template", {{"format", "xlsx"}}), "productSync.invalidImport");
}

TEST_F(ProductTransferTest, PreviewAnswersProductsAndRowErrorsAndStoresNothing) {
  const std::int64_t items = count_rows(h, "items");
  const OJson out = answer("preview", {{"format", "csv"},
                                       {"contents",
                                        "product_name,sku,product_type\n"
                                        "Widget,W-1,physical\n"
                                        "Broken\n"
                                        "Widget again,w1,physical\n"}});
  EXPECT_EQ(out["errors"].dump(),
            R"([{"row":3,"messageKey":"productSync.invalidImport"},{"row":4,"messageKey":"productSync.conflict"}])");
  ASSERT_EQ(out["products"].size(), 1u);
  EXPECT_EQ(out["products"][0]["name"], "Widget");
  EXPECT_EQ(out["products"][0]["standard"]["sku"], "W-1");
  EXPECT_EQ(count_rows(h, "items"), items);

  // The template previews as its one product.
  const std::string file = answer("template", {{"format", "txt"}})["contents"];
  const OJson example = answer("preview", {{"format", "txt"}, {"contents", file}});
  EXPECT_TRUE(example["errors"].empty());
  ASSERT_EQ(example["products"].size(), 1u);
  EXPECT_EQ(example["products"][0]["currencyCode"], "MYR");
}

TEST_F(ProductTransferTest, PreviewRefusesTheWholeFile) {
  const struct {
    std::string format;
    std::string contents;
    std::string key;
  } cases[] = {
      {"tsv", "product_name\tsku\tproduct_type\n", "productSync.invalidImport"},
      {"csv", "name,sku,type\n", "productSync.invalidImport"},
      {"txt", "product_name,sku,product_type\n", "productSync.invalidImport"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure("preview", {{"format", c.format}, {"contents", c.contents}}), c.key) << c.contents;
}

}  // namespace
}  // namespace tallowen::testing::product_sync
