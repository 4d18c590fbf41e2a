// The product exchange folder: reading the settings, connection and snapshot
// files strictly and within their limits (hostile files refused at once),
// replacing them atomically, and the check of a peer's snapshot.

#include "application/product_sync/exchange.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "application/product_sync/scripted_peer.hpp"
#include "domain/products/valid_products.hpp"

namespace tallowen::product_sync {
namespace {

namespace fs = std::filesystem;
using testing::ProductExchangeSandbox;
using testing::ScriptedPeer;
using testing::product_sync_testing::slurp;

// Errors other than product errors are folded into one text, because their wording may depend on
// the system.
std::string outcome_key(const AppError& error) {
  return error.kind == AppError::Kind::Product ? error.message : "file error";
}

template <class T>
std::string outcome(const Result<T>& result) {
  // Only success is looked at, so a missing file, which reads as an empty optional, counts as "ok"
  // too.
  return result ? "ok" : outcome_key(result.error());
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  return names;
}

// The member order matters: members are initialised from top to bottom, the folder comes from the
// sandbox and both files come from the folder.
class ProductExchangeTest : public ::testing::Test {
 protected:
  ProductExchangeSandbox sandbox;
  ExchangeFolder folder = sandbox.folder();
  files::ExchangeFile settings = own_settings_file(folder);
  files::ExchangeFile connection = connection_file_path(folder, "crateholm");
};

// A connection file is named after both applications in alphabetical order, so both sides arrive
// at the same name. "crateholm" and "scoutfen" sort before "tallowen" and "zeta" after it;
// "tallowe" is a prefix of "tallowen" and therefore comes first.
TEST_F(ProductExchangeTest, PathsOfTheFolder) {
  EXPECT_EQ(folder.path(), files::maker_folder() / "ProductSync" / "v2");
  EXPECT_EQ(settings.path(), folder.path() / "settings" / "tallowen.json");
  EXPECT_EQ(connection.path(), folder.path() / "connections" / "crateholm--tallowen.json");
  EXPECT_EQ(connection_file_path(folder, "scoutfen").path(), folder.path() / "connections" / "scoutfen--tallowen.json");
  EXPECT_EQ(connection_file_path(folder, "zeta").path(), folder.path() / "connections" / "tallowen--zeta.json");
  EXPECT_EQ(connection_file_path(folder, "tallowe").path(), folder.path() / "connections" / "tallowe--tallowen.json");
  EXPECT_EQ(product_snapshot_path(folder, "crateholm").path(), folder.path() / "snapshots" / "crateholm.json");
}

// Missing keys are fine and take their defaults, but unknown keys, repeated keys and wrong types
// are refused. Null is allowed for businessId and lastSyncAt, not for mode.
TEST_F(ProductExchangeTest, SettingsFilesReadStrictly) {
  struct Case {
    std::string text;
    std::string expected;  // "ok" or the key
  };
  // lastSyncAt must be written as an integer that fits 64 signed bits. The lowest value passes,
  // and 9223372036854775808 is one above the highest. 1e3 is refused although it equals 1000. A
  // byte order mark, a second document or an empty file is refused as well.
  const std::vector<Case> cases = {
      {"{}", "ok"},
      {" \t\r\n{\"mode\":\"Live\",\"businessId\":null,\"lastSyncAt\":null}\n", "ok"},
      {R"({"lastSyncAt":-9223372036854775808})", "ok"},
      {R"({"mode":"manual","extra":1})", "productSync.invalidImport"},
      {R"({"lastSyncAt":1.5})", "productSync.invalidImport"},
      {R"({"lastSyncAt":1e3})", "productSync.invalidImport"},
      {R"({"lastSyncAt":9223372036854775808})", "productSync.invalidImport"},
      {R"({"mode":"live","mode":"manual"})", "productSync.invalidImport"},
      {R"({"mode":null})", "productSync.invalidImport"},
      {R"({"businessId":7})", "productSync.invalidImport"},
      {R"(["live"])", "productSync.invalidImport"},
      {"", "productSync.invalidImport"},
      {"\xEF\xBB\xBF{}", "productSync.invalidImport"},
      {"{} {}", "productSync.invalidImport"},
      {"null", "productSync.invalidImport"},
  };
  for (const Case& c : cases) {
    ScriptedPeer::write(settings.path(), c.text);
    EXPECT_EQ(outcome(read_product_sync_settings(settings)), c.expected) << c.text;
  }
  ScriptedPeer::write(settings.path(), "{}");
  // An empty object gives the default settings, which is a different answer from no settings at
  // all.
  EXPECT_EQ(*read_product_sync_settings(settings), ProductSyncSettings{});
  fs::remove(settings.path());
  // A missing file is no error: the read succeeds with an empty optional. The same holds below
  // when the whole folder is gone.
  EXPECT_EQ(*read_product_sync_settings(settings), std::nullopt);
  fs::remove_all(folder.path());
  EXPECT_EQ(*read_product_sync_settings(settings), std::nullopt);
}

// Unlike the settings, a connection file has no defaults: both enabled and businesses must be
// present.
TEST_F(ProductExchangeTest, ConnectionFilesReadStrictlyAndWriteBackInKeyOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"enabled":true,"businesses":{}})", "ok"},
      {R"({"enabled":true})", "productSync.invalidImport"},
      {R"({"businesses":{}})", "productSync.invalidImport"},
      {R"({"enabled":"true","businesses":{}})", "productSync.invalidImport"},
      {R"({"enabled":true,"businesses":{"tallowen":1}})", "productSync.invalidImport"},
      {R"({"enabled":true,"businesses":{},"note":""})", "productSync.invalidImport"},
      {R"({"enabled":true,"enabled":false,"businesses":{}})", "productSync.invalidImport"},
  };
  for (const auto& [text, expected] : cases) {
    ScriptedPeer::write(connection.path(), text);
    EXPECT_EQ(outcome(read_connection_file(connection)), expected) << text;
  }
  // Inside businesses a repeated key is accepted and the last one wins, so "tallowen" becomes "b".
  // At the top level a repeated key is refused, as in the cases above.
  ScriptedPeer::write(connection.path(),
                      R"({"businesses":{"tallowen":"a","zz":"z","crateholm":"c","tallowen":"b"},"enabled":true})");
  auto read = read_connection_file(connection);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->businesses.at("tallowen"), "b");
  ASSERT_TRUE(write_product_connection(connection, **read));
  // The order of the input is not kept: enabled is written first, and the businesses follow sorted
  // by key.
  EXPECT_EQ(slurp(connection.path()), R"({"enabled":true,"businesses":{"crateholm":"c","tallowen":"b","zz":"z"}})");
}

