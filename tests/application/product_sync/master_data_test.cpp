/*
 * Checks how a product's units, tax, category, conversions, price lists and variables are matched
 * to a company's own rows, remembered under master keys, or refused as a conflict. The tests put
 * rows in place with SQL, run a product through a fixture helper and read the tables back. Each
 * helper call has its own connection and transaction and commits only on success, so a later call
 * in the same test builds on what earlier successful calls left. Results are reduced to a short
 * text, which lets a test compare "ok" or a message key directly.
 */
#include <gtest/gtest.h>

#include "application/product_sync/master_data.hpp"
#include "application/product_sync/product_sync_test_support.hpp"

namespace tallowen::testing::product_sync {
namespace {

using namespace tallowen::product_sync;
using products::Product;

class MasterDataTest : public ProductWorkspaceTest {
 protected:
  // Applies on a transaction of its own, committed on success; the message
  // key of a product error, the error code of another, else "ok".
  std::string apply(const Product& product, AppliedMasterData* applied = nullptr) {
    auto conn = h.pool().acquire();
    EXPECT_TRUE(conn);
    auto tx = db::Transaction::begin(**conn);
    EXPECT_TRUE(tx);
    auto r = apply_product_master_data(**conn, company, product);
    // This returns before the commit, so the tests can check that a refused product left the
    // tables as they were.
    if (!r) return r.error().kind == AppError::Kind::Product ? r.error().message : r.error().code();
    if (applied) *applied = *r;
    EXPECT_TRUE(tx->commit());
    return "ok";
  }

  // Works like apply, but runs only ensure_tax_pair, so the tax rows can be checked without the
  // other master data.
  std::string tax_pair(const Product& product) {
    auto conn = h.pool().acquire();
    auto tx = db::Transaction::begin(**conn);
    auto r = ensure_tax_pair(**conn, company, product);
    if (!r) return r.error().kind == AppError::Kind::Product ? r.error().message : r.error().code();
    EXPECT_TRUE(tx->commit());
    return "ok";
  }

