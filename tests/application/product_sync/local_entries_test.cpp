// The local product snapshot: which catalogue items become entries and with
// which identity and age, what is skipped, carried or dropped of the stored
// entries, the identity rule (and its index agreeing with it), storing one
// entry, and the change token.

#include "application/product_sync/local_entries.hpp"

#include <random>

#include "application/product_sync/catalog_fixtures.hpp"
#include "application/product_sync/scripted_peer.hpp"
#include "domain/products/writer.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::testing::product_sync {
namespace {

namespace ps = tallowen::product_sync;
using products::Entry;
using products::Product;

// Makes one variant per SKU, in the given order. The order matters to the identity rule, which
// looks at the first variant when the other product has a standard part. An empty list gives a
// product without variants.
Product plain(std::vector<std::string> skus) {
  Product product;
  for (auto& sku : skus) {
    products::Variant variant;
    variant.sku = std::move(sku);
    product.variants.push_back(std::move(variant));
  }
  return product;
}

// The standard part has to be created before its SKU can be set. Without variant_skus the product
// has a standard part and no variants.
Product standard(std::string sku, std::vector<std::string> variant_skus = {}) {
  Product product = plain(std::move(variant_skus));
  product.standard.emplace();
  product.standard->sku = std::move(sku);
  return product;
}

// The app, time and state are fixed, so two entries made here differ only in their ids and
// product. An empty local_id means that the entry has no local item.
Entry entry(std::string sync_id, Product product, std::string local_id = "") {
  return Entry{std::move(local_id), std::move(sync_id), "crateholm", 1'700'000'000'000, "active", std::move(product)};
}

// The tests work in rounds: they change the catalogue, build the list, store its entries and build
// again. What store writes is what the next build reads back as the earlier state.
class LocalEntriesTest : public ProductWorkspaceTest {
 protected:
  // Returns the raw result, so that the failure tests can read the error. Tests that expect a list
  // use built.
  Result<ps::LocalProductEntries> build(bool exchange = true) {
    return ps::build_local_product_entries(h.pool(), h.data_dir(), company, exchange);
  }
  // A failed build is recorded as a test failure and gives an empty list, but the test goes on.
  // Callers therefore check the size with ASSERT, or use at(), before they rely on an element.
  ps::LocalProductEntries built(bool exchange = true) {
    auto list = build(exchange);
    EXPECT_TRUE(list) << list.error().diagnostic();
    return list ? *list : ps::LocalProductEntries{};
  }
  // ASSERT needs a void function and leaves only this helper, not the test that called it. A
  // failed store therefore shows up again in the checks that follow.
  void store(const Entry& e) {
    auto conn = h.pool().acquire();
    ASSERT_TRUE(conn);
    auto stored = ps::store_product_sync_entry(**conn, company, e);
    ASSERT_TRUE(stored) << stored.error().diagnostic();
  }
  void store_all(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) store(e);
  }
  const Entry* find(const ps::LocalProductEntries& list, const std::string& local_id) {
    for (const Entry& e : list.entries)
      if (e.local_id == local_id) return &e;
    return nullptr;
  }
  std::string save(const Json& product) { return answer("save", {{"product", product}})["itemId"].get<std::string>(); }
};

TEST_F(LocalEntriesTest, EmptyCompanyGivesAnEmptyList) {
  const auto list = built();
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(list.skipped, 0u);
}

