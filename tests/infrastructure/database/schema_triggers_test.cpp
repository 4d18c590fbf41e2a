// The catalogue triggers: the product sync clock advances on every change the
// synchronisation must see, a product's state carries to its variant items,
// and stock movements are captured as stock events.
//
// Every case runs inside a transaction on one shared, fully migrated database
// and is rolled back afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::db {
namespace {

using namespace schema_test;

// Product P (with a catalogue row whose document marks variant P-V2
// archived) has the variant items V1 and V2; Q has a variant Q1 but no
// catalogue row; X stands alone. Z belongs to the other company although it
// names category cat1. V1's stock is owned by P in both companies.
constexpr const char* trigger_base_rows = R"(
INSERT INTO companies (id, name, currency_code, created_at, updated_at)
VALUES ('c1', 'Acme', 'MYR', 't', 't'), ('c2', 'Beta', 'MYR', 't', 't');
INSERT INTO units (id, company_id, name, symbol, created_at, updated_at) VALUES ('u1', 'c1', 'Piece', 'pc', 't', 't');
INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, created_at, updated_at)
VALUES ('t1', 'c1', 'SST', 600, 'exclusive', 't', 't');
INSERT INTO item_categories (id, company_id, name, created_at, updated_at)
VALUES ('cat1', 'c1', 'Hardware', 't', 't'), ('cat2', 'c1', 'Services', 't', 't');
INSERT INTO items (id, company_id, item_type, sku, name, category_id, currency_code, created_at, updated_at)
VALUES ('P', 'c1', 'product', 'P', 'Shirt', 'cat1', 'MYR', 't', 't'),
       ('V1', 'c1', 'product', 'P-V1', 'Shirt S', 'cat1', 'MYR', 't', 't'),
       ('V2', 'c1', 'product', 'P-V2', 'Shirt M', 'cat1', 'MYR', 't', 't'),
       ('Q', 'c1', 'product', 'Q', 'Cap', 'cat2', 'MYR', 't', 't'),
       ('Q1', 'c1', 'product', 'Q-1', 'Cap red', 'cat2', 'MYR', 't', 't'),
       ('X', 'c1', 'product', 'X', 'Mug', 'cat2', 'MYR', 't', 't'),
       ('Z', 'c2', 'product', 'Z', 'Other', 'cat1', 'MYR', 't', 't');
INSERT INTO product_catalog (item_id, company_id, payload_json)
VALUES ('P', 'c1', '{"variants":[{"sku":"P-V1","status":"active"},{"sku":"P-V2","status":"archived"}]}');
INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json)
VALUES ('c1', 'P', 'V1', 'P-V1', '{}'), ('c1', 'P', 'V2', 'P-V2', '{}'), ('c1', 'Q', 'Q1', 'Q-1', '{}');
INSERT INTO product_master_keys (company_id, kind, key, native_id, definition_json)
VALUES ('c1', 'unit', 'pc', 'u1', '{}');
INSERT INTO product_stock_owners (company_id, product_id, owner, item_id)
VALUES ('c1', 'P', 'owner-a', 'V1'), ('c2', 'P', 'owner-b', 'V1');
UPDATE items SET revision = 1;
)";

// Shared head of the stock cases. Each one appends a tuple of seven values in exactly this column
// order, so a column added here means editing every such case. The sixth value, reference_type,
// decides the outcome for an owned item: NULL and 'invoice' are both captured, while
// 'product_sync_v2' leaves neither an event nor an advance.
const std::string movement =
    "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, reference_type, "
    "created_at) VALUES ";
// Setup for the reactivation cases. The first update fires the triggers itself and so moves
// revisions; the second puts every item back to 1, so that a revision of 2 in a check means the
// row was touched once by the statement under test. The closing semicolon must stay, because one
// case appends a further statement to this text.
const std::string all_inactive = "UPDATE items SET is_active = 0 WHERE id IN ('P', 'V1', 'V2'); "
                                 "UPDATE items SET revision = 1;";

