// The synchronisation run end to end, through the workspace command, against
// scripted peers on a sandboxed exchange folder: binding, idle automatic
// runs, the two modes, which version of a product wins, deletions, stock
// events applied once, conflicts, peer files that cannot be used, a
// catalogue change during the run, a re-linked product, and a peer that
// echoes what it reads.

#include "application/product_sync/sync_run.hpp"

#include <algorithm>
#include <thread>

#include "application/product_sync/catalog_fixtures.hpp"
#include "application/product_sync/local_entries.hpp"
#include "application/product_sync/scripted_peer.hpp"
#include "application/product_sync/workspace.hpp"
#include "domain/products/reader.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::testing::product_sync {
namespace {

namespace ps = tallowen::product_sync;
using products::Entry;
using products::Product;

// Goes through text and the parser, so a fixture the reader would refuse shows up here. On failure
// the test is marked failed and an empty product is returned, since there is no value to
// dereference.
Product product(const Json& value) {
  auto read = products::parse_product_json(value.dump());
  EXPECT_TRUE(read) << read.error().message();
  return read ? *read : Product{};
}

std::int64_t now_ms() { return validation::current_time_millis(); }

// Returns once the clock that stamps a run has moved on, so that a run made
// now is told apart from the one before.
void wait_for_next_millisecond() {
  for (const auto start = now_ms(); now_ms() == start;) std::this_thread::yield();
}

// Runs the sync command of one workspace against two scripted peers that share its exchange
// folder. A test fills the local catalogue with save() or SQL and the peers' files with publish(),
// triggers a run, and compares the counts of the answer, the database and the files. Tests that
// need a bound exchange call bind_both() first.
class ProductSyncRunTest : public ProductWorkspaceTest {
 protected:
  // Declared before the peers, which are constructed from it: members are initialised in this
  // order.
  ProductExchangeSandbox sandbox;
  ScriptedPeer crateholm{sandbox, "crateholm", "crate-biz", "Crate shop"};
  ScriptedPeer scoutfen{sandbox, "scoutfen", "scout-biz", "Scout leads"};

  OJson sync(bool automatic = false) { return answer("sync", {{"automatic", automatic}}); }
  // Gives the key of the error, or "ok" when the run succeeds, so it also serves as a check of
  // success where the counts do not matter.
  std::string sync_failure(bool automatic = false) { return failure("sync", {{"automatic", automatic}}); }
  std::string save(const Json& value) { return answer("save", {{"product", value}})["itemId"].get<std::string>(); }
  void mode(const std::string& m) { answer("settings", {{"mode", m}}); }

