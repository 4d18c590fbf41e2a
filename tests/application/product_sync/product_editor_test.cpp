// The editor's get and save: round trips, revisions, the re-link of a stored
// product with several variants, and the answers of refused saves.

#include "application/product_sync/catalog_fixtures.hpp"

namespace tallowen::testing::product_sync {
namespace {

// The helpers split the work: get and save go through the commands under test, while revision
// reads the items row with SQL, so a revision that get reports can be checked against the stored
// one.
class ProductEditorTest : public ProductWorkspaceTest {
 protected:
  OJson get(const std::string& item) { return answer("get", {{"itemId", item}}); }
  // Sends neither itemId nor expectedRevision, so it stores a new product; a test that saves over
  // an existing item has to send both itself.
  std::string save(const Json& product) { return answer("save", {{"product", product}})["itemId"].get<std::string>(); }
  std::int64_t revision(const std::string& item) {
    return sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", item);
  }
};

TEST_F(ProductEditorTest, SavedProductsComeBackAsSaved) {
  Json product = standard_with_children("Mug", "MUG", 1000, 2000);
  product["brand"] = "Potter";
  product["images"] = {picture(red_png, "Small", "MUG-S"), picture(blue_png, "Cover")};
  product["standard"]["coverIndex"] = 1;
  product["standard"]["variants"][0]["coverIndex"] = 0;
  const std::string id = save(product);

  const OJson got = get(id);
  EXPECT_EQ(got["revision"], revision(id));
  const OJson& p = got["product"];
  EXPECT_EQ(p["name"], "Mug");
  EXPECT_EQ(p["brand"], "Potter");
  EXPECT_EQ(p["standard"]["sku"], "MUG");
  ASSERT_EQ(p["standard"]["variants"].size(), 2u);
  EXPECT_EQ(p["standard"]["variants"][0]["id"], child_a);
  EXPECT_EQ(p["standard"]["variants"][0]["values"]["priceMinorUnits"], 1200);
  EXPECT_EQ(p["standard"]["variants"][1]["values"]["stocksScaled"], 2000);
  EXPECT_EQ(p["standard"]["stockEvents"].size(), 2u);
  ASSERT_EQ(p["images"].size(), 2u);
  EXPECT_EQ(p["images"][1]["bytes"].size(), blue_png.size());

  // What get answers saves back unchanged against its revision.
  Json again = Json::parse(p.dump());
  auto saved = workspace("save", {{"itemId", id}, {"expectedRevision", got["revision"]}, {"product", again}});
  ASSERT_TRUE(saved.ok()) << saved.text;
  EXPECT_EQ(saved.json["itemId"], id);
  // A save that changes nothing still raises the revision, so whoever holds the earlier number
  // must get the product again before saving.
  const OJson after = get(id);
  EXPECT_EQ(after["product"], got["product"]);
  EXPECT_GT(after["revision"].get<std::int64_t>(), got["revision"].get<std::int64_t>());
}

TEST_F(ProductEditorTest, RefusedSaves) {
  const std::string id = save(plain_product("Shirt", {"SH-1"}));
  // Written with SQL so that the row exists but carries a deleted_at; the save must answer
  // not_found for it just as for an id with no row.
  sql_run(h, "INSERT INTO items (id, company_id, item_type, name, currency_code, created_at, updated_at, deleted_at) "
             "VALUES ('gone', ?, 'product', 'Gone', 'MYR', 't', 't', 't')", company);
  // With an itemId the save needs the item's present revision, and a missing or null one counts as
  // a mismatch. Without an itemId there is nothing to compare with, so a revision there is a
  // conflict too.
  const struct {
    std::string name;
    Json members;
    std::string expected;
  } cases[] = {
      {"item without a revision", {{"itemId", id}, {"product", plain_product("Shirt", {"SH-1"})}},
       "productSync.revisionConflict"},
      {"null revision", {{"itemId", id}, {"expectedRevision", nullptr}, {"product", plain_product("Shirt", {"SH-1"})}},
       "productSync.revisionConflict"},
      {"stale revision", {{"itemId", id}, {"expectedRevision", 99}, {"product", plain_product("Shirt", {"SH-1"})}},
       "productSync.revisionConflict"},
      {"new product with a revision", {{"expectedRevision", 1}, {"product", plain_product("Other", {"OT-1"})}},
       "productSync.revisionConflict"},
      {"deleted item", {{"itemId", "gone"}, {"expectedRevision", 1}, {"product", plain_product("Gone", {"GN-1"})}},
       "not_found"},
      {"missing item", {{"itemId", "none"}, {"expectedRevision", 1}, {"product", plain_product("None", {"NN-1"})}},
       "not_found"},
  };
  for (const auto& c : cases) {
    const auto before = count_rows(h, "items");
    EXPECT_EQ(failure("save", c.members), c.expected) << c.name;
    EXPECT_EQ(count_rows(h, "items"), before) << c.name;
  }
}

// An editor opened before a company variable changed holds the old
// definition: saving it with the variable is refused instead of putting the
// old label back, though the change rewrote (and so re-versioned) only the
// products that carry the variable.
TEST_F(ProductEditorTest, AVariableDefinitionOlderThanTheCompanysIsRefused) {
  const auto definition = [](const std::string& label, const std::string& value = "") {
    return Json{{"archived", false}, {"label", label},   {"variableType", "single_select"}, {"required", false},
                {"searchable", true}, {"options", {"S", "M"}}, {"value", value}};
  };
  // A null expectedRevision creates the variable; the change of label below passes 1, the revision
  // that this first write gave it. failure answers "ok" when the call succeeds.
  ASSERT_EQ(failure("variable", {{"key", "size"}, {"variable", definition("Size")}, {"delete", false},
                                 {"expectedRevision", nullptr}}),
            "ok");
  const std::string id = save(plain_product("Shirt", {"SH-1"}));
  const OJson opened = get(id);

  ASSERT_EQ(failure("variable", {{"key", "size"}, {"variable", definition("Garment size")}, {"delete", false},
                                 {"expectedRevision", 1}}),
            "ok");
  EXPECT_EQ(revision(id), opened["revision"]);  // the product does not carry the variable

  // Copies the opened product and adds the variable to it, with the same expectedRevision at both
  // calls, so the label alone decides between refusal and success.
  const auto with_size = [&](const std::string& label) {
    Json product = Json::parse(opened["product"].dump());
    product["variables"] = {{"size", definition(label, "M")}};
    return Json{{"itemId", id}, {"expectedRevision", opened["revision"]}, {"product", product}};
  };
  // The item's own revision still matches here, so the conflict comes from comparing the label
  // sent, "Size", with the company's "Garment size".
  EXPECT_EQ(failure("save", with_size("Size")), "productSync.revisionConflict");
  const auto stored_label = [&] {
    return sql_value<std::string>(h, "SELECT json_extract(definition_json, '$.label') FROM product_master_keys "
                                     "WHERE company_id = ? AND kind = 'variable' AND key = 'size'",
                                  company);
  };
  EXPECT_EQ(stored_label(), "Garment size");
  // Succeeds with the revision already used in the refused attempt, which shows that the refusal
  // did not advance the item's revision.
  EXPECT_EQ(failure("save", with_size("Garment size")), "ok");
  EXPECT_EQ(stored_label(), "Garment size");
}

TEST_F(ProductEditorTest, GetOfAPlainProductDerivesItsStandardPart) {
  const std::string id = save(plain_product("Shirt", {"SH-S", "SH-M"}));
  // Archives one variant directly in the table, so the derived part has to read the status per
  // variant: SH-S stays active, SH-M becomes archived, and the product itself stays active.
  sql_run(h, "UPDATE items SET is_active = 0 WHERE sku = 'SH-M'");
  // Taken by value because the object that get returns is a temporary; a reference into it would
  // dangle after this statement.
  const OJson p = get(id)["product"];
  ASSERT_TRUE(p["standard"].is_object());
  EXPECT_EQ(p["standard"]["haveVariants"], true);
  EXPECT_EQ(p["standard"]["values"]["status"], "active");
  EXPECT_EQ(p["standard"]["variants"][0]["values"]["status"], "active");
  EXPECT_EQ(p["standard"]["variants"][1]["values"]["status"], "archived");
}

TEST_F(ProductEditorTest, SavingVariantsOfAPlainProductRelinksIt) {
  Json plain = plain_product("Shirt", {"SH-S", "SH-M", "SH-L"});
  plain["images"] = {picture(red_png)};
  const std::string old_id = save(plain);
  // The entry names the product twice, in the product_id column and as localId inside entry_json;
  // the re-link has to move both, and both are checked below.
  sql_run(h, "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) VALUES (?, 'sync-1', ?, ?)",
          company, old_id,
          "{\"localId\":\"" + old_id + "\",\"syncId\":\"sync-1\",\"sourceApp\":\"tallowen\",\"updatedAt\":5,"
          "\"state\":\"active\",\"product\":{}}");

  const OJson got = get(old_id);
  // Nothing is edited: the standard part that get derived, with haveVariants set, is enough to
  // make this save re-link the product.
  Json edited = Json::parse(got["product"].dump());
  ASSERT_TRUE(edited["standard"]["haveVariants"].get<bool>());

  // Five above the stored revision: a number that is too high is refused as well, so the check is
  // for equality.
  const std::int64_t stale = got["revision"].get<std::int64_t>() + 5;
  EXPECT_EQ(failure("save", {{"itemId", old_id}, {"expectedRevision", stale}, {"product", edited}}),
            "productSync.revisionConflict");
  const auto items_before = count_rows(h, "items");

  auto saved = workspace("save", {{"itemId", old_id}, {"expectedRevision", got["revision"]}, {"product", edited}});
  ASSERT_TRUE(saved.ok()) << saved.text;
  const std::string new_id = saved.json["itemId"].get<std::string>();
  EXPECT_NE(new_id, old_id);
  // In a UUID's text, index 14 is the version digit (8 digits, a hyphen, 4 digits and a hyphen
  // make 14 characters before it), so the new id is a version 4 UUID.
  EXPECT_EQ(new_id[14], '4');
  // One item is added, for the product itself; the old id lives on as a variant's item, whose
  // product_id now names the new one.
  EXPECT_EQ(count_rows(h, "items"), items_before + 1);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM product_catalog WHERE item_id = ?", new_id), 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT product_id FROM product_variants WHERE item_id = ?", old_id), new_id);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM attachments WHERE entity_id = ? AND deleted_at IS NULL",
                                    new_id),
            1);
  // The product keeps its sync identity on its new item.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT product_id FROM product_sync_entries WHERE sync_id = 'sync-1'"), new_id);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT json_extract(entry_json, '$.localId') FROM product_sync_entries"), new_id);

  // A plain product with one variant is saved in place.
  const std::string single = save(plain_product("Cap", {"CP-1"}));
  const OJson cap = get(single);
  auto in_place = workspace("save", {{"itemId", single}, {"expectedRevision", cap["revision"]},
                                     {"product", Json::parse(cap["product"].dump())}});
  ASSERT_TRUE(in_place.ok()) << in_place.text;
  EXPECT_EQ(in_place.json["itemId"], single);
}