// One row of the table. The entries are initialised by position, so the order of these fields is
// part of every case.
struct TriggerCase {
  std::string name;
  // Its own trigger effects reach the clock before the first reading and are therefore not part of
  // clock_advance. It runs in the case's transaction and is rolled back with the rest.
  std::string setup;  // runs before the clock is read
  std::string statement;
  // The exact difference, not a minimum: 0 states that the synchronisation must not notice the
  // statement. Advances are counted per changed row and include those the triggers cause, so an
  // update of X and Q gives 2, and archiving P gives 3: P itself, then V1 and V2.
  std::int64_t clock_advance;
  // Comparisons in SQL answer 1 or 0, so a whole set of rows can be tested by joining it into one
  // string. Left empty, the clock is the only thing the case looks at.
  std::string check = {};  // optional: a query that must answer 1 afterwards
};

// The expected numbers depend on the base rows. The master key update and delete have no WHERE and
// give 1 because there is a single key; `sum(revision) = 7` holds for seven items at revision 1. A
// base row added to either table changes these cases. Renaming cat1 takes P, V1 and V2 from
// revision 1 to 2 and advances the clock by 4, one more than the items touched; Z names cat1 too
// but stays at 1, as it belongs to c2.
std::vector<TriggerCase> trigger_cases() {
  // In the lifecycle cases V2 starts active although the document archives it. Setting P active
  // again changes nothing in P's state, so V2 is left alone at revision 1. Once P's state does
  // change, V2's flag is worked out from the document: soft deletion turns it to 0 while V1 keeps
  // 1. In the stock cases a movement of V1 in c1 gives 2, with P going to revision 2 and V1
  // staying at 1; the owner row of c2 must not add a second event. A movement of the unowned X
  // gives 1.
  return {
      // Items: an insert advances once, and a service item's own correction once more.
      {"ServiceItemInsert", "",
       "INSERT INTO items (id, company_id, item_type, name, currency_code, created_at, updated_at) "
       "VALUES ('S', 'c1', 'service', 'Repair', 'MYR', 't', 't')",
       2, "SELECT product_type = 'service' FROM items WHERE id = 'S'"},
      {"ServiceItemInsertedAsDigital", "",
       "INSERT INTO items (id, company_id, item_type, name, currency_code, product_type, created_at, updated_at) "
       "VALUES ('S', 'c1', 'service', 'Repair', 'MYR', 'digital', 't', 't')",
       2, "SELECT product_type = 'service' FROM items WHERE id = 'S'"},
      {"ProductItemInsert", "",
       "INSERT INTO items (id, company_id, item_type, name, currency_code, created_at, updated_at) "
       "VALUES ('N', 'c1', 'product', 'Bolt', 'MYR', 't', 't')",
       1, "SELECT product_type = 'physical' FROM items WHERE id = 'N'"},
      {"ItemUpdate", "", "UPDATE items SET name = 'Big mug' WHERE id = 'X'", 1},
      {"ItemUpdateOfTwoRowsAdvancesPerRow", "", "UPDATE items SET selling_price_minor = 5 WHERE id IN ('X', 'Q')", 2},
      {"ItemUpdateOfNoRow", "", "UPDATE items SET name = 'x' WHERE id = 'missing'", 0},

      // Catalogue rows, master keys, units and taxes.
      {"CatalogueInsert", "",
       "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('X', 'c1', '{}')", 0},
      {"CatalogueUpdate", "", "UPDATE product_catalog SET search_text = 'shirt' WHERE item_id = 'P'", 1},
      {"MasterKeyInsert", "",
       "INSERT INTO product_master_keys (company_id, kind, key, definition_json) VALUES ('c1', 'tax', 'sst', '{}')",
       1},
      {"MasterKeyUpdate", "", "UPDATE product_master_keys SET definition_json = '{\"a\":1}'", 1},
      {"MasterKeyDelete", "", "DELETE FROM product_master_keys", 1},
      {"UnitInsert", "",
       "INSERT INTO units (id, company_id, name, symbol, created_at, updated_at) "
       "VALUES ('u2', 'c1', 'Box', 'bx', 't', 't')",
       0},
      {"UnitUpdate", "", "UPDATE units SET symbol = 'pcs' WHERE id = 'u1'", 1},
      {"TaxInsert", "",
       "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, created_at, updated_at) "
       "VALUES ('t2', 'c1', 'GST', 0, 'exclusive', 't', 't')",
       0},
      {"TaxUpdate", "", "UPDATE taxes SET rate_basis_points = 800 WHERE id = 't1'", 1},

      // Categories: only a real rename counts, and it touches the company's items in it.
      {"CategoryRenamedToItsOwnName", "", "UPDATE item_categories SET name = 'Hardware' WHERE id = 'cat1'", 0,
       "SELECT sum(revision) = 7 FROM items"},
      {"CategoryOtherColumnUpdate", "", "UPDATE item_categories SET updated_at = 'later' WHERE id = 'cat1'", 0},
      {"CategoryRename", "", "UPDATE item_categories SET name = 'Apparel' WHERE id = 'cat1'", 4,
       "SELECT group_concat(id || ':' || revision, ',') = 'P:2,Q:1,Q1:1,V1:2,V2:2,X:1,Z:1' "
       "FROM (SELECT id, revision FROM items ORDER BY id)"},

      // Lifecycle: a product's state carries to its variants.
      {"ArchivingAProductDeactivatesItsVariants", "",
       "UPDATE items SET is_active = 0, updated_at = '2025-01-01' WHERE id = 'P'", 3,
       "SELECT group_concat(id || ':' || is_active || ':' || revision || ':' || updated_at, ',') = "
       "'Q1:1:1:t,V1:0:2:2025-01-01,V2:0:2:2025-01-01' "
       "FROM (SELECT * FROM items WHERE id IN ('V1', 'V2', 'Q1') ORDER BY id)"},
      {"ReactivatingKeepsVariantsArchivedInTheDocumentInactive", all_inactive,
       "UPDATE items SET is_active = 1, updated_at = '2025-02-02' WHERE id = 'P'", 3,
       "SELECT group_concat(id || ':' || is_active || ':' || revision || ':' || updated_at, ',') = "
       "'V1:1:2:2025-02-02,V2:0:2:2025-02-02' FROM (SELECT * FROM items WHERE id IN ('V1', 'V2') ORDER BY id)"},
      {"ReactivatingWithAnUnreadableDocumentReactivatesAll",
       all_inactive + " UPDATE product_catalog SET payload_json = 'not json';",
       "UPDATE items SET is_active = 1 WHERE id = 'P'", 3,
       "SELECT count(*) = 2 FROM items WHERE id IN ('V1', 'V2') AND is_active = 1"},
      {"VariantsAlreadyInStepAreNotTouched", "", "UPDATE items SET is_active = 1 WHERE id = 'P'", 1,
       "SELECT count(*) = 2 FROM items WHERE id IN ('V1', 'V2') AND is_active = 1 AND revision = 1"},
      {"SoftDeletingAProductDeletesItsVariants", "",
       "UPDATE items SET deleted_at = '2025-03-03', updated_at = '2025-03-03' WHERE id = 'P'", 3,
       "SELECT group_concat(id || ':' || is_active || ':' || deleted_at, ',') = "
       "'V1:1:2025-03-03,V2:0:2025-03-03' FROM (SELECT * FROM items WHERE id IN ('V1', 'V2') ORDER BY id)"},
      {"ProductWithoutCatalogueRowLeavesItsVariants", "", "UPDATE items SET is_active = 0 WHERE id = 'Q'", 1,
       "SELECT is_active = 1 AND revision = 1 FROM items WHERE id = 'Q1'"},
      {"OtherProductColumnsDoNotCarry", "", "UPDATE items SET name = 'Tee' WHERE id = 'P'", 1,
       "SELECT count(*) = 2 FROM items WHERE id IN ('V1', 'V2') AND revision = 1"},

      // Stock capture.
      {"MovementOfAnOwnedItemBecomesAStockEvent", "",
       movement + "('m1', 'c1', 'V1', 'adjustment', -2500, NULL, 't')", 2,
       "SELECT (SELECT group_concat(company_id || ':' || product_id || ':' || owner || ':' || delta_scaled) "
       "        FROM product_stock_events WHERE event_id = 'm1') = 'c1:P:owner-a:-2500' "
       "   AND (SELECT revision FROM items WHERE id = 'P') = 2 "
       "   AND (SELECT revision FROM items WHERE id = 'V1') = 1"},
      {"MovementWithAnotherReferenceIsCaptured", "",
       movement + "('m1', 'c1', 'V1', 'invoice', -1000, 'invoice', 't')", 2,
       "SELECT count(*) = 1 FROM product_stock_events WHERE event_id = 'm1'"},
      {"MovementOfAnUnownedItemOnlyAdvancesTheClock", "",
       movement + "('m1', 'c1', 'X', 'opening', 1000, NULL, 't')", 1,
       "SELECT count(*) = 0 FROM product_stock_events"},
      {"MovementFromTheSyncItselfIsNotCaptured", "",
       movement + "('m1', 'c1', 'V1', 'adjustment', 1000, 'product_sync_v2', 't')", 0,
       "SELECT count(*) = 0 FROM product_stock_events"},
      {"AnEventAlreadyRecordedIsKept",
       "INSERT INTO product_stock_events (company_id, product_id, event_id, owner, delta_scaled) "
       "VALUES ('c1', 'P', 'm1', 'owner-z', 99);",
       movement + "('m1', 'c1', 'V1', 'adjustment', 1000, NULL, 't')", 2,
       "SELECT group_concat(owner || ':' || delta_scaled) = 'owner-z:99' FROM product_stock_events"},
  };
}