  // Both peers switched on and the exchange bound by a first manual run.
  void bind_both() {
    crateholm.connect(true);
    scoutfen.connect(true);
    sync();
  }
  // Binds the company to the one placeholder, so the statement must have exactly one question
  // mark; further values go into the text itself.
  std::int64_t count(const std::string& sql) { return sql_value<std::int64_t>(h, sql, company); }
  // Empty both when no settings file can be read and when no run has been stamped yet, so a test
  // that compares two stamps has to make sure there was one.
  std::optional<std::int64_t> last_sync_at() {
    const auto settings = crateholm.read_tallowen_settings();
    if (!settings || settings->at("lastSyncAt").is_null()) return std::nullopt;
    return settings->at("lastSyncAt").get<std::int64_t>();
  }
  std::string item_named(const std::string& name) {
    return sql_value<std::string>(h, "SELECT id FROM items WHERE company_id = ? AND name = ?", company, name);
  }
  // Turns an answer into one line to compare. A missing count shows as -1 and so fails a
  // comparison with 0; published and skipped are left out. notReady counts the connected peers
  // that have no snapshot: with both bound it is 2 before either publishes, 1 after one does and 0
  // after both.
  std::string report(const OJson& answer) {
    return answer.contains("idle") ? "idle"
                                   : "applied " + std::to_string(answer.value("applied", -1)) + " archived " +
                                         std::to_string(answer.value("archived", -1)) + " deleted " +
                                         std::to_string(answer.value("deleted", -1)) + " notReady " +
                                         std::to_string(answer.value("notReady", -1));
  }
};

TEST_F(ProductSyncRunTest, AFirstManualRunBindsTheExchange) {
  crateholm.connect(true);
  save(plain_product("Shirt", {"SH-1"}));
  EXPECT_EQ(sync(true), OJson::parse(R"({"idle":true})")) << "an automatic run does not bind";
  EXPECT_FALSE(crateholm.read_tallowen_settings());

  const OJson run = sync();
  // The whole answer is compared, key order included. notReady is 1 for crateholm, which is
  // connected but has published nothing; scoutfen was not connected and does not count.
  EXPECT_EQ(run.dump(), R"({"applied":0,"archived":0,"deleted":0,"notReady":1,"published":1,"skipped":0})");
  EXPECT_EQ(crateholm.read_connection()->at("businesses").at("tallowen"), company);
  EXPECT_EQ(crateholm.read_tallowen_settings()->at("businessId"), company);
  EXPECT_TRUE(last_sync_at());
  const auto published = crateholm.read_tallowen_snapshot();
  ASSERT_TRUE(published);
  EXPECT_EQ(published->business_id, company);
  EXPECT_EQ(published->business_name, "Acme Trading");
  ASSERT_EQ(published->entries.size(), 1u);
  EXPECT_EQ(published->entries[0].product.name, "Shirt");
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_sync_entries WHERE company_id = ?"), 1);
}

// The same two situations, no connection and one carrying another company, are an error for
// someone who starts a run by hand and merely idle for an automatic run. Neither may leave a
// settings file or snapshot behind.
TEST_F(ProductSyncRunTest, NothingToBindOrBoundElsewhere) {
  EXPECT_EQ(sync_failure(), "productSync.otherCompany") << "no connection switched on";
  EXPECT_EQ(report(sync(true)), "idle");

  crateholm.connect(true, "another-company");
  EXPECT_EQ(sync_failure(), "productSync.otherCompany");
  EXPECT_EQ(report(sync(true)), "idle");
  EXPECT_FALSE(crateholm.read_tallowen_settings()) << "nothing written";
  EXPECT_FALSE(crateholm.read_tallowen_snapshot());
}

TEST_F(ProductSyncRunTest, AutomaticRunsWorkOnlyWhenSomethingChanged) {
  bind_both();
  mode("live");
  const std::string shirt = save(plain_product("Shirt", {"SH-1"}));
  // The save and the mode change are still unseen, so the first automatic run works; it remembers
  // what it saw, and the second finds the same and stops.
  EXPECT_NE(report(sync(true)), "idle");
  EXPECT_EQ(report(sync(true)), "idle");

  // One change for each of three inputs a run depends on: the catalogue, a peer's file and the
  // settings. The settings case sets the mode that is already in force, so it is the action and
  // not a new value that counts.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"a catalogue edit", [&] { sql_run(h, "UPDATE items SET name = 'Renamed' WHERE id = ?", shirt); }},
      {"a peer snapshot", [&] { crateholm.publish({}); }},
      {"a settings action", [&] { mode("live"); }},
  };
  for (const auto& [name, change] : changes) {
    change();
    // Read after the change and before the wait: the run is then the one thing left that can move
    // the stamp, and its millisecond is sure to differ.
    const std::optional<std::int64_t> before = last_sync_at();
    wait_for_next_millisecond();
    EXPECT_NE(report(sync(true)), "idle") << name;
    EXPECT_NE(last_sync_at(), before) << name;
    EXPECT_EQ(report(sync(true)), "idle") << name;
  }
  sync();
  EXPECT_EQ(report(sync(true)), "idle") << "a complete manual run is remembered too";
}

// No mode is set here, so this is how a freshly bound exchange behaves. The automatic run
// publishes the shirt and leaves the peer's cap alone; the manual run applies the cap and
// publishes both.
TEST_F(ProductSyncRunTest, ManualModePublishesAutomaticallyAndAppliesOnlyByHand) {
  bind_both();
  save(plain_product("Shirt", {"SH-1"}));
  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})))});
  const OJson automatic = sync(true);
  EXPECT_EQ(automatic["published"], 1);
  EXPECT_EQ(report(automatic), "applied 0 archived 0 deleted 0 notReady 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = 'Cap'"), 0);

  const OJson manual = sync();
  EXPECT_EQ(report(manual), "applied 1 archived 0 deleted 0 notReady 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = 'Cap'"), 1);
  EXPECT_EQ(crateholm.read_tallowen_snapshot()->entries.size(), 2u) << "the applied product is published";
}

TEST_F(ProductSyncRunTest, ANewerPeerVersionReplacesTheLocalOne) {
  bind_both();
  const std::string shirt = save(plain_product("Shirt", {"SH-1"}));
  sync();
  const std::int64_t later = now_ms() + 60'000;
  // The peer's entry has a syncId unknown here, so it finds the shirt through the SKU, where "sh1"
  // and "SH-1" have the same key. The minute added to the time makes it clearly newer than the
  // local entry.
  crateholm.publish({crateholm.entry("peer-shirt", product(plain_product("Shirt v2", {"sh1"})), later)});
  EXPECT_EQ(report(sync()), "applied 1 archived 0 deleted 0 notReady 1");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM items WHERE id = ?", shirt), "Shirt v2");
  // The stored entry takes syncId, source and time from the winning version but keeps the local
  // item as its local_id. Equal values on both sides are what make the next run find nothing
  // newer.
  const auto stored = ps::parse_stored_entry(sql_value<std::string>(
      h, "SELECT entry_json FROM product_sync_entries WHERE company_id = ? AND product_id = ?", company, shirt));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->sync_id, "peer-shirt");
  EXPECT_EQ(stored->source_app, "crateholm");
  EXPECT_EQ(stored->updated_at, later);
  EXPECT_EQ(stored->local_id, shirt);
  EXPECT_EQ(report(sync()), "applied 0 archived 0 deleted 0 notReady 1") << "applied once";
}

