// Applying a product to the catalogue: new products, updates, archive and
// delete, variants and their items, and the conflicts that refuse one.

#include "application/product_sync/apply_product.hpp"

#include "application/product_sync/catalog_fixtures.hpp"
#include "domain/products/reader.hpp"

namespace tallowen::testing::product_sync {
namespace {

using tallowen::product_sync::ApplyProduct;

// Applies product documents to the catalogue and checks the items, variants, catalogue and audit
// rows that result. The apply helper parses the JSON, runs one application in its own transaction
// and commits it on success, so later queries and applications see the stored state. Tests start
// from a product applied without an item id, whose returned id they pass back to update it. With a
// revision given, it must match the stored one, which each successful update raises. Refusals are
// compared by error key through outcome.
class ProductApplyTest : public ProductWorkspaceTest {
 protected:
  // Applies the product on a transaction of its own, committed on success.
  Result<std::string> apply(const Json& product_json, const std::string& state,
                            std::optional<std::string> item_id = std::nullopt,
                            std::optional<std::int64_t> expected_revision = std::nullopt) {
    // Unreadable JSON becomes an internal error, so a mistake in a test's document is not taken
    // for one of the productSync refusals.
    auto product = products::product_from_value(product_json);
    if (!product) return std::unexpected(AppError::internal());
    auto conn = h.pool().acquire();
    if (!conn) return std::unexpected(conn.error());
    // The transaction is declared after the connection and is therefore destroyed before it, also
    // on the early returns.
    auto tx = db::Transaction::begin(**conn);
    if (!tx) return std::unexpected(tx.error());
    auto applied = tallowen::product_sync::apply_standard_product(
        **conn, h.data_dir(), company, ApplyProduct{*product, state, item_id, expected_revision, false});
    // A refused application skips the commit and hands its error on. A failed commit replaces the
    // result, so a caller never gets an id for a product that was not stored.
    if (applied) {
      auto committed = tx->commit();
      if (!committed) return std::unexpected(committed.error());
    }
    return applied;
  }

  // Success becomes "ok", so that tables of cases can hold accepted and refused products in one
  // column of expected texts.
  std::string outcome(const Result<std::string>& applied) { return applied ? "ok" : error_key(applied.error()); }

  // The condition is joined into the SQL as it stands, and the company is bound as a parameter.
  // Deleted rows count too unless the condition leaves them out.
  std::int64_t items_where(const std::string& condition) {
    return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM items WHERE company_id = ? AND " + condition, company);
  }
};

TEST_F(ProductApplyTest, NewProductGivesEveryVariantAnItem) {
  auto applied = apply(plain_product("Shirt", {"SH-S", "SH-M", "SH-L"}), "active");
  ASSERT_TRUE(applied) << applied.error().diagnostic();
  const std::string& id = *applied;
  EXPECT_EQ(id.size(), 36u);
  // The version digit opens the third group of the id: 8 characters, a hyphen, 4 characters and a
  // hyphen put it at index 14.
  EXPECT_EQ(id[14], '7');  // a version-7 id

  // The returned id is also the item id of the first variant, which bears the product's plain
  // name. The third variant's item has a suffix added to that name.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM items WHERE id = ?", id), "Shirt");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT sku FROM items WHERE id = ?", id), "SH-S");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT selling_price_minor FROM items WHERE sku = 'SH-M'"), 1100);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM items WHERE sku = 'SH-L'"), "Shirt \u2014 V3");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM product_variants WHERE product_id = ?", id), 3);
  // The key drops the hyphen, turning "SH-S" into "SHS", so spellings that differ in punctuation
  // meet in one key.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT sku_key FROM product_variants WHERE item_id = ?", id), "SHS");
  // The projection is compared as text, so the order of its keys and the absence of blanks count
  // as well as the values.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT projection_json FROM product_catalog WHERE item_id = ?", id),
            "{\"cost\":null,\"description\":\"\",\"name\":\"Shirt\",\"price\":1000,\"sku\":\"SH-S\"}");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ? AND action = 'standardized'", id),
            "{\"priceLists\":1,\"state\":\"active\",\"variants\":3}");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM units WHERE company_id = ? AND name = 'Each'", company), 1);
}

