// The stock commands: levels, history, tracking and manual adjustments, and
// the ledger that invoices, credit notes and adjustments move together.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "application/credit_notes/credit_note_test_support.hpp"
#include "support/intruding_writer.hpp"

namespace tallowen::testing::operations {
namespace {

using namespace tallowen::testing::companies;
using payments::failure_of;

// Adds catalogue items, peer ownership and ledger movements to the credit note fixture, whose
// company, harness and document helpers it reuses. The seeding helpers write SQL directly and so
// skip the checks of the stock commands, while the helpers that return a Reply go through the real
// commands. Quantities are in thousandths throughout: 1000 is one unit.
class StockTest : public credit_notes::CreditNotesTest {
 protected:
  // A catalogue item written straight into the database.
  void item(const std::string& id, const std::string& name, bool tracked, const std::string& item_type = "product",
            const std::string& product_type = "physical", const std::string& company_id = {}) {
    // An empty company id stands for the fixture's company, since a default argument cannot name a
    // member. The reorder level is not written, so it starts at the column's default, and tests
    // that need another set it with an UPDATE.
    sql_run(h,
            "INSERT INTO items (id, company_id, item_type, product_type, sku, name, selling_price_minor, cost_minor, "
            "currency_code, track_inventory, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1200, 650, 'MYR', ?, "
            "'now', 'now')",
            id, company_id.empty() ? company : company_id, item_type, product_type, "SKU-" + id, name, tracked);
  }
  // Marks the item's stock as owned by a sync peer. The tests rely on two effects: an owned item
  // counts as a stock item even when it is digital or a service, and its level may go below zero.
  void own(const std::string& item_id) {
    sql_run(h,
            "INSERT INTO product_stock_owners (company_id, product_id, owner, item_id) VALUES (?, ?, 'peer', ?)",
            company, item_id, item_id);
  }
  // A movement written straight into the ledger.
  void movement(const std::string& item_id, std::int64_t thousandths, const std::string& created_at = "2025-01-01 "
                                                                                                       "00:00:00") {
    // No tracking or negative check applies here, so a test can seed any level, even one below
    // zero. The counter keeps the ids unique, and the early default date puts seeded rows behind
    // those a command writes now.
    sql_run(h,
            "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, "
            "reference_type, notes, created_at) VALUES (?, ?, ?, 'adjustment', ?, 'manual', 'count', ?)",
            "seed-" + std::to_string(++seeded), company, item_id, thousandths, created_at);
  }

  Reply list(const std::string& company_id = {}) {
    return h.call("inventory_list", {{"companyId", company_id.empty() ? company : company_id}});
  }
  // A null item id asks for the movements of all the company's items.
  Reply history(const Json& item_id = nullptr) {
    return h.call("inventory_history", {{"companyId", company}, {"itemId", item_id}});
  }
  Reply configure(const std::string& item_id, bool track, std::int64_t reorder) {
    return h.call("inventory_configure", {{"input",
                                           {{"companyId", company},
                                            {"itemId", item_id},
                                            {"trackInventory", track},
                                            {"reorderLevelScaled", reorder}}}});
  }
  Reply adjust(const std::string& item_id, std::int64_t change, const std::string& notes = "Stock count") {
    return h.call("inventory_adjust", {{"input",
                                        {{"companyId", company},
                                         {"itemId", item_id},
                                         {"quantityScaled", change},
                                         {"notes", notes}}}});
  }

