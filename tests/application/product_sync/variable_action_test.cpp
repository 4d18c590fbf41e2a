/*
 * Saves and deletes variable definitions through the "variable" action and checks how each change
 * reaches the products that already hold the key. Products are seeded straight into the tables,
 * the action is sent through save, and the rows are then read back with stored, revisions and
 * audit_rows. Refusals are checked the same way as successes: by the returned code and by tables
 * that must be as they were before the call. Most cases depend on order, because a definition has
 * to be created first and later saves must name its current revision.
 */
#include <gtest/gtest.h>

#include "application/product_sync/product_sync_test_support.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/writer.hpp"

namespace tallowen::testing::product_sync {
namespace {

using products::Product;
using products::Variable;

// Leaves value untouched, so a caller that needs a chosen option sets it afterwards. Duplicate or
// empty option lists can be passed on purpose, since nothing is checked here.
Variable size_variable(std::vector<std::string> options = {"S", "M", "L"}, std::string label = "Size") {
  Variable v;
  v.label = std::move(label);
  v.variable_type = "single_select";
  v.options = std::move(options);
  return v;
}

class VariableActionTest : public ProductWorkspaceTest {
 protected:
  // Returns "ok" or the error code. An absent expected revision is sent as JSON null and means the
  // key must not exist yet; a number must equal the stored revision. A delete sends the whole
  // definition as well.
  std::string save(const std::string& key, const Variable& variable, std::optional<std::int64_t> expected,
                   bool remove = false) {
    Json members = {{"key", key}, {"variable", products::variable_to_value(variable)}, {"delete", remove}};
    members["expectedRevision"] = expected ? Json(*expected) : Json(nullptr);
    return failure("variable", members);
  }

  // Inserts the item before its catalog row, because revisions joins the two by id. Neither row
  // goes through an action, so both start at revision 1 and search_text is not set.
  void add_product(const std::string& item_id, const Product& product) {
    add_item(item_id, std::nullopt);
    sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES (?, ?, ?)", item_id, company,
            products::product_text(product));
  }

  // A product with "size" in its own map ("own"), one with it in its second
  // variant's map ("variant") and one without it ("plain").
  void add_products() {
    Product own;
    own.name = "Own";
    own.variables["size"] = size_variable();
    // The two chosen values differ, M here and L in the variant, so a save that overwrote values
    // instead of keeping them would show.
    own.variables["size"].value = "M";
    Product variant;
    variant.name = "Variant";
    // The first variant stays without the key, so a search that stopped at the product's own map
    // or at the first variant would miss this product.
    variant.variants.resize(2);
    variant.variants[1].variables["size"] = size_variable();
    variant.variants[1].variables["size"].value = "L";
    Product plain;
    plain.name = "Plain";
    add_product("own", own);
    add_product("variant", variant);
    add_product("plain", plain);
  }

