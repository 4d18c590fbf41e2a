// Stock holders and stock events: ownership of items, opening events under
// ids derived from the SKUs, edited figures as movements, received events
// applied once, and the merge of two ledgers.

#include "application/product_sync/stock_ledger.hpp"

#include "application/product_sync/catalog_fixtures.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/validate.hpp"

#include <cstdio>

namespace tallowen::testing::product_sync {
namespace {

namespace ps = tallowen::product_sync;
using products::Product;
using products::StockEvent;

// Saves products through the workspace command or hands them to apply_product_stock directly, then
// reads the outcome back with plain counts and sums, so the tests judge stored rows and not an
// answer.
class ProductStockTest : public ProductWorkspaceTest {
 protected:
  // With an item this is an edit, and the current revision is read just before the call so that
  // the edit is not turned down as stale. Tests pass the returned id back in for the next save.
  std::string save(const Json& product, std::optional<std::string> item = std::nullopt) {
    Json members = {{"product", product}};
    if (item) {
      members["itemId"] = *item;
      members["expectedRevision"] = sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", *item);
    }
    return answer("save", members)["itemId"].get<std::string>();
  }

  // apply_product_stock of a received product (events applied), committed
  // on success.
  std::string receive(const std::string& item, const Json& product_json) {
    auto product = products::product_from_value(product_json);
    EXPECT_TRUE(product);
    auto conn = h.pool().acquire();
    auto tx = db::Transaction::begin(**conn);
    auto applied = ps::apply_product_stock(**conn, company, item, *product, false);
    if (!applied) return error_key(applied.error());
    EXPECT_TRUE(tx->commit());
    return "ok";
  }

  // The level is computed as the sum of the item's movements; COALESCE turns the NULL sum of an
  // item without movements into 0.
  std::int64_t level(const std::string& item) {
    return sql_value<std::int64_t>(
        h, "SELECT COALESCE(SUM(quantity_scaled), 0) FROM inventory_movements WHERE item_id = ?", item);
  }
  std::int64_t movements(const std::string& item) {
    return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM inventory_movements WHERE item_id = ?", item);
  }
  std::int64_t events(const std::string& product) {
    return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM product_stock_events WHERE product_id = ?", product);
  }
};

// The two SKUs count by their keys: case, hyphen and space do not matter, so "Mug-1", "MUG 1" and
// "mug1" give one id, while "MUG-2" as the second SKU gives another.
TEST(ProductStockOpeningId, DerivedFromTheSkuKeysAlone) {
  const std::string id = ps::opening_stock_event_id("Mug-1", "Mug-1");
  EXPECT_EQ(id, ps::opening_stock_event_id("MUG 1", "mug1"));
  EXPECT_NE(id, ps::opening_stock_event_id("MUG-1", "MUG-2"));
  ASSERT_EQ(id.size(), 36u);
  // Index 14 holds the UUID version, here 5 for a name-based id, and index 19 the variant, whose
  // digit is 8, 9, a or b in the standard layout. The length is asserted first because these reads
  // need it.
  EXPECT_EQ(id[14], '5');
  EXPECT_TRUE(id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b');
  EXPECT_TRUE(products::reads_as_uuid(id));
}

// Each case saves a product with a target level and counts the rows this leaves. A save writes the
// gap between target and history: 5000 against 4000 adds a second movement of 1000, 4000 against
// 4000 adds none. A target of 0 without history still writes an opening of 0, whereas no target
// writes nothing and leaves the item untracked.
TEST_F(ProductStockTest, FirstSaveOpensEachHolderUnderItsDerivedId) {
  const struct {
    std::string name;
    std::optional<std::int64_t> target;
    std::int64_t earlier;  // a movement already on the item, 0 for none
    std::int64_t expected_movements;
    std::int64_t expected_events;
  } cases[] = {
      {"target 0 without history", 0, 0, 1, 1},
      {"target 2500 without history", 2500, 0, 1, 1},
      {"no target", std::nullopt, 0, 0, 0},
      {"history equal to the target", 4000, 4000, 1, 1},
      {"history below the target", 5000, 4000, 2, 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string sku = "ST-" + std::to_string(++n);
    std::optional<std::string> existing;
    // The item is first saved without a target, so that it exists with no movement of its own
    // before the older one is put in by SQL.
    if (c.earlier != 0) {
      existing = save(standard_product("Thing", sku, 100, std::nullopt));
      sql_run(h, "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, "
                 "quantity_scale, notes, created_at) VALUES (?, ?, ?, 'adjustment', ?, 1000, '', 't')",
              "earlier-" + sku, company, *existing, c.earlier);
    }
    const std::string id = save(standard_product("Thing", sku, 100, c.target), existing);
    EXPECT_EQ(movements(id), c.expected_movements) << c.name;
    EXPECT_EQ(events(id), c.expected_events) << c.name;
    if (c.target) {
      EXPECT_EQ(level(id), *c.target) << c.name;
    }
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT track_inventory FROM items WHERE id = ?", id), c.target ? 1 : 0)
        << c.name;
    if (c.target && c.earlier == 0) {
      EXPECT_EQ(sql_value<std::string>(h, "SELECT event_id FROM product_stock_events WHERE product_id = ?", id),
                ps::opening_stock_event_id(sku, sku))
          << c.name;
      EXPECT_EQ(sql_value<std::string>(h, "SELECT reference_type FROM inventory_movements WHERE item_id = ?", id),
                "product_edit");
    }
    if (c.earlier != 0) {
      // An older movement becomes an event under its own id, so the history is carried over and
      // not replaced by an opening.
      EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM product_stock_events WHERE event_id = ?",
                                        "earlier-" + sku),
                1)
          << c.name;
    }
  }
}

// With variants the stock sits on the items of child_a and child_b, which product_stock_owners
// links to their owners. The product's own item is listed as 'parent' and is not tracked.
TEST_F(ProductStockTest, HoldersOfAProductWithVariants) {
  const std::string id = save(standard_with_children("Mug", "MUG", 3000, 0));
  const auto small = sql_value<std::string>(h, "SELECT item_id FROM product_stock_owners WHERE owner = ?", child_a);
  const auto large = sql_value<std::string>(h, "SELECT item_id FROM product_stock_owners WHERE owner = ?", child_b);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT item_id FROM product_stock_owners WHERE owner = 'parent'"), id);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT track_inventory FROM items WHERE id = ?", id), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT track_inventory FROM items WHERE id = ?", small), 1);
  EXPECT_EQ(level(small), 3000);
  EXPECT_EQ(level(large), 0);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT event_id FROM product_stock_events WHERE owner = ?", child_b),
            ps::opening_stock_event_id("MUG", "MUG-L"));