// The order is time, then sourceApp, then syncId, the last two compared as text. In the second row
// the times are equal and "tallowen" beats "crateholm" although its id "a" is below "z". The last
// row is equal in all three and neither side is newer, so an entry does not replace its equal.
TEST_F(ProductSyncRunTest, WhichVersionIsNewer) {
  const struct {
    std::int64_t a_time;
    std::string a_app;
    std::string a_id;
    std::int64_t b_time;
    std::string b_app;
    std::string b_id;
    bool a_newer;
    bool b_newer;
  } cases[] = {
      {2, "crateholm", "a", 1, "tallowen", "z", true, false},
      {1, "tallowen", "a", 1, "crateholm", "z", true, false},
      {1, "scoutfen", "b", 1, "scoutfen", "a", true, false},
      {1, "scoutfen", "a", 1, "scoutfen", "a", false, false},
  };
  for (const auto& c : cases) {
    const Entry a{"", c.a_id, c.a_app, c.a_time, "active", {}};
    const Entry b{"", c.b_id, c.b_app, c.b_time, "active", {}};
    EXPECT_EQ(ps::is_newer_entry(a, b), c.a_newer) << c.a_app << c.a_id;
    EXPECT_EQ(ps::is_newer_entry(b, a), c.b_newer) << c.a_app << c.a_id;
  }
}

TEST_F(ProductSyncRunTest, TiesAreBrokenBySourceThenSyncId) {
  bind_both();
  const std::string shirt = save(plain_product("Shirt", {"SH-1"}));
  sync();
  const Entry local = crateholm.read_tallowen_snapshot()->entries.at(0);
  const std::int64_t same_time = local.updated_at;
  auto name_of = [&](const std::string& id) { return sql_value<std::string>(h, "SELECT name FROM items WHERE id = ?", id); };

  // The same age from a peer: "tallowen" is the greater sourceApp.
  crateholm.publish({crateholm.entry(local.sync_id, product(plain_product("Crate shirt", {"SH-1"})), same_time)});
  scoutfen.publish({scoutfen.entry(local.sync_id, product(plain_product("Scout shirt", {"SH-1"})), same_time)});
  EXPECT_EQ(report(sync()), "applied 0 archived 0 deleted 0 notReady 0");
  EXPECT_EQ(name_of(shirt), "Shirt");

  // A new product from both peers at the same age: scoutfen > crateholm.
  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Crate cap", {"CAP-1"})), same_time)});
  scoutfen.publish({scoutfen.entry("peer-cap", product(plain_product("Scout cap", {"CAP-1"})), same_time)});
  // Two peers offer the same new product, yet a single application is counted, and the name found
  // below is that of the winning version.
  EXPECT_EQ(report(sync()), "applied 1 archived 0 deleted 0 notReady 0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = 'Scout cap'"), 1);

  // Same age and sourceApp: the greater syncId wins; equal in all three,
  // the local entry stays.
  Entry greater = local;
  // A longer text that begins with the shorter one sorts after it, so the added "z" is enough to
  // win. Both copies keep the sourceApp and time of the local entry, which leaves the syncId to
  // decide.
  greater.sync_id = local.sync_id + "z";
  greater.product = product(plain_product("Greater shirt", {"SH-1"}));
  Entry equal = local;
  equal.product = product(plain_product("Equal shirt", {"SH-1"}));
  crateholm.publish({equal});
  // An empty snapshot still counts as ready, hence notReady 0. The cap is now missing from both
  // peers' files, and that is not taken as a deletion.
  scoutfen.publish({});
  EXPECT_EQ(report(sync()), "applied 0 archived 0 deleted 0 notReady 0");
  EXPECT_EQ(name_of(shirt), "Shirt");
  crateholm.publish({greater});
  EXPECT_EQ(report(sync()), "applied 1 archived 0 deleted 0 notReady 0");
  EXPECT_EQ(name_of(shirt), "Greater shirt");
}

