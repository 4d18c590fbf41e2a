// Catalogue items through their commands: item_save, item_list and the
// archive, restore and delete family.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/catalog/catalog_test_support.hpp"

namespace tallowen::testing::catalog {
namespace {

// Drives the item commands through a CommandHarness and checks both the answer and what the
// database holds afterwards, such as revisions, SKU keys, audit rows and kept totals. States that
// need other writers, like an inactive tax, a product document or a variant row, are written with
// SQL once the rows they refer to exist. Tests that save items build their own harness; the
// refused saves and the list tests share one per suite, which works because they leave the data as
// setup made it. Tables supply the cases, and placeholders such as <drinks> become real ids while
// a test runs.
const std::vector<std::string> item_keys = {
    "productType", "id",           "itemType",          "sku",          "name",         "description",
    "imageDataUrl", "unitId",      "unitName",          "unitSymbol",   "categoryId",   "categoryName",
    "sellingPriceMinor", "priceIsConfigured", "hasVariants", "costMinor", "currencyCode", "defaultTaxId",
    "taxName",     "isActive",     "createdAt",         "updatedAt"};

// ---------------------------------------------------------------- item_save

TEST(ItemSave, CreatesTheItemWithItsReferencesAndAnswersTheRecord) {
  // Each lookup save answers the company's lists, so the new id is found there by name. The three
  // ids must exist before the item is saved, since an unknown reference is refused.
  CommandHarness h;
  const auto company = create_company(h);
  const auto unit = id_named(ok(save_unit(h, company, "Box", "bx"))["units"], "Box");
  const auto category = id_named(ok(save_category(h, company, "Tools"))["categories"], "Tools");
  const auto tax = id_named(ok(save_tax(h, tax_input(company, "GST")))["taxes"], "GST");
  // The padding is there to be trimmed: " HM-01 " comes back as "HM-01". In the description below
  // only the outer spaces go, the newline and tab inside stay, and the currency "myr" comes back
  // in capitals.
  Json input = item_input(company, " HM-01 ", "  Hammer ");
  input.update({{"itemType", " service "},
                {"description", " Steel head\n\tOak handle "},
                {"imageDataUrl", "data:image/png;base64,iVBORw0KGgo="},
                {"unitId", unit},
                {"categoryId", category},
                {"sellingPriceMinor", 0},
                {"costMinor", 450},
                {"currencyCode", "myr"},
                {"defaultTaxId", tax},
                {"isActive", false}});
  const auto item = ok(save_item(h, input));
  // Both sides are vectors, so the order of the keys counts as well as their names. A field added
  // to the answer has to be added to item_keys in the same place. The list test holds a listed
  // item to the same vector, which keeps the two answers alike.
  EXPECT_EQ(keys_of(item), item_keys);
  const std::string id = item["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(item["productType"], "service");
  EXPECT_EQ(item["itemType"], "service");
  EXPECT_EQ(item["sku"], "HM-01");
  EXPECT_EQ(item["name"], "Hammer");
  EXPECT_EQ(item["description"], "Steel head\n\tOak handle");
  EXPECT_EQ(item["imageDataUrl"], "data:image/png;base64,iVBORw0KGgo=");
  EXPECT_EQ(item["unitName"], "Box");
  EXPECT_EQ(item["unitSymbol"], "bx");
  EXPECT_EQ(item["categoryName"], "Tools");
  EXPECT_EQ(item["taxName"], "GST");
  EXPECT_EQ(item["sellingPriceMinor"], 0);
  EXPECT_EQ(item["costMinor"], 450);
  EXPECT_EQ(item["currencyCode"], "MYR");
  // A price of 0 still counts as configured. Item i6 of the list tests has the same 0 and is not
  // configured, because its product document holds a null price.
  EXPECT_EQ(item["priceIsConfigured"], true);
  EXPECT_EQ(item["hasVariants"], false);
  EXPECT_EQ(item["isActive"], false);
  EXPECT_EQ(item["createdAt"], item["updatedAt"]);
  EXPECT_EQ(audit_of(h, id), "item:created|Item created");
  // The key is the SKU without its hyphen, HM-01 giving HM01. sku_key_source holds the SKU text
  // the key was made from, so a SKU changed behind the key shows up as a difference between the
  // two.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT revision || '|' || sku_key || '|' || sku_key_source FROM items WHERE id = ?", id),
            "1|HM01|HM-01");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT origin_device_id FROM items WHERE id = ?", id),
            sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'installation_id'"));
}

// The input names the id but no revision, so the later save replaces the fields whatever was
// stored before. The SKU goes from A-1 to a-1, two texts with the same key, and the item's own row
// must not count as a duplicate.
TEST(ItemSave, UpdatesInPlaceLastWriterWins) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto first = ok(save_item(h, item_input(company, "A-1", "Anvil")));
  Json input = item_input(company, "a-1", "Anvil XL");
  // A null cost and an image made of blanks both end as null in the answer, so blanks are a way to
  // clear the image and are not checked as a data URL.
  input.update({{"id", first["id"]}, {"itemType", "service"}, {"costMinor", nullptr}, {"imageDataUrl", "   "}});
  const auto second = ok(save_item(h, input));
  EXPECT_EQ(second["id"], first["id"]);
  EXPECT_EQ(second["sku"], "a-1");
  EXPECT_EQ(second["name"], "Anvil XL");
  EXPECT_EQ(second["productType"], "service");
  EXPECT_EQ(second["costMinor"], nullptr);
  EXPECT_EQ(second["imageDataUrl"], nullptr);
  EXPECT_EQ(second["createdAt"], first["createdAt"]);
  // At least, not greater: both saves can fall within one tick of the clock. The stamps are
  // compared as text, which follows time as long as both have the same format.
  EXPECT_GE(second["updatedAt"].get<std::string>(), first["updatedAt"].get<std::string>());
  EXPECT_EQ(audit_of(h, first["id"]), "item:created|Item created / item:updated|Item updated");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", first["id"].get<std::string>()), 2);
  // Back to a product: the stored type follows.
  input["itemType"] = "product";
  // "product" goes in and "physical" comes out, while "service" keeps its name. Sending "physical"
  // to item_save is refused, as the OtherType case below shows.
  EXPECT_EQ(ok(save_item(h, input))["productType"], "physical");
}

// One refused save: the keys to change on a valid input and the exact error to expect. Ids made
// during setup are not known when the table is written, so a text such as "<foreign unit>" holds
// their place.
struct SaveCase {
  const char* name;
  Json change;        // keys set on a valid input; "<absent>" removes the key
  OJson error;
};

// Refused saves write nothing, so the cases share one database.
class ItemSaveChecks : public ::testing::TestWithParam<SaveCase> {
 protected:
  // Makes one unusable reference of each sort: a unit of another company, a deleted category and
  // an inactive tax. It must not save an item, because each case afterwards expects the items
  // table to be empty.
  static void SetUpTestSuite() {
    h_ = std::make_unique<CommandHarness>();
    auto& h = *h_;
    company_ = create_company(h, company_input("Mine"));
    const auto other = create_company(h, company_input("Other"));
    foreign_unit_ = id_named(ok(save_unit(h, other, "Box", "bx"))["units"], "Box");
    gone_category_ = id_named(ok(save_category(h, company_, "Old"))["categories"], "Old");
    ASSERT_TRUE(h.call("catalog_delete", {{"companyId", company_}, {"kind", "category"}, {"id", gone_category_}}).ok());
    inactive_tax_ = id_named(ok(save_tax(h, tax_input(company_, "Old tax")))["taxes"], "Old tax");
    sql_run(h, "UPDATE taxes SET is_active = 0 WHERE id = ?", inactive_tax_);
  }
  static void TearDownTestSuite() { h_.reset(); }