  // Gives one "item:catalog revision/item revision" entry per product, sorted by item id, so a
  // single string comparison covers both tables. "own:2/2" means both rows of "own" were raised
  // once.
  std::string revisions() {
    return sql_value<std::string>(h,
                                  "SELECT group_concat(item_id || ':' || pc.revision || '/' || i.revision, ' ') FROM "
                                  "(SELECT * FROM product_catalog ORDER BY item_id) pc JOIN items i ON i.id = "
                                  "pc.item_id");
  }
  // EXPECT_TRUE records a failed parse but does not stop the test, so an empty Product is returned
  // rather than dereferencing a missing result.
  Product stored(const std::string& item_id) {
    auto p = products::parse_product_json(
        sql_value<std::string>(h, "SELECT payload_json FROM product_catalog WHERE item_id = ?", item_id));
    EXPECT_TRUE(p);
    return p ? *p : Product{};
  }
  std::int64_t audit_rows() { return count_rows(h, "audit_logs WHERE entity_type = 'product_variable'"); }
};

TEST_F(VariableActionTest, RevisionRule) {
  // No row exists yet, so naming any revision is a conflict. The next save creates revision 1;
  // after that null and 2 both conflict, and only 1 matches and raises it to 2.
  EXPECT_EQ(save("size", size_variable(), 3), "productSync.revisionConflict");
  EXPECT_EQ(save("size", size_variable(), std::nullopt), "ok");
  EXPECT_EQ(save("size", size_variable(), std::nullopt), "productSync.revisionConflict");
  EXPECT_EQ(save("size", size_variable(), 2), "productSync.revisionConflict");
  EXPECT_EQ(save("size", size_variable(), 1), "ok");
  EXPECT_EQ(answer("variables")[0]["revision"], 2);
  // The two accepted saves leave one audit row each, the three conflicts none.
  EXPECT_EQ(audit_rows(), 2);
}

TEST_F(VariableActionTest, DefinitionRefusedByTheCheckChangesNothing) {
  EXPECT_EQ(save("Bad Key", size_variable(), std::nullopt), "productSync.invalid");
  EXPECT_EQ(save("size", size_variable({"S", "S"}), std::nullopt), "productSync.invalid");
  EXPECT_EQ(count_rows(h, "product_master_keys"), 0);
}

// The products that carry the key take the new definition with their own
// values; the others are not rewritten and keep their revisions.
TEST_F(VariableActionTest, SaveRewritesOnlyTheProductsWhosePayloadChanges) {
  add_products();
  // Kept as raw text, so the later comparison also catches a rewrite that changes only the
  // formatting.
  const std::string plain_payload = sql_value<std::string>(h, "SELECT payload_json FROM product_catalog WHERE item_id='plain'");
  ASSERT_EQ(save("size", size_variable({"S", "M", "L", "XL"}, "Garment size"), std::nullopt), "ok");
  EXPECT_EQ(stored("own").variables.at("size").label, "Garment size");
  EXPECT_EQ(stored("own").variables.at("size").value, "M");
  EXPECT_EQ(stored("variant").variants[1].variables.at("size").options.size(), 4u);
  EXPECT_EQ(stored("variant").variants[1].variables.at("size").value, "L");
  EXPECT_EQ(revisions(), "own:2/2 plain:1/1 variant:2/2");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT payload_json FROM product_catalog WHERE item_id='plain'"), plain_payload);
  // add_product never fills search_text, so text found here was written by the save.
  EXPECT_NE(sql_value<std::string>(h, "SELECT search_text FROM product_catalog WHERE item_id='own'"), "");
  // The same definition again rewrites nothing.
  ASSERT_EQ(save("size", size_variable({"S", "M", "L", "XL"}, "Garment size"), 1), "ok");
  EXPECT_EQ(revisions(), "own:2/2 plain:1/1 variant:2/2");
}

TEST_F(VariableActionTest, DroppedOptionThatAProductUsesFailsAndChangesNothing) {
  add_products();
  ASSERT_EQ(save("size", size_variable(), std::nullopt), "ok");
  // Dropping L would still suit "own", which holds M, but one product that no longer fits refuses
  // the whole save.
  EXPECT_EQ(save("size", size_variable({"S", "M"}), 1), "productSync.invalid");  // "variant" holds L
  EXPECT_EQ(stored("variant").variants[1].variables.at("size").options.size(), 3u);
  EXPECT_EQ(answer("variables")[0]["revision"], 1);
  EXPECT_EQ(audit_rows(), 1);
}

TEST_F(VariableActionTest, DeleteOfAKeyInUseIsRefused) {
  Product variant;
  variant.name = "Variant";
  variant.variants.resize(2);
  // No option is chosen here: carrying the key is enough to count as use.
  variant.variants[1].variables["size"] = size_variable();
  add_product("variant", variant);
  ASSERT_EQ(save("size", size_variable(), std::nullopt), "ok");
  EXPECT_EQ(save("size", size_variable(), 1, true), "productSync.variableUsed");
  EXPECT_EQ(count_rows(h, "product_master_keys"), 1);
  ASSERT_EQ(save("color", size_variable({}, "Color"), std::nullopt), "ok");
  EXPECT_EQ(save("color", size_variable({}, "Color"), 1, true), "ok");
  EXPECT_EQ(count_rows(h, "product_master_keys WHERE key = 'color'"), 0);
  // Two saves and the delete of "color" make three; the refused delete of "size" adds none.
  EXPECT_EQ(audit_rows(), 3);
}

TEST_F(VariableActionTest, At250DefinitionsOnlyExistingKeysCanBeSaved) {
  {
    // The inner block ends this connection's lifetime before the first save runs.
    auto conn = h.pool().acquire();
    ASSERT_TRUE(conn);
    for (int i = 0; i < 250; ++i)
      ASSERT_TRUE(db::execute(**conn,
                              "INSERT INTO product_master_keys (company_id, kind, key, definition_json) VALUES (?, "
                              "'variable', ?, '{}')",
                              company, "k" + std::to_string(1000 + i)));
  }
  // The table is full with k1000 to k1249, but replacing an existing key adds no row, so the limit
  // does not apply. The next save would be row 251.
  EXPECT_EQ(save("k1000", size_variable(), 1), "ok");
  EXPECT_EQ(save("new_key", size_variable(), std::nullopt), "productSync.limit");
  EXPECT_EQ(count_rows(h, "product_master_keys"), 250);
}

TEST_F(VariableActionTest, UnreadableProductRecordFails) {
  add_item("bad", std::nullopt);
  // The payload breaks off after the colon. A save has to read the products to find the key, so
  // one unreadable record fails it and the new definition is not kept.
  sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('bad', ?, '{\"name\":')", company);
  EXPECT_EQ(save("size", size_variable(), std::nullopt), "productSync.failed");
  EXPECT_EQ(count_rows(h, "product_master_keys"), 0);
}

}  // namespace
}  // namespace tallowen::testing::product_sync