TEST_F(ProductSyncRunTest, DeletionsFromAPeer) {
  bind_both();
  const std::string shirt = save(plain_product("Shirt", {"SH-1"}));
  sync();
  const Entry local = crateholm.read_tallowen_snapshot()->entries.at(0);
  // One deletion hits a product that exists here, under its own syncId and with a later time; the
  // other concerns a product this company never had.
  Entry deleted = crateholm.entry(local.sync_id, local.product, now_ms() + 60'000);
  deleted.state = "deleted";
  Entry ghost = crateholm.entry("peer-ghost", product(plain_product("Ghost", {"GH-1"})), now_ms());
  ghost.state = "deleted";
  crateholm.publish({deleted, ghost});
  // Both are counted, but just the shirt has an item to mark, through deleted_at. The ghost is
  // stored with a null product_id and creates no item, so the deletion is known here and can be
  // passed on.
  EXPECT_EQ(report(sync()), "applied 0 archived 0 deleted 2 notReady 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = 'Ghost'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_sync_entries WHERE company_id = ? AND product_id IS NULL"), 1);

  EXPECT_EQ(report(sync()), "applied 0 archived 0 deleted 0 notReady 1") << "counted once";
  const auto republished = crateholm.read_tallowen_snapshot();
  ASSERT_EQ(republished->entries.size(), 2u);
  EXPECT_EQ(republished->entries[0].state, "deleted");
  EXPECT_EQ(republished->entries[0].local_id, shirt);
  EXPECT_EQ(republished->entries[1].sync_id, "peer-ghost");
  EXPECT_EQ(republished->entries[1].local_id, "");
}

TEST_F(ProductSyncRunTest, StockEventsMoveStockOnce) {
  bind_both();
  Product mug = product(standard_product("Mug", "MUG", 1500, std::nullopt));
  // No target is given, so the stock comes from the event alone: +5000 under a fixed id, which
  // later snapshots repeat.
  mug.standard->stock_events = {{"0b5a6c1e-1111-4111-8111-000000000001", "parent", 5000}};
  crateholm.publish({crateholm.entry("peer-mug", mug)});
  EXPECT_EQ(report(sync()), "applied 1 archived 0 deleted 0 notReady 1");
  const std::string item = item_named("Mug");
  const std::string stock = "SELECT COALESCE(SUM(quantity_scaled), 0) FROM inventory_movements WHERE item_id = ?";
  EXPECT_EQ(sql_value<std::int64_t>(h, stock, item), 5000);

  // The same event again, from both peers, and a second event once.
  scoutfen.publish({scoutfen.entry("peer-mug", mug)});
  sync();
  mug.standard->stock_events.push_back({"0b5a6c1e-1111-4111-8111-000000000002", "parent", -1000});
  // This version carries both events, of which just the second is new here: 5000 - 1000 = 4000.
  // The run after next repeats the same input, and would bring the level to 3000 if the event
  // counted again.
  crateholm.publish({crateholm.entry("peer-mug", mug, now_ms())});
  sync();
  sync();
  EXPECT_EQ(sql_value<std::int64_t>(h, stock, item), 4000);
  const auto published = crateholm.read_tallowen_snapshot();
  ASSERT_EQ(published->entries.size(), 1u);
  EXPECT_EQ(published->entries[0].product.standard->stock_events.size(), 2u);
}

TEST_F(ProductSyncRunTest, ConflictsEndTheRunBeforeAnythingIsApplied) {
  bind_both();
  save(plain_product("Shirt", {"SH-1"}));
  save(plain_product("Trousers", {"TR-1"}));
  sync();
  const Entry shirt = crateholm.read_tallowen_snapshot()->entries.at(0);
  const std::int64_t later = now_ms() + 60'000;
  const std::string items_before = sql_value<std::string>(h, "SELECT group_concat(name) FROM items WHERE company_id = ?", company);

  // The second case matches two local products at once, SH-1 in the shirt and TR-1 in the
  // trousers, so there is no one item it could replace.
  const std::vector<std::pair<std::string, std::vector<Entry>>> cases = {
      {"syncId of one, SKU of the other",
       {crateholm.entry(shirt.sync_id, product(plain_product("Mixed", {"TR-1"})), later)}},
      {"variants of two products", {crateholm.entry("peer-two", product(plain_product("Both", {"SH-1", "TR-1"})), later)}},
  };
  for (const auto& [name, entries] : cases) {
    crateholm.publish(entries);
    EXPECT_EQ(sync_failure(), "productSync.conflict") << name;
    EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(name) FROM items WHERE company_id = ?", company),
              items_before)
        << name;
  }

  // The same product from both peers is no conflict.
  const Entry cap = crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})));
  crateholm.publish({cap});
  Entry same_cap = cap;
  same_cap.source_app = "scoutfen";
  scoutfen.publish({same_cap});
  EXPECT_EQ(report(sync()), "applied 1 archived 0 deleted 0 notReady 0");
}