  // Static because the suite setup is static and googletest makes a new fixture object for each
  // case. The pointer lets TearDownTestSuite destroy the harness when the suite ends, not at
  // program exit.
  static inline std::unique_ptr<CommandHarness> h_;
  static inline std::string company_, foreign_unit_, gone_category_, inactive_tax_;
};

TEST_P(ItemSaveChecks, AnswerTheFirstFailingRuleAndWriteNothing) {
  auto& h = *h_;
  Json input = item_input(company_, "W-1");
  for (auto it = GetParam().change.begin(); it != GetParam().change.end(); ++it) {
    // A value that is not a string, null included, gives an empty text here, matches no
    // placeholder and is copied as it is by the last branch. That is how NullSku sends a null
    // while AbsentSku drops the key.
    std::string value = it.value().is_string() ? it.value().get<std::string>() : "";
    if (value == "<absent>") input.erase(it.key());
    else if (value == "<foreign unit>") input[it.key()] = foreign_unit_;
    else if (value == "<deleted category>") input[it.key()] = gone_category_;
    else if (value == "<inactive tax>") input[it.key()] = inactive_tax_;
    else input[it.key()] = it.value();
  }
  // Setup can leave audit rows behind, so the check is that their number does not change. Items
  // can be held to zero, since setup saves none.
  const auto audits = count_rows(h, "audit_logs");
  auto r = save_item(h, input);
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json, GetParam().error);
  EXPECT_EQ(count_rows(h, "items"), 0);
  EXPECT_EQ(count_rows(h, "audit_logs"), audits);
}

// One sentence serves an empty, unknown, foreign, deleted or inactive reference; the field alone
// tells the caller which choice to correct.
OJson reference_error(const char* field) { return validation_error(field, "Choose an active company record."); }
const OJson type_error = validation_error("itemType", "Choose product or service.");
const OJson currency_error = validation_error("currencyCode", "Use a three-letter ISO currency code.");
const OJson price_error = validation_error("price", "Prices cannot be negative.");

// Each length case is one character over its limit, such as 161 for a name of at most 160. Several
// cases fix the order of the rules: an unknown company wins over a blank name, a four-letter
// currency fails on length before form, and a bad unit is answered before a bad tax. NameWithNul
// passes the length 7 to std::string, because without it the text would end at the NUL.
// ImageOfAnotherType has an accepted prefix and is still refused, so the prefix alone is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemSaveChecks,
    ::testing::Values(
        SaveCase{"BlankCompany", {{"companyId", " "}}, validation_error("companyId", required_sentence)},
        SaveCase{"UnknownCompany", {{"companyId", "nobody"}, {"name", ""}}, not_found_error()},
        SaveCase{"BlankType", {{"itemType", "  "}}, validation_error("itemType", required_sentence)},
        SaveCase{"CapitalisedType", {{"itemType", "Service"}}, type_error},
        SaveCase{"OtherType", {{"itemType", "physical"}}, type_error},
        SaveCase{"LongType", {{"itemType", std::string(21, 's')}}, validation_error("itemType", length_sentence(20))},
        SaveCase{"BlankName", {{"name", ""}}, validation_error("name", required_sentence)},
        SaveCase{"LongName", {{"name", std::string(161, 'n')}}, validation_error("name", length_sentence(160))},
        SaveCase{"AbsentSku", {{"sku", "<absent>"}}, validation_error("sku", required_sentence)},
        SaveCase{"NullSku", {{"sku", nullptr}}, validation_error("sku", required_sentence)},
        SaveCase{"LongSku", {{"sku", std::string(81, 'k')}}, validation_error("sku", length_sentence(80))},
        SaveCase{"LongDescription", {{"description", std::string(4001, 'd')}},
                 validation_error("description", length_sentence(4000))},
        SaveCase{"GifImage", {{"imageDataUrl", "data:image/gif;base64,R0lG"}},
                 validation_error("imageDataUrl", "Use a PNG, JPEG, or WebP image.")},
        SaveCase{"UpperCaseImagePrefix", {{"imageDataUrl", "DATA:image/png;base64,AA"}},
                 validation_error("imageDataUrl", "Use a PNG, JPEG, or WebP image.")},
        SaveCase{"ImageOfAnotherType", {{"imageDataUrl", "data:image/png;base64,/9j/4A=="}},
                 validation_error("imageDataUrl", "Use a PNG, JPEG, or WebP image.")},
        SaveCase{"NameWithNul", {{"name", std::string("Ham\0mer", 7)}},
                 validation_error("name", control_sentence)},
        SaveCase{"CurrencyWithDigit", {{"currencyCode", "MY1"}}, currency_error},
        SaveCase{"CurrencyOfFourLetters", {{"currencyCode", "MYRR"}}, validation_error("currencyCode", length_sentence(3))},
        SaveCase{"NegativePrice", {{"sellingPriceMinor", -1}}, price_error},
        SaveCase{"NegativeCost", {{"costMinor", -1}}, price_error},
        SaveCase{"EmptyUnitId", {{"unitId", ""}}, reference_error("unitId")},
        SaveCase{"OtherCompanysUnit", {{"unitId", "<foreign unit>"}}, reference_error("unitId")},
        SaveCase{"DeletedCategory", {{"categoryId", "<deleted category>"}}, reference_error("categoryId")},
        SaveCase{"InactiveTax", {{"defaultTaxId", "<inactive tax>"}}, reference_error("defaultTaxId")},
        SaveCase{"UnitCheckedBeforeTax", {{"unitId", "none"}, {"defaultTaxId", "none"}}, reference_error("unitId")}),
    [](const auto& info) { return std::string(info.param.name); });

