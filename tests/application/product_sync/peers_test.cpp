// Peer status and settings of product sync against scripted peers: what the
// report shows for each state of the exchange folder, what the settings
// change writes, what it refuses, and that a failing change leaves the
// connection and settings files agreeing.

#include "application/product_sync/peers.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "application/product_sync/scripted_peer.hpp"
#include "domain/products/valid_products.hpp"

namespace tallowen::product_sync {
namespace {

namespace fs = std::filesystem;
using testing::ProductExchangeSandbox;
using testing::ScriptedPeer;
using testing::product_sync_testing::slurp;

// The company the calls act for unless a test passes another one. Ids such as "company-2" and
// "company-9" stand for a different company.
constexpr std::string_view company = "company-1";

// Product errors carry their message key as the message. Any other kind becomes "file error", so
// tests can tell refused content from a file that could not be read without depending on system
// error text.
std::string key_of(const AppError& error) { return error.kind == AppError::Kind::Product ? error.message : "file error"; }

// Calls the peer functions directly on an exchange folder, without the workspace command. In the
// report, crateholm is at index 0 and scoutfen at index 1.
class ProductPeersTest : public ::testing::Test {
 protected:
  // Has to stay the first member: the folder and both peers are initialised from it and are
  // destroyed before it.
  ProductExchangeSandbox sandbox;
  ExchangeFolder folder = sandbox.folder();
  ScriptedPeer crateholm{sandbox, "crateholm", "crate-biz", "Crate shop"};
  ScriptedPeer scoutfen{sandbox, "scoutfen", "scout-biz", "Scout leads"};
  // Counts calls of the callback handed to a settings change, which tells tests whether a change
  // went through to its end.
  int token_clears = 0;