TEST_F(ProductSyncRunTest, PeerFilesThatCannotBeUsed) {
  bind_both();
  // Each row spoils crateholm's snapshot in its own way: broken text, a readable snapshot of the
  // other peer under crateholm's name, one byte over the size limit, and a path that is no regular
  // file. The last two first remove the file left by the row before.
  const struct {
    std::string name;
    std::function<void()> spoil;
    std::string expected;
  } cases[] = {
      {"not JSON", [&] { crateholm.publish_text("{not json"); }, "productSync.invalidImport"},
      {"another application's", [&] { scoutfen.publish({}); std::filesystem::copy_file(scoutfen.snapshot_path(), crateholm.snapshot_path(), std::filesystem::copy_options::overwrite_existing); }, "productSync.invalidImport"},
      {"over the size cap", [&] { std::filesystem::remove(crateholm.snapshot_path()); ScriptedPeer::plant_sized_file(crateholm.snapshot_path(), ps::max_exchange_file_bytes + 1); }, "productSync.limit"},
      {"a FIFO", [&] { std::filesystem::remove(crateholm.snapshot_path()); ScriptedPeer::plant_fifo(crateholm.snapshot_path()); }, "file"},
  };
  // Gives the peer product a new name, syncId and SKU in every round, so that the count of 1 below
  // proves an arrival in this run and not in an earlier one.
  int round = 0;
  for (const auto& c : cases) {
    c.spoil();
    // The other peer's products still arrive.
    const std::string name = "Scout cap " + std::to_string(++round);
    scoutfen.publish({scoutfen.entry("scout-" + std::to_string(round), product(plain_product(name, {"SC-" + std::to_string(round)})))});
    // The run answers with crateholm's error but has still applied scoutfen's products; one bad
    // file does not hold up the other peer.
    EXPECT_EQ(sync_failure(), c.expected) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = '" + name + "'"), 1) << c.name;
  }
}

// A persistent failure is answered again without redoing the work until
// what the run reads changes.
TEST_F(ProductSyncRunTest, APersistentFailureIsRememberedUntilItsInputChanges) {
  bind_both();
  mode("live");
  crateholm.publish_text("{not json");
  scoutfen.publish({scoutfen.entry("scout-cap", product(plain_product("Cap", {"CAP-1"})))});
  EXPECT_EQ(sync_failure(true), "productSync.invalidImport");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = 'Cap'"), 1) << "scoutfen went through";
  const auto worked_at = last_sync_at();
  // Without this, two missing stamps would compare as equal and the loop would prove nothing.
  ASSERT_TRUE(worked_at);
  for (int tick = 0; tick < 3; ++tick) {
    // The clock has to move on first, otherwise a run that did the work again could leave the same
    // stamp and pass unnoticed.
    wait_for_next_millisecond();
    EXPECT_EQ(sync_failure(true), "productSync.invalidImport");
    EXPECT_EQ(last_sync_at(), worked_at) << "the work was not done again";
  }
  // A readable file is a change of input, so the remembered failure no longer holds. Nothing is
  // applied, as the cap came in with the failed run.
  crateholm.publish({});
  EXPECT_EQ(report(sync(true)), "applied 0 archived 0 deleted 0 notReady 0");

  // A failure of the merge is remembered too.
  save(plain_product("X", {"X-1"}));
  crateholm.publish({crateholm.entry("peer-two", product(plain_product("Both", {"CAP-1", "X-1"})), now_ms() + 60'000)});
  EXPECT_EQ(sync_failure(true), "productSync.conflict");
  {
    auto& remembered = ps::product_change_token();
    std::lock_guard lock(remembered.lock);
    ASSERT_TRUE(remembered.failure);
    EXPECT_EQ(remembered.failure->message, "productSync.conflict");
  }
  EXPECT_EQ(sync_failure(true), "productSync.conflict");
}

// An automatic run that answers idle remembers it, so the next one reads no
// snapshot; and it writes nothing.
TEST_F(ProductSyncRunTest, AnIdleAutomaticRunReadsNoSnapshotAndWritesNothing) {
  bind_both();
  mode("live");
  // Gives a live run something to apply, so that idle cannot come from an empty exchange.
  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})))});
  scoutfen.connect(true);  // its connection no longer carries this company
  // The clock is compared before and after as the measure of writing. The token kept by the run
  // must equal it as well, because that match is what stops the next automatic run.
  const auto before = ps::read_product_sync_clock(h.pool(), sandbox.folder(), h.data_dir(), company);
  ASSERT_TRUE(before);
  EXPECT_EQ(report(sync(true)), "idle");
  const auto after = ps::read_product_sync_clock(h.pool(), sandbox.folder(), h.data_dir(), company);
  EXPECT_EQ(*after, *before) << "nothing written";
  auto& remembered = ps::product_change_token();
  std::lock_guard lock(remembered.lock);
  EXPECT_EQ(remembered.token, *before) << "the next automatic run stops at the token";
  EXPECT_FALSE(remembered.failure);
}