// These inputs end as rejected(), not failed(): the arguments cannot be read into the command's
// input, so there is no validation error to compare. A negative price, in contrast, is read and
// then refused by a rule in the table above.
TEST(ItemSave, InputsTheReaderRefusesNeverRunTheCommand) {
  CommandHarness h;
  const auto company = create_company(h);
  struct Case {
    const char* name;
    const char* key;
    Json value;  // null with erase=true removes the key
    bool erase;
  };
  for (const Case& c : {Case{"no price", "sellingPriceMinor", nullptr, true},
                        Case{"null price", "sellingPriceMinor", nullptr, false},
                        Case{"no active flag", "isActive", nullptr, true},
                        Case{"active flag as a number", "isActive", 1, false},
                        Case{"fractional cost", "costMinor", 1.5, false}}) {
    SCOPED_TRACE(c.name);
    Json input = item_input(company, "X-1");
    // Absent and null are tried apart for the price, as a reader can treat them differently. For
    // the erased keys the case's value is not used.
    if (c.erase) input.erase(c.key);
    else input[c.key] = c.value;
    EXPECT_TRUE(save_item(h, input).rejected());
  }
  EXPECT_EQ(count_rows(h, "items"), 0);
}

// Duplicate SKUs are found by their SKU key among every other item of the
// company, archived and deleted ones included.
struct SkuCase {
  const char* name;
  const char* existing;
  const char* state;  // "active", "archived", "deleted", "other company", "written without a key"
  const char* saved;
  // "conflict" is the answer of the comparison by SKU key. "database" is a write that got past
  // that comparison and was then refused by the database itself.
  const char* outcome;  // "saved", "conflict", "database"
};

// Shares no harness between cases, unlike ItemSaveChecks, because some of these saves succeed and
// would leave a SKU for the next case to meet.
class DuplicateSkus : public ::testing::TestWithParam<SkuCase> {};

TEST_P(DuplicateSkus, AreComparedByTheirSkuKey) {
  const auto& c = GetParam();
  CommandHarness h;
  const auto company = create_company(h, company_input("Mine"));
  const auto other = create_company(h, company_input("Other"));
  const std::string state = c.state;
  // The insert names neither sku_key nor sku_key_source, as a writer that knows nothing of keys
  // would. The save has to work the row's key out from its SKU to find the duplicate.
  if (state == "written without a key") {
    sql_run(h,
            "INSERT INTO items (id, company_id, item_type, sku, name, currency_code, created_at, updated_at) "
            "VALUES ('raw', ?, 'product', ?, 'Raw', 'MYR', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
            company, std::string(c.existing));
  } else {
    // The existing item goes in through item_save, so it has a stored key, and is then archived or
    // deleted by command. Neither state frees its SKU for another item.
    const auto id = add_item(h, item_input(state == "other company" ? other : company, c.existing));
    if (state == "archived") {
      ASSERT_TRUE(h.call("item_archive", {{"companyId", company}, {"itemId", id}}).ok());
    }
    if (state == "deleted") {
      ASSERT_TRUE(h.call("item_delete", {{"companyId", company}, {"itemId", id}}).ok());
    }
  }
  auto r = save_item(h, item_input(company, c.saved));
  expect_outcome(r, c.outcome);
}

// Keys ignore letter case, spaces and hyphens: "AB-12" and " a b 1-2 " both give AB12. Full-width
// characters fold to their plain forms, so the third case compares A1 with A1, and a sharp s
// counts as SS. An en dash and an accent stay in the key and keep two SKUs apart. A SKU of hyphens
// alone has an empty key, which is not compared: "--" and "- -" live side by side, while a second
// "--" is stopped by the database.
INSTANTIATE_TEST_SUITE_P(
    Table, DuplicateSkus,
    ::testing::Values(SkuCase{"LetterCase", "AB-12", "active", "ab-12", "conflict"},
                      SkuCase{"SpacesAndHyphens", "AB-12", "active", " a b 1-2 ", "conflict"},
                      SkuCase{"FullWidthForm", "A1", "active", "\uFF21\uFF0D\uFF11", "conflict"},
                      SkuCase{"SharpS", "STRASSE", "active", "Stra\u00DFe", "conflict"},
                      SkuCase{"ArchivedItem", "AB-12", "archived", "AB12", "conflict"},
                      SkuCase{"DeletedItem", "AB-12", "deleted", "ab12", "conflict"},
                      SkuCase{"OtherCompany", "AB-12", "other company", "AB-12", "saved"},
                      SkuCase{"EnDashDiffers", "A-B", "active", "A\u2013B", "saved"},
                      SkuCase{"AccentDiffers", "Cafe", "active", "Caf\u00E9", "saved"},
                      SkuCase{"EmptyKeysAreNotCompared", "--", "active", "- -", "saved"},
                      SkuCase{"ExactDuplicateOfAnEmptyKey", "--", "active", "--", "database"},
                      SkuCase{"RowWithoutAStoredKey", "ab-c", "written without a key", "ABC", "conflict"},
                      SkuCase{"RowWithoutAStoredKeyOtherSku", "ab-c", "written without a key", "ABD", "saved"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemSave, AnItemsOwnSkuNeverCountsAgainstIt) {
  CommandHarness h;
  const auto company = create_company(h);
  Json input = item_input(company, "AB-12");
  // C++17 evaluates the right side of an assignment first, so the first save is sent without an id
  // and makes a new item. The id it answers turns the next save into an update.
  input["id"] = add_item(h, input);
  // "AB-12" and "ab 12" share the key AB12, so this save would meet a conflict if the item's own
  // row were among those compared.
  input["sku"] = "ab 12";
  EXPECT_EQ(ok(save_item(h, input))["sku"], "ab 12");
}

TEST(ItemSave, AKeyStoredForAnOlderSkuIsRecomputed) {
  CommandHarness h;
  const auto company = create_company(h);
  const auto id = add_item(h, item_input(company, "X-1"));
  // Another writer changes the SKU without touching the stored key.
  sql_run(h, "UPDATE items SET sku = 'Y-1' WHERE id = ?", id);
  // The row's stored key is still made from X-1, but its SKU is now Y-1. Trusting the stored key
  // would refuse "x1" here and let "y 1" through on the next line.
  EXPECT_TRUE(save_item(h, item_input(company, "x1")).ok());
  EXPECT_EQ(save_item(h, item_input(company, "y 1")).json, conflict_error());
  // The saves of other items have also brought this row's stored key up to date: the key and its
  // source now both come from Y-1.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT sku_key || '|' || sku_key_source FROM items WHERE id = ?", id), "Y1|Y-1");
  // A SKU removed by another writer no longer holds its old key.
  sql_run(h, "UPDATE items SET sku = NULL WHERE id = ?", id);
  EXPECT_TRUE(save_item(h, item_input(company, "Y1")).ok());
}

TEST(ItemSave, ItemsOfTheProductWorkspaceAreRefusedAndLeftAsTheyWere) {
  CommandHarness h;
  const auto company = create_company(h);
  Json input = item_input(company, "SH-1", "Shirt");
  input["id"] = add_item(h, input);
  // A product_catalog row is what marks an item as belonging to the product workspace; even an
  // empty document is enough for item_save to refuse it.
  sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES (?, ?, '{}')",
          input["id"].get<std::string>(), company);
  const auto audits = count_rows(h, "audit_logs");
  input["name"] = "Shirt v2";
  auto r = save_item(h, input);
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json, plain_error("product_sync", "productSync.masterConflict"));
  // Name and revision are read as one text: "Shirt1" is the old name followed by revision 1, so
  // neither has moved.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name || revision FROM items WHERE id = ?", input["id"].get<std::string>()),
            "Shirt1");
  EXPECT_EQ(count_rows(h, "audit_logs"), audits);
}

