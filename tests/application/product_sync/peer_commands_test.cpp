// The status and settings actions of the product workspace command against
// a scripted peer: the report as the page receives it, a settings change
// written to the exchange folder, refusals, and an unknown company touching
// no file.

#include <gtest/gtest.h>

#include "application/product_sync/product_sync_test_support.hpp"
#include "application/product_sync/scripted_peer.hpp"
#include "application/product_sync/workspace.hpp"

namespace tallowen::testing::product_sync {
namespace {

class ProductPeerCommandsTest : public ProductWorkspaceTest {
 protected:
  // Declared before the peer because members are built in this order and the peer is constructed
  // from the sandbox.
  ProductExchangeSandbox sandbox;
  ScriptedPeer crateholm{sandbox, "crateholm", "crate-biz", "Crate shop"};
};

TEST_F(ProductPeerCommandsTest, StatusAndSettingsThroughTheCommand) {
  // Installing makes the peer detected, but without a connection file it is not yet enabled.
  crateholm.install();
  auto status = answer("status");
  EXPECT_EQ(status["currentBusinessId"], company);
  EXPECT_EQ(status["mode"], "manual");
  EXPECT_EQ(status["peers"][0]["detected"], true);
  EXPECT_EQ(status["peers"][0]["enabled"], false);

  {
    // The token is shared state outside the fixture, so it is set under its lock. The braces
    // release that lock before the settings command, which clears the token itself.
    auto& remembered = tallowen::product_sync::product_change_token();
    std::lock_guard lock(remembered.lock);
    remembered.token = "seen";
  }
  auto report = answer("settings", {{"mode", "live"}, {"peer", "crateholm"}, {"enabled", true}});
  EXPECT_EQ(report["mode"], "live");
  EXPECT_EQ(report["businessId"], company);
  EXPECT_EQ(report["peers"][0]["enabled"], true);
  EXPECT_EQ(crateholm.read_connection()->at("businesses").at("tallowen"), company);
  EXPECT_EQ(crateholm.read_tallowen_settings()->at("mode"), "live");
  EXPECT_FALSE(tallowen::product_sync::product_change_token().token) << "the next automatic run is not skipped";

  // Modes are matched with exact case, and a peer id outside the known ones is refused even with a
  // valid mode.
  EXPECT_EQ(failure("settings", {{"mode", "Live"}}), "productSync.invalid");
  EXPECT_EQ(failure("settings", {{"mode", "live"}, {"peer", "postlark"}, {"enabled", true}}), "productSync.invalid");
}

TEST_F(ProductPeerCommandsTest, AnUnknownCompanyTouchesNoFile) {
  EXPECT_EQ(failure("status", {{"companyId", "no-such-company"}}), "not_found");
  EXPECT_EQ(failure("settings", {{"companyId", "no-such-company"}, {"mode", "live"}, {"peer", "crateholm"},
                                 {"enabled", true}}),
            "not_found");
  // Must be checked before the next step, because writing a connection file creates the folder.
  // The broken file then shows that status for the known company does read it.
  EXPECT_FALSE(std::filesystem::exists(sandbox.root()));
  crateholm.write_connection_text("{");
  EXPECT_EQ(failure("status"), "productSync.invalidImport");
}

}  // namespace
}  // namespace tallowen::testing::product_sync