  // Reads the table itself, which lets a test compare it with the level the list command reports.
  // An item without movements sums to NULL in SQL, hence the coalesce to 0.
  std::int64_t ledger_sum(const std::string& item_id) {
    return sql_value<std::int64_t>(
        h, "SELECT coalesce(sum(quantity_scaled), 0) FROM inventory_movements WHERE company_id = ? AND item_id = ?",
        company, item_id);
  }
  // The item's level as inventory_list answers it.
  std::int64_t listed_level(const std::string& item_id) {
    auto r = list();
    EXPECT_TRUE(r.ok()) << r.text;
    for (const auto& row : r.json)
      if (row["itemId"] == item_id) return row["quantityScaled"].get<std::int64_t>();
    // The failure is recorded without stopping, so the 0 returned below cannot make a test pass,
    // even where 0 is the level expected.
    ADD_FAILURE() << item_id << " not listed";
    return 0;
  }
  // Keeps the order of the answer, so comparing the result checks both the selection and the
  // sorting.
  std::vector<std::string> listed_ids(const std::string& company_id = {}) {
    std::vector<std::string> ids;
    for (const auto& row : list(company_id).json) ids.push_back(row["itemId"].get<std::string>());
    return ids;
  }

  // An issued invoice of one line selling `quantity` thousandths of the item.
  Reply sell(const std::string& item_id, std::int64_t quantity) {
    // Saves a draft first and then issues it at the revision the save returned. Only the reply of
    // the issue is handed back, so a refused sale leaves its draft behind without having moved any
    // stock.
    Json input = draft();
    Json line = documents::line_input("Goods", quantity, 1000);
    line["itemId"] = item_id;
    input["lines"] = Json::array({line});
    const auto d = saved(input);
    return act("document_issue", "invoice", documents::id_of(d), d["revision"].get<std::int64_t>());
  }
  // Read from the row when needed instead of being remembered from the issue, because later steps
  // may have changed it.
  std::int64_t revision_of_invoice(const std::string& id) {
    return sql_value<std::int64_t>(h, "SELECT revision FROM invoices WHERE id = ?", id);
  }
  // An issued credit note returning `quantity` thousandths of the invoice's one line.
  Reply credit(const std::string& invoice_id, std::int64_t quantity) {
    // Goes through three commands: create the note from the invoice, save it with the smaller
    // quantity, then issue it. A failed save is reported here, and the reply returned is that of
    // the issue.
    auto note = created(invoice_id);
    Json input = save_input(note);
    input["lines"][0]["quantityScaled"] = quantity;
    auto saved_note = save_note(input);
    EXPECT_TRUE(saved_note.ok()) << saved_note.text;
    return issue(saved_note.json);
  }