using CatalogueTriggers = CasesOnSharedDatabase<TriggerCase, trigger_base_rows>;

// Compares two readings of the clock instead of a fixed value, because loading the base rows has
// already moved it. The first reading has to come after the setup and directly before the
// statement.
TEST_P(CatalogueTriggers, AdvanceTheClockAndWriteTheirRows) {
  // The suite's database is null when it could not be created or migrated; begin_case would
  // dereference it.
  ASSERT_TRUE(db_);
  const auto& c = GetParam();
  // Has to be a named local that is created before anything is written: its destructor rolls back
  // on every way out, including the early return of a failed ASSERT. The setup and statement of a
  // case therefore must not begin or end a transaction themselves.
  auto guard = begin_case();
  if (!c.setup.empty()) {
    // A failed ASSERT inside exec only returns from exec. The wrapper makes it end this test as
    // well, so that no clock is compared after a half-done setup.
    ASSERT_NO_FATAL_FAILURE(exec(*db_, c.setup));
  }

  const auto clock = "SELECT revision FROM product_sync_clock WHERE id = 1";
  const auto before = int_of(*db_, clock);
  ASSERT_NO_FATAL_FAILURE(exec(*db_, c.statement));
  EXPECT_EQ(int_of(*db_, clock) - before, c.clock_advance);
  if (!c.check.empty()) {
    EXPECT_EQ(int_of(*db_, c.check), 1) << c.check;
  }
}