TEST_F(ProductSyncRunTest, ACatalogueChangeDuringTheRunPublishesNothing) {
  bind_both();
  save(plain_product("Shirt", {"SH-1"}));
  const auto published = crateholm.read_tallowen_snapshot();
  cmd::AppState& state = h.state();
  const ps::ExchangeFolder folder = sandbox.folder();
  ps::ProductChangeToken remembered;
  // The last member is a callback the run calls while it works; here it renames the item behind
  // the run's back, so what was read no longer matches the catalogue.
  const ps::ProductSyncRun run{*state.pool, state.data_dir, folder, company, false,
                               [&] { sql_run(h, "UPDATE items SET name = 'Edited' WHERE company_id = ?", company); }};
  auto answer = ps::run_product_sync(run, remembered);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "productSync.revisionConflict");
  // The snapshot file is still that of the binding run and no entry is stored. The token stays
  // empty too, so this failure is not remembered as a result to repeat.
  EXPECT_EQ(crateholm.read_tallowen_snapshot(), published);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_sync_entries WHERE company_id = ?"), 0);
  EXPECT_FALSE(remembered.token);
}

TEST_F(ProductSyncRunTest, ARelinkedProductKeepsItsIdentity) {
  bind_both();
  const std::string old_id = save(plain_product("Shirt", {"SH-1", "SH-2"}));
  sync();
  const Entry before = crateholm.read_tallowen_snapshot()->entries.at(0);
  const auto revision = sql_value<std::int64_t>(h, "SELECT revision FROM items WHERE id = ?", old_id);
  // Saving the plain product as one with variants gives it a different local item, as the last
  // checks show. The syncId has to survive that, or the peers would see one product vanish and
  // another appear.
  answer("save", {{"itemId", old_id}, {"expectedRevision", revision},
                  {"product", standard_with_children("Shirt", "SH", 3, 4)}});
  EXPECT_EQ(sync_failure(), "ok");
  const auto after = crateholm.read_tallowen_snapshot();
  ASSERT_EQ(after->entries.size(), 1u);
  EXPECT_EQ(after->entries[0].sync_id, before.sync_id);
  EXPECT_NE(after->entries[0].local_id, old_id);
  EXPECT_TRUE(after->entries[0].product.standard);
}

// A peer that republishes what it reads of ours, as soon as it changes: the
// exchange settles, and automatic runs fall idle.
TEST_F(ProductSyncRunTest, AnEchoingPeerSettlesAfterTwoRounds) {
  bind_both();
  mode("live");
  save(plain_product("Shirt", {"SH-1"}));
  save(standard_with_children("Mug", "MUG", 5000, 7000));
  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})))});
  // The last snapshot of ours that was echoed. Comparing with it stops the echo when nothing new
  // was published; otherwise the peer would rewrite its file every round.
  std::optional<products::Snapshot> echoed;
  auto echo = [&] {
    auto ours = crateholm.read_tallowen_snapshot();
    if (!ours || ours == echoed) return false;
    echoed = ours;
    std::vector<Entry> entries = ours->entries;
    // A peer has local ids of its own. The rest of the entry is repeated unchanged, so syncId,
    // source and time tie with ours and no echoed entry is newer.
    for (Entry& e : entries) e.local_id = "crate-" + e.sync_id;
    crateholm.publish(entries);
    return true;
  };
  std::vector<std::string> rounds;
  for (int round = 0; round < 5; ++round) {
    // Round 0 applies the cap and publishes, and the echo then changes crateholm's file, so round
    // 1 has something to look at again. By round 2 neither side finds a change.
    rounds.push_back(report(sync(true)));
    if (!echo()) rounds.back() += " (no echo)";
  }
  EXPECT_EQ(rounds[2], "idle (no echo)") << ::testing::PrintToString(rounds);
  EXPECT_EQ(rounds[4], "idle (no echo)");
}


// The stored entries are written only where their text changes: a run with
// nothing changed writes none, and an edit rewrites only its product's.
TEST_F(ProductSyncRunTest, ARunRewritesOnlyTheEntriesThatChanged) {
  bind_both();
  const std::string shirt = save(plain_product("Shirt", {"SH-1"}));
  save(standard_with_children("Mug", "MUG", 5000, 7000));
  // Stores the first version of the entries before the triggers exist, so the table below records
  // later writes alone.
  sync();
  sql_run(h, "CREATE TABLE entry_writes (sync_id TEXT NOT NULL)");
  sql_run(h,
          "CREATE TRIGGER entry_written_insert AFTER INSERT ON product_sync_entries BEGIN INSERT INTO "
          "entry_writes VALUES (NEW.sync_id); END");
  sql_run(h,
          "CREATE TRIGGER entry_written_update AFTER UPDATE ON product_sync_entries BEGIN INSERT INTO "
          "entry_writes VALUES (NEW.sync_id); END");
  const auto writes = [&] { return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM entry_writes"); };

  EXPECT_EQ(report(sync()), "applied 0 archived 0 deleted 0 notReady 2");
  EXPECT_EQ(writes(), 0) << "nothing changed";

  sql_run(h, "UPDATE items SET name = 'Renamed shirt' WHERE id = ?", shirt);
  sync();
  const std::string shirt_sync_id =
      sql_value<std::string>(h, "SELECT sync_id FROM product_sync_entries WHERE product_id = ?", shirt);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM entry_writes WHERE sync_id <> ?", shirt_sync_id), 0);
  EXPECT_GE(writes(), 1);
  const auto stored = ps::parse_stored_entry(
      sql_value<std::string>(h, "SELECT entry_json FROM product_sync_entries WHERE product_id = ?", shirt));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->product.name, "Renamed shirt");
  const auto published = crateholm.read_tallowen_snapshot();
  ASSERT_TRUE(published);
  const auto shirt_entry = std::ranges::find(published->entries, shirt, &Entry::local_id);
  ASSERT_NE(shirt_entry, published->entries.end());
  EXPECT_EQ(*shirt_entry, *stored) << "the stored entry is the published one";
}