  // Number of the last seeded movement, used in its id.
  int seeded = 0;
};

// The exact wording users see. The tests put the field name and a colon in front, which is the
// form failure_of gives a field error.
const std::string negative_sentence = "This adjustment would make stock negative.";
const std::string untracked_sentence = "Enable inventory tracking for this product first.";

// ---------------------------------------------------------------- levels

TEST_F(StockTest, ListShowsActiveStockItemsWithTheirLevelsLowStockFirst) {
  const std::string other = create_company(h, company_input("Other Co"));
  item("at-reorder", "Bolts", true);
  item("plenty", "Anchors", true);
  item("untracked", "Clamps", false);
  item("empty", "Dowels", true);  // level 0 at reorder level 0: low
  item("owned-digital", "Ebook", true, "product", "digital");
  own("owned-digital");
  // This service and the digital item after it have no stock owner, so tracking alone does not get
  // them listed. The owned digital item above is listed.
  item("service", "Fitting", true, "service", "service");
  item("digital", "Guide", true, "product", "digital");
  item("inactive", "Hinges", true);
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id = 'inactive'");
  item("deleted", "Irons", true);
  sql_run(h, "UPDATE items SET deleted_at = 'now' WHERE id = 'deleted'");
  item("parent", "Jackets", true);
  // A product with variants is left out of the list. The broken payload on the other item checks
  // that unreadable catalogue data neither fails the command nor hides the item.
  sql_run(h,
          "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('parent', ?, "
          "'{\"standard\":{\"haveVariants\":true}}'), ('plenty', ?, 'not json')",
          company, company);
  item("elsewhere", "Keys", true, "product", "physical", other);
  sql_run(h, "UPDATE items SET reorder_level_scaled = 2500 WHERE id IN ('at-reorder', 'plenty', 'untracked')");
  // 3000 - 500 leaves 2500, exactly the reorder level, which already counts as low.
  movement("at-reorder", 3000);
  movement("at-reorder", -500);
  movement("plenty", 2501);
  movement("owned-digital", -4000);

  auto r = list();
  ASSERT_TRUE(r.ok()) << r.text;
  // Low items come first, then the rest, each group by name: Bolts, Dowels, Ebook, then Anchors,
  // Clamps and the fixture's own item-1. Ids would give another order, since item-1 would then
  // stand before plenty.
  EXPECT_EQ(listed_ids(),
            (std::vector<std::string>{"at-reorder", "empty", "owned-digital", "plenty", "untracked", "item-1"}));
  // Compared as text, so the order of the keys is checked as well as their values.
  EXPECT_EQ(r.json[0].dump(),
            R"({"itemId":"at-reorder","name":"Bolts","sku":"SKU-at-reorder","trackInventory":true,)"
            R"("quantityScaled":2500,"quantityScale":1000,"reorderLevelScaled":2500,"isLowStock":true,)"
            R"("costMinor":650,"sellingPriceMinor":1200,"currencyCode":"MYR"})");
  EXPECT_EQ(r.json[2]["quantityScaled"], -4000);
  EXPECT_EQ(r.json[3]["isLowStock"], false);  // one thousandth above its reorder level
  // Its level of 0 is under its reorder level of 2500, so only the tracking flag keeps it from
  // being low.
  EXPECT_EQ(r.json[4]["isLowStock"], false);  // never low while untracked
  // The fixture's own item has neither SKU nor cost; both keys must still be present, as null.
  EXPECT_EQ(r.json[5]["sku"], nullptr);
  EXPECT_EQ(r.json[5]["costMinor"], nullptr);
  EXPECT_EQ(listed_ids(other), std::vector<std::string>{"elsewhere"});
  // An unknown company gets an empty list and no error.
  EXPECT_EQ(list("no-such-company").json, Json::array());
}

// ---------------------------------------------------------------- configure

TEST_F(StockTest, ConfigureSetsTrackingAndReorderLevelOfStockItemsOnly) {
  const std::string other = create_company(h, company_input("Other Co"));
  item("bolts", "Bolts", false);
  item("service", "Fitting", false, "service", "service");
  item("digital", "Guide", false, "product", "digital");
  item("non-stock", "Label", false, "product", "non_stock");
  // A service would be refused like the one above, but the stock owner makes it configurable.
  item("owned", "Owned", false, "service", "service");
  own("owned");
  item("deleted", "Irons", false);
  sql_run(h, "UPDATE items SET deleted_at = 'now' WHERE id = 'deleted'");
  item("parent", "Jackets", false);
  // The flag is the number 1 here and a boolean in the list test; both must mark a product with
  // variants.
  sql_run(h,
          "INSERT INTO product_catalog (item_id, company_id, payload_json) VALUES ('parent', ?, "
          "'{\"standard\":{\"haveVariants\":1}}')",
          company);
  // Inactive items can still be configured, though the list does not show them.
  item("inactive", "Hinges", false);
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id = 'inactive'");
  item("elsewhere", "Keys", false, "product", "physical", other);

  // The outcome is what failure_of returns: "ok", an error code, or a field name with its
  // sentence.
  struct Case {
    const char* item;
    std::int64_t reorder;
    std::string outcome;
  };
  // The first two rows have the same bad reorder level, one on a real item and one on a missing
  // item. Both get the reorder level message, so that check comes before the item is looked up.
  const std::vector<Case> cases = {
      {"bolts", -1, "reorderLevel: Reorder level cannot be negative."},
      {"no-such-item", -1, "reorderLevel: Reorder level cannot be negative."},
      {"service", 0, "not_found"},
      {"digital", 0, "not_found"},
      {"non-stock", 0, "not_found"},
      {"deleted", 0, "not_found"},
      {"parent", 0, "not_found"},
      {"elsewhere", 0, "not_found"},
      {"no-such-item", 0, "not_found"},
      {"bolts", 0, "ok"},
      {"owned", 1500, "ok"},
      {"inactive", 7000, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item + std::string(" ") + std::to_string(c.reorder));
    auto r = configure(c.item, true, c.reorder);
    EXPECT_EQ(failure_of(r), c.outcome);
    if (r.ok()) { EXPECT_EQ(r.text, "null"); }
  }
  // Each entry reads id, tracking, reorder level, revision. Only the three accepted items are
  // tracked, so the refusals changed nothing, and one accepted call brings the revision to 2.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(id || ':' || track_inventory || ':' || reorder_level_scaled || "
                                   "':' || revision, ' ') FROM (SELECT * FROM items WHERE track_inventory = 1 ORDER "
                                   "BY id)"),
            "bolts:1:0:2 inactive:1:7000:2 owned:1:1500:2");
  // Configuring writes no inventory audit row, unlike an adjustment.
  EXPECT_EQ(count_rows(h, "(SELECT 1 FROM audit_logs WHERE entity_type = 'inventory')"), 0);