  // A target already reached writes nothing more; a new one writes one more
  // movement under a fresh id.
  save(standard_with_children("Mug", "MUG", 3000, 0), id);
  EXPECT_EQ(movements(small), 1);
  save(standard_with_children("Mug", "MUG", 1000, 0), id);
  EXPECT_EQ(movements(small), 2);
  EXPECT_EQ(level(small), 1000);
  // Two openings, 3000 and 0, and the one change of child_a from 3000 to 1000; child_b kept its
  // target and added none.
  EXPECT_EQ(events(id), 3);

  // Movements made elsewhere on a holder's item become events of it.
  sql_run(h, "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, quantity_scale, "
             "notes, created_at) VALUES ('0190f3a2-5b6c-7d8e-9f01-000000000001', ?, ?, 'invoice', -250, 1000, '', 't')",
          company, large);
  // Neither a save nor a sync comes between the insert and this query, so the event must arise
  // from the insert itself, with the owner found through the item.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT owner FROM product_stock_events WHERE event_id = "
                                      "'0190f3a2-5b6c-7d8e-9f01-000000000001'"),
            child_b);
}

// The limit applies to the movement a target needs and not just to the target. With the level at
// -1, a target of n needs n + 1 and is refused, while n - 1 needs exactly n and passes.
TEST_F(ProductStockTest, TargetsBeyondTheSafeRangeAreRefused) {
  const std::string id = save(standard_product("Thing", "BIG-1", 100, 0));
  sql_run(h, "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, quantity_scale, "
             "notes, created_at) VALUES ('low', ?, ?, 'adjustment', -1, 1000, '', 't')", company, id);
  const std::int64_t n = products::max_safe_integer;
  Json too_far = standard_product("Thing", "BIG-1", 100, n);  // n - (-1) = n + 1
  EXPECT_EQ(failure("save", {{"itemId", id}, {"expectedRevision", sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", id)},
                             {"product", too_far}}),
            "productSync.invalid");
  Json just_inside = standard_product("Thing", "BIG-1", 100, n - 1);
  save(just_inside, id);
  EXPECT_EQ(level(id), n - 1);
}

TEST_F(ProductStockTest, ReceivedEventsApplyOnceWhateverTheRuns) {
  const std::string id = save(standard_with_children("Mug", "MUG", 1000, std::nullopt));
  const auto small = sql_value<std::string>(h, "SELECT item_id FROM product_stock_owners WHERE owner = ?", child_a);
  // The local save has already written this opening, and the peer's copy under the same derived id
  // is recognised as known.
  const std::string opening = ps::opening_stock_event_id("MUG", "MUG-S");
  Json received = standard_with_children("Mug", "MUG", std::nullopt, std::nullopt);
  received["standard"]["stockEvents"] = {
      {{"id", opening}, {"owner", child_a}, {"deltaScaled", 1000}},
      {{"id", "33333333-3333-4333-8333-333333333333"}, {"owner", child_a}, {"deltaScaled", -200}},
      {{"id", "44444444-4444-4444-8444-444444444444"}, {"owner", "55555555-5555-4555-8555-555555555555"},
       {"deltaScaled", 70}}};
  // Opening 1000 plus -200 gives 800 after the first run, and repeating it must not move the level
  // again. The three events are the opening, the -200 and the one of the unknown owner.
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(receive(id, received), "ok") << run;
    EXPECT_EQ(level(small), 800) << run;
    EXPECT_EQ(events(id), 3) << run;
  }
  // The event of a holder without a local item is kept, without a movement.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT delta_scaled FROM product_stock_events WHERE event_id = "
                                       "'44444444-4444-4444-8444-444444444444'"),
            70);
  // Applied events are not captured again under new ids.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT reference_type FROM inventory_movements WHERE reference_id = "
                                      "'33333333-3333-4333-8333-333333333333'"),
            "product_sync_v2");

  // A known id with another delta or owner is a conflict and moves nothing.
  Json changed = received;
  changed["standard"]["stockEvents"][1]["deltaScaled"] = -300;
  EXPECT_EQ(receive(id, changed), "productSync.stockConflict");
  Json moved = received;
  moved["standard"]["stockEvents"][1]["owner"] = child_b;
  EXPECT_EQ(receive(id, moved), "productSync.stockConflict");
  EXPECT_EQ(level(small), 800);
}