// The case name becomes the last part of the test name, as in `.../UnitUpdate`, which GoogleTest
// requires to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, CatalogueTriggers, ::testing::ValuesIn(trigger_cases()),
                         [](const auto& info) { return info.param.name; });

// Compares the full list, so a trigger with this prefix that is added, dropped, renamed or
// attached to another table fails here, and a new one should bring its cases to the table above.
// The order is that of the trigger names, not of the tables in front of them.
TEST(CatalogueTriggerSet, TheCatalogueHasExactlyItsElevenTriggers) {
  auto conn = new_database();
  ASSERT_TRUE(conn);
  // An underscore in LIKE matches any character; the escape makes it literal, so only names that
  // start with `product_` are listed.
  EXPECT_EQ(text_of(*conn, "SELECT group_concat(tbl_name || '.' || name, ',') FROM "
                           "(SELECT * FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'product\\_%' ESCAPE '\\' "
                           "ORDER BY name)"),
            "product_catalog.product_catalog_update,item_categories.product_category_update,"
            "items.product_item_insert,items.product_item_update,items.product_lifecycle,"
            "product_master_keys.product_master_delete,product_master_keys.product_master_insert,"
            "product_master_keys.product_master_update,inventory_movements.product_stock_capture,"
            "taxes.product_tax_update,units.product_unit_update");
}

}  // namespace
}  // namespace tallowen::db