// The file is written beside its target and then renamed over it, so a reader sees either the old
// text or the new one, never half of each.
TEST_F(ProductExchangeTest, WritesReplaceWholeFilesPrivatelyAndLeaveNoTemporaryFile) {
  ASSERT_TRUE(write_product_sync_settings(settings, ProductSyncSettings{}));
  EXPECT_EQ(slurp(settings.path()), R"({"mode":"manual","businessId":null,"lastSyncAt":null})");
  struct stat before {};
  ASSERT_EQ(::stat(settings.path().c_str(), &before), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(before.st_mode & 0777, 0600u);

  ASSERT_TRUE(write_product_sync_settings(settings, ProductSyncSettings{"live", "company-\xE2\x82\xAC", 42}));
  EXPECT_EQ(slurp(settings.path()), "{\"mode\":\"live\",\"businessId\":\"company-\xE2\x82\xAC\",\"lastSyncAt\":42}");
  struct stat after {};
  ASSERT_EQ(::stat(settings.path().c_str(), &after), 0);
  // The old file still exists while the new one is being written, so the two cannot share an
  // inode. An equal number would mean the old file was overwritten.
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename, not written in place";
  EXPECT_EQ(names_in(settings.path().parent_path()), std::vector<std::string>{"tallowen.json"});
  EXPECT_EQ(**read_product_sync_settings(settings), (ProductSyncSettings{"live", "company-\xE2\x82\xAC", 42}));

  // A text that is not UTF-8 cannot be encoded; nothing is written.
  EXPECT_EQ(outcome_key(write_product_sync_settings(settings, ProductSyncSettings{"\xFF", {}, {}}).error()),
            "productSync.failed");
  // The failed write must leave the previous settings readable and unchanged.
  EXPECT_EQ(**read_product_sync_settings(settings), (ProductSyncSettings{"live", "company-\xE2\x82\xAC", 42}));
}

TEST_F(ProductExchangeTest, AFailedReplaceRemovesItsTemporaryFileAndKeepsTheTarget) {
  // A folder with content where the file should be: the rename fails.
  fs::create_directories(settings.path() / "kept");
  // A file cannot be renamed over a directory, so the write gets as far as its last step and has
  // to clean up after itself.
  const auto written = write_product_sync_settings(settings, ProductSyncSettings{});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, AppError::Kind::File);
  // The one name left is the planted directory; a forgotten temporary file would be listed next to
  // it.
  EXPECT_EQ(names_in(settings.path().parent_path()), std::vector<std::string>{"tallowen.json"});
  EXPECT_TRUE(fs::is_directory(settings.path() / "kept"));
}