TEST(ItemSave, TheIdOfADeletedOrForeignItemIsTaken) {
  CommandHarness h;
  const auto company = create_company(h, company_input("Mine"));
  const auto other = create_company(h, company_input("Other"));
  const auto foreign = add_item(h, item_input(other, "F-1"));
  const auto gone = add_item(h, item_input(company, "G-1"));
  ASSERT_TRUE(h.call("item_delete", {{"companyId", company}, {"itemId", gone}}).ok());
  for (const auto& id : {foreign, gone}) {
    // N-1 is a SKU that no item has, so the refusal comes from the id and not from a duplicate
    // SKU. A foreign id and a deleted one get the same answer.
    Json input = item_input(company, "N-1");
    input["id"] = id;
    EXPECT_EQ(save_item(h, input).json, database_error());
  }
  // The foreign row still has its own company and SKU: a save under a known id cannot take an item
  // over from another company.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT company_id || sku FROM items WHERE id = ?", foreign), other + "F-1");
}

// ---------------------------------------------------------------- item_list

// A small catalogue: six listed items with distinct creation times, a
// variant row, a deleted item and an item of another company.
//   i1 "apple juice"  AJ-1  500  physical  active    Drinks   2024-01-01
//   i2 "Banana bread" BB-1  300  physical  archived  Food     2024-01-02
//   i3 "Consulting"   SV-1  10000 service  active             2024-01-03
//   i4 "E-book 50%_off" EB-1 200 digital   active             2024-01-04  description "digital download"
//   i5 "Gift card"    GC-1  200  non_stock (from its document)  2024-01-05
//   i6 "Shirt"        SH    0    physical, price set by its variants, search text "shirt cotton tee" 2024-01-06
//   i7 "Shirt / Red"  SH-R  a variant of i6                     2024-01-07
// The catalogue is made once for the suite, whose tests only read it.
class ItemList : public ::testing::Test {
 protected:
  // Runs once for ItemList and once for each suite derived from it, so the filter and sort suites
  // get catalogues of their own. They use the same static members in turn, which works because
  // googletest finishes one suite before it starts the next.
  static void SetUpTestSuite() {
    h_ = std::make_unique<CommandHarness>();
    make_catalogue(*h_);
  }
  static void TearDownTestSuite() { h_.reset(); }

  static void make_catalogue(CommandHarness& h) {
    company_ = create_company(h, company_input("Mine"));
    const auto other = create_company(h, company_input("Other"));
    ASSERT_TRUE(save_category(h, company_, "Drinks").ok());
    // The answer to the second save lists both categories, so the two ids can be read from it.
    const auto categories = ok(save_category(h, company_, "Food"))["categories"];
    drinks_ = id_named(categories, "Drinks");
    const auto food = id_named(categories, "Food");
    struct Row {
      const char* id;
      const char* name;
      const char* sku;
      std::int64_t price;
      const char* type;
      std::string category;
      const char* description;
    };
    const std::vector<Row> rows = {
        {"i1", "apple juice", "AJ-1", 500, "product", drinks_, nullptr},
        {"i2", "Banana bread", "BB-1", 300, "product", food, nullptr},
        {"i3", "Consulting", "SV-1", 10000, "service", "", nullptr},
        {"i4", "E-book 50%_off", "EB-1", 200, "product", "", "digital download"},
        {"i5", "Gift card", "GC-1", 200, "product", "", nullptr},
        {"i6", "Shirt", "SH", 0, "product", "", nullptr},
        {"i7", "Shirt / Red", "SH-R", 0, "product", "", nullptr},
        {"i8", "Deleted juice", "DJ-1", 100, "product", "", nullptr},
    };
    // Saves made in quick succession can share a creation time, so each row is given its own day:
    // i1 gets 2024-01-01 and i8 gets 2024-01-08. The single digit after the zero holds for at most
    // nine rows.
    int day = 0;
    for (const auto& row : rows) {
      Json input = item_input(company_, row.sku, row.name);
      input.update({{"id", row.id}, {"sellingPriceMinor", row.price}, {"itemType", row.type}});
      // An empty category in the table means none, and the key is then left out of the input
      // altogether.
      if (!row.category.empty()) input["categoryId"] = row.category;
      if (row.description) input["description"] = row.description;
      ASSERT_FALSE(add_item(h, input).empty());
      sql_run(h, "UPDATE items SET created_at = ? WHERE id = ?", "2024-01-0" + std::to_string(++day) + " 10:00:00",
              std::string(row.id));
    }
    // "Other juice" and the deleted "Deleted juice" are bait for the juice search, which must find
    // i1 alone.
    ASSERT_FALSE(add_item(h, item_input(other, "O-1", "Other juice")).empty());
    ASSERT_TRUE(h.call("item_archive", {{"companyId", company_}, {"itemId", "i2"}}).ok());
    ASSERT_TRUE(h.call("item_delete", {{"companyId", company_}, {"itemId", "i8"}}).ok());
    // item_save accepts product and service only, so the digital type has to be written into the
    // column.
    sql_run(h, "UPDATE items SET product_type = 'digital' WHERE id = 'i4'");
    // ?1 binds the company once for both rows. The documents go in after the loop because
    // item_save refuses an item that has one. For i5 the document disagrees with the column, which
    // the save left as physical, and for i6 a null price goes with variants that set it.
    sql_run(h,
            "INSERT INTO product_catalog (item_id, company_id, payload_json, search_text) VALUES "
            "('i5', ?1, '{\"productType\":\"non_stock\",\"standard\":{\"haveVariants\":false,"
            "\"values\":{\"priceMinorUnits\":200}}}', 'gift card'), "
            "('i6', ?1, '{\"productType\":\"physical\",\"standard\":{\"haveVariants\":true,"
            "\"values\":{\"priceMinorUnits\":null}}}', 'shirt cotton tee')",
            company_);
    // A product can have a row for itself, with item_id equal to product_id, as i6 has here. Only
    // a row where the two differ makes its item a variant and takes it off the list, as it does
    // for i7.
    sql_run(h,
            "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) VALUES "
            "(?1, 'i6', 'i6', 'SH', '{}'), (?1, 'i6', 'i7', 'SHR', '{}')",
            company_);
  }

  // "<drinks>" as the category stands for the Drinks category's id.
  OJson list(Json options) {
    options["companyId"] = company_;
    // value() answers null for an absent key and leaves the options alone. Reading with operator[]
    // would add a null categoryId to each request.
    if (options.value("categoryId", Json()) == "<drinks>") options["categoryId"] = drinks_;
    return ok(h_->call("item_list", {{"input", options}}));
  }
  // Keeps the order of the page, so callers check the sort and the selection in one comparison.
  std::vector<std::string> ids(Json options) {
    std::vector<std::string> out;
    const auto page = list(std::move(options));
    for (const auto& item : page["items"]) out.push_back(item["id"]);
    return out;
  }