  // Tracking off keeps the movements and the level; on again writes none.
  ASSERT_TRUE(adjust("bolts", 4000).ok());
  ASSERT_TRUE(configure("bolts", false, 0).ok());
  EXPECT_EQ(listed_level("bolts"), 4000);
  EXPECT_EQ(failure_of(adjust("bolts", 1000)), "itemId: " + untracked_sentence);
  ASSERT_TRUE(configure("bolts", true, 0).ok());
  // The single movement is the adjustment of 4000; neither switching tracking nor the refused
  // adjustment added one.
  EXPECT_EQ(count_rows(h, "inventory_movements"), 1);

  // The input is read by its record's rules: every key required, array form read.
  EXPECT_TRUE(h.call("inventory_configure", {{"input", {{"companyId", company}, {"itemId", "bolts"}, {"trackInventory", true}}}})
                  .rejected());
  // The array form is read by position: company, item, tracking, reorder level.
  EXPECT_TRUE(h.call("inventory_configure", {{"input", Json::array({company, "bolts", false, 250})}}).ok());
}

// ---------------------------------------------------------------- adjust

TEST_F(StockTest, AdjustmentRefusalsComeInOrderAndLeaveNothingBehind) {
  // One live tracked item with a level of 2000, and three that fail the tracking rule for
  // different reasons.
  item("bolts", "Bolts", true);
  item("untracked", "Clamps", false);
  item("service", "Fitting", true, "service", "service");
  item("deleted", "Irons", true);
  sql_run(h, "UPDATE items SET deleted_at = 'now' WHERE id = 'deleted'");
  movement("bolts", 2000);
  // One character over the limit of 500.
  const std::string long_reason(501, 'x');
  struct Case {
    const char* item;
    std::int64_t change;
    std::string notes;
    std::string outcome;
  };
  // Several rows break more than one rule, and the message shows which check runs first: zero
  // quantity, then notes, then tracking. The last two rows show that the size of the change is
  // checked before the level. With 2000 in stock, -9007199254740992 would also go negative, yet it
  // is refused as too large, and adding 2000 to the largest 64-bit value would overflow.
  const std::vector<Case> cases = {
      {"untracked", 0, " ", "quantity: Adjustment quantity cannot be zero."},
      {"untracked", 500, " \t ", "notes: " + required_sentence},
      {"bolts", 500, long_reason, "notes: " + length_sentence(500)},
      {"bolts", 500, std::string("count\0ed", 8), "notes: " + control_sentence},
      {"untracked", 500, "Delivery", "itemId: " + untracked_sentence},
      {"service", 500, "Delivery", "itemId: " + untracked_sentence},
      {"deleted", 500, "Delivery", "itemId: " + untracked_sentence},
      {"no-such-item", 500, "Delivery", "itemId: " + untracked_sentence},
      {"bolts", -2001, "Breakage", "quantity: " + negative_sentence},
      {"bolts", std::numeric_limits<std::int64_t>::max(), "Miscount", "quantity: This quantity is too large."},
      {"bolts", -9'007'199'254'740'992, "Miscount", "quantity: This quantity is too large."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item + std::string(" ") + std::to_string(c.change));
    EXPECT_EQ(failure_of(adjust(c.item, c.change, c.notes)), c.outcome);
  }
  // Only the seeded movement is there, so no refusal left a row behind.
  EXPECT_EQ(count_rows(h, "inventory_movements"), 1);
  EXPECT_EQ(count_rows(h, "audit_logs WHERE entity_type = 'inventory'"), 0);

  // Without notes the input is not read; empty notes are read and refused by the command.
  EXPECT_TRUE(h.call("inventory_adjust", {{"input", {{"companyId", company}, {"itemId", "bolts"}, {"quantityScaled", 5}}}})
                  .rejected());
  // Missing notes reject the whole input, while empty notes get a field error the user can act on.
  EXPECT_EQ(failure_of(adjust("bolts", 5, "")), "notes: " + required_sentence);
}

// Checks the limit on the resulting level, not just on each change. The level is first raised to
// the bound itself, then both a huge and a minimal increase are refused.
TEST_F(StockTest, NoAdjustmentTakesTheLevelPastTheLargestExactQuantity) {
  // 2^53 - 1, the largest value up to which a double holds every integer exactly, so a JSON reader
  // that uses doubles still sees the true quantity.
  constexpr std::int64_t bound = 9'007'199'254'740'991;
  item("bolts", "Bolts", true);
  ASSERT_TRUE(adjust("bolts", bound).ok());
  // Each change is within the bound; their sum would not be.
  EXPECT_EQ(failure_of(adjust("bolts", bound)), "quantity: This quantity is too large.");
  // The smallest possible step over the bound, which pins the limit to the exact thousandth.
  EXPECT_EQ(failure_of(adjust("bolts", 1)), "quantity: This quantity is too large.");
  EXPECT_EQ(count_rows(h, "inventory_movements"), 1);
  EXPECT_EQ(listed_level("bolts"), bound);
  // Down from the bound and back up to it is allowed.
  ASSERT_TRUE(adjust("bolts", -5).ok());
  ASSERT_TRUE(adjust("bolts", 5).ok());
  EXPECT_EQ(listed_level("bolts"), bound);
}

// Follows one item from untracked to tracked, stocked and emptied, and compares the reply with the
// stored audit row, the peer event and the history. The two movements of the item at the end are
// +2000 and -2000.
TEST_F(StockTest, AdjustmentAnswersTheStoredMovementWithItsAuditRow) {
  item("bolts", "Bolts", false);
  EXPECT_EQ(failure_of(adjust("bolts", 500)), "itemId: " + untracked_sentence);
  ASSERT_TRUE(configure("bolts", true, 0).ok());

  // The outer spaces are trimmed, while the line break inside the notes is allowed and kept.
  auto r = adjust("bolts", 2000, "  Found in the back room\nshelf 3  ");
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string id = r.json["id"].get<std::string>();
  const std::string created_at = r.json["createdAt"].get<std::string>();
  // The id and time differ on each run, so they are taken from the reply and put into the expected
  // text. The rest is compared literally, including the order of the keys.
  EXPECT_EQ(r.text, R"({"id":")" + id + R"(","itemId":"bolts","itemName":"Bolts","movementType":"adjustment",)"
                        R"("quantityScaled":2000,"quantityScale":1000,"referenceType":"manual","referenceId":null,)"
                        R"("notes":"Found in the back room\nshelf 3","createdAt":")" +
                        created_at + R"("})");
  // The length of a time such as "2025-01-01 00:00:00", with no fraction or zone.
  EXPECT_EQ(created_at.size(), 19u);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT entity_id || ':' || action || ':' || summary FROM audit_logs WHERE "
                                      "entity_type = 'inventory'"),
            "bolts:adjusted:Inventory manually adjusted");

  // Exactly the level may be taken out; a thousandth more may not.
  EXPECT_EQ(failure_of(adjust("bolts", -2001)), "quantity: " + negative_sentence);
  ASSERT_TRUE(adjust("bolts", -2000).ok());
  EXPECT_EQ(listed_level("bolts"), 0);

  // An item whose stock a sync peer owns may go below zero, and the peer hears of it.
  item("owned", "Owned", true, "product", "digital");
  // Without the owner, a digital item could not be adjusted at all.
  own("owned");
  auto owned = adjust("owned", -1500);
  ASSERT_TRUE(owned.ok()) << owned.text;
  EXPECT_EQ(listed_level("owned"), -1500);
  // The event carries the id of the movement, which is how the two are matched.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT delta_scaled FROM product_stock_events WHERE event_id = ?",
                                    owned.json["id"].get<std::string>()),
            -1500);

  // Answered as the history lists it.
  auto listed = history("bolts");
  ASSERT_TRUE(listed.ok()) << listed.text;
  EXPECT_EQ(listed.json.size(), 2u);
  // Index 1 is the older of the two. Both may fall within the same second, and the order then
  // rests on a later movement having the higher id.
  EXPECT_EQ(listed.json[1], r.json);
}