TEST_F(LocalEntriesTest, NewProductsGetAFreshIdentityAndTheCurrentTime) {
  // The clock is read on both sides of the build, so updated_at can be checked against a range
  // instead of a fixed time.
  const std::int64_t before = validation::current_time_millis();
  add_item("item-a", "A-1");
  add_item("item-b", "B-1");
  const auto list = built();
  const std::int64_t after = validation::current_time_millis();
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].local_id, "item-a") << "item id order";
  for (const Entry& e : list.entries) {
    // The length is asserted first because the next checks index into the text. In the 8-4-4-4-12
    // form, position 14 is the version digit and position 19 the variant digit, which is 8, 9, a
    // or b.
    ASSERT_EQ(e.sync_id.size(), 36u);
    EXPECT_EQ(e.sync_id[14], '4') << "a version-4 UUID";
    EXPECT_TRUE(std::string("89ab").find(e.sync_id[19]) != std::string::npos);
    // Compares the id with a lower-case copy of itself. Digits and hyphens are the same in both,
    // so a difference can only come from an upper-case letter.
    EXPECT_EQ(e.sync_id, [&] { std::string lower = e.sync_id; for (auto& c : lower) c = static_cast<char>(std::tolower(c)); return lower; }());
    EXPECT_EQ(e.source_app, "tallowen");
    EXPECT_EQ(e.state, "active");
    EXPECT_GE(e.updated_at, before);
    EXPECT_LE(e.updated_at, after);
  }
  EXPECT_NE(list.entries[0].sync_id, list.entries[1].sync_id);
}

// Follows one item through edits, archiving, reactivation and deletion. Each step stores the entry
// that the next build compares against, so the steps can't be reordered.
TEST_F(LocalEntriesTest, UnchangedProductsKeepTheirEntryAndChangesMoveForward) {
  add_item("item-a", "A-1");
  const auto first = built();
  ASSERT_EQ(first.entries.size(), 1u);
  // Without this store the next build would have no earlier entry to keep, and would give the item
  // a new syncId.
  store_all(first.entries);
  EXPECT_EQ(built().entries, first.entries) << "nothing changed: the stored entry as it was";

  // Archiving changes only state, sourceApp and updatedAt.
  Entry from_peer = first.entries[0];
  // A foreign app and a very old time make it visible that the build replaces both, while the
  // syncId and the product stay as stored.
  from_peer.source_app = "scoutfen";
  from_peer.updated_at = 1'000;
  store(from_peer);
  sql_run(h, "UPDATE items SET is_active = 0 WHERE id = 'item-a'");
  const auto archived = built();
  ASSERT_EQ(archived.entries.size(), 1u);
  const Entry& a = archived.entries[0];
  EXPECT_EQ(a.sync_id, from_peer.sync_id);
  EXPECT_EQ(a.state, "archived");
  EXPECT_EQ(a.source_app, "tallowen");
  EXPECT_GT(a.updated_at, 1'000);
  EXPECT_EQ(a.product, from_peer.product);

  // A stored time ahead of this clock: the change lands one millisecond later.
  Entry ahead = a;
  // The stored time is one day, 86'400'000 ms, ahead. Taking the clock's time for the change would
  // make updated_at go backwards, and the newer state would look older than the stored one.
  ahead.updated_at = validation::current_time_millis() + 86'400'000;
  store(ahead);
  sql_run(h, "UPDATE items SET is_active = 1 WHERE id = 'item-a'");
  const auto moved = built();
  EXPECT_EQ(moved.entries.at(0).updated_at, ahead.updated_at + 1);
  EXPECT_EQ(moved.entries.at(0).state, "active");

  // A soft-deleted item is listed as deleted, whatever is_active holds.
  store_all(moved.entries);
  // The text 't2' is no real time, yet the item counts as deleted. The entry is still listed with
  // its syncId, so a deletion shows as a state and not as a missing entry.
  sql_run(h, "UPDATE items SET deleted_at = 't2', is_active = 1 WHERE id = 'item-a'");
  const auto deleted = built();
  ASSERT_EQ(deleted.entries.size(), 1u);
  EXPECT_EQ(deleted.entries[0].state, "deleted");
  EXPECT_EQ(deleted.entries[0].sync_id, from_peer.sync_id);
}

// The first build reads the products from the catalogue, and the second must find them equal to
// the stored entries. A detail lost or reordered on the way, such as the picture order, would look
// like an edit. Pictures and a standard product with children are included for that reason.
TEST_F(LocalEntriesTest, SavedProductsAreUnchangedFromOneBuildToTheNext) {
  Json shirt = plain_product("Shirt", {"SH-1", "SH-2"});
  shirt["images"] = Json::array({picture(red_png, "Front"), picture(blue_png, "Back")});
  save(shirt);
  save(standard_with_children("Mug", "MUG", 5000, 7000));
  const auto first = built();
  ASSERT_EQ(first.entries.size(), 2u);
  store_all(first.entries);
  EXPECT_EQ(built().entries, first.entries);
}

TEST_F(LocalEntriesTest, ItemStates) {
  // The cases are the four combinations of the two flags. Deletion wins over is_active, so both
  // deleted rows give the same state.
  const struct {
    bool active;
    bool deleted;
    std::string_view state;
  } cases[] = {{true, false, "active"}, {false, false, "archived"}, {true, true, "deleted"}, {false, true, "deleted"}};
  for (const auto& c : cases) EXPECT_EQ(ps::catalog_item_state(c.active, c.deleted), c.state);
}

TEST_F(LocalEntriesTest, ProductsWithoutASkuAreSkippedAndTheirStoredEntryCarried) {
  add_item("item-a", "A-1");
  add_item("item-b", "B-1");
  const auto first = built();
  store_all(first.entries);
  // A SKU of only separators leaves no usable key, so item-a can't be listed from the catalogue
  // any more. Its stored entry takes its place.
  sql_run(h, "UPDATE items SET sku = '-' WHERE id = 'item-a'");
  add_item("item-c", " - ");
  const auto list = built();
  // Both items count as skipped, including item-a, although its stored entry is in the list. The
  // count is therefore not the number of products that are absent.
  EXPECT_EQ(list.skipped, 2u);
  ASSERT_EQ(list.entries.size(), 2u) << "item-c has no stored entry and is not listed";
  EXPECT_EQ(list.entries[0], first.entries[0]) << "carried unchanged";
  EXPECT_EQ(list.entries[1].local_id, "item-b");
}

// The stored entry of item-b names a local item, so it isn't appended the way an entry without one
// would be. It disappears once the item is a variant of another product.
TEST_F(LocalEntriesTest, VariantItemsAreNotListedAndTheirOldEntriesDropped) {
  add_item("item-a", "A-1");
  add_item("item-b", "B-1");
  store_all(built().entries);
  // item-b becomes a variant of item-a's product.
  sql_run(h,
          "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) "
          "VALUES (?, 'item-a', 'item-b', 'B1', '{}')",
          company);
  const auto list = built();
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].local_id, "item-a");
}