// The two error keys show how far the read came: one byte over the cap gives the limit error,
// while a file of exactly the cap passes the size check and fails on its content.
TEST_F(ProductExchangeTest, SizeIsCheckedBeforeReadingAndTheSameCapBoundsWrites) {
  const auto snapshot = product_snapshot_path(folder, "crateholm");
  ScriptedPeer::plant_sized_file(snapshot.path(), max_exchange_file_bytes + 1);
  EXPECT_EQ(outcome(read_product_snapshot(snapshot)), "productSync.limit");
  ScriptedPeer::plant_sized_file(snapshot.path(), max_exchange_file_bytes);
  EXPECT_EQ(outcome(read_product_snapshot(snapshot)), "productSync.invalidImport");  // read, then refused

  // The business name alone fills the cap, so the JSON around it pushes the text over. The write
  // is refused before a file appears.
  products::Snapshot huge{2, "tallowen", "b", std::string(max_exchange_file_bytes, 'x'), {}};
  const auto own = product_snapshot_path(folder, "tallowen");
  EXPECT_EQ(outcome_key(write_product_snapshot(own, huge).error()), "productSync.limit");
  EXPECT_FALSE(fs::exists(own.path()));
}

// Three things that are not regular files stand where files are expected: a link, a FIFO and a
// directory. The link leads to a valid connection file, so only the link itself can be the reason
// for refusing it.
TEST_F(ProductExchangeTest, HostileFilesFailAtOnceAsFileErrors) {
  fs::create_directories(folder.path() / "elsewhere");
  ScriptedPeer::write(folder.path() / "elsewhere" / "c.json", R"({"enabled":true,"businesses":{}})");
  ScriptedPeer::plant_link(connection.path(), folder.path() / "elsewhere" / "c.json");
  ScriptedPeer::plant_fifo(settings.path());
  fs::create_directories(product_snapshot_path(folder, "scoutfen").path());
  // Opening a FIFO for reading normally waits until a writer comes, hence the time limit on the
  // three reads.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(outcome(read_connection_file(connection)), "file error");
  EXPECT_EQ(outcome(read_product_sync_settings(settings)), "file error");
  EXPECT_EQ(outcome(read_product_snapshot(product_snapshot_path(folder, "scoutfen"))), "file error");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "a FIFO must not block";

  // A linked folder on the way is refused too.
  fs::remove_all(folder.path() / "snapshots");
  ScriptedPeer::plant_link(folder.path() / "snapshots", folder.path() / "elsewhere");
  // The linked folder does contain c.json. Had the link been followed, the read would have failed
  // on the content with productSync.invalidImport and not as a file error.
  EXPECT_EQ(outcome(read_product_snapshot(product_snapshot_path(folder, "c"))), "file error");
}