// An adjustment that was stored is answered, however many newer movements the
// item already has (here 250 stamped in the future by a peer's clock).
TEST_F(StockTest, AStoredAdjustmentIsAnsweredEvenBehindTwoHundredFiftyNewerMovements) {
  item("bolts", "Bolts", true);
  // These rows sort ahead of anything written now and fill the 250 places of the history. If the
  // command looked for its own row in that list, it would not find it.
  for (int i = 0; i < 250; ++i) movement("bolts", 10, "2999-01-01 00:00:00");
  auto r = adjust("bolts", 500);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["quantityScaled"], 500);
  // 250 movements of 10 make 2500, and the adjustment adds 500.
  EXPECT_EQ(ledger_sum("bolts"), 3000);
}

// The answer is read while the adjustment still holds the write lock: a
// writer trying to slip in before it is refused.
TEST_F(StockTest, TheAnswerIsReadInsideTheAdjustmentsTransaction) {
  item("bolts", "Bolts", true);
  // Waits for the query that reads the answer, recognised by how its text starts, and then tries
  // to rename the item from outside. Changing the beginning of that query in the command means
  // changing this text too.
  IntrudingWriter intruder(h.pool(), "SELECT m.id, m.item_id",
                           "UPDATE items SET name = ? WHERE id = 'bolts'", "Renamed");
  intruder.arm();
  auto r = adjust("bolts", 500);
  ASSERT_TRUE(r.ok()) << r.text;
  // Proves that the query was met and the rename tried. Without this, zero intrusions would also
  // be reported if the text never matched.
  EXPECT_GE(intruder.attempts(), 1);
  EXPECT_EQ(intruder.intrusions(), 0);
  EXPECT_EQ(r.json["itemName"], "Bolts");
}