// The leftover entries are taken in syncId order, not in the order they were stored. k-first is
// appended with Q, m-second then matches it by Q and is dropped, x-alone matches nothing and is
// appended, and z-peer-a is dropped because a1 and A-1 are the same key.
TEST_F(LocalEntriesTest, StoredEntriesWithoutALocalItemAreAppendedUnlessListed) {
  add_item("item-a", "A-1");
  store(entry("z-peer-a", plain({"a1"})));        // matches item-a by SKU key
  store(entry("m-second", plain({"P-9", "Q"})));  // shares Q with the next one
  store(entry("k-first", plain({"Q"})));
  store(entry("x-alone", standard("S-1")));
  const auto list = built();
  std::vector<std::string> ids;
  // Listed items are named by their local id, because a new syncId can't be predicted. Appended
  // entries have no local id and are named by their syncId.
  for (const Entry& e : list.entries) ids.push_back(e.local_id.empty() ? e.sync_id : e.local_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"item-a", "k-first", "x-alone"}));
}

// The list the product file is written from: the catalogue's list with each
// product's text, new entries without a syncId unless stored entries without
// a local item are matched against the list.
TEST_F(LocalEntriesTest, TheProductFileListCarriesEachProductsText) {
  add_item("item-a", "A-1");
  add_item("item-b", "B-1");
  store(entry("kept", plain({"B-1"}), "item-b"));
  const auto for_file = [&] {
    auto list = ps::build_local_product_entries(h.pool(), h.data_dir(), company, ps::LocalListUse::product_file);
    EXPECT_TRUE(list) << list.error().diagnostic();
    return list ? *list : ps::LocalProductEntries{};
  };
  // The comparison with this list covers only product and state. The syncIds differ on purpose, as
  // the product file leaves the one of a new item empty.
  const auto catalogue = built(false);
  auto file = for_file();
  ASSERT_EQ(file.entries.size(), 2u);
  ASSERT_EQ(file.product_texts.size(), 2u);
  // product_texts runs parallel to entries: the text at an index belongs to the entry at the same
  // index. This also holds for appended entries, as the last check of the test shows.
  for (std::size_t i = 0; i < file.entries.size(); ++i) {
    EXPECT_EQ(file.product_texts[i], products::product_text(file.entries[i].product));
    EXPECT_EQ(file.entries[i].product, catalogue.entries[i].product);
    EXPECT_EQ(file.entries[i].state, catalogue.entries[i].state);
  }
  EXPECT_EQ(file.entries[0].sync_id, "") << "no identity is made for the file";
  EXPECT_EQ(file.entries[1].sync_id, "kept");

  store(entry("peer-only", plain({"Z-1"})));
  file = for_file();
  ASSERT_EQ(file.entries.size(), 3u);
  ASSERT_EQ(file.product_texts.size(), 3u);
  EXPECT_EQ(file.entries[0].sync_id.size(), 36u) << "made to be matched against";
  EXPECT_EQ(file.entries[2].sync_id, "peer-only");
  EXPECT_EQ(file.product_texts[2], products::product_text(file.entries[2].product));
}

