/*
 * Runs master key registration against the workspace test database and checks the rows it leaves
 * behind. Most tests go through one helper that registers a definition in its own transaction, and
 * then read definitions, revisions and product payloads back with plain SQL. A second registration
 * under the same company, kind and key either conflicts, changes nothing, or replaces the stored
 * text and moves revisions. Changed variable definitions are also followed into the stored
 * products that carry them. The key forms and the variant matching are pure functions and are
 * tested without a database.
 */
#include <gtest/gtest.h>

#include "application/product_sync/master_keys.hpp"
#include "application/product_sync/product_sync_test_support.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/writer.hpp"

namespace tallowen::testing::product_sync {
namespace {

using namespace tallowen::product_sync;
using products::Product;
using products::Variable;

class MasterKeysTest : public ProductWorkspaceTest {
 protected:
  // Registers on a transaction of its own, committed when the registration
  // succeeds; the message key of a product error, else "ok".
  std::string ensure(MasterKind kind, const std::string& key, const Json& definition,
                     std::optional<std::string> native = std::nullopt, std::optional<std::string>* bound = nullptr) {
    // Connection and transaction are taken anew for each call, so two calls in a row behave like
    // two separate requests and the second sees what the first committed.
    auto conn = h.pool().acquire();
    EXPECT_TRUE(conn);
    auto tx = db::Transaction::begin(**conn);
    EXPECT_TRUE(tx);
    auto r = ensure_master_key(**conn, company, kind, key, definition, std::move(native));
    // Returning here skips the commit, so the transaction ends with its writes dropped. Tests that
    // look at rows after an error depend on this. Product errors answer with their message key,
    // such as "productSync.masterConflict"; other kinds answer with their code.
    if (!r) return r.error().kind == AppError::Kind::Product ? r.error().message : r.error().code();
    // Overwrites whatever the caller's variable held, also with nullopt, so one variable can be
    // reused over several calls.
    if (bound) *bound = *r;
    EXPECT_TRUE(tx->commit());
    return "ok";
  }

  std::int64_t key_revision(const std::string& kind, const std::string& key) {
    return sql_value<std::int64_t>(h, "SELECT revision FROM product_master_keys WHERE company_id=? AND kind=? AND key=?",
                                   company, kind, key);
  }

  // A product record on an item of its own.
  void add_product(const std::string& item_id, const Product& product) {
    // The item row goes in first because the catalog row refers to it by id.
    add_item(item_id, std::nullopt);
    sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES (?, ?, ?)", item_id, company,
            products::product_text(product));
  }

  Product stored_product(const std::string& item_id) {
    // The result is checked before use: an unreadable payload counts as a test failure and yields
    // an empty Product instead of dereferencing a failed result.
    auto p = products::parse_product_json(
        sql_value<std::string>(h, "SELECT payload_json FROM product_catalog WHERE item_id = ?", item_id));
    EXPECT_TRUE(p);
    return p ? *p : Product{};
  }