  // The symbol is always 'x', so a test can see when applying a product has replaced it.
  void add_unit(const std::string& id, const std::string& name) {
    sql_run(h, "INSERT INTO units (id, company_id, name, symbol, created_at, updated_at) VALUES (?, ?, ?, 'x', 't', 't')",
            id, company, name);
  }
  // The rate is in basis points: 800 is 8 percent.
  void add_tax(const std::string& id, const std::string& name, std::int64_t rate, const std::string& mode) {
    sql_run(h,
            "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, 't', 't')",
            id, company, name, rate, mode);
  }
  // Gives each tax as name@rate and mode, joined by "; ", or an empty text when none is found.
  // LIKE ignores ASCII case here, so "Sales Tax%" also finds "sales tax".
  std::string taxes_named(const std::string& like) {
    return sql_value<std::string>(h,
                                  "SELECT coalesce(group_concat(name || '@' || rate_basis_points || ' ' || "
                                  "calculation_type, '; '), '') FROM (SELECT * FROM taxes WHERE company_id = ? AND "
                                  "name LIKE ? ORDER BY name, calculation_type)",
                                  company, like);
  }
};

// The precision comes before the symbol in the parameters but after it in the unit itself, so that
// tests can leave out the symbol.
products::Unit unit(std::string code, std::string name, std::int64_t precision = 0, std::string symbol = "s") {
  return {std::move(code), std::move(name), std::move(symbol), precision};
}

// Takes a copy, so the caller's product stays without a standard part and can be used for both
// cases.
Product with_standard(Product p) {
  p.standard = products::default_details();
  return p;
}

TEST_F(MasterDataTest, UnitTakesTheLocalUnitOfTheSameNameAndRenamesIt) {
  // The names differ only in case, so PCS is bound to this row and no second unit is made. The row
  // then takes the product's spelling and symbol: "pieces" with 'x' becomes "Pieces" with 'pc'.
  add_unit("u-pieces", "pieces");
  Product p;
  p.units = {unit("PCS", "Pieces", 0, "pc")};
  AppliedMasterData applied;
  ASSERT_EQ(apply(p, &applied), "ok");
  EXPECT_EQ(applied.unit_ids.at("PCS"), "u-pieces");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT native_id FROM product_master_keys WHERE kind='unit' AND key='PCS'"),
            "u-pieces");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name || '/' || symbol FROM units WHERE id='u-pieces'"), "Pieces/pc");
}

TEST_F(MasterDataTest, UnitCodesOfOneKeyShareOneEntry) {
  Product p;
  // "EA" and "e-a" reduce to the same key. The later definition gives the name, and the result
  // lists one unit, under "EA".
  p.units = {unit("EA", "Each"), unit("e-a", "Each one")};
  AppliedMasterData applied;
  ASSERT_EQ(apply(p, &applied), "ok");
  ASSERT_EQ(applied.unit_ids.size(), 1u);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM units WHERE id=?", applied.unit_ids.at("EA")), "Each one");
  EXPECT_EQ(count_rows(h, "units WHERE company_id='" + company + "' AND name LIKE 'Each%'"), 1);
}

TEST_F(MasterDataTest, UnitCodesSharingALocalUnitMustAgreeOnPrecision) {
  Product first;
  first.units = {unit("KG", "Kilogram", 3)};
  ASSERT_EQ(apply(first), "ok");
  Product second;
  // KILO has no binding yet and finds the unit of KG by its name, ignoring case. That unit has
  // precision 3, so 0 is refused and 3 is accepted, after which two codes share one unit.
  second.units = {unit("KILO", "kilogram", 0)};
  EXPECT_EQ(apply(second), "productSync.masterConflict");
  second.units = {unit("KILO", "kilogram", 3)};
  EXPECT_EQ(apply(second), "ok");
}

// Collisions with the catalogue's unique names and bound rows of another
// company are master-data conflicts, not database failures.
TEST_F(MasterDataTest, PredictableCollisionsAnswerTheConflictCode) {
  Product kg;
  kg.units = {unit("KG", "Kilogram", 3)};
  ASSERT_EQ(apply(kg), "ok");
  add_unit("u-kilo", "Kilo");
  Product renamed;  // the unit bound to KG renamed onto another unit's exact name
  renamed.units = {unit("KG", "Kilo", 3)};
  EXPECT_EQ(apply(renamed), "productSync.masterConflict");
  // The old name is still there, so the refused rename changed nothing.
  EXPECT_EQ(count_rows(h, "units WHERE name = 'Kilogram'"), 1);

  add_tax("t-vat", "VAT", 800, "exclusive");
  Product plain;  // without a standard part the tax keeps its name
  // The name is taken by a tax of 800, while the product needs 600. Changing the local rate would
  // alter a tax that is already in use, so the product is refused and the row stays at 800.
  plain.tax = products::Tax{"VAT-6", "VAT", 600, "exclusive"};
  EXPECT_EQ(apply(plain), "productSync.masterConflict");
  EXPECT_EQ(taxes_named("VAT%"), "VAT@800 exclusive");

  const std::string other = create_company(h, company_input("Other Co"));
  sql_run(h,
          "INSERT INTO units (id, company_id, name, symbol, created_at, updated_at) VALUES ('u-other', ?, 'Box', 'b', "
          "'t', 't')",
          other);
  // The stored definition is the same as the product's, so the conflict can only come from the
  // bound unit belonging to the other company. The last check shows that the unit isn't taken
  // over.
  sql_run(h,
          "INSERT INTO product_master_keys (company_id, kind, key, native_id, definition_json) VALUES (?, 'unit', "
          "'BOX', 'u-other', ?)",
          company, R"({"code":"BOX","name":"Box","precision":0,"symbol":"b"})");
  Product box;
  box.units = {unit("BOX", "Box", 0, "b")};
  EXPECT_EQ(apply(box), "productSync.masterConflict");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT company_id FROM units WHERE id='u-other'"), other);
}

TEST_F(MasterDataTest, StandardProductTakesASuffixedTaxNameWhenTheNameIsTaken) {
  add_tax("t-sales", "sales tax", 800, "exclusive");
  // With a standard part a taken name is no conflict. "sales tax" at 800 blocks "Sales Tax" at 600
  // despite the different case, so the new tax gets its rate and mode added to the name.
  Product p = with_standard({});
  p.tax = products::Tax{"T1", "Sales Tax", 600, "exclusive"};
  AppliedMasterData applied;
  ASSERT_EQ(apply(p, &applied), "ok");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM taxes WHERE id=?", *applied.tax_id),
            "Sales Tax [600bp exclusive]");
  // Again: the same local tax, found by its suffixed name.
  AppliedMasterData again;
  ASSERT_EQ(apply(p, &again), "ok");
  EXPECT_EQ(again.tax_id, applied.tax_id);
  // Still two rows after the second apply. The suffixed name comes first because upper-case
  // letters sort before lower-case ones.
  EXPECT_EQ(taxes_named("Sales Tax%"), "Sales Tax [600bp exclusive]@600 exclusive; sales tax@800 exclusive");
}

