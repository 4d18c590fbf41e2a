/*
 * Reads back the lists that the "variables" and "masters" actions give a product editor. Rows are
 * written by SQL instead of through the saving actions, which lets the tests store broken
 * definitions, reach the row limit and mix in rows that must be left out. Successful answers are
 * mostly compared as dumped text, so member order and sorting count as well as content. Bad stored
 * data or too many rows must turn the whole answer into an error code, not a shortened list.
 */
#include <gtest/gtest.h>

#include "application/product_sync/product_sync_test_support.hpp"

namespace tallowen::testing::product_sync {
namespace {

class VariablesTest : public ProductWorkspaceTest {
 protected:
  // A definition the action can read, used where the number of rows matters and not their content.
  // It has no "archived" member, which may be left out.
  static constexpr const char* whole_definition =
      R"({"label":"L","variableType":"text","required":false,"searchable":true,"options":[],"value":""})";
  // Stores the text unchecked, so a test can pass JSON of the wrong shape or text that is not JSON
  // at all.
  void add_definition(const std::string& key, const std::string& definition_json, std::int64_t revision = 1) {
    sql_run(h,
            "INSERT INTO product_master_keys (company_id, kind, key, definition_json, revision) VALUES (?, "
            "'variable', ?, ?, ?)",
            company, key, definition_json, revision);
  }
  void add_record(const std::string& item_id, const std::string& payload) {
    add_item(item_id, std::nullopt);
    sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES (?, ?, ?)", item_id, company,
            payload);
  }
};

TEST_F(VariablesTest, DefinitionsAreListedInKeyOrderAsStored) {
  // A company without definitions gets an empty array, not null or an error.
  EXPECT_EQ(answer("variables").dump(), "[]");
  // "size" goes in before "color", so the answer can only match if it is sorted by key and not by
  // insertion.
  add_definition("size",
                 R"({"label":"Size","variableType":"text","required":true,"searchable":false,"options":[],"value":""})",
                 3);
  add_definition("color",
                 R"({"archived":true,"label":"Colour","variableType":"single_select","required":false,)"
                 R"("searchable":true,"options":["Red"],"value":"Red"})");
  // Units share the table with variables. Were the kind not filtered, this row would add an entry
  // or, with its empty definition, fail the action.
  sql_run(h,
          "INSERT INTO product_master_keys (company_id, kind, key, definition_json) VALUES (?, 'unit', 'KG', '{}')",
          company);
  // "size" was stored without "archived" and comes back with it as false, while the archived
  // "color" is still listed.
  EXPECT_EQ(answer("variables").dump(),
            R"([{"key":"color","variable":{"archived":true,"label":"Colour","variableType":"single_select",)"
            R"("required":false,"searchable":true,"options":["Red"],"value":"Red"},"revision":1},)"
            R"({"key":"size","variable":{"archived":false,"label":"Size","variableType":"text","required":true,)"
            R"("searchable":false,"options":[],"value":""},"revision":3}])");
}

TEST_F(VariablesTest, StoredDefinitionThatIsNotAVariableFails) {
  // An array, an object lacking most members and an empty object are all valid JSON, so it is the
  // shape that is refused here.
  for (const char* stored : {R"([1,2.5,"x"])", R"({"label":"Size","variableType":"text"})", R"({})"}) {
    // Clears the row of the previous pass, so each failure comes from the one definition under
    // test.
    sql_run(h, "DELETE FROM product_master_keys WHERE company_id = ?", company);
    add_definition("color", stored);
    EXPECT_EQ(failure("variables"), "productSync.failed") << stored;
  }
}

TEST_F(VariablesTest, StoredTextThatIsNotJsonFails) {
  add_definition("color", "{not json");
  EXPECT_EQ(failure("variables"), "productSync.failed");
}

TEST_F(VariablesTest, MoreThan250DefinitionsAreOverTheLimit) {
  {
    auto conn = h.pool().acquire();
    ASSERT_TRUE(conn);
    // The keys run from k1000 to k1249, exactly 250 rows, which is the largest number still
    // answered.
    for (int i = 0; i < 250; ++i)
      ASSERT_TRUE(db::execute(**conn,
                              "INSERT INTO product_master_keys (company_id, kind, key, definition_json) VALUES (?, "
                              "'variable', ?, ?)",
                              company, "k" + std::to_string(1000 + i), std::string(whole_definition)));
  }
  EXPECT_EQ(answer("variables").size(), 250u);
  add_definition("z", whole_definition);
  // "z" is row 251, and the action answers with the limit code instead of the first 250.
  EXPECT_EQ(failure("variables"), "productSync.limit");
}

TEST_F(VariablesTest, MastersListCategoriesBrandsAndActiveTaxes) {
  // Turns off whatever taxes the company already has, so that only the rows inserted below can
  // appear in the second answer.
  sql_run(h, "UPDATE taxes SET is_active = 0 WHERE company_id = ?", company);
  EXPECT_EQ(answer("masters").dump(), R"({"categories":[],"brands":[],"taxes":[]})");

  // Only the first entry names std::tuple; the others convert to its type. "Old" carries a
  // deletion mark and must not be listed.
  for (const auto& [id, name, deleted] : {std::tuple{"c1", "Tea", false}, {"c2", "Coffee", false}, {"c3", "Old", true}})
    sql_run(h,
            "INSERT INTO item_categories (id, company_id, name, created_at, updated_at, deleted_at) VALUES (?, ?, ?, "
            "'t', 't', ?)",
            id, company, name, deleted ? std::optional<std::string>("t") : std::nullopt);
  // GST has a rate of 0 and must still be listed, since only is_active decides; "Off" is the
  // inactive one. SST is inserted first but sorts after GST by name.
  for (const auto& [id, name, rate, mode, active] :
       {std::tuple{"t1", "SST", 600, "exclusive", 1}, {"t2", "GST", 0, "inclusive", 1}, {"t3", "Off", 5, "exclusive", 0}})
    sql_run(h,
            "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, is_active, created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, ?, 't', 't')",
            id, company, name, rate, mode, active);
  // Brands come from the product payloads. Acme appears in two records and is offered once, and
  // the null brand of p4 gives no entry.
  add_record("p1", R"({"name":"A","brand":"Zeta"})");
  add_record("p2", R"({"name":"B","brand":"Acme"})");
  add_record("p3", R"({"name":"C","brand":"Acme"})");
  add_record("p4", R"({"name":"D","brand":null})");
  // A brand of an archived, deleted item's record is still offered.
  add_record("p5", R"({"name":"E","brand":"Old brand"})");
  sql_run(h, "UPDATE items SET is_active = 0, deleted_at = 't' WHERE id = 'p5'");
  // The second company's brand "Elsewhere" would show up in the answer if the query were not
  // limited to the calling company.
  const std::string other = create_company(h, company_input("Other Co"));
  sql_run(h,
          "INSERT INTO items (id, company_id, item_type, name, currency_code, created_at, updated_at) VALUES ('o1', ?, "
          "'product', 'x', 'MYR', 't', 't')",
          other);
  sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('o1', ?, ?)", other,
          R"({"brand":"Elsewhere"})");

  EXPECT_EQ(answer("masters").dump(),
            R"({"categories":["Coffee","Tea"],"brands":["Acme","Old brand","Zeta"],)"
            R"("taxes":[{"name":"GST","rateBasisPoints":0,"calculationMode":"inclusive"},)"
            R"({"name":"SST","rateBasisPoints":600,"calculationMode":"exclusive"}]})");
}

}  // namespace
}  // namespace tallowen::testing::product_sync