TEST_F(ProductEditorTest, AVariantsSkuFindsItsProductAndNamesTheVariant) {
  const std::string id = save(standard_with_children("Mug", "MUG", 1000, 2000));
  const std::string small = sql_value<std::string>(h, "SELECT id FROM items WHERE sku = 'MUG-S'");
  const std::string large = sql_value<std::string>(h, "SELECT id FROM items WHERE sku = 'MUG-L'");
  const auto list = [&](const std::string& search, const std::string& status) {
    auto r = h.call("item_list", {{"input", {{"companyId", company}, {"search", search}, {"status", status}, {"limit", 8}}}});
    return must_succeed(r);
  };
  // The variant match needs the whole SKU but ignores case and outer spaces: "  MUG-L " and
  // "mug-l" name the large one. "MUG-" is just a part, "MUG" is the product's own SKU and "Small"
  // a variant's name, so these find the product with no variant named.
  const struct {
    std::string search;
    std::string variant;  // the matched variant's item, or "" for none
  } cases[] = {
      {"MUG-S", small}, {"mug-l", large}, {"  MUG-L ", large}, {"MUG", ""}, {"MUG-", ""}, {"Small", ""}, {"Mug", ""},
  };
  for (const auto& c : cases) {
    const OJson page = list(c.search, "active");
    // The list answers with the product's row even when a variant's SKU was searched; the variant
    // is named beside the page's items, in variantMatch.
    ASSERT_EQ(page["items"].size(), 1u) << c.search;
    EXPECT_EQ(page["items"][0]["id"], id) << c.search;
    if (c.variant.empty()) {
      EXPECT_TRUE(page["variantMatch"].is_null()) << c.search;
      continue;
    }
    ASSERT_TRUE(page["variantMatch"].is_object()) << c.search;
    EXPECT_EQ(page["variantMatch"]["productId"], id) << c.search;
    EXPECT_EQ(page["variantMatch"]["item"]["id"], c.variant) << c.search;
  }
  EXPECT_EQ(list("MUG-S", "active")["variantMatch"]["item"]["sellingPriceMinor"], 1200);
  EXPECT_EQ(list("MUG-S", "active")["variantMatch"]["item"]["name"], "Mug \u2014 Small");

  // An archived product names its variants in the archived list alone.
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id IN (?, ?, ?)", id, small, large);
  EXPECT_TRUE(list("MUG-S", "active")["variantMatch"].is_null());
  EXPECT_EQ(list("MUG-S", "archived")["variantMatch"]["item"]["id"], small);
  EXPECT_EQ(list("MUG-S", "all")["variantMatch"]["item"]["id"], small);
}

}  // namespace
}  // namespace tallowen::testing::product_sync
