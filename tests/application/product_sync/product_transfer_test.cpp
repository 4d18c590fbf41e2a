// The product transfer actions of the workspace: the export, the template,
// the preview of a chosen file and the import with its replay by operation
// id.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "application/product_sync/catalog_fixtures.hpp"
#include "application/product_sync/local_entries.hpp"
#include "domain/products/reader.hpp"
#include "support/build_paths.hpp"

namespace tallowen::testing::product_sync {
namespace {

class ProductTransferTest : public ProductWorkspaceTest {};

TEST_F(ProductTransferTest, TemplateAnswersTheFileInTheFormat) {
  // Each expected start stops at the opening quote and brace of the product_json cell, so the test
  // pins the columns and the example row but not the JSON inside.
  const struct {
    std::string format;
    std::string starts;
  } cases[] = {
      {"csv", "product_name,sku,product_type,product_json\nExample product,EXAMPLE-001,physical,\"{"},
      {"txt", "product_name\tsku\tproduct_type\tproduct_json\nExample product\tEXAMPLE-001\tphysical\t\"{"},
  };
  for (const auto& c : cases) {
    const OJson out = answer("template", {{"format", c.format}});
    // The answer has a single member, so anything added beside the contents fails here.
    ASSERT_EQ(out.size(), 1u) << out.dump();
    EXPECT_TRUE(out["contents"].get<std::string>().starts_with(c.starts)) << out.dump();
  }
  EXPECT_EQ(failure("template", {{"format", "xlsx"}}), "productSync.invalidImport");
}

TEST_F(ProductTransferTest, PreviewAnswersProductsAndRowErrorsAndStoresNothing) {
  const std::int64_t items = count_rows(h, "items");
  // Rows are counted with the header as row 1. "Broken" is row 3 and lacks its other cells; row 4
  // repeats the SKU of row 2, because "w1" and "W-1" give the same key once case and hyphen are
  // ignored.
  const OJson out = answer("preview", {{"format", "csv"},
                                       {"contents",
                                        "product_name,sku,product_type\n"
                                        "Widget,W-1,physical\n"
                                        "Broken\n"
                                        "Widget again,w1,physical\n"}});
  EXPECT_EQ(out["errors"].dump(),
            R"([{"row":3,"messageKey":"productSync.invalidImport"},{"row":4,"messageKey":"productSync.conflict"}])");
  // Of the two rows with one key the earlier is kept, and the bad rows don't stop the good one
  // from being answered.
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
  // A format that isn't known, a header with other column names, and a comma header in a file read
  // with tabs, where the whole line is one cell. Such failures refuse the call itself instead of
  // being listed as row errors.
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


class ProductImportTest : public ProductWorkspaceTest {
 protected:
  std::string save(const Json& product) { return answer("save", {{"product", product}})["itemId"].get<std::string>(); }

  // Both run_import and import_failure build their input here, so a refused call and an accepted
  // one differ only in what the test passes.
  static Json import_members(Json products, const std::string& operation, bool continue_valid) {
    return {{"products", std::move(products)}, {"continueValid", continue_valid}, {"operationId", operation}};
  }
  OJson run_import(Json products, const std::string& operation, bool continue_valid = false) {
    return answer("import", import_members(std::move(products), operation, continue_valid));
  }
  std::string import_failure(Json products, const std::string& operation, bool continue_valid = false) {
    return failure("import", import_members(std::move(products), operation, continue_valid));
  }
  // Deleted items are left out, but inactive ones still count.
  std::int64_t live_items() {
    return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM items WHERE company_id = ? AND deleted_at IS NULL",
                                   company);
  }
  std::int64_t operations() { return count_rows(h, "product_import_operations"); }
  std::string item_name(const std::string& id) {
    return sql_value<std::string>(h, "SELECT name FROM items WHERE id = ?", id);
  }
  // The revision of the single clock row. Tests compare it before and after a call to show that a
  // replay or a refusal did not advance it, which a count of items could not tell for a mere
  // update.
  std::int64_t clock() { return sql_value<std::int64_t>(h, "SELECT revision FROM product_sync_clock WHERE id = 1"); }
};

// Both ids have the form of a UUID, as the import demands. Each test builds its own fixture and
// harness, so the tests can use the same ids without replaying each other's operations.
const std::string operation_a = "0b6f8a6e-3c1d-4e5f-9a7b-1c2d3e4f5a6b";
const std::string operation_b = "9f8e7d6c-5b4a-4392-8171-605f4e3d2c1b";

TEST_F(ProductImportTest, RefusedBeforeAnythingIsRead) {
  Json too_many = Json::array();
  // The entries are empty objects, yet the answer is the limit and nothing about their content:
  // the length of the list is judged before its products.
  for (int i = 0; i < 10001; ++i) too_many.push_back(Json::object());
  const struct {
    Json products;
    std::string operation;
    std::string key;
  } cases[] = {
      {Json::array(), "not-a-uuid", "productSync.invalid"},
      {Json::array(), "", "productSync.invalid"},
      {too_many, operation_a, "productSync.limit"},
  };
  for (const auto& c : cases) EXPECT_EQ(import_failure(c.products, c.operation), c.key) << c.operation;
  // A refused call records no operation, so its id stays free.
  EXPECT_EQ(operations(), 0);
}

TEST_F(ProductImportTest, SameOperationReplaysItsCountAndOtherProductsConflict) {
  // One product with a standard part and one with a plain variant, so that the replay covers both
  // shapes.
  const Json products =
      Json::array({standard_product("Mug", "MUG-1", 1000, std::nullopt), plain_product("Plate", {"PLATE-1"})});
  EXPECT_EQ(run_import(products, operation_a).dump(), R"({"count":2})");
  const std::int64_t items = live_items();
  const std::int64_t revision = clock();

  // The second call answers the recorded count with the replayed flag. Items and clock stay as
  // they were, so a caller that lost the first answer can send the import again.
  EXPECT_EQ(run_import(products, operation_a).dump(), R"({"count":2,"replayed":true})");
  EXPECT_EQ(live_items(), items);
  EXPECT_EQ(clock(), revision);

  // An id is bound to the products it first came with. Changing one name under the same id is a
  // conflict, not a replay and not an update.
  Json changed = products;
  changed[1]["name"] = "Dinner plate";
  EXPECT_EQ(import_failure(changed, operation_a), "productSync.conflict");
  EXPECT_EQ(clock(), revision);
  // Another file comes with another id, and updates the same products.
  EXPECT_EQ(run_import(changed, operation_b).dump(), R"({"count":2})");
  EXPECT_EQ(live_items(), items);
  EXPECT_EQ(operations(), 2);
}

TEST_F(ProductImportTest, EmptyListRecordsTheOperationWithCountZero) {
  EXPECT_EQ(run_import(Json::array(), operation_a).dump(), R"({"count":0})");
  EXPECT_EQ(
      sql_value<std::int64_t>(h, "SELECT count FROM product_import_operations WHERE operation_id = ?", operation_a), 0);
  // The replay shows that a count of zero is a recorded result like any other and isn't mistaken
  // for an operation that never ran.
  EXPECT_EQ(run_import(Json::array(), operation_a).dump(), R"({"count":0,"replayed":true})");
}

TEST_F(ProductImportTest, RefusedProductsAreSkippedOnlyWithContinueValid) {
  // The bad product has an empty name and stands in the middle, so there is a good one before it
  // and one after it.
  const Json products = Json::array({standard_product("Mug", "MUG-1", 1000, std::nullopt),
                                     standard_product("", "BAD-1", 1000, std::nullopt),
                                     plain_product("Plate", {"PLATE-1"})});
  const std::int64_t items = live_items();
  EXPECT_EQ(import_failure(products, operation_a), "productSync.invalid");
  // Mug came before the bad product but was not kept either: without continueValid the import is
  // all or nothing.
  EXPECT_EQ(live_items(), items);
  EXPECT_EQ(operations(), 0);
  // The failed import left no row: the same id runs again.
  EXPECT_EQ(run_import(products, operation_a, true).dump(), R"({"count":2})");
  EXPECT_EQ(live_items(), items + 2);
}

TEST_F(ProductImportTest, ConflictsRefuseTheWholeImportWhateverContinueValidSays) {
  // Two separate local products, so that the "Set" case below has a SKU of each and no single item
  // to update.
  save(plain_product("Cup", {"CUP-1"}));
  save(plain_product("Bowl", {"BOWL-1"}));
  {
    // The inner block gives the connection back to the pool before the commands below ask for one.
    auto conn = h.pool().acquire();
    ASSERT_TRUE(conn);
    products::Product peer = *products::product_from_value(standard_product("Peer mug", "PEER-1", 100, std::nullopt));
    // The entry has an empty local id and is stored without creating an item, which leaves it as a
    // peer's product that is not applied here.
    const products::Entry entry{"", "5d1c2b3a-4f5e-4d6c-8b7a-9e8f7d6c5b4a", "crateholm", 1, "active", peer};
    ASSERT_TRUE(tallowen::product_sync::store_product_sync_entry(**conn, company, entry));
  }
  // SKUs are compared by key in these cases too: "abc 1" meets "ABC-1" inside the file, and
  // "peer1" meets the peer's "PEER-1".
  const struct {
    std::string name;
    Json products;
  } cases[] = {
      {"two products with one SKU key",
       Json::array({plain_product("A", {"ABC-1"}), standard_product("B", "abc 1", 100, std::nullopt)})},
      {"one product matching two local products", Json::array({plain_product("Set", {"CUP-1", "BOWL-1"})})},
      {"a peer's product not applied here", Json::array({standard_product("Mug", "peer1", 100, std::nullopt)})},
  };
  const std::int64_t items = live_items();
  const std::int64_t revision = clock();
  // All six calls use the same operation id. That works because a refused import leaves no
  // operation row; a recorded one would turn the next call into a replay or a conflict of another
  // kind.
  for (const auto& c : cases)
    for (bool continue_valid : {false, true})
      EXPECT_EQ(import_failure(c.products, operation_a, continue_valid), "productSync.conflict")
          << c.name << " " << continue_valid;
  EXPECT_EQ(live_items(), items);
  EXPECT_EQ(clock(), revision);
  EXPECT_EQ(operations(), 0);
}

TEST_F(ProductImportTest, ProductsMatchLocalOnesBySkuKey) {
  const std::string mug = save(standard_product("Mug", "MUG-1", 1000, std::nullopt));
  const std::string cup = save(plain_product("Cup", {"CUP-1", "CUP-2"}));
  const std::int64_t items = live_items();
  // "mug 1" finds MUG-1. "cup 1" finds Cup by the first of its two variants, so a match on one SKU
  // is enough even though the incoming product lacks CUP-2.
  const Json products = Json::array({
      standard_product("Big mug", "mug 1", 1500, std::nullopt),  // standard to standard
      plain_product("Tall cup", {"cup 1"}),                       // by variant SKU key
      standard_product("Saucer", "SAUCER-1", 300, std::nullopt),  // new
  });
  EXPECT_EQ(run_import(products, operation_a).dump(), R"({"count":3})");
  EXPECT_EQ(item_name(mug), "Big mug");
  EXPECT_EQ(item_name(cup), "Tall cup");
  // Three products are counted as imported, but Saucer alone adds an item; the other two rename
  // theirs.
  EXPECT_EQ(live_items(), items + 1);
}

TEST_F(ProductImportTest, StockFiguresAreTargetsAndCarriedEventsAreAppliedOnce) {
  const auto events = [&] {
    return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM product_stock_events WHERE company_id = ?", company);
  };
  // The stock level is not read from a stored figure but is the sum of the ledger's deltas, so an
  // event applied twice would show here.
  const auto level = [&] {
    return sql_value<std::int64_t>(h, "SELECT SUM(delta_scaled) FROM product_stock_events WHERE company_id = ?",
                                   company);
  };
  // The stock figure 7000 is a target. From an empty ledger it takes one event with a delta of
  // 7000 to reach it.
  EXPECT_EQ(run_import(Json::array({standard_product("Mug", "MUG-1", 1000, 7000)}), operation_a).dump(),
            R"({"count":1})");
  EXPECT_EQ(events(), 1);
  EXPECT_EQ(level(), 7000);

  // The exported product carries its ledger; one more event rides along and
  // is applied as received.
  const std::string file = answer("export", {{"format", "csv"}})["contents"];
  // The product takes the whole way through export and preview, so its ledger must survive the
  // file format. The dump and parse turn the preview's JSON type into the one the import helper
  // takes.
  Json product = Json::parse(answer("preview", {{"format", "csv"}, {"contents", file}})["products"][0].dump());
  ASSERT_EQ(product["standard"]["stockEvents"].size(), 1u) << product.dump();
  // The event from the export is already in the ledger and is passed over; the new one adds 500,
  // so the level is 7000 + 500 = 7500. Applying the known event again would give 14500.
  product["standard"]["stockEvents"].push_back(
      {{"id", "6a5b4c3d-2e1f-4a0b-9c8d-7e6f5a4b3c2d"}, {"owner", "parent"}, {"deltaScaled", 500}});
  EXPECT_EQ(run_import(Json::array({product}), operation_b).dump(), R"({"count":1})");
  EXPECT_EQ(events(), 2);
  EXPECT_EQ(level(), 7500);

  // A ledger that shares no event with the local product's is refused.
  Json stranger = standard_product("Mug", "MUG-1", 1000, std::nullopt);
  // This product matches Mug by SKU, but the one event it carries has an id the local ledger
  // doesn't know. With nothing in common the two histories can't be joined, so the import is
  // refused and the ledger keeps its two events.
  stranger["standard"]["stockEvents"] = Json::array(
      {{{"id", "7b6c5d4e-3f2a-4b1c-8d9e-0f1a2b3c4d5e"}, {"owner", "parent"}, {"deltaScaled", 1}}});
  EXPECT_EQ(import_failure(Json::array({stranger}), "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f"),
            "productSync.stockConflict");
  EXPECT_EQ(events(), 2);
}

TEST_F(ProductImportTest, ExportLeavesOutDeletedProductsAndCountsSkippedOnes) {
  // The SKU starts with an equals sign, which a spreadsheet would read as a formula.
  const std::string mug = save(standard_product("Mug", "=MUG-1", 1000, std::nullopt));
  const std::string cup = save(plain_product("Cup", {"CUP-1"}));
  const std::string bowl = save(plain_product("Bowl", {"BOWL-1"}));
  // The four products each take another way: Mug is active and exported, Cup is inactive but still
  // exported, Bowl is deleted and counted nowhere, and the item with the SKU "-" is the one
  // counted as skipped.
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id = ?", cup);
  sql_run(h, "UPDATE items SET deleted_at = 't' WHERE id = ?", bowl);
  add_item("dash-item", "-");

  const OJson exported = answer("export", {{"format", "csv"}});
  EXPECT_EQ(exported["count"], 2);
  EXPECT_EQ(exported["skipped"], 1);
  const std::string file = exported["contents"];
  // In the file the SKU cell has an apostrophe in front of the equals sign. The preview below
  // takes it off again, so the SKU returns as "=MUG-1" and still matches its item.
  EXPECT_NE(file.find("\nMug,'=MUG-1,physical,"), std::string::npos) << file;  // the guarded SKU cell
  EXPECT_EQ(failure("export", {{"format", "xls"}}), "productSync.invalidImport");

  // The file comes back as the same products, which update their own items.
  const OJson preview = answer("preview", {{"format", "csv"}, {"contents", file}});
  EXPECT_TRUE(preview["errors"].empty()) << preview.dump();
  ASSERT_EQ(preview["products"].size(), 2u);
  EXPECT_EQ(preview["products"][0]["standard"]["sku"], "=MUG-1");
  const std::int64_t items = live_items();
  EXPECT_EQ(run_import(Json::parse(preview["products"].dump()), operation_a).dump(), R"({"count":2})");
  // Had the guard stayed in the SKU, or the inactive Cup not been matched, the import would have
  // added items.
  EXPECT_EQ(live_items(), items);
}

// The export files of the fixture below as they are written
// (TALLOWEN_UPDATE_GOLDEN=1 rewrites them).
void expect_export_golden(const std::string& name, const std::string& text) {
  // The path leads into the source tree, so a rewrite changes the checked-in files themselves.
  const std::filesystem::path file =
      tallowen::testing::source_dir() / "tests/application/product_sync/golden" / name;
  // The presence of the variable decides, not its value, so setting it to 0 rewrites as well. In
  // that mode nothing is compared.
  if (std::getenv("TALLOWEN_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return;
  }
  // Binary mode keeps line ends as they are, since the comparison is by byte.
  std::ifstream in(file, std::ios::binary);
  // A fatal assertion leaves this helper but not the test that called it, so the other format is
  // still compared.
  ASSERT_TRUE(in) << "no golden file " << file;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << "differs from " << file;
}

// The export's bytes, pinned: stored products of every shape (a standard
// part with children and a guarded SKU, plain variants, a picture, an
// archived one, an item edited in the catalogue since its record was
// written) and items without a record, one with a unit and a tax.
TEST_F(ProductImportTest, ExportWritesTheCatalogueByteForByte) {
  // The name holds a comma and quotes, and the description a line break, a tab and a non-ASCII
  // letter, so the cells and the embedded JSON must be escaped in both formats.
  Json mug = standard_with_children("Mug, \"tall\"", "=MUG-1", std::nullopt, std::nullopt);
  mug["shortDescription"] = "Line one\nline two\t\u00e9";
  Json cup = plain_product("Cup", {"CUP-1", "CUP-2"});
  // The second picture belongs to the variant CUP-2, the first to the product as a whole.
  cup["images"] = Json::array({picture(red_png), picture(blue_png, "Side", "CUP-2")});
  save(mug);
  const std::string cup_id = save(cup);
  const std::string bowl_id = save(plain_product("Bowl", {"BOWL-1"}));
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id = ?", cup_id);
  // The update goes past the save action, so the item has a newer name and prices than the product
  // record beside it.
  sql_run(h, "UPDATE items SET name = 'Deep bowl', selling_price_minor = 2500, cost_minor = 900 WHERE id = ?",
          bowl_id);
  sql_run(h, "INSERT INTO units (id, company_id, name, symbol, created_at, updated_at) VALUES "
             "('00000000-0000-4000-8000-0000000000a1', ?, 'Box', 'bx', 't', 't')",
          company);
  sql_run(h, "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, created_at, updated_at) "
             "VALUES ('00000000-0000-4000-8000-0000000000b1', ?, 'Sales tax', 600, 'exclusive', 't', 't')",
          company);
  // These ids are fixed, as are those of the unit and the tax, so that nothing taken from them can
  // change the pinned bytes between runs.
  add_item("00000000-0000-4000-8000-000000000001", "PLAIN-1");
  sql_run(h, "UPDATE items SET unit_id = '00000000-0000-4000-8000-0000000000a1', default_tax_id = "
             "'00000000-0000-4000-8000-0000000000b1', selling_price_minor = 1234, description = 'From SQL' WHERE id = "
             "'00000000-0000-4000-8000-000000000001'");
  // A leading plus sign is another start that spreadsheets take for a formula.
  add_item("00000000-0000-4000-8000-000000000002", "+PLAIN-2");

  for (const std::string format : {"csv", "txt"}) {
    const OJson exported = answer("export", {{"format", format}});
    // Mug, Cup and Bowl with records, and two items without one, make five.
    EXPECT_EQ(exported["count"], 5) << format;
    expect_export_golden("export." + format, exported["contents"].get<std::string>());
  }
}

}  // namespace
}  // namespace tallowen::testing::product_sync