// Runs take a snapshot file whose bytes they read or wrote before as they
// found it then; once its bytes change it is read and checked again, so the
// own file replaced by another company's or by text that does not read stops
// the run, and put back as published lets it through.
TEST_F(ProductSyncRunTest, ChangedBytesOfTheOwnSnapshotAreCheckedAgain) {
  bind_both();
  save(plain_product("Shirt", {"SH-1"}));
  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})))});
  EXPECT_EQ(sync_failure(), "ok");
  EXPECT_EQ(sync_failure(), "ok") << "the same files again";
  // Kept as the base of the cases: one changes its business id alone, so the file still reads well
  // and is refused for its owner, and the last writes it back as it was.
  const auto published = crateholm.read_tallowen_snapshot();
  ASSERT_TRUE(published);
  products::Snapshot elsewhere = *published;
  elsewhere.business_id = "another-company";
  const files::ExchangeFile own = ps::product_snapshot_path(sandbox.folder(), ps::own_app_id);
  const struct {
    std::string name;
    std::function<Status()> change;
    std::string expected;
  } cases[] = {
      {"another company's", [&] { return ps::write_product_snapshot(own, elsewhere); }, "productSync.otherCompany"},
      {"not JSON", [&] { return ps::write_product_snapshot_text(own, "{not json"); }, "productSync.invalidImport"},
      {"as published", [&] { return ps::write_product_snapshot(own, *published); }, "ok"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.change()) << c.name;
    EXPECT_EQ(sync_failure(), c.expected) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = 'Cap'"), 1);
}

// A run that finds nothing to take from the peers changes nothing of the
// catalogue: the stock it applies again is already there, so the product
// sync clock stays where it was and the next automatic run is idle.
TEST_F(ProductSyncRunTest, ARunWithNothingToApplyLeavesTheClock) {
  bind_both();
  mode("live");
  save(standard_with_children("Mug", "MUG", 5000, 7000));
  save(plain_product("Shirt", {"SH-1"}));
  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})))});
  sync();
  const auto clock = [&] { return sql_value<std::int64_t>(h, "SELECT revision FROM product_sync_clock WHERE id = 1"); };
  const std::int64_t before = clock();
  // A manual run answers with counts and not with idle even when nothing changed. If it moved the
  // revision all the same, the automatic run after it would find a change and could not be idle.
  EXPECT_EQ(report(sync()), "applied 0 archived 0 deleted 0 notReady 1");
  EXPECT_EQ(clock(), before);
  EXPECT_EQ(report(sync(true)), "idle");
}

// A manual run after one that applied a peer's products takes the listing
// and the stored entries its predecessor left, and answers, writes and
// stores what a run that reads and projects everything anew does.
TEST_F(ProductSyncRunTest, ARunTakingWhatTheLastOneLeftDoesWhatAFreshOneDoes) {
  bind_both();
  const std::string shirt = save(plain_product("Shirt", {"SH-1"}));
  save(standard_with_children("Mug", "MUG", 5000, 7000));
  sync();
  crateholm.publish({crateholm.entry("peer-shirt", product(plain_product("Shirt v2", {"SH-1"})), now_ms() + 60'000),
                     crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})))});
  EXPECT_EQ(report(sync()), "applied 2 archived 0 deleted 0 notReady 1");
  sql_run(h, "UPDATE items SET description = 'Cotton' WHERE id = ?", shirt);
  sync();  // the listing projected anew after the change, the stored entries read anew

  // One line per entry, sorted by syncId in the inner query so that two readings can be compared
  // as text.
  const auto stored_rows = [&] {
    return sql_value<std::string>(h,
                                  "SELECT group_concat(sync_id || '=' || entry_json, char(10)) FROM (SELECT * FROM "
                                  "product_sync_entries WHERE company_id = ? ORDER BY sync_id)",
                                  company);
  };
  const files::ExchangeFile own = ps::product_snapshot_path(sandbox.folder(), ps::own_app_id);
  const auto own_text = [&] { return product_sync_testing::slurp(own.path()); };
  const std::string with_memo = sync().dump();
  const std::string rows = stored_rows();
  const std::string text = own_text();
  cmd::AppState& state = h.state();
  const ps::ExchangeFolder folder = sandbox.folder();
  // An empty token is what makes the next run fresh: it has no listing, stored entries or
  // snapshots to fall back on.
  ps::ProductChangeToken fresh;
  auto anew = ps::run_product_sync(ps::ProductSyncRun{*state.pool, state.data_dir, folder, company, false}, fresh);
  ASSERT_TRUE(anew) << anew.error().message;
  EXPECT_EQ(json::to_json_value(*anew).dump(), with_memo);
  EXPECT_EQ(stored_rows(), rows);
  EXPECT_EQ(own_text(), text);
}