  static inline std::unique_ptr<CommandHarness> h_;
  static inline std::string company_;
  static inline std::string drinks_;
};

using Ids = std::vector<std::string>;

TEST_F(ItemList, WithOnlyTheCompanyAnswersTheNewestActiveItems) {
  const auto page = list(Json::object());
  EXPECT_EQ(keys_of(page), (std::vector<std::string>{"items", "total", "limit", "offset", "variantMatch"}));
  // Six items can be listed and i2 is archived, which leaves five for the default status. The
  // variant i7, the deleted i8 and the other company's item are not counted under any status.
  EXPECT_EQ(page["total"], 5);
  EXPECT_EQ(page["limit"], 25);
  EXPECT_EQ(page["offset"], 0);
  EXPECT_EQ(ids(Json::object()), (Ids{"i6", "i5", "i4", "i3", "i1"}));
  // A null option means the same as an absent one, so a caller can send its whole form without
  // dropping the unset fields.
  EXPECT_EQ(ids({{"search", nullptr}, {"limit", nullptr}, {"sort", nullptr}}), (Ids{"i6", "i5", "i4", "i3", "i1"}));
  EXPECT_EQ(keys_of(page["items"][0]), item_keys);
}

TEST_F(ItemList, ProductDocumentsGiveTypeAndPriceState) {
  const auto items = list({{"status", "all"}})["items"];
  for (const auto& item : items) {
    SCOPED_TRACE(item["id"].get<std::string>());
    const std::string id = item["id"];
    // Three sources meet here: i3 has its type from the save, i4 from the column set by SQL, and
    // i5 from its document, which wins over the physical in its column.
    EXPECT_EQ(item["productType"], id == "i3" ? "service" : id == "i4" ? "digital" : id == "i5" ? "non_stock" : "physical");
    EXPECT_EQ(item["priceIsConfigured"], id != "i6");
    EXPECT_EQ(item["hasVariants"], id == "i6");
  }
}

struct FilterCase {
  const char* name;
  Json options;
  Ids expected;
};