TEST_F(ProductApplyTest, UpdatesKeepIdsAndRaiseRevisions) {
  // Dereferencing the result relies on the application having succeeded; the tests do this for
  // products they need as a starting point.
  const std::string id = *apply(plain_product("Shirt", {"SH-S", "SH-M", "SH-L"}), "active");
  const auto other = sql_value<std::string>(h, "SELECT id FROM items WHERE sku = 'SH-M'");

  // Same product again: same items, every revision + 1, a second audit row.
  ASSERT_TRUE(apply(plain_product("Shirt", {"SH-S", "SH-M", "SH-L"}), "active", id, 1));
  EXPECT_EQ(sql_value<std::string>(h, "SELECT id FROM items WHERE sku = 'SH-M'"), other);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM product_catalog WHERE item_id = ?", id), 2);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", other), 2);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id = ?", id), 2);

  // A variant whose SKU changed keeps its item through its options; a
  // variant that is gone leaves its item inactive and its link in place.
  Json renamed = plain_product("Shirt", {"SH-S", "SH-MEDIUM"});
  // The new SKU matches no stored variant, but the size is still "SH-M". That option leads back to
  // the old item, which then takes the new SKU and key.
  renamed["variants"][1]["optionValues"] = {{"size", "SH-M"}};
  ASSERT_TRUE(apply(renamed, "active", id, 2));
  EXPECT_EQ(sql_value<std::string>(h, "SELECT sku FROM items WHERE id = ?", other), "SH-MEDIUM");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT sku_key FROM product_variants WHERE item_id = ?", other), "SHMEDIUM");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT is_active FROM items WHERE sku = 'SH-L'"), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM product_variants WHERE sku_key = 'SHL'"), 1);
}

TEST_F(ProductApplyTest, StatesDecideTheItemsLifecycle) {
  const std::string id = *apply(plain_product("Shirt", {"SH-S", "SH-M"}), "active");
  const struct {
    std::string state;
    std::int64_t active_items;
    std::int64_t deleted_items;
  } cases[] = {{"archived", 0, 0}, {"deleted", 0, 2}, {"active", 2, 0}};
  // The first application leaves revision 1. Later values are read back from the item after each
  // step, because the next application must name the current one.
  std::int64_t revision = 1;
  // The states are applied in turn to the same product, so their order matters. The last step
  // shows that "active" also brings back deleted items: both are active again and none is marked
  // deleted.
  for (const auto& c : cases) {
    auto applied = apply(plain_product("Shirt", {"SH-S", "SH-M"}), c.state, id, revision++);
    ASSERT_TRUE(applied) << c.state << " " << applied.error().diagnostic();
    EXPECT_EQ(items_where("is_active = 1"), c.active_items) << c.state;
    EXPECT_EQ(items_where("deleted_at IS NOT NULL"), c.deleted_items) << c.state;
    revision = sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", id);
  }
  // An archived variant stays inactive in an active product.
  Json archived_variant = plain_product("Shirt", {"SH-S", "SH-M"});
  archived_variant["variants"][1]["status"] = "archived";
  ASSERT_TRUE(apply(archived_variant, "active", id, revision));
  EXPECT_EQ(items_where("is_active = 1"), 1);
}