// A sink gets the product file's list as it would be kept, entry by entry:
// handed on as made, or, with a stored entry of no local item to match, once
// the list is complete. Its first failure ends the build.
TEST_F(LocalEntriesTest, TheProductFileSinkGetsTheListEntryByEntry) {
  add_item("item-a", "A-1");
  add_item("item-b", "B-1");
  add_item("item-c", "-");  // skipped; its stored entry is carried
  store(entry("kept", plain({"B-1"}), "item-b"));
  store(entry("carried", plain({"C-9"}), "item-c"));
  struct Handed {
    Entry entry;
    std::string text;
  };
  // Both rounds use the same database, and the second one adds the entry without a local item. The
  // round without it must come first.
  for (const bool with_peer_entry : {false, true}) {
    SCOPED_TRACE(with_peer_entry ? "a stored entry without a local item" : "every stored entry local");
    if (with_peer_entry) store(entry("peer-only", plain({"Z-1"})));
    auto kept = ps::build_local_product_entries(h.pool(), h.data_dir(), company, ps::LocalListUse::product_file);
    ASSERT_TRUE(kept) << kept.error().diagnostic();
    std::vector<Handed> handed;
    auto sunk = ps::build_local_product_entries(h.pool(), h.data_dir(), company,
                                                [&](const Entry& e, std::string_view text) -> Status {
                                                  // Both are copied, so the checks after the build
                                                  // don't depend on how long the entry and the text
                                                  // view stay valid.
                                                  handed.push_back(Handed{e, std::string(text)});
                                                  return {};
                                                });
    ASSERT_TRUE(sunk) << sunk.error().diagnostic();
    // With a sink the returned list holds no entries and no texts. Only the skipped count comes
    // back in it.
    EXPECT_TRUE(sunk->entries.empty());
    EXPECT_TRUE(sunk->product_texts.empty());
    EXPECT_EQ(sunk->skipped, kept->skipped);
    EXPECT_EQ(sunk->skipped, 1u);
    ASSERT_EQ(handed.size(), kept->entries.size());
    // Three entries are item-a, item-b and the carried entry of item-c, which is counted as
    // skipped and handed on as well. The fourth is peer-only.
    ASSERT_EQ(handed.size(), with_peer_entry ? 4u : 3u);
    for (std::size_t i = 0; i < handed.size(); ++i) {
      const Entry& want = kept->entries[i];
      EXPECT_EQ(handed[i].entry.local_id, want.local_id) << i;
      EXPECT_EQ(handed[i].entry.state, want.state) << i;
      EXPECT_EQ(handed[i].entry.product, want.product) << i;
      EXPECT_EQ(handed[i].text, kept->product_texts[i]) << i;
      // A syncId made for matching is new on each build.
      if (want.local_id.empty() || want.sync_id == "kept" || want.sync_id == "carried")
        EXPECT_EQ(handed[i].entry.sync_id, want.sync_id) << i;
      else
        EXPECT_EQ(handed[i].entry.sync_id.size(), want.sync_id.size()) << i;
    }
    // Entries of local items come first, in item id order, and those without one follow. The last
    // entry is therefore the carried one of item-c, or peer-only when that is stored.
    EXPECT_EQ(handed.back().entry.sync_id, with_peer_entry ? "peer-only" : "carried");

    // At least three entries are waiting in either round, so a count of one shows that nothing is
    // handed on after the refusal. This covers both ways of handing on, during the build and after
    // the list is complete.
    int calls = 0;
    auto refused = ps::build_local_product_entries(h.pool(), h.data_dir(), company,
                                                   [&](const Entry&, std::string_view) -> Status {
                                                     ++calls;
                                                     return fail(AppError::product_sync("failed"));
                                                   });
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_key(refused.error()), "productSync.failed");
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(LocalEntriesTest, TheExchangeFormKeepsOneStoredPicture) {
  Product product = plain({"P-1"});
  // The first picture is tied to the SKU P-1, the other two to none. The exchange form keeps
  // "second", the first untied picture, and not simply the first in the list.
  product.images = {products::Image{std::string("P-1"), "bound", "image/png", {1}},
                    products::Image{std::nullopt, "second", "image/png", {2}},
                    products::Image{std::nullopt, "third", "image/png", {3}}};
  store(entry("s-1", product));
  const auto exchange = built(true);
  ASSERT_EQ(exchange.entries.size(), 1u);
  ASSERT_EQ(exchange.entries[0].product.images.size(), 1u);
  EXPECT_EQ(exchange.entries[0].product.images[0].display_name, "second");
  // Without the exchange form all three pictures are there, so the reduction applies to the built
  // list and leaves the stored entry whole.
  EXPECT_EQ(built(false).entries.at(0).product.images.size(), 3u);
}

TEST_F(LocalEntriesTest, FailuresAnswerNoList) {
  add_item("item-a", "A-1");
  // The entry text '{' is not valid JSON. One unreadable stored entry fails the whole build and is
  // not passed over, even though item-a could still be listed.
  sql_run(h, "INSERT INTO product_sync_entries (company_id, sync_id, product_id, entry_json) VALUES (?, 's', NULL, '{')",
          company);
  auto broken = build();
  ASSERT_FALSE(broken);
  EXPECT_EQ(error_key(broken.error()), "productSync.failed");
  // The broken row has to go first, or the next build could fail because of it and not because of
  // the item count, which is item-a plus 10000 bulk items.
  sql_run(h, "DELETE FROM product_sync_entries");

  // 10001 listed items are too many, even when some would be skipped.
  sql_run(h,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
          "INSERT INTO items (id, company_id, item_type, name, sku, currency_code, created_at, updated_at) "
          "SELECT printf('bulk-%05d', i), ?, 'product', 'Bulk', NULL, 'MYR', 't', 't' FROM n",
          company);
  auto many = build();
  ASSERT_FALSE(many);
  EXPECT_EQ(error_key(many.error()), "productSync.limit");
}

// Storing "new" for item-a removes "old", because a local item has one stored entry even when the
// syncId changes. Entries without a local item are stored with a NULL product_id and don't replace
// each other, so both remain. Storing the same syncId again overwrites its text.
TEST_F(LocalEntriesTest, StoringReplacesTheEntryOfTheSameProduct) {
  add_item("item-a", "A-1");
  store(entry("old", plain({"A-1"}), "item-a"));
  store(entry("peer-only", plain({"Z"})));
  store(entry("new", plain({"A-1"}), "item-a"));
  store(entry("other-peer-only", plain({"Y"})));
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM product_sync_entries WHERE sync_id = 'old'"), 0);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT product_id FROM product_sync_entries WHERE sync_id = 'new'"), "item-a");
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM product_sync_entries WHERE product_id IS NULL"), 2);
  const Entry updated = entry("new", plain({"A-2"}), "item-a");
  store(updated);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT entry_json FROM product_sync_entries WHERE sync_id = 'new'"),
            products::entry_text(updated));
}