// Deriving from ItemList brings its catalogue setup and list(), and WithParamInterface adds the
// parameter without a second Test base.
class ItemListFilters : public ItemList, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ItemListFilters, SelectAndCountTheMatchingItems) {
  const auto page = list(GetParam().options);
  Ids got;
  for (const auto& item : page["items"]) got.push_back(item["id"]);
  EXPECT_EQ(got, GetParam().expected);
  // The total counts the matches before paging. It can be compared with the expected ids because
  // at most six items match, well within the default page of 25.
  EXPECT_EQ(page["total"], GetParam().expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ItemListFilters,
    ::testing::Values(
        FilterCase{"Archived", {{"status", "archived"}}, {"i2"}},
        FilterCase{"All", {{"status", "all"}}, {"i6", "i5", "i4", "i3", "i2", "i1"}},
        FilterCase{"NoTypeOrStatus", {{"itemType", nullptr}, {"status", nullptr}}, {"i6", "i5", "i4", "i3", "i1"}},
        FilterCase{"EmptyTypeIsEveryType", {{"itemType", ""}}, {"i6", "i5", "i4", "i3", "i1"}},
        FilterCase{"ProductMeansPhysical", {{"itemType", "product"}}, {"i6", "i1"}},
        FilterCase{"Physical", {{"itemType", "physical"}, {"status", "all"}}, {"i6", "i2", "i1"}},
        FilterCase{"Service", {{"itemType", "service"}}, {"i3"}},
        FilterCase{"Digital", {{"itemType", "digital"}}, {"i4"}},
        FilterCase{"NonStockFromTheDocument", {{"itemType", "non_stock"}}, {"i5"}},
        FilterCase{"Others", {{"itemType", "others"}}, {}},
        FilterCase{"Category", {{"categoryId", "<drinks>"}}, {"i1"}},
        FilterCase{"UnknownCategory", {{"categoryId", "none"}}, {}},
        FilterCase{"NameIgnoringAsciiCase", {{"search", "  JUICE "}}, {"i1"}},
        FilterCase{"Sku", {{"search", "aj-1"}}, {"i1"}},
        FilterCase{"Description", {{"search", "download"}}, {"i4"}},
        FilterCase{"CatalogueSearchTextOnly", {{"search", "Cotton"}}, {"i6"}},
        FilterCase{"CatalogueSearchTextNormalised", {{"search", "SHIRT\u3000 COTTON"}}, {"i6"}},
        FilterCase{"PercentIsLiteral", {{"search", "%"}}, {"i4"}},
        FilterCase{"UnderscoreIsLiteral", {{"search", "_"}}, {"i4"}},
        FilterCase{"WildcardsDoNotWiden", {{"search", "5_%"}}, {}},
        FilterCase{"VariantRowsAreNeverListed", {{"search", "red"}, {"status", "all"}}, {}},
        FilterCase{"FiltersCombine", {{"search", "j"}, {"itemType", "product"}, {"categoryId", "<drinks>"}}, {"i1"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SortCase {
  const char* sort;
  Ids expected;
};

class ItemListSorts : public ItemList, public ::testing::WithParamInterface<SortCase> {};

TEST_P(ItemListSorts, OrderEveryListedItemWithTheIdLast) {
  EXPECT_EQ(ids({{"status", "all"}, {"sort", GetParam().sort}}), GetParam().expected);
}

// By name, "apple juice" comes before "Banana bread", so ASCII case is ignored; by bytes the
// capital B would come first. i5 and i4 both cost 200 and keep the same order in both price sorts.
// i6 comes last in both, because its price of 0 is not a configured one and must not lead the
// ascending list.
INSTANTIATE_TEST_SUITE_P(Table, ItemListSorts,
                         ::testing::Values(SortCase{"name", {"i1", "i2", "i3", "i4", "i5", "i6"}},
                                           SortCase{"oldest", {"i1", "i2", "i3", "i4", "i5", "i6"}},
                                           SortCase{"newest", {"i6", "i5", "i4", "i3", "i2", "i1"}},
                                           SortCase{"price_asc", {"i5", "i4", "i2", "i1", "i3", "i6"}},
                                           SortCase{"price_desc", {"i3", "i1", "i2", "i5", "i4", "i6"}}),
                         [](const auto& info) { return std::string(info.param.sort); });

TEST_F(ItemList, PagingIsHeldWithinItsBounds) {
  struct Case {
    Json options;
    std::int64_t limit, offset;
    std::size_t count;
  };
  // Values out of range are moved to the nearest bound, not refused: a limit of 0 or -3 becomes 1,
  // 500 becomes 100, and an offset of -5 becomes 0. An offset past the end gives an empty page
  // that still reports the total of 5.
  for (const Case& c : {Case{{{"limit", 0}}, 1, 0, 1}, Case{{{"limit", -3}}, 1, 0, 1},
                        Case{{{"limit", 500}}, 100, 0, 5}, Case{{{"offset", -5}}, 25, 0, 5},
                        Case{{{"offset", 4}}, 25, 4, 1}, Case{{{"offset", 9}}, 25, 9, 0}}) {
    SCOPED_TRACE(c.options.dump());
    const auto page = list(c.options);
    EXPECT_EQ(page["limit"], c.limit);
    EXPECT_EQ(page["offset"], c.offset);
    EXPECT_EQ(page["items"].size(), c.count);
    EXPECT_EQ(page["total"], 5);
  }
  // The active items are i6, i5, i4, i3, i1, so skipping two and taking two gives i4 and i3.
  EXPECT_EQ(ids({{"limit", 2}, {"offset", 2}}), (Ids{"i4", "i3"}));
}

TEST_F(ItemList, RefusesUnknownChoices) {
  struct Case {
    Json options;
    OJson error;
  };
  // List options are compared exactly: " service" and "Product" are refused here, although
  // item_save trims its type. "all" is a status and not a type.
  for (const Case& c :
       {Case{{{"itemType", "Product"}}, validation_error("itemType", "Choose product or service.")},
        Case{{{"itemType", " service"}}, validation_error("itemType", "Choose product or service.")},
        Case{{{"status", " active"}}, validation_error("status", "Choose active, archived, or all.")},
        Case{{{"status", ""}}, validation_error("status", "Choose active, archived, or all.")},
        Case{{{"status", "All"}}, validation_error("status", "Choose active, archived, or all.")},
        Case{{{"itemType", "all"}}, validation_error("itemType", "Choose product or service.")},
        Case{{{"sort", "price"}}, validation_error("sort", "Choose a supported sort order.")},
        Case{{{"companyId", " "}}, validation_error("companyId", required_sentence)}}) {
    SCOPED_TRACE(c.options.dump());
    Json options = {{"companyId", company_}};
    // update() lets a case replace the company as well, which list() would overwrite with the real
    // one.
    options.update(c.options);
    auto r = h_->call("item_list", {{"input", options}});
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, c.error);
  }
  // An unknown company gets an empty page, while item_save answers that it was not found.
  // Comparing the raw text also fixes the order of the keys and the null variantMatch.
  EXPECT_EQ(h_->call("item_list", {{"input", {{"companyId", "nobody"}}}}).text,
            R"({"items":[],"total":0,"limit":25,"offset":0,"variantMatch":null})");
}

// The list's totals against a count of the items themselves, after every
// kind of write that moves an item in or out of a total: item commands of two
// companies, variant rows written, changed and removed, a product whose
// archive reaches its variants, rows deleted and moved between companies.
TEST(ItemListCounts, FollowEveryWriteOfItemsAndVariantRows) {
  CommandHarness h;
  const auto company = create_company(h, company_input("Mine"));
  const auto other = create_company(h, company_input("Other"));
  // The totals as the database keeps them, one "company:active=count" per row. Rows that have
  // dropped to zero are left out, because the recount below makes no group for them.
  const auto kept = [&] {
    return sql_value<std::string>(h,
                                  "SELECT coalesce(group_concat(company_id || ':' || active || '=' || count, ' '), '') "
                                  "FROM (SELECT * FROM item_list_counts WHERE count <> 0 ORDER BY company_id, active)");
  };
  // The same text from a fresh count of the items: not deleted, and without a variant row that
  // points to another product. Both queries must build and order the text alike, or equal totals
  // would compare as different.
  const auto counted = [&] {
    return sql_value<std::string>(
        h,
        "SELECT coalesce(group_concat(company_id || ':' || is_active || '=' || n, ' '), '') FROM (SELECT company_id, "
        "is_active, count(*) AS n FROM items i WHERE deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM "
        "product_variants pv WHERE pv.item_id = i.id AND pv.item_id <> pv.product_id) GROUP BY company_id, is_active "
        "ORDER BY company_id, is_active)");
  };
  const auto total = [&](const std::string& c, const char* status) {
    return ok(h.call("item_list", {{"input", {{"companyId", c}, {"status", status}}}}))["total"].get<std::int64_t>();
  };
  // The same by type and category, against the list's own type expression.
  const auto kept_by_filter = [&] {
    return sql_value<std::string>(
        h,
        "SELECT coalesce(group_concat(company_id || ':' || active || ':' || product_type || ':' || category_id || '=' "
        "|| count, ' '), '') FROM (SELECT * FROM item_list_filter_counts WHERE count <> 0 ORDER BY 1, 2, 3, 4)");
  };
  const auto counted_by_filter = [&] {
    // The document's type comes first and the item's own second. json_valid stands in the join
    // condition so that an item with a broken document stays in the result without one and falls
    // back to its column; in the WHERE clause it would drop the item. A null category becomes ''
    // to match the kept rows.
    return sql_value<std::string>(
        h,
        "SELECT coalesce(group_concat(company_id || ':' || is_active || ':' || t || ':' || c || '=' || n, ' '), '') "
        "FROM (SELECT i.company_id, i.is_active, coalesce(json_extract(pc.payload_json, '$.productType'), "
        "i.product_type) AS t, coalesce(i.category_id, '') AS c, count(*) AS n FROM items i LEFT JOIN "
        "product_catalog pc ON pc.item_id = i.id AND json_valid(pc.payload_json) WHERE i.deleted_at IS NULL AND NOT "
        "EXISTS (SELECT 1 FROM product_variants pv WHERE pv.item_id = i.id AND pv.item_id <> pv.product_id) "
        "GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4)");
  };
  // Run after each write. It compares both kept tables with their recounts, then asks item_list
  // for both companies, so a total that is kept right but read wrongly fails as well. The step's
  // name goes into the trace.
  const auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(kept(), counted());
    EXPECT_EQ(kept_by_filter(), counted_by_filter());
    for (const auto& c : {company, other}) {
      EXPECT_EQ(total(c, "active"), sql_value<std::int64_t>(h,
                                                            "SELECT count(*) FROM items i WHERE company_id = ? AND "
                                                            "deleted_at IS NULL AND is_active = 1 AND NOT EXISTS "
                                                            "(SELECT 1 FROM product_variants pv WHERE pv.item_id = "
                                                            "i.id AND pv.item_id <> pv.product_id)",
                                                            c));
      EXPECT_EQ(total(c, "all"), total(c, "active") + total(c, "archived"));
    }
  };
  for (const auto& [id, sku] : {std::pair{"p", "P-1"}, {"v1", "P-1-A"}, {"v2", "P-1-B"}, {"x", "X-1"}}) {
    Json input = item_input(company, sku);
    input["id"] = id;
    ASSERT_FALSE(add_item(h, input).empty());
  }
  ASSERT_FALSE(add_item(h, item_input(other, "O-1")).empty());
  check("saved");
  // Literal numbers once, so that the two queries cannot agree on a wrong count: p, v1, v2 and x
  // make four, against one for the other company. The ids are generated and the text is sorted by
  // them, hence the two possible orders.
  EXPECT_EQ(kept(), company < other ? company + ":1=4 " + other + ":1=1" : other + ":1=1 " + company + ":1=4");

  Json archived = item_input(company, "A-1");
  // An item saved as inactive must go straight to the archived total, without passing through the
  // active one.
  archived["isActive"] = false;
  ASSERT_FALSE(add_item(h, archived).empty());
  check("saved archived");
  ASSERT_TRUE(h.call("item_archive", {{"companyId", company}, {"itemId", "x"}}).ok());
  check("archived");
  ASSERT_TRUE(h.call("item_restore", {{"companyId", company}, {"itemId", "x"}}).ok());
  check("restored");
  ASSERT_TRUE(h.call("item_delete", {{"companyId", company}, {"itemId", "x"}}).ok());
  check("deleted");

  sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('p', ?, '{}')", company);
  // p gets a row of its own and stays listed, while v1 and v2 become variants and leave the totals
  // although their items have not changed.
  sql_run(h,
          "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) VALUES "
          "(?1, 'p', 'p', 'P1', '{}'), (?1, 'p', 'v1', 'P1A', '{}'), (?1, 'p', 'v2', 'P1B', '{}')",
          company);
  check("variant rows added");
  // What remains is p and the archived A-1, since x was deleted above.
  EXPECT_EQ(total(company, "all"), 2);
  ASSERT_TRUE(h.call("item_archive", {{"companyId", company}, {"itemId", "p"}}).ok());
  check("product archived with its variants");
  ASSERT_TRUE(h.call("item_restore", {{"companyId", company}, {"itemId", "p"}}).ok());
  check("product restored with its variants");
  // With item_id equal to product_id, v1 is no longer a variant and has to be counted again. The
  // next update takes it out once more.
  sql_run(h, "UPDATE product_variants SET product_id = item_id WHERE item_id = 'v1'");
  check("variant row made a product's own");
  sql_run(h, "UPDATE product_variants SET product_id = 'p' WHERE item_id = 'v1'");
  check("variant row made a variant again");
  // Without its variant row v2 is an ordinary item again. It has to be counted from here on,
  // because the following steps move it to the other company and then delete its row.
  sql_run(h, "DELETE FROM product_variants WHERE item_id = 'v2'");
  check("variant row removed");
  sql_run(h, "UPDATE items SET company_id = ? WHERE id = 'v2'", other);
  check("item moved to another company");
  sql_run(h, "DELETE FROM items WHERE id = 'v2'");
  check("row deleted");
  // x was deleted by command above, so clearing the mark must bring it back into the totals. The
  // category steps below use it again.
  sql_run(h, "UPDATE items SET deleted_at = NULL WHERE id = 'x'");
  check("deletion undone");

  // Written by SQL to give the categories the fixed ids k1 and k2, which the filters at the end
  // name directly.
  sql_run(h,
          "INSERT INTO item_categories (id, company_id, name, created_at, updated_at) VALUES ('k1', ?1, 'Tools', 't', "
          "'t'), ('k2', ?1, 'Parts', 't', 't')",
          company);
  sql_run(h, "UPDATE items SET category_id = 'k1' WHERE id IN ('p', 'x')");
  check("items put in a category");
  sql_run(h, "UPDATE items SET category_id = 'k2' WHERE id = 'x'");
  check("item moved to another category");
  Json service = item_input(company, "S-1");
  service["itemType"] = "service";
  ASSERT_FALSE(add_item(h, service).empty());
  check("service saved");
  sql_run(h, "UPDATE product_catalog SET payload_json = '{\"productType\":\"digital\"}' WHERE item_id = 'p'");
  check("product document's type set");
  // The text is cut off and is no longer JSON, so p must move from digital back to the type in its
  // own column.
  sql_run(h, "UPDATE product_catalog SET payload_json = '{\"productType\":' WHERE item_id = 'p'");
  check("product document no longer valid");
  // A replace removes the old row and adds a new one in a single statement, and SQLite fires
  // delete triggers for that only when recursive triggers are on. The old type's total has to be
  // taken back all the same.
  sql_run(h, "INSERT OR REPLACE INTO product_catalog (item_id, company_id, payload_json) VALUES ('p', ?, "
             "'{\"productType\":\"non_stock\"}')",
          company);
  check("product document replaced");
  sql_run(h, "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('x', ?, "
             "'{\"productType\":\"digital\"}')",
          company);
  sql_run(h, "DELETE FROM product_catalog WHERE item_id = 'p'");
  check("product documents added and removed");
  // p has no document any more, so its column decides and this update must move it from physical
  // to digital.
  sql_run(h, "UPDATE items SET product_type = 'digital' WHERE id = 'p'");
  check("item's own type changed");

  // The totals of a filtered list against the items the list reads.
  const auto listed = [&](Json filter) {
    filter["companyId"] = company;
    filter["status"] = "all";
    filter["limit"] = 100;
    const auto page = ok(h.call("item_list", {{"input", filter}}));
    EXPECT_EQ(page["total"], page["items"].size()) << filter.dump();
    return page["total"].get<std::int64_t>();
  };
  struct Case {
    Json filter;
    std::int64_t total;
  };
  // The state reached by now is p, digital in k1; x, digital by its document in k2; S-1, a
  // service; and A-1, archived and physical. v1 is still a variant and is not listed. So digital
  // gives 2, digital in k2 gives 1, and product finds A-1 alone.
  for (const Case& c : {Case{{{"categoryId", "k1"}}, 1}, Case{{{"categoryId", "k2"}}, 1},
                        Case{{{"categoryId", "none"}}, 0}, Case{{{"itemType", "service"}}, 1},
                        Case{{{"itemType", "digital"}}, 2}, Case{{{"itemType", "digital"}, {"categoryId", "k2"}}, 1},
                        Case{{{"itemType", "product"}}, 1}}) {
    EXPECT_EQ(listed(c.filter), c.total) << c.filter.dump();
  }
}

// The search reads its candidates from an index of the searched text; every
// write of a searched column reaches the index, so the list finds an item by
// its current texts alone.
TEST(ItemListSearch, FindsItemsByTheirCurrentTexts) {
  CommandHarness h;
  const auto company = create_company(h);
  Json input = item_input(company, "WD-100", "Walnut desk");
  input["id"] = "d";
  input["description"] = "Solid hardwood";
  ASSERT_FALSE(add_item(h, input).empty());
  // Searches under every status, so an empty answer means that the text was not found or the item
  // is deleted, not that it is archived. The ids are joined without a separator, which is clear
  // enough with one item.
  const auto found = [&](const std::string& search) {
    const auto page = ok(h.call("item_list", {{"input", {{"companyId", company}, {"search", search}, {"status", "all"}}}}));
    std::string ids;
    for (const auto& item : page["items"]) ids += item["id"].get<std::string>();
    EXPECT_EQ(page["total"], page["items"].size());
    return ids;
  };
  struct Step {
    const char* write;  // SQL, or empty for none
    const char* search;
    const char* ids;
  };
  // The steps build on each other and must stay in this order. After a write, the old text is
  // searched as well as the new one, since an index that only added entries would still find
  // "walnut" once the desk is oak. The document's search text is added, changed and removed in the
  // same way. The last step clears the deletion and changes the id at once, and the search must
  // answer "e".
  const std::vector<Step> steps = {
      {"", "walnut", "d"},
      {"", "wd-1", "d"},
      {"", "HARDWOOD", "d"},
      {"UPDATE items SET name = 'Oak desk', sku = 'OD-1', description = NULL WHERE id = 'd'", "walnut", ""},
      {"", "wd-1", ""},
      {"", "hardwood", ""},
      {"", "oak desk", "d"},
      {"INSERT INTO product_catalog (item_id, company_id, payload_json, search_text) "
       "SELECT 'd', company_id, '{}', 'teak finish' FROM items WHERE id = 'd'",
       "TEAK", "d"},
      {"UPDATE product_catalog SET search_text = 'ash finish' WHERE item_id = 'd'", "teak", ""},
      {"", "ash fin", "d"},
      {"DELETE FROM product_catalog WHERE item_id = 'd'", "ash fin", ""},
      {"", "oak", "d"},
      {"UPDATE items SET deleted_at = CURRENT_TIMESTAMP WHERE id = 'd'", "oak", ""},
      {"UPDATE items SET deleted_at = NULL, id = 'e' WHERE id = 'd'", "oak", "e"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.write) + " / " + s.search);
    if (*s.write) sql_run(h, s.write);
    EXPECT_EQ(found(s.search), s.ids);
  }
  sql_run(h, "DELETE FROM items WHERE id = 'e'");
  // Removing the item must also empty the index and its table of rows; entries left behind would
  // be candidates for an item that no longer exists.
  EXPECT_EQ(count_rows(h, "item_search_rows"), 0);
  EXPECT_EQ(count_rows(h, "item_search"), 0);
}

// ---------------------------------------------------------------- archive, restore, delete

TEST(ItemLifecycle, EachStepMovesOneStateAndIsRecordedOnce) {
  CommandHarness h;
  const auto company = create_company(h, company_input("Mine"));
  const auto other = create_company(h, company_input("Other"));
  const auto id = add_item(h, item_input(company, "L-1"));
  const auto foreign = add_item(h, item_input(other, "L-2"));
  // state_after describes the company's own item, also in the step that aims at the foreign one,
  // where it shows that nothing else moved.
  struct Step {
    const char* command;
    std::string company;
    std::string item;
    bool succeeds;
    const char* state_after;  // is_active, deleted
  };
  const std::vector<Step> steps = {
      {"item_restore", company, id, false, "1|0"},  // already active
      {"item_archive", company, id, true, "0|0"},
      {"item_archive", company, id, false, "0|0"},  // already archived
      {"item_archive", company, foreign, false, "0|0"},
      {"item_restore", company, id, true, "1|0"},
      {"item_archive", company, id, true, "0|0"},
      {"item_delete", company, id, true, "0|1"},  // an archived item can be deleted
      {"item_delete", company, id, false, "0|1"},
      {"item_restore", company, id, false, "0|1"},
  };
  // Both counters rise only after a step that succeeds. The four successes take the revision from
  // 1 to 5 and add four audit rows; a refused step must leave both where they are.
  std::int64_t revision = 1;
  std::int64_t audits = count_rows(h, "audit_logs");
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.command) + (s.succeeds ? " succeeds" : " is refused"));
    // The company id is sent with spaces around it in each step, so the commands have to trim it
    // before they look the item up.
    auto r = h.call(s.command, {{"companyId", " " + s.company + " "}, {"itemId", s.item}});
    if (s.succeeds) {
      EXPECT_EQ(r.text, "null");
      ++revision;
      ++audits;
    } else {
      // A wrong state, a foreign item and a deleted one all get the same answer as an unknown id,
      // so the caller cannot tell them apart.
      EXPECT_EQ(r.json, not_found_error());
    }
    EXPECT_EQ(sql_value<std::string>(h, "SELECT is_active || '|' || (deleted_at IS NOT NULL) FROM items WHERE id = ?", id),
              s.state_after);
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", id), revision);
    EXPECT_EQ(count_rows(h, "audit_logs"), audits);
  }
  EXPECT_EQ(audit_of(h, id),
            "item:created|Item created / item:archived|Item archived / item:restored|Item restored / "
            "item:archived|Item archived / item:deleted|Catalog item deleted; historical document snapshots preserved");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT is_active FROM items WHERE id = ?", foreign), 1);
  // An empty id is read and refused by a rule, while an absent one in the next check stops the
  // command from running at all.
  EXPECT_EQ(h.call("item_archive", {{"companyId", company}, {"itemId", ""}}).json,
            validation_error("itemId", required_sentence));
  EXPECT_TRUE(h.call("item_archive", {{"companyId", company}}).rejected());
}