TEST(ProductStockMerge, UnionOfLedgersOrConflict) {
  auto product_with = [](std::vector<StockEvent> events) {
    Product product;
    product.standard = products::default_details();
    product.standard->stock_events = std::move(events);
    return product;
  };
  // Named in the order of their ids, which is the order the merged ledger is expected in, whatever
  // order the inputs had.
  const StockEvent a{"a", "parent", 5}, b{"b", "parent", -1}, c{"c", "parent", 2};

  // An empty ledger accepts the other one whole, without needing an event in common.
  Product winner = product_with({});
  ASSERT_TRUE(ps::merge_stock_events(winner, product_with({c, a, b})));
  EXPECT_EQ(winner.standard->stock_events, (std::vector<StockEvent>{a, b, c}));

  Product shared = product_with({a, c});
  ASSERT_TRUE(ps::merge_stock_events(shared, product_with({a, b})));
  EXPECT_EQ(shared.standard->stock_events, (std::vector<StockEvent>{a, b, c}));

  // Two ledgers that both hold events but share none are refused; the shared a above is what
  // allowed b and c to be joined.
  Product unrelated = product_with({a});
  auto merged = ps::merge_stock_events(unrelated, product_with({b}));
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().message, "productSync.stockConflict");

  // Sharing an id is not enough: a with 5 on one side and 6 on the other contradict each other.
  Product other_delta = product_with({a});
  EXPECT_FALSE(ps::merge_stock_events(other_delta, product_with({StockEvent{"a", "parent", 6}})));
}

TEST_F(ProductStockTest, LongLedgersStayValid) {
  Json product = standard_product("Thing", "LONG-1", 100, std::nullopt);
  Json events = Json::array();
  for (int i = 0; i < 100'001; ++i) {
    // Room for 36 characters and the closing NUL. The loop index fills the first eight hex digits,
    // so the ids are distinct: 255 gives 000000ff-0000-4000-8000-000000000000.
    char id[37];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i);
    events.push_back({{"id", id}, {"owner", "parent"}, {"deltaScaled", 1}});
  }
  product["standard"]["stockEvents"] = std::move(events);
  auto read = products::product_from_value(product);
  ASSERT_TRUE(read);
  EXPECT_TRUE(products::validate_product(*read));
}

}  // namespace
}  // namespace tallowen::testing::product_sync