TEST(ProductIdentityTest, SameProductBySku) {
  // Keys ignore case and separators, so "A-1" and "a1" are equal. Two products without a standard
  // part match on any shared variant key. Two standard products compare only their standard SKUs,
  // so X and Y don't matter. In a mixed pair the standard SKU is compared with the first variant
  // of the other product.
  const struct {
    Product a;
    Product b;
    bool same;
  } cases[] = {
      {plain({"A-1", "B"}), plain({"c", "a1"}), true},
      {plain({"A-1"}), plain({"A-2"}), false},
      {plain({}), plain({"A"}), false},
      {standard("AB"), plain({"a-b", "X"}), true},
      {standard("AB"), plain({"X", "AB"}), false},  // only the first variant counts
      {standard("AB"), plain({}), false},
      {plain({"ab"}), standard("A B"), true},
      {standard("AB", {"X"}), standard("ab", {"Y"}), true},
      {standard("AB"), standard("AC"), false},
      {standard("-"), standard(" "), true},  // empty keys compare as texts
      {plain({"-"}), plain({""}), true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // The syncIds differ, so same_sync_entry can only answer by SKU here. The last check turns
    // this round: the same syncId is enough even when the products have nothing in common. Both
    // orders are tried because the rule must not depend on which entry comes first.
    const Entry a = entry("one", c.a);
    const Entry b = entry("two", c.b);
    EXPECT_EQ(ps::same_product_by_sku(a, b), c.same) << "case " << i;
    EXPECT_EQ(ps::same_product_by_sku(b, a), c.same) << "case " << i << " reversed";
    EXPECT_EQ(ps::same_sync_entry(a, b), c.same) << "case " << i;
    EXPECT_TRUE(ps::same_sync_entry(a, entry("one", plain({"unrelated"})))) << "same syncId";
  }
}

// The index finds exactly the entries the rule finds, as entries come and go.
TEST(ProductIdentityTest, TheIndexAgreesWithTheRule) {
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated. The
  // engine is used directly with a remainder, because the results of the standard distributions
  // may differ between libraries.
  std::mt19937 random(7);
  // Few SKUs make matches frequent. "A" and "a" share a key, as do "B-" and "b", and "-" brings in
  // the empty key.
  const std::vector<std::string> skus = {"A", "a", "B-", "b", "C", "-", "D"};
  auto pick = [&] { return skus[random() % skus.size()]; };
  auto make = [&](int n) {
    std::vector<std::string> variant_skus;
    for (unsigned v = random() % 3; v > 0; --v) variant_skus.push_back(pick());
    Product product = random() % 2 ? standard(pick(), variant_skus) : plain(variant_skus);
    // The ids run from sync-0 to sync-40, so over 400 rounds many entries share a syncId. Matches
    // by id and by SKU are thus both exercised, sometimes for the same pair.
    return entry("sync-" + std::to_string(random() % 40 + n % 2), product);
  };
  std::vector<std::optional<Entry>> list;
  ps::ProductEntryIndex index;
  for (int round = 0; round < 400; ++round) {
    if (!list.empty() && random() % 4 == 0) {
      const std::size_t at = random() % list.size();
      // The old entry must be taken out before it is overwritten, since remove is given the entry
      // that was added at this position. If its keys stayed in the index, a later probe could
      // still find the position through them.
      if (list[at]) index.remove(at, *list[at]);
      list[at] = make(round);
      index.add(at, *list[at]);
    } else {
      list.push_back(make(round));
      index.add(list.size() - 1, *list.back());
    }
    const Entry probe = make(round + 1);
    // A plain scan with the rule gives the expected positions in rising order. The vectors must be
    // equal, so the index has to answer in the same order and name a position once, even if it
    // matches by syncId and by several SKUs.
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i] && ps::same_sync_entry(*list[i], probe)) expected.push_back(i);
    ASSERT_EQ(index.matches(probe), expected) << "round " << round;
  }
}