// A run with nothing changed takes what the last one left: the peer
// snapshot as checked then, the catalogue listing as projected and the
// stored entries as written. A peer's new snapshot and a catalogue edit are
// still taken by the next run.
TEST_F(ProductSyncRunTest, ARunWithNothingChangedReadsNothingAgain) {
  bind_both();
  const std::string shirt = save(plain_product("Shirt", {"SH-1"}));
  save(standard_with_children("Mug", "MUG", 5000, 7000));
  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})))});
  sync();
  // The first run applies the cap and so changes the catalogue; the second leaves a memory that
  // matches it.
  sync();
  const std::string peer_key = ps::product_snapshot_path(sandbox.folder(), "crateholm").path().string();
  // What the runs keep, by identity: the checked peer snapshot, each listed
  // product and each stored entry.
  const auto kept = [&] {
    ps::ProductChangeToken& remembered = ps::product_change_token();
    std::vector<const void*> held;
    {
      std::lock_guard lock(remembered.lock);
      held.push_back(remembered.snapshots.at(peer_key).snapshot.get());
    }
    for (const auto& listed : remembered.local.listing) held.push_back(listed.product.get());
    for (const auto& [sync_id, stored] : remembered.local.stored) held.push_back(stored.entry.get());
    return held;
  };
  // The addresses are compared and not followed. Equal addresses mean that the same objects are
  // still held, where reading again would have put new ones in their place.
  const std::vector<const void*> before = kept();
  ASSERT_EQ(before.size(), 1u + 3 + 3) << "the peer's snapshot, three listed products, three stored entries";
  EXPECT_EQ(report(sync()), "applied 0 archived 0 deleted 0 notReady 1");
  EXPECT_EQ(kept(), before);

  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cap v2", {"CAP-1"})), now_ms() + 60'000)});
  EXPECT_EQ(report(sync()), "applied 1 archived 0 deleted 0 notReady 1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = 'Cap v2'"), 1);
  sql_run(h, "UPDATE items SET name = 'Shirt v2' WHERE id = ?", shirt);
  sync();
  const auto published = crateholm.read_tallowen_snapshot();
  ASSERT_TRUE(published);
  const auto shirt_entry = std::ranges::find(published->entries, shirt, &Entry::local_id);
  ASSERT_NE(shirt_entry, published->entries.end());
  EXPECT_EQ(shirt_entry->product.name, "Shirt v2");
}

// A snapshot file rewritten so soon after the last run, at the same size,
// that its status shows nothing (as on a file system with coarse times) is
// still taken as it now is: a peer's new products are applied, and the own
// file overwritten by someone else is published again.
TEST_F(ProductSyncRunTest, ARewriteTheFileStatusDoesNotShowIsTaken) {
  bind_both();
  save(plain_product("Shirt", {"SH-1"}));
  crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cap", {"CAP-1"})))});
  sync();
  sync();
  {
    // In this scope the status of crateholm's file appears unchanged, so the run has to notice the
    // rewrite some other way. "Cop" for "Cap" keeps the name at the same length.
    files::ScopedSteadyExchangeLook steady(ps::product_snapshot_path(sandbox.folder(), "crateholm"));
    crateholm.publish({crateholm.entry("peer-cap", product(plain_product("Cop", {"CAP-1"})), now_ms() + 60'000)});
    EXPECT_EQ(report(sync()), "applied 1 archived 0 deleted 0 notReady 1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE company_id = ? AND name = 'Cop'"), 1);
  }
  const auto published = crateholm.read_tallowen_snapshot();
  ASSERT_TRUE(published);
  products::Snapshot overwritten = *published;
  // Still a snapshot of this company, just without entries, so it passes the ownership check and
  // the run is not stopped but publishes again.
  overwritten.entries.clear();
  const files::ExchangeFile own = ps::product_snapshot_path(sandbox.folder(), ps::own_app_id);
  files::ScopedSteadyExchangeLook steady(own);
  ASSERT_TRUE(ps::write_product_snapshot(own, overwritten));
  EXPECT_EQ(sync_failure(), "ok");
  EXPECT_EQ(crateholm.read_tallowen_snapshot(), published);
}

}  // namespace
}  // namespace tallowen::testing::product_sync