// ---------------------------------------------------------------- history

TEST_F(StockTest, HistoryAnswersTheLatestTwoHundredFiftyNewestFirst) {
  const std::string other = create_company(h, company_input("Other Co"));
  item("bolts", "Bolts", true);
  item("nuts", "Nuts", true);
  item("elsewhere", "Keys", true, "product", "physical", other);
  // The two items are seeded in turn but dated a day apart, so insertion order differs from date
  // order and a sort by insertion would be caught.
  for (int i = 0; i < 130; ++i) {
    movement("bolts", 1, "2025-01-01 00:00:00");
    movement("nuts", 1, "2025-01-02 00:00:00");
  }
  // Dated later than all the others, so it would come first if another company's movements leaked
  // into the answer.
  sql_run(h,
          "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, created_at) "
          "VALUES ('theirs', ?, 'elsewhere', 'adjustment', 5, '2030-01-01 00:00:00')",
          other);
  // Written with the current time, which is later than the seeded dates, so it must head the list.
  auto adjusted = adjust("bolts", 7);
  ASSERT_TRUE(adjusted.ok()) << adjusted.text;
  sql_run(h, "UPDATE items SET name = 'Hex bolts', deleted_at = 'now' WHERE id = 'bolts'");

  auto all = history();
  ASSERT_TRUE(all.ok()) << all.text;
  // The company has 261 movements, 130 for each item and one adjustment. The cut keeps the
  // adjustment, all 130 of the nuts at places 1 to 130, and the newest 119 of the bolts.
  ASSERT_EQ(all.json.size(), 250u);
  EXPECT_EQ(all.json[0]["id"], adjusted.json["id"]);
  EXPECT_EQ(all.json[0]["itemName"], "Hex bolts");  // the current name, of a deleted item too
  EXPECT_EQ(all.json[130]["itemId"], "nuts");
  EXPECT_EQ(all.json[131]["itemId"], "bolts");
  for (std::size_t i = 1; i < all.json.size(); ++i) {
    const auto& newer = all.json[i - 1];
    const auto& older = all.json[i];
    // Strictly newer, or the same time with a higher id. Many rows share a time, so without the id
    // their order, and which rows the cut drops, would be undefined.
    EXPECT_TRUE(newer["createdAt"] > older["createdAt"] ||
                (newer["createdAt"] == older["createdAt"] && newer["id"] > older["id"]));
  }
  // The item filter is applied before the limit: all 131 movements of the bolts are here, though
  // the full history had room for only 120 of them.
  EXPECT_EQ(history("bolts").json.size(), 131u);
  EXPECT_EQ(history("nuts").json.size(), 130u);
  EXPECT_EQ(history("no-such-item").json, Json::array());
  EXPECT_TRUE(h.call("inventory_history", {{"companyId", company}}).ok());  // itemId may be left out
}