class ChangeTokenTest : public LocalEntriesTest {
 protected:
  // The sandbox is declared before the peers because they are built from it. Members are created
  // in this order and destroyed in reverse.
  ProductExchangeSandbox sandbox;
  ScriptedPeer crateholm{sandbox, "crateholm"};
  ScriptedPeer scoutfen{sandbox, "scoutfen"};
  // The company is a parameter so that two companies can be compared. A failed read is recorded
  // and gives an empty text.
  std::string token(const std::string& company_id) {
    auto t = ps::read_product_sync_clock(h.pool(), sandbox.folder(), h.data_dir(), company_id);
    EXPECT_TRUE(t) << t.error().diagnostic();
    return t ? *t : std::string();
  }
};

TEST_F(ChangeTokenTest, ChangesWithTheCatalogueAndEveryFileItReads) {
  std::string before = token(company);
  EXPECT_EQ(token(company), before) << "nothing changed";
  EXPECT_NE(token("another-company"), before);

  // The steps build on each other: a file is created before it is rewritten or removed, and item-a
  // is added before it is renamed. Each token is compared only with the one just before it.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"catalogue", [&] { add_item("item-a", "A-1"); }},
      {"item edit", [&] { sql_run(h, "UPDATE items SET name = 'Renamed' WHERE id = 'item-a'"); }},
      {"settings created", [&] { ScriptedPeer::write(crateholm.own_settings_path(), "{}"); }},
      {"settings rewritten", [&] { ScriptedPeer::write(crateholm.own_settings_path(), R"({"mode":"live"})"); }},
      {"own snapshot", [&] { ScriptedPeer::write(crateholm.own_snapshot_path(), "{}"); }},
      {"crateholm connection", [&] { crateholm.connect(true); }},
      {"scoutfen connection", [&] { scoutfen.connect(false); }},
      {"crateholm snapshot", [&] { crateholm.publish({}); }},
      {"scoutfen snapshot", [&] { scoutfen.publish({}); }},
      {"scoutfen snapshot rewritten", [&] { scoutfen.publish_text("[]"); }},
      {"crateholm snapshot removed", [&] { std::filesystem::remove(crateholm.snapshot_path()); }},
      {"own snapshot removed", [&] { std::filesystem::remove(crateholm.own_snapshot_path()); }},
  };
  for (const auto& [name, change] : changes) {
    change();
    const std::string after = token(company);
    EXPECT_NE(after, before) << name;
    // A second read without a change must give the same token. Otherwise a token that differs on
    // each read would pass the check above.
    EXPECT_EQ(token(company), after) << name;
    before = after;
  }
}