  // Items and catalog records count revisions separately: a changed unit moves the item's
  // revision, while a rewritten product payload moves the record's.
  std::int64_t item_revision(const std::string& id) {
    return sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", id);
  }
  std::int64_t record_revision(const std::string& id) {
    return sql_value<std::int64_t>(h, "SELECT revision FROM product_catalog WHERE item_id = ?", id);
  }
};

// The defaults describe one fixed variable, so a test changes a single argument to get a
// definition that differs in just that member. No value is set here; tests that need one assign it
// on the product's copy.
Variable color(std::vector<std::string> options, std::string type = "single_select", std::string label = "Color") {
  Variable v;
  v.label = std::move(label);
  v.variable_type = std::move(type);
  v.options = std::move(options);
  return v;
}

// Each case registers a first definition and then a second one under the same key. A difference in
// an identity member is refused, and a difference elsewhere is accepted and replaces the stored
// text.
TEST_F(MasterKeysTest, IdentityMembersDecideConflicts) {
  struct Case {
    const char* name;
    MasterKind kind;
    Json stored;
    Json incoming;
    std::string result;
  };
  // For a unit, precision decides: 3 against 2 conflicts, while a new name, symbol or letter case
  // of the code passes. The numbers 3 and 3.0 are equal in value yet conflict, so the comparison
  // is stricter than numeric equality. For a variable, the order of options counts, and a missing
  // "required" is not the same as false. For a conversion, the order of object members does not
  // count.
  const Case cases[] = {
      {"unit precision", MasterKind::unit, {{"code", "kg"}, {"name", "Kilogram"}, {"precision", 3}, {"symbol", "kg"}},
       {{"code", "KG"}, {"name", "Kilogram"}, {"precision", 2}, {"symbol", "kg"}}, "productSync.masterConflict"},
      {"unit name only", MasterKind::unit, {{"code", "kg"}, {"name", "Kilogram"}, {"precision", 3}, {"symbol", "kg"}},
       {{"code", "KG"}, {"name", "Kilo"}, {"precision", 3}, {"symbol", "k"}}, "ok"},
      {"unit precision as a fraction", MasterKind::unit, {{"precision", 3}}, {{"precision", 3.0}},
       "productSync.masterConflict"},
      {"tax mode", MasterKind::tax, {{"rateBasisPoints", 600}, {"calculationMode", "exclusive"}},
       {{"rateBasisPoints", 600}, {"calculationMode", "inclusive"}}, "productSync.masterConflict"},
      {"tax name only", MasterKind::tax,
       {{"code", "T"}, {"name", "SST"}, {"rateBasisPoints", 600}, {"calculationMode", "exclusive"}},
       {{"code", "T"}, {"name", "Sales tax"}, {"rateBasisPoints", 600}, {"calculationMode", "exclusive"}}, "ok"},
      {"price list currency", MasterKind::price_list, {{"name", "Retail"}, {"currencyCode", "MYR"}},
       {{"name", "Retail"}, {"currencyCode", "USD"}}, "productSync.masterConflict"},
      {"price list priority", MasterKind::price_list, {{"currencyCode", "MYR"}, {"priority", 1}},
       {{"currencyCode", "MYR"}, {"priority", 2}}, "ok"},
      {"conversion numerator", MasterKind::conversion, {{"fromCode", "pcs"}, {"numerator", 1}},
       {{"fromCode", "pcs"}, {"numerator", 2}}, "productSync.masterConflict"},
      {"conversion member order", MasterKind::conversion, Json::parse(R"({"a":1,"b":[1,2]})"),
       Json::parse(R"({"b":[1,2],"a":1})"), "ok"},
      {"variable type", MasterKind::variable, products::variable_to_value(color({"red", "blue"})),
       products::variable_to_value(color({"red", "blue"}, "text")), "productSync.masterConflict"},
      {"variable options order", MasterKind::variable, products::variable_to_value(color({"red", "blue"})),
       products::variable_to_value(color({"blue", "red"})), "productSync.masterConflict"},
      {"variable without required", MasterKind::variable, {{"variableType", "text"}, {"options", Json::array()}},
       {{"variableType", "text"}, {"options", Json::array()}, {"required", false}}, "productSync.masterConflict"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the register so that each case can reuse the key "K" and the later SELECT without a
    // WHERE clause finds exactly one row.
    sql_run(h, "DELETE FROM product_master_keys");
    // A failed first registration ends the whole test, since the second call would then have
    // nothing to conflict with.
    ASSERT_EQ(ensure(c.kind, "K", c.stored), "ok");
    EXPECT_EQ(ensure(c.kind, "K", c.incoming), c.result);
    const std::string stored = sql_value<std::string>(h, "SELECT definition_json FROM product_master_keys");
    // Compares text, not parsed values. After "unit name only" the row holds the incoming text
    // with "Kilo"; after "unit precision" it still holds the first text with precision 3.
    EXPECT_EQ(stored, (c.result == "ok" ? c.incoming : c.stored).dump());
  }
}

TEST_F(MasterKeysTest, RevisionMovesOnlyWhenTheTextChanges) {
  add_item("item", std::nullopt);
  // The payload is an empty object, so the later bump of this item cannot depend on its product
  // naming the unit.
  sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('item', ?, '{}')", company);
  add_item("plain", std::nullopt);
  const Json unit = {{"code", "kg"}, {"name", "Kilogram"}, {"precision", 3}, {"symbol", "kg"}};
  ASSERT_EQ(ensure(MasterKind::unit, "KG", unit, "u1"), "ok");
  // The same definition again is accepted but is no change: the key stays at revision 1 and so
  // does the item.
  ASSERT_EQ(ensure(MasterKind::unit, "KG", unit, "u1"), "ok");
  EXPECT_EQ(key_revision("unit", "KG"), 1);
  EXPECT_EQ(item_revision("item"), 1);
  Json renamed = unit;
  // The name is not an identity member of a unit, so this passes the conflict check, but it alters
  // the text and moves the key from revision 1 to 2.
  renamed["name"] = "Kilo";
  ASSERT_EQ(ensure(MasterKind::unit, "KG", renamed, "u1"), "ok");
  EXPECT_EQ(key_revision("unit", "KG"), 2);
  EXPECT_EQ(item_revision("item"), 2);   // carries a product record
  EXPECT_EQ(item_revision("plain"), 1);  // does not
}

// The registration answers the native id bound to the key, which need not be the one passed in.
TEST_F(MasterKeysTest, FirstBoundNativeIdStays) {
  const Json unit = {{"precision", 0}};
  std::optional<std::string> bound;
  ASSERT_EQ(ensure(MasterKind::unit, "PCS", unit, "u1", &bound), "ok");
  EXPECT_EQ(bound, "u1");
  // A different native id is no conflict. The call succeeds and answers the earlier "u1", so
  // callers must use the returned id and not their own.
  ASSERT_EQ(ensure(MasterKind::unit, "PCS", unit, "u2", &bound), "ok");
  EXPECT_EQ(bound, "u1");
  // The variable still holds "u1" from the calls before, so the nullopt checked next can only come
  // from this call.
  ASSERT_EQ(ensure(MasterKind::price_list, "retail|MYR", {{"currencyCode", "MYR"}}, std::nullopt, &bound), "ok");
  EXPECT_EQ(bound, std::nullopt);
}

// The row is inserted by hand because its text is broken JSON, which the helper cannot produce.
// Registering over it answers an error and does not treat the unreadable text as absent or replace
// it.
TEST_F(MasterKeysTest, UnreadableStoredDefinitionFails) {
  sql_run(h,
          "INSERT INTO product_master_keys (company_id, kind, key, definition_json) VALUES (?, 'unit', 'KG', '{x')",
          company);
  EXPECT_EQ(ensure(MasterKind::unit, "KG", {{"precision", 3}}), "productSync.failed");
}

// Sets just the two members the price list key is built from; the rest keep their defaults.
products::PriceList named_price_list(std::string name, std::string currency) {
  products::PriceList list;
  list.name = std::move(name);
  list.currency_code = std::move(currency);
  return list;
}

products::Conversion conversion(std::string from, std::string to) {
  products::Conversion c;
  c.from_code = std::move(from);
  c.to_code = std::move(to);
  return c;
}

// In a price list key the name is folded to lower case with runs of spaces collapsed and trailing
// spaces dropped, so "Retail  Prices" gives "retail prices". The currency is appended as written,
// which is why "MYR" and "myr" make different keys. Conversion codes are upper-cased and lose
// spaces and hyphens: " k-g" becomes "KG".
TEST(MasterKeyForms, PriceListAndConversionKeys) {
  EXPECT_EQ(price_list_key(named_price_list("Retail  Prices", "MYR")), "retail prices|MYR");
  EXPECT_EQ(price_list_key(named_price_list("Retail", "MYR")), price_list_key(named_price_list("RETAIL  ", "MYR")));
  EXPECT_NE(price_list_key(named_price_list("Retail", "MYR")), price_list_key(named_price_list("retail", "USD")));
  EXPECT_NE(price_list_key(named_price_list("Retail", "MYR")), price_list_key(named_price_list("Retail", "myr")));
  EXPECT_EQ(conversion_key(conversion("pcs", "box")), "PCS:BOX");
  EXPECT_EQ(conversion_key(conversion(" k-g", "Box")), "KG:BOX");
}

TEST(MasterKeyForms, MatchingVariantBySkuKeyOrOptionValues) {
  products::Variant a;
  a.sku = "x-1";
  products::Variant b;
  b.sku = "other";
  b.option_values = {{"size", "M"}};
  products::Variant incoming;
  incoming.sku = "X1";
  incoming.option_values = {{"size", "M"}};
  // "X1" and "x-1" reduce to the same SKU key, so the first variant is found although the second
  // one's option values match as well. The braced list is a temporary that ends with the
  // statement, so the sku is read right here and no pointer is kept.
  EXPECT_EQ(find_matching_variant({a, b}, incoming)->sku, "x-1");
  // No variant has this SKU, so the equal option values (size M) now decide. With size L below,
  // neither way matches and the answer is null.
  incoming.sku = "new";
  EXPECT_EQ(find_matching_variant({a, b}, incoming)->sku, "other");
  incoming.option_values = {{"size", "L"}};
  EXPECT_EQ(find_matching_variant({a, b}, incoming), nullptr);
}

TEST_F(MasterKeysTest, VariableRowsAreReadInRowOrder) {
  ASSERT_EQ(ensure(MasterKind::unit, "KG", {{"precision", 3}}), "ok");
  ASSERT_EQ(ensure(MasterKind::variable, "size", products::variable_to_value(color({}, "text", "Size"))), "ok");
  // Both registrations are already committed, so a freshly acquired connection sees them.
  auto conn = h.pool().acquire();
  ASSERT_TRUE(conn);
  auto rows = read_master_key_rows(**conn, company);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // Reading returns rows of every kind for the company; this step keeps the variable rows, one of
  // the two registered here.
  auto variables = master_variable_rows(*rows);
  ASSERT_EQ(variables.size(), 1u);
  EXPECT_EQ(variables[0].key, "size");
  EXPECT_EQ(products::parse_variable_json(variables[0].definition_json)->label, "Size");
}

// A changed variable definition reaches every stored product that carries
// the key, in its own map or a variant's, keeping each product's value;
// products without the key are not rewritten.
TEST_F(MasterKeysTest, ChangedVariableReachesOnlyTheProductsThatCarryIt) {
  // The definition carries no value, while the products below add "red" and "blue" to their
  // copies. Those values must survive when the definition is replaced.
  const Variable stored = color({"red", "blue"});
  ASSERT_EQ(ensure(MasterKind::variable, "color", products::variable_to_value(stored)), "ok");
  Product own;
  own.name = "Own";
  own.variables["color"] = stored;
  own.variables["color"].value = "red";
  Product in_variant;
  in_variant.name = "In variant";
  // The variable sits on the second variant and the first has none, so the key is found only if
  // the search goes past the first variant.
  in_variant.variants.resize(2);
  in_variant.variants[1].variables["color"] = stored;
  in_variant.variants[1].variables["color"].value = "blue";
  Product without;
  without.name = "Without";
  add_product("own", own);
  add_product("variant", in_variant);
  add_product("without", without);
  const std::string untouched = sql_value<std::string>(h, "SELECT payload_json FROM product_catalog WHERE item_id='without'");

  Variable relabelled = stored;
  // Type and options stay the same, so this is an accepted change and not a conflict.
  relabelled.label = "Colour";
  ASSERT_EQ(ensure(MasterKind::variable, "color", products::variable_to_value(relabelled)), "ok");
  EXPECT_EQ(stored_product("own").variables.at("color").label, "Colour");
  EXPECT_EQ(stored_product("own").variables.at("color").value, "red");
  EXPECT_EQ(stored_product("variant").variants[1].variables.at("color").label, "Colour");
  EXPECT_EQ(stored_product("variant").variants[1].variables.at("color").value, "blue");
  // Each record starts at revision 1, so 2 means it was rewritten exactly once.
  EXPECT_EQ(record_revision("own"), 2);
  EXPECT_EQ(record_revision("variant"), 2);
  EXPECT_EQ(record_revision("without"), 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT payload_json FROM product_catalog WHERE item_id='without'"), untouched);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT search_text FROM product_catalog WHERE item_id='without'"), "");
}

// A stored product whose entry the new definition makes invalid fails the
// registration with the variable check's error; the caller's rollback
// leaves the register and the product as they were.
TEST_F(MasterKeysTest, EntryRefusedUnderTheNewDefinitionFailsTheRegistration) {
  const Variable stored = color({"red", "blue"});
  ASSERT_EQ(ensure(MasterKind::variable, "color", products::variable_to_value(stored)), "ok");
  Product p;
  p.name = "Red thing";
  p.variables["color"] = stored;
  p.variables["color"].value = "red";
  add_product("p", p);
  // Type and options are as stored, so no identity conflict arises. The refusal comes from
  // checking the product's entry under the new definition, hence "productSync.invalid" and not
  // "productSync.masterConflict".
  Variable unlabelled = stored;
  unlabelled.label = "";
  EXPECT_EQ(ensure(MasterKind::variable, "color", products::variable_to_value(unlabelled)), "productSync.invalid");
  // Both checks read after the helper returned without committing. Committing on an error there
  // would make them read a half-applied change.
  EXPECT_EQ(stored_product("p").variables.at("color").label, "Color");
  EXPECT_EQ(key_revision("variable", "color"), 1);
}

}  // namespace
}  // namespace tallowen::testing::product_sync