// ---------------------------------------------------------------- the ledger

// Adjustments, invoices, voids and credit notes in sequence: after every step
// the listed level is the sum of the item's movements, and a tracked item that
// no peer owns never goes below zero.
TEST_F(StockTest, EveryWriterKeepsTheLevelTheSumOfMovementsAndNeverBelowZero) {
  item("widget", "Widget", true);
  enum class Op { adjust, sell, void_invoice, credit, void_credit };
  // One command with its expected reply and the level after it. The quantity is not used by the
  // two voids.
  struct Step {
    Op op;
    std::int64_t quantity;
    std::string outcome;
    std::int64_t level;
  };
  const std::string invoice_refusal = "inventory: Issuing this invoice would make tracked stock negative.";
  const std::string credit_refusal = "inventory: Voiding this credit note would make tracked stock negative.";
  // The level runs 5000, 2000, then stays through two refusals, 3000, 0, stays again, 3000, 2000,
  // 0, 1. Voiding the credit note takes its 1000 back out, so it is refused at level 0 and
  // accepted once the voided invoice has returned 3000. The order of the steps matters, since each
  // one starts from the level the last one left.
  const std::vector<Step> steps = {
      {Op::adjust, 5000, "ok", 5000},
      {Op::sell, 3000, "ok", 2000},
      {Op::sell, 2001, invoice_refusal, 2000},
      {Op::adjust, -2001, "quantity: " + negative_sentence, 2000},
      {Op::credit, 1000, "ok", 3000},         // returns 1 of the 3 sold
      {Op::sell, 3000, "ok", 0},
      {Op::void_credit, 0, credit_refusal, 0},  // the returned unit was sold again
      {Op::void_invoice, 0, "ok", 3000},        // the last invoice put back
      {Op::void_credit, 0, "ok", 2000},
      {Op::adjust, -2000, "ok", 0},
      {Op::adjust, 1, "ok", 1},
  };
  // Holds issued invoices only. The front is therefore the first sale, the one credited, and the
  // back is the second sale, the one voided; the refused sale in between is not in the list.
  std::vector<std::string> invoices;
  OJson note;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    Reply r;
    switch (step.op) {
      case Op::adjust:
        r = adjust("widget", step.quantity);
        break;
      case Op::sell:
        r = sell("widget", step.quantity);
        if (r.ok()) invoices.push_back(r.json["id"].get<std::string>());
        break;
      case Op::void_invoice:
        r = act("invoice_void", "invoice", invoices.back(), revision_of_invoice(invoices.back()));
        break;
      case Op::credit:
        r = credit(invoices.front(), step.quantity);
        // Kept for both attempts to void it, the refused one and the later accepted one.
        if (r.ok()) note = r.json;
        break;
      case Op::void_credit:
        r = action("credit_note_void", note["id"].get<std::string>(),
                   sql_value<std::int64_t>(h, "SELECT revision FROM credit_notes WHERE id = ?",
                                           note["id"].get<std::string>()));
        break;
    }
    EXPECT_EQ(failure_of(r), step.outcome);
    EXPECT_EQ(ledger_sum("widget"), step.level);
    EXPECT_EQ(listed_level("widget"), step.level);
  }
  // Adds up the movements in the order they were written and takes the lowest running total. This
  // also catches a dip below zero between two rows of one command, which the checks after each
  // step could not see.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT min(running) FROM (SELECT sum(quantity_scaled) OVER (ORDER BY rowid) "
                                       "AS running FROM inventory_movements WHERE item_id = 'widget')"),
            0);
}