TEST(ItemLifecycle, AProductsVariantRowsFollowItsState) {
  CommandHarness h;
  const auto company = create_company(h);
  for (const auto& [id, sku] : {std::pair{"p", "P-1"}, {"v1", "P-1-A"}, {"v2", "P-1-B"}}) {
    Json input = item_input(company, sku);
    input["id"] = id;
    ASSERT_FALSE(add_item(h, input).empty());
  }
  // The document names its variant by SKU, P-1-B, which is the SKU of item v2, and marks it
  // archived. v1 is not mentioned there.
  sql_run(h,
          "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES "
          "('p', ?, '{\"variants\":[{\"sku\":\"P-1-B\",\"status\":\"archived\"}]}')",
          company);
  sql_run(h,
          "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) VALUES "
          "(?1, 'p', 'v1', 'P1A', '{}'), (?1, 'p', 'v2', 'P1B', '{}')",
          company);
  const auto states = [&] {
    // Each id is followed directly by its flag, so "p0 v10 v20" reads as p, v1 and v2 with flag 0
    // each.
    return sql_value<std::string>(h, "SELECT group_concat(id || is_active, ' ') FROM (SELECT * FROM items ORDER BY id)");
  };
  ASSERT_TRUE(h.call("item_archive", {{"companyId", company}, {"itemId", "p"}}).ok());
  EXPECT_EQ(states(), "p0 v10 v20");
  // Restoring does not simply undo the archiving: it looks at the product's document and brings
  // back v1 but not v2.
  ASSERT_TRUE(h.call("item_restore", {{"companyId", company}, {"itemId", "p"}}).ok());
  EXPECT_EQ(states(), "p1 v11 v20");  // the variant its product marks archived stays archived
}

}  // namespace
}  // namespace tallowen::testing::catalog