// The version is checked in two stages. Reading accepts a number that fits one byte, so 3 reads
// and is refused later by the peer check, while 256 already fails to read.
TEST_F(ProductExchangeTest, SnapshotsRoundTripAndVersionsOutsideAByteDoNotRead) {
  const auto own = product_snapshot_path(folder, "tallowen");
  products::Snapshot snapshot{2, "tallowen", "company-1", "Shop", {}};
  snapshot.entries.push_back(products::Entry{"item-1", "sync-1", "tallowen", 5, "active",
                                             products::testing::valid_full_product()});
  ASSERT_TRUE(write_product_snapshot(own, snapshot));
  EXPECT_EQ(**read_product_snapshot(own), snapshot);
  EXPECT_TRUE(slurp(own.path()).starts_with(R"({"version":2,"appId":"tallowen","businessId":"company-1")"));

  ScriptedPeer::write(own.path(), R"({"version":3,"appId":"a","businessId":"b","businessName":"c","entries":[]})");
  auto three = read_product_snapshot(own);
  ASSERT_TRUE(three && *three);
  // The application id matches and there are no entries, which leaves the version as the reason
  // for the refusal.
  EXPECT_EQ(outcome(validate_peer_snapshot(**three, "a")), "productSync.invalidImport");
  ScriptedPeer::write(own.path(), R"({"version":256,"appId":"a","businessId":"b","businessName":"c","entries":[]})");
  EXPECT_EQ(outcome(read_product_snapshot(own)), "productSync.invalidImport");
  // businessName is missing here, and a snapshot has no default for it.
  ScriptedPeer::write(own.path(), R"({"version":2,"appId":"a","businessId":"b","entries":[]})");
  EXPECT_EQ(outcome(read_product_snapshot(own)), "productSync.invalidImport");
}

// The result has one place per peer in fixed order, crateholm first and scoutfen second. A peer
// without a connection file leaves its place empty and is not an error.
TEST_F(ProductExchangeTest, ConnectionsOfBothPeersInOrderAndTheFirstFailureEnds) {
  ScriptedPeer scoutfen(sandbox, "scoutfen");
  scoutfen.connect(true);
  auto both = read_peer_connections(folder);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_FALSE((*both)[0]);
  EXPECT_TRUE((*both)[1] && (*both)[1]->enabled);
  // One unreadable file fails the whole result, although scoutfen's connection is still good.
  ScriptedPeer(sandbox, "crateholm").write_connection_text("{");
  EXPECT_EQ(outcome(read_peer_connections(folder)), "productSync.invalidImport");
}

// --- the check of a peer's snapshot ----------------------------------------

constexpr std::int64_t now_ms = 1'800'000'000'000;

// Starts from a valid product and changes only the first variant's SKU, so entries with different
// SKUs and sync ids do not clash with each other.
products::Entry entry_of(std::string sync_id, std::string sku, std::int64_t updated_at = now_ms) {
  products::Product product = products::testing::valid_full_product();
  product.variants.front().sku = std::move(sku);
  return products::Entry{"l", std::move(sync_id), "crateholm", updated_at, "active", std::move(product)};
}

products::Snapshot snapshot_of(std::vector<products::Entry> entries) {
  return products::Snapshot{2, "crateholm", "b", "Crates", std::move(entries)};
}