// Six adjustments of the same item at once, on a level of three units: the
// check and the write of each run under the write lock, so exactly three go
// through and the others are refused by the check (never by a lock failure).
TEST_F(StockTest, ConcurrentAdjustmentsNeverBothPassTheNegativeCheck) {
  item("bolts", "Bolts", true);
  movement("bolts", 3000);
  // Sized before the threads start, and each thread writes only its own element, so the replies
  // need no lock.
  std::vector<Reply> replies(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < replies.size(); ++i)
    threads.emplace_back([&, i] { replies[i] = adjust("bolts", -1000, "Breakage " + std::to_string(i)); });
  // The replies may be read only after every thread has finished.
  for (auto& t : threads) t.join();
  int passed = 0;
  for (const auto& r : replies) {
    if (r.ok()) ++passed;
    else EXPECT_EQ(failure_of(r), "quantity: " + negative_sentence);
  }
  // 3000 in stock at 1000 each lets three through. A check made outside the lock could let a
  // fourth pass on an outdated level.
  EXPECT_EQ(passed, 3);
  EXPECT_EQ(ledger_sum("bolts"), 0);

  // An adjustment and an invoice issue racing for the same last unit.
  movement("bolts", 1000);
  Reply adjusted, issued;
  // The draft is built and saved before the threads start, so only the issue itself races with the
  // adjustment.
  Json input = draft();
  Json line = documents::line_input("Goods", 1000, 1000);
  line["itemId"] = "bolts";
  input["lines"] = Json::array({line});
  const auto d = saved(input);
  std::thread a([&] { adjusted = adjust("bolts", -1000); });
  // Revision 1 is that of the draft just saved, as nothing else touches it before the issue.
  std::thread b([&] { issued = act("document_issue", "invoice", documents::id_of(d), 1); });
  a.join();
  b.join();
  // Exactly one of the two must succeed; the test does not care which, as the threads may run in
  // either order.
  EXPECT_NE(adjusted.ok(), issued.ok()) << adjusted.text << "\n" << issued.text;
  // The single unit left the stock once. Had both gone through, the sum would be -1000.
  EXPECT_EQ(ledger_sum("bolts"), 0);
}

}  // namespace
}  // namespace tallowen::testing::operations