TEST_F(ProductApplyTest, ConflictsRefuseTheWholeProduct) {
  const std::string first = *apply(plain_product("Shirt", {"SH-S", "SH-M"}), "active");
  const std::string standard = *apply(standard_product("Mug", "MUG-1", 900, std::nullopt), "active");
  add_item("plain", "PL-1");
  // This row belongs to no product and is already marked deleted. It shows that a deleted item
  // still holds its SKU.
  sql_run(h, "INSERT INTO items (id, company_id, item_type, name, sku, currency_code, created_at, updated_at, deleted_at) "
             "VALUES ('gone', ?, 'product', 'Gone', 'GONE-1', 'MYR', 't', 't', 't')", company);

  Json with_cost = plain_product("Priced", {"PR-1"});
  with_cost["currencyCode"] = "USD";
  with_cost["priceLists"][0]["currencyCode"] = "USD";
  // The copy is taken before the cost is added, so the two USD products differ in the cost alone.
  // That alone decides between "productSync.currencyConflict" and "ok".
  Json without_cost = with_cost;
  with_cost["variants"][0]["costMinorUnits"] = 1000;
  Json claims_owner = plain_product("Claim", {"MUG-1"});

  // SKUs are compared by their key: "sh s" collides with "SH-S", and "pl-1" with "PL-1". The
  // state, however, must be written exactly, so "Active" is invalid. A new product has no stored
  // revision, so naming even 1 is a conflict.
  const struct {
    std::string name;
    Json product;
    std::string state;
    std::optional<std::string> item;
    std::optional<std::int64_t> revision;
    std::string expected;
  } cases[] = {
      {"SKU of another product's variant", plain_product("Other", {"sh s"}), "active", {}, {}, "productSync.conflict"},
      {"SKU of a plain item", plain_product("Other", {"pl-1"}), "active", {}, {}, "productSync.conflict"},
      {"SKU of a deleted plain item", plain_product("Other", {"GONE-1"}), "active", {}, {}, "productSync.conflict"},
      {"SKU a standard owner holds", claims_owner, "active", standard, {}, "productSync.conflict"},
      {"cost in another currency", with_cost, "active", {}, {}, "productSync.currencyConflict"},
      {"another currency without cost", without_cost, "active", {}, {}, "ok"},
      {"state in capitals", plain_product("Other", {"OT-1"}), "Active", {}, {}, "productSync.invalid"},
      {"revision of a new product", plain_product("Other", {"OT-2"}), "active", {}, 1, "productSync.revisionConflict"},
      {"stale revision", plain_product("Shirt", {"SH-S", "SH-M"}), "active", first, 7, "productSync.revisionConflict"},
      {"invalid product", plain_product("", {"OT-3"}), "active", {}, {}, "productSync.invalid"},
  };
  for (const auto& c : cases) {
    // Counted again for each case, because the accepted one adds an item.
    const auto before = count_rows(h, "items");
    EXPECT_EQ(outcome(apply(c.product, c.state, c.item, c.revision)), c.expected) << c.name;
    if (c.expected != "ok") {
      EXPECT_EQ(count_rows(h, "items"), before) << c.name;
    }
  }

  // Two links with the same options and neither with the variant's SKU.
  const std::string twin = *apply(plain_product("Twin", {"TW-1", "TW-2", "TW-3"}), "active");
  // Leaves out the first variant's item, so that the links of TW-2 and TW-3 end up with the same
  // options. The SKU "TW-X" then matches neither, its options match both, and the product is
  // refused rather than one item being picked.
  sql_run(h, "UPDATE product_variants SET options_json = '{\"size\":\"same\"}' WHERE product_id = ? AND item_id <> ?",
          twin, twin);
  Json renamed = plain_product("Twin", {"TW-1", "TW-X"});
  renamed["variants"][1]["optionValues"] = {{"size", "same"}};
  EXPECT_EQ(outcome(apply(renamed, "active", twin)), "productSync.conflict");
}

TEST_F(ProductApplyTest, StockBearingProductsKeepTypeCurrencyAndUnits) {
  const std::string id = *apply(plain_product("Bolt", {"BT-1"}), "active");
  // A stored movement makes the item stock-bearing, which is what locks its type, currency and
  // units in the cases below.
  sql_run(h, "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, quantity_scale, "
             "notes, created_at) VALUES ('m1', ?, ?, 'adjustment', 5000, 1000, '', 't')", company, id);
  Json service = plain_product("Bolt", {"BT-1"});
  service["productType"] = "service";
  Json dollars = plain_product("Bolt", {"BT-1"});
  dollars["currencyCode"] = "USD";
  dollars["priceLists"][0]["currencyCode"] = "USD";
  Json boxed = plain_product("Bolt", {"BT-1"});
  // The unit is declared, and the sale unit and the price are moved to it together, so the
  // document agrees with itself and differs from the stored product in its unit.
  boxed["units"].push_back({{"code", "BOX"}, {"name", "Box"}, {"symbol", "bx"}, {"precision", 0}});
  boxed["variants"][0]["saleUnitCode"] = "BOX";
  boxed["variants"][0]["prices"][0]["unitCode"] = "BOX";
  Json others = plain_product("Nut", {"NT-1"});
  others["productType"] = "others";
  const struct {
    std::string name;
    Json product;
    std::string expected;
  } cases[] = {{"type", service, "productSync.masterConflict"},
               {"currency", dollars, "productSync.currencyConflict"},
               {"sale unit", boxed, "productSync.masterConflict"}};
  // All three are refused, so the same item serves each case unchanged.
  for (const auto& c : cases) EXPECT_EQ(outcome(apply(c.product, "active", id)), c.expected) << c.name;

  // "others" is stored as non_stock; once stock-bearing, non_stock stays.
  const std::string other_id = *apply(others, "active");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT product_type FROM items WHERE id = ?", other_id), "non_stock");
  // Tracking inventory makes an item stock-bearing even without a movement. The update below still
  // passes, because its type equals the stored "non_stock" although the first document said
  // "others".
  sql_run(h, "UPDATE items SET track_inventory = 1 WHERE id = ?", other_id);
  Json non_stock = others;
  non_stock["productType"] = "non_stock";
  EXPECT_EQ(outcome(apply(non_stock, "active", other_id)), "ok");
}

}  // namespace
}  // namespace tallowen::testing::product_sync