TEST_F(ChangeTokenTest, AFileThatCannotBeLookedAtFails) {
  // With a file in place of the folder, the snapshots can't be looked up. That must be reported as
  // a file error and not be taken for a missing snapshot, which is a normal state with a stamp of
  // its own.
  ScriptedPeer::write(sandbox.root() / "snapshots", "a file where the folder should be");
  auto t = ps::read_product_sync_clock(h.pool(), sandbox.folder(), h.data_dir(), company);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind, AppError::Kind::File);
  auto stamps = ps::read_peer_snapshot_stamps(sandbox.folder());
  ASSERT_FALSE(stamps);
  EXPECT_EQ(stamps.error().kind, AppError::Kind::File);
}

TEST_F(ChangeTokenTest, PeerStampsNameEachPeerAndMoveWithItsFile) {
  auto stamps = [&] {
    auto s = ps::read_peer_snapshot_stamps(sandbox.folder());
    EXPECT_TRUE(s) << s.error().diagnostic();
    return s ? *s : std::string();
  };
  // The stamps are joined as name and stamp, without a separator between the peers and in a fixed
  // order. A peer without a snapshot still appears, as "missing".
  EXPECT_EQ(stamps(), "crateholm:missingscoutfen:missing");
  scoutfen.publish({});
  const std::string present = stamps();
  EXPECT_TRUE(present.starts_with("crateholm:missingscoutfen:")) << present;
  // Moving the write time back by five seconds leaves the content and size as they were, so the
  // stamp has to take in the write time. Setting the time directly also avoids waiting for the
  // file clock to advance.
  std::filesystem::last_write_time(scoutfen.snapshot_path(),
                                   std::filesystem::last_write_time(scoutfen.snapshot_path()) - std::chrono::seconds(5));
  EXPECT_NE(stamps(), present);
}

}  // namespace
}  // namespace tallowen::testing::product_sync