// Each case makes one change to a valid snapshot of two entries, so the key it expects belongs to
// that rule alone.
TEST(ProductPeerSnapshot, EachRuleWithItsKey) {
  struct Case {
    const char* name;
    std::function<void(products::Snapshot&)> change;
    const char* expected;
  };
  // Entries may be dated at most 300000 ms, or five minutes, ahead of the clock, which leaves room
  // for clocks that differ a little. "AB-1" and "ab 1" count as the same SKU, so letter case and
  // the separator do not tell SKUs apart. Errors inside a product keep their own key instead of
  // turning into productSync.invalidImport.
  const std::vector<Case> cases = {
      {"valid", [](products::Snapshot&) {}, "ok"},
      {"version 1", [](products::Snapshot& s) { s.version = 1; }, "productSync.invalidImport"},
      {"other application", [](products::Snapshot& s) { s.app_id = "scoutfen"; }, "productSync.invalidImport"},
      {"empty business", [](products::Snapshot& s) { s.business_id = ""; }, "productSync.invalidImport"},
      {"no entries", [](products::Snapshot& s) { s.entries.clear(); }, "ok"},
      {"sync id 120 bytes", [](products::Snapshot& s) { s.entries[0].sync_id = std::string(120, 's'); }, "ok"},
      {"sync id 121 bytes", [](products::Snapshot& s) { s.entries[0].sync_id = std::string(121, 's'); }, "productSync.invalidImport"},
      {"sync id empty", [](products::Snapshot& s) { s.entries[0].sync_id = ""; }, "productSync.invalidImport"},
      {"sync id twice", [](products::Snapshot& s) { s.entries[1].sync_id = s.entries[0].sync_id; }, "productSync.invalidImport"},
      {"updated now + 5 min", [](products::Snapshot& s) { s.entries[0].updated_at = now_ms + 300000; }, "ok"},
      {"updated now + 5 min + 1 ms", [](products::Snapshot& s) { s.entries[0].updated_at = now_ms + 300001; }, "productSync.invalidImport"},
      {"updated 0", [](products::Snapshot& s) { s.entries[0].updated_at = 0; }, "ok"},
      {"updated -1", [](products::Snapshot& s) { s.entries[0].updated_at = -1; }, "productSync.invalidImport"},
      {"source postlark", [](products::Snapshot& s) { s.entries[0].source_app = "postlark"; }, "productSync.invalidImport"},
      {"source tallowen", [](products::Snapshot& s) { s.entries[0].source_app = "tallowen"; }, "ok"},
      {"state deleted", [](products::Snapshot& s) { s.entries[0].state = "deleted"; }, "ok"},
      {"state gone", [](products::Snapshot& s) { s.entries[0].state = "gone"; }, "productSync.invalidImport"},
      {"SKUs AB-1 and ab 1", [](products::Snapshot& s) { s.entries[0].product.variants[0].sku = "AB-1"; s.entries[1].product.variants[0].sku = "ab 1"; }, "productSync.conflict"},
      {"product invalid", [](products::Snapshot& s) { s.entries[1].product.name = ""; }, "productSync.invalid"},
      {"image invalid", [](products::Snapshot& s) { s.entries[1].product.images = {products::Image{{}, "a", "image/gif", {1}}}; }, "productSync.imageInvalid"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that no change carries over to the next.
    products::Snapshot snapshot = snapshot_of({entry_of("s1", "A-1"), entry_of("s2", "A-2")});
    c.change(snapshot);
    EXPECT_EQ(outcome(validate_peer_snapshot(snapshot, "crateholm", [] { return now_ms; })), c.expected) << c.name;
  }
}

// 10000 entries are accepted and 10001 are refused. Sync ids and SKUs all differ, so the rules on
// repeats cannot be what refuses the last one.
TEST(ProductPeerSnapshot, EntryCountLimit) {
  std::vector<products::Entry> entries;
  for (int i = 0; i < 10000; ++i) entries.push_back(entry_of("s" + std::to_string(i), "SKU" + std::to_string(i)));
  products::Snapshot snapshot = snapshot_of(entries);
  EXPECT_TRUE(validate_peer_snapshot(snapshot, "crateholm", [] { return now_ms; }));
  snapshot.entries.push_back(entry_of("s-last", "LAST"));
  EXPECT_EQ(outcome(validate_peer_snapshot(snapshot, "crateholm", [] { return now_ms; })), "productSync.invalidImport");
}

TEST(ProductPeerSnapshot, ProductsWithoutAStandardPartKeepTheirFirstPlainPicture) {
  // The first picture belongs to variant "A-1" and is skipped, "first.png" is kept and
  // "second.png" is dropped. The standard product in the same snapshot keeps its three pictures.
  products::Entry plain = entry_of("s1", "A-1");
  plain.product.images = {products::testing::png_image("v.png", "A-1"), products::testing::png_image("first.png"),
                          products::testing::png_image("second.png")};
  products::Entry standard{"l", "s2", "crateholm", now_ms, "active", products::testing::valid_standard_product()};
  const auto checked = validate_peer_snapshot(snapshot_of({plain, standard}), "crateholm", [] { return now_ms; });
  ASSERT_TRUE(checked) << checked.error().message;
  // The trimming shows in the snapshot that the check returns, so callers should go on with that
  // result and not with the one they passed in.
  ASSERT_EQ(checked->entries[0].product.images.size(), 1u);
  EXPECT_EQ(checked->entries[0].product.images[0].display_name, "first.png");
  EXPECT_EQ(checked->entries[1].product.images.size(), 3u);

  // If all pictures belong to variants, none is left; a variant's picture does not step in for the
  // product's.
  products::Product all_variant = plain.product;
  all_variant.images = {products::testing::png_image("v.png", "A-1")};
  keep_first_product_image(all_variant);
  EXPECT_TRUE(all_variant.images.empty());
}

}  // namespace
}  // namespace tallowen::product_sync