TEST_F(MasterDataTest, StandardTaxCodeDependsOnNameKeyRateAndMode) {
  const std::string code = standard_tax_code({"", "Sales  Tax", 600, "exclusive"});
  EXPECT_EQ(code.size(), 21u);
  EXPECT_EQ(code[0], 'T');
  // The given code, letter case and extra spaces don't affect the result, so the same tax gets the
  // same code however it was typed. The code is 'T' followed by 20 characters.
  EXPECT_EQ(code, standard_tax_code({"x", " sales tax ", 600, "exclusive"}));
  EXPECT_NE(code, standard_tax_code({"", "Sales Tax", 600, "inclusive"}));
  EXPECT_NE(code, standard_tax_code({"", "Sales Tax", 800, "exclusive"}));
}

TEST_F(MasterDataTest, CategoryPathIsFoundExactlyAndRevived) {
  Product p;
  p.category = {"Drinks", "Hot"};
  // The path is stored as one name joined with " / ". The row is marked as deleted, and applying
  // the product clears that mark and reuses c1 instead of adding a second category.
  sql_run(h,
          "INSERT INTO item_categories (id, company_id, name, created_at, updated_at, deleted_at) VALUES ('c1', ?, "
          "'Drinks / Hot', 't', 't', 't')",
          company);
  AppliedMasterData applied;
  ASSERT_EQ(apply(p, &applied), "ok");
  EXPECT_EQ(applied.category_id, "c1");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT deleted_at IS NULL FROM item_categories WHERE id='c1'"), 1);
  // applied still holds c1 from the call before. A product without a category or tax must give
  // empty ids and not leave the old ones standing.
  Product none;
  ASSERT_EQ(apply(none, &applied), "ok");
  EXPECT_EQ(applied.category_id, std::nullopt);
  EXPECT_EQ(applied.tax_id, std::nullopt);
}

TEST_F(MasterDataTest, MasterKeysOfConversionsPriceListsAndVariables) {
  Product p;
  p.conversions = {{"pcs", "box", 12, 1, "none"}};
  p.price_lists = {{"Retail  Prices", "MYR", 1, std::nullopt, std::nullopt, "active"}};
  products::Variable size;
  size.label = "Size";
  size.variable_type = "text";
  size.value = "L";
  p.variables["size"] = size;
  p.variants.resize(2);
  p.variants[0].variables["size"] = size;
  p.variants[1].variables["size"] = size;
  p.variants[1].variables["size"].value = "M";  // values are emptied: no conflict
  ASSERT_EQ(apply(p), "ok");
  // Conversion keys are in upper case. The price list key is the name in lower case with its
  // double space reduced to one, followed by the currency. The three uses of "size" end up as one
  // variable.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(kind || ':' || key, ',') FROM (SELECT * FROM "
                                   "product_master_keys WHERE company_id=? ORDER BY kind, key)",
                                   company),
            "conversion:PCS:BOX,price_list:retail prices|MYR,variable:size");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT json_extract(definition_json, '$.value') FROM product_master_keys WHERE "
                                      "kind='variable'"),
            "");
}

TEST_F(MasterDataTest, TaxPairGivesBothModesOnceForAProductWithoutStandardPart) {
  Product p;
  p.tax = products::Tax{"VAT", "VAT", 600, "inclusive"};
  // The product's own mode takes the plain name, and the other mode gets its name in brackets. The
  // second call finds both rows and adds none.
  ASSERT_EQ(tax_pair(p), "ok");
  ASSERT_EQ(tax_pair(p), "ok");
  EXPECT_EQ(taxes_named("VAT%"), "VAT@600 inclusive; VAT [exclusive]@600 exclusive");
  ASSERT_EQ(tax_pair(with_standard(p)), "ok");
  EXPECT_EQ(taxes_named("GST%"), "");
  // This tax holds the name that the second half of the pair needs, but at 800 instead of 600. The
  // pair can't be completed, so the call answers with a conflict.
  add_tax("t-gst", "GST [exclusive]", 800, "exclusive");
  p.tax = products::Tax{"GST", "GST", 600, "inclusive"};
  EXPECT_EQ(tax_pair(p), "productSync.masterConflict");
}

}  // namespace
}  // namespace tallowen::testing::product_sync