  // A failing report is recorded with its message and answered as a null value, so tests that
  // expect an error call the detection function themselves.
  json::OJson status(std::string_view company_id = company) {
    auto report = detect_product_sync_peers(folder, company_id);
    EXPECT_TRUE(report) << report.error().message;
    return report ? json::to_json_value(*report) : json::OJson();
  }
  // Returns the error to the caller instead of failing the test, since many tests expect a
  // refusal. Leaving out the peer and the flag asks for a change of mode only.
  Result<json::OJson> settings(std::string mode, std::optional<std::string> peer = std::nullopt,
                               std::optional<bool> enabled = std::nullopt, std::string_view company_id = company) {
    auto report = change_product_sync_settings(folder, company_id,
                                               SettingsChange{std::move(mode), std::move(peer), enabled},
                                               [this] { ++token_clears; });
    if (!report) return fail(report.error());
    return json::to_json_value(*report);
  }
  // Publishes one entry with a valid product, which is enough for the peer to count as ready.
  void publish_valid(ScriptedPeer& peer) {
    peer.publish({peer.entry("sync-" + peer.id(), products::testing::valid_full_product())});
  }
  // Writes the settings file directly, which allows a binding to another company that the settings
  // call itself would refuse. The lastSyncAt of 77 is a marker that later checks look for to see
  // that the time is carried over.
  void bind_settings(std::string_view business_id) {
    ScriptedPeer::write(crateholm.own_settings_path(),
                        R"({"mode":"live","businessId":")" + std::string(business_id) + R"(","lastSyncAt":77})");
  }
};

TEST_F(ProductPeersTest, EmptyFolderReportsDefaults) {
  // Compares the whole text, so an added, renamed or missing member fails here. Without files
  // there is no binding, the mode is manual, and scopeMatches is true because no enabled
  // connection holds another company.
  EXPECT_EQ(status().dump(),
            R"({"businessId":null,"currentBusinessId":"company-1","lastSyncAt":null,"mode":"manual","peers":[)"
            R"({"businessName":null,"detected":false,"enabled":false,"id":"crateholm","ready":false,"scopeMatches":true},)"
            R"({"businessName":null,"detected":false,"enabled":false,"id":"scoutfen","ready":false,"scopeMatches":true}],)"
            R"("supported":true})");
  // Installing a peer does not create the exchange folder, so the existence check below still
  // speaks for the report alone.
  scoutfen.install();
  EXPECT_EQ(status()["peers"][1]["detected"], true);
  EXPECT_FALSE(fs::exists(folder.path())) << "the report writes nothing";
}

// The settings file may hold any mode text; the report answers the mode a run
// follows, one of the two the page offers, and leaves the file as it is.
TEST_F(ProductPeersTest, ReportsTheModeInEffectForAnyStoredModeText) {
  // Only the exact text "live" is reported as live. "Live", "automatic" and an empty mode are
  // reported as manual without an error.
  for (const auto& [stored, reported] : std::vector<std::pair<std::string, std::string>>{
           {"live", "live"}, {"manual", "manual"}, {"automatic", "manual"}, {"Live", "manual"}, {"", "manual"}}) {
    SCOPED_TRACE(stored);
    const std::string text = R"({"mode":")" + stored + R"("})";
    ScriptedPeer::write(crateholm.own_settings_path(), text);
    EXPECT_EQ(status()["mode"], reported);
    EXPECT_EQ(slurp(crateholm.own_settings_path()), text);
  }
}

TEST_F(ProductPeersTest, ReadinessFollowsTheSnapshotAndDetectionTheInstallation) {
  // The two peers are set up as opposites: crateholm is installed with an unreadable snapshot,
  // scoutfen has a valid snapshot and no installation. The name of the business comes with a
  // readable snapshot, so crateholm shows none.
  crateholm.publish_text("{not json");
  crateholm.install();
  publish_valid(scoutfen);
  auto report = status();
  EXPECT_EQ(report["peers"][0]["ready"], false);
  EXPECT_EQ(report["peers"][0]["detected"], true);
  EXPECT_EQ(report["peers"][0]["businessName"], nullptr);
  EXPECT_EQ(report["peers"][1]["ready"], true);
  EXPECT_EQ(report["peers"][1]["detected"], true) << "ready counts as detected without an installation";
  EXPECT_EQ(report["peers"][1]["businessName"], "Scout leads");

  // A snapshot that reads but fails its check, or is too large, or is a
  // FIFO, makes its peer not ready without failing the report.
  const std::vector<std::function<void()>> spoilers = {
      [&] { scoutfen.publish({scoutfen.entry("s", products::testing::valid_full_product(), -1)}); },
      [&] { ScriptedPeer::plant_sized_file(scoutfen.snapshot_path(), max_exchange_file_bytes + 1); },
      [&] {
        // The file left by the step before must go first, because a FIFO cannot be created on an
        // existing path.
        fs::remove(scoutfen.snapshot_path());
        ScriptedPeer::plant_fifo(scoutfen.snapshot_path());
      },
      [&] { fs::remove(scoutfen.snapshot_path()); },
  };
  // The steps build on each other and must keep their order: each one replaces what the one before
  // left at the snapshot path, and the last leaves nothing there.
  for (const auto& spoil : spoilers) {
    spoil();
    // Opening a FIFO for reading normally blocks until a writer appears. The time limit checks
    // that the report comes back without waiting for one.
    const auto started = std::chrono::steady_clock::now();
    report = status();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(report["peers"][1]["ready"], false);
    // Scoutfen was detected through its snapshot alone, so losing readiness takes detection away
    // too.
    EXPECT_EQ(report["peers"][1]["detected"], false);
    EXPECT_EQ(report["peers"][1]["businessName"], nullptr);
  }
}

TEST_F(ProductPeersTest, ScopeMatchesOnlyWhenAnEnabledConnectionHoldsThisCompanyOrNone) {
  struct Case {
    bool enabled;
    std::optional<std::string> tallowen_business;
    bool scope_matches;
  };
  // An enabled connection matches when it holds this company or none yet. The last case holds
  // "company-2" but is switched off, so its company is not held against it.
  const std::vector<Case> cases = {
      {true, std::nullopt, true}, {true, "company-1", true}, {true, "company-2", false}, {false, "company-2", true}};
  for (const Case& c : cases) {
    crateholm.connect(c.enabled, c.tallowen_business);
    auto report = status();
    EXPECT_EQ(report["peers"][0]["enabled"], c.enabled);
    EXPECT_EQ(report["peers"][0]["scopeMatches"], c.scope_matches) << c.tallowen_business.value_or("none");
  }
}

TEST_F(ProductPeersTest, SettingsAndConnectionFilesThatCannotBeReadFailTheReport) {
  // A binding to another company is no error for the report; it shows the bound and the current
  // company side by side.
  bind_settings("company-2");
  auto report = status();
  EXPECT_EQ(report["businessId"], "company-2");
  EXPECT_EQ(report["currentBusinessId"], "company-1");
  EXPECT_EQ(report["lastSyncAt"], 77);
  EXPECT_EQ(report["mode"], "live");

  // The closing brace is missing, so the file is read but does not parse, which is a product
  // error. The FIFO further down fails as a file and gives the other kind.
  crateholm.write_connection_text(R"({"enabled":true)");
  EXPECT_EQ(key_of(detect_product_sync_peers(folder, company).error()), "productSync.invalidImport");
  fs::remove(crateholm.connection_path());
  ScriptedPeer::plant_fifo(crateholm.connection_path());
  EXPECT_EQ(key_of(detect_product_sync_peers(folder, company).error()), "file error");
  // The FIFO has to go, or its failure could be mistaken for that of the settings file written
  // next, where lastSyncAt is refused because 1.5 is not a whole number.
  fs::remove(crateholm.connection_path());
  ScriptedPeer::write(crateholm.own_settings_path(), R"({"mode":"live","lastSyncAt":1.5})");
  EXPECT_EQ(key_of(detect_product_sync_peers(folder, company).error()), "productSync.invalidImport");
}

TEST_F(ProductPeersTest, SettingsRefuseWhatTheyCannotStore) {
  struct Case {
    std::string mode;
    std::optional<std::string> peer;
    std::optional<bool> enabled;
  };
  // A valid peer does not make up for an unknown mode, nor a valid mode for an unknown peer. Peer
  // ids are matched with exact case, and a peer named without the on/off flag is refused as well.
  const std::vector<Case> cases = {
      {"Live", std::nullopt, std::nullopt},
      {"auto", "crateholm", true},
      {"live", "postlark", true},
      {"live", "Crateholm", true},
      {"live", "crateholm", std::nullopt},
  };
  for (const Case& c : cases) {
    auto answer = settings(c.mode, c.peer, c.enabled);
    ASSERT_FALSE(answer) << c.mode;
    EXPECT_EQ(key_of(answer.error()), "productSync.invalid") << c.mode << " " << c.peer.value_or("-");
  }
  EXPECT_FALSE(fs::exists(folder.path())) << "a refused change writes nothing";
  EXPECT_EQ(token_clears, 0);
}

TEST_F(ProductPeersTest, SwitchingAPeerOnBindsTheCompanyInBothFiles) {
  // The switched-off connection already names the peer's own business. Switching on must add this
  // company beside that entry and keep it.
  crateholm.connect(false);
  publish_valid(crateholm);
  auto report = settings("live", "crateholm", true);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(crateholm.read_connection()->dump(),
            R"({"businesses":{"crateholm":"crate-biz","tallowen":"company-1"},"enabled":true})");
  // Compared as text, which also fixes the order of the members. lastSyncAt is null because there
  // was no settings file to take a time from.
  EXPECT_EQ(slurp(crateholm.own_settings_path()), R"({"mode":"live","businessId":"company-1","lastSyncAt":null})");
  // The callback runs once for the whole change, although two files were written.
  EXPECT_EQ(token_clears, 1);
  EXPECT_EQ((*report)["businessId"], "company-1");
  EXPECT_EQ((*report)["mode"], "live");
  EXPECT_EQ((*report)["peers"][0]["enabled"], true);
  EXPECT_EQ((*report)["peers"][0]["ready"], true);

  // Only the mode changes; lastSyncAt is kept.
  ScriptedPeer::write(crateholm.own_settings_path(), R"({"mode":"live","businessId":"company-1","lastSyncAt":99})");
  ASSERT_TRUE(settings("manual"));
  EXPECT_EQ(slurp(crateholm.own_settings_path()), R"({"mode":"manual","businessId":"company-1","lastSyncAt":99})");

  // A connection that already holds another company for tallowen.
  scoutfen.connect(false, "company-9");
  // The settings file is bound to this company, so the refusal comes from the connection file. It
  // applies even though that connection is switched off, and the stored company is not
  // overwritten.
  EXPECT_EQ(key_of(settings("live", "scoutfen", true).error()), "productSync.otherCompany");
  EXPECT_EQ(scoutfen.read_connection()->at("businesses").at("tallowen"), "company-9");
}

TEST_F(ProductPeersTest, BoundToAnotherCompanyOnlySwitchingOffPasses) {
  bind_settings("company-2");
  crateholm.connect(true, "company-2");
  // Only the file's presence matters here: it must be gone once the last connection is switched
  // off.
  ScriptedPeer::write(crateholm.own_snapshot_path(), "{}");
  // While the settings file is bound to another company, nothing may be switched on, neither the
  // peer that company uses nor a different one, and even a change of mode alone is refused.
  EXPECT_EQ(key_of(settings("live", "crateholm", true).error()), "productSync.otherCompany");
  EXPECT_EQ(key_of(settings("manual").error()), "productSync.otherCompany");
  EXPECT_EQ(key_of(settings("live", "scoutfen", true).error()), "productSync.otherCompany");

  // Switching off passes for a foreign binding and releases it. The connection loses its tallowen
  // entry but keeps the peer's, and businessId becomes null because no connection is left on. The
  // mode is taken over and lastSyncAt stays 77.
  auto report = settings("manual", "crateholm", false);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(crateholm.read_connection()->dump(), R"({"businesses":{"crateholm":"crate-biz"},"enabled":false})");
  EXPECT_EQ(slurp(crateholm.own_settings_path()), R"({"mode":"manual","businessId":null,"lastSyncAt":77})");
  EXPECT_FALSE(fs::exists(crateholm.own_snapshot_path())) << "the last connection off removes the own snapshot";
  EXPECT_EQ((*report)["businessId"], nullptr);

  // Switching off again with no snapshot left also passes.
  EXPECT_TRUE(settings("manual", "crateholm", false));
}

TEST_F(ProductPeersTest, TheBindingStaysWhileAnotherConnectionIsOn) {
  ASSERT_TRUE(settings("live", "crateholm", true));
  ASSERT_TRUE(settings("live", "scoutfen", true));
  // Written after both peers are on. Scoutfen stays on when crateholm goes off, so neither the
  // binding nor this snapshot may be removed.
  ScriptedPeer::write(crateholm.own_snapshot_path(), "{}");
  ASSERT_TRUE(settings("live", "crateholm", false));
  EXPECT_EQ(crateholm.read_tallowen_settings()->at("businessId"), "company-1");
  EXPECT_TRUE(fs::exists(crateholm.own_snapshot_path()));
}

TEST_F(ProductPeersTest, AFailureAfterTheConnectionIsWrittenPutsItBack) {
  bind_settings("company-1");
  crateholm.connect(true, "company-1");
  // Both files are kept as they were, because the change writes the connection before the step
  // that fails and must undo that write.
  const std::string connection_before = slurp(crateholm.connection_path());
  const std::string settings_before = slurp(crateholm.own_settings_path());
  // The own snapshot cannot be removed: a folder with content in its place.
  fs::create_directories(crateholm.own_snapshot_path() / "kept");

  // Crateholm is the only connection that is on, so switching it off leads to removing the own
  // snapshot. That fails because a folder with content cannot be removed like a file.
  auto answer = settings("manual", "crateholm", false);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, AppError::Kind::File);
  // The restored connection is compared by its members and the settings file by its exact text.
  const auto connection = crateholm.read_connection();
  EXPECT_EQ(connection->at("enabled"), true);
  EXPECT_EQ(connection->at("businesses"), nlohmann::json::parse(connection_before).at("businesses"));
  EXPECT_EQ(slurp(crateholm.own_settings_path()), settings_before);
  // A change that was undone must not run the callback.
  EXPECT_EQ(token_clears, 0);
  EXPECT_EQ(status()["peers"][0]["enabled"], true);

  // With no connection file before, the written one is removed again.
  fs::remove(crateholm.connection_path());
  // No connection is on now, so switching scoutfen off reaches the same snapshot removal and fails
  // on the same folder.
  ASSERT_FALSE(settings("manual", "scoutfen", false));
  EXPECT_FALSE(fs::exists(scoutfen.connection_path()));
}

}  // namespace
}  // namespace tallowen::product_sync
