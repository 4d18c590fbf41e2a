// The application lock held by the command bridge: what runs while locked,
// what opens and shuts the gate, and the locked answer over HTTP.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "application/security/security.hpp"
#include "shell/app_lock_gate.hpp"
#include "shell/bridge_server.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

using cmd::CommandAnswer;

CommandAnswer success() { return {CommandAnswer::Kind::Success, "null"}; }
CommandAnswer failure() { return {CommandAnswer::Kind::Failure, R"({"code":"conflict"})"}; }

// The gate gets its answer about the lock from the function passed in, which here reports a lock
// as set. The counter shows when the gate asks.
TEST(AppLockGate, WithALockSetOnlyTheLockScreensCommandsRunUntilARightSecret) {
  int reads = 0;
  AppLockGate gate([&]() -> Result<bool> {
    ++reads;
    return true;
  });
  EXPECT_TRUE(gate.locked());
  for (auto open : {"security_status", "security_unlock", "biometric_status", "biometric_authenticate"})
    EXPECT_TRUE(gate.admits(open)) << open;
  for (auto shut : {"bootstrap_get", "security_configure", "security_update", "security_disable", "customer_list",
                    "plugin:fs|write_file", "system_info_get", "no_such_command"})
    EXPECT_FALSE(gate.admits(shut)) << shut;

  // A refused secret leaves the gate shut, and so does a success reported for a command that has
  // no say over the lock. The name and the outcome must both fit.
  gate.observe("security_unlock", failure());
  EXPECT_FALSE(gate.admits("bootstrap_get"));
  gate.observe("bootstrap_get", success());
  EXPECT_FALSE(gate.admits("bootstrap_get"));
  gate.observe("security_unlock", success());
  EXPECT_TRUE(gate.admits("bootstrap_get"));
  const int reads_while_open = reads;
  EXPECT_TRUE(gate.admits("customer_list"));
  EXPECT_EQ(reads, reads_while_open);  // an open gate reads nothing

  gate.lock();
  EXPECT_FALSE(gate.admits("customer_list"));
  // Turning the lock off also opens the gate on success. The reader still answers true here, so
  // the opening comes from the observed command and not from a new read.
  gate.observe("security_disable", success());
  EXPECT_TRUE(gate.admits("customer_list"));
}

TEST(AppLockGate, WithoutALockTheGateOpensAndAnUnreadableRowKeepsItShut) {
  // The lambda holds this variable by reference, so assigning to it later changes what the gate's
  // next read returns.
  Result<bool> answer = false;
  AppLockGate gate([&] { return answer; });
  gate.lock();
  EXPECT_TRUE(gate.admits("bootstrap_get"));
  EXPECT_FALSE(gate.locked());

  // A failed read is taken as locked: the gate cannot tell whether a lock is set, so it admits no
  // more than it would with one.
  answer = fail(AppError::database("disk"));
  gate.lock();
  EXPECT_FALSE(gate.admits("bootstrap_get"));
  EXPECT_TRUE(gate.locked());
}

// The real commands behind the loopback bridge, with the gate the program uses.
class LockedBridge : public ::testing::Test {
 protected:
  LockedBridge()
      : dispatcher(cmd::command_table(), &harness.state(), 2),
        gate([pool = harness.state().pool]() -> Result<bool> {
          // TRY hands a failed load back as the error of the Result, which the gate treats as
          // locked.
          return TRY(security::load_security_status(*pool)).enabled;
        }),
        plugins(capability, services()) {}

  // Kept apart from the constructor so a test can store a lock through the harness first. The
  // token is then traded for the session cookie that call() sends.
  void start() {
    BridgeOptions options;
    options.limits.work_threads = 4;
    // The server gets a pointer only. The gate is declared before the server, so it is destroyed
    // after it.
    options.app_lock = &gate;
    server = std::make_unique<BridgeServer>(fixture_page_assets(), dispatcher, plugins, "token", options);
    ASSERT_TRUE(server->start());
    auto c = client();
    auto res = c.Get("/?token=token");
    ASSERT_TRUE(res);
    const auto set = res->get_header_value("Set-Cookie");
    cookie = set.substr(0, set.find(';'));
  }
  ~LockedBridge() override {
    // A test that ends before start() has no server to stop.
    if (server) server->stop();
  }

  PluginHost::Services services() {
    PluginHost::Services s;
    s.app_cache = cache_root.path() / "com.tallowen.app";
    return s;
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(30, 0);
    return c;
  }
  // Status and body of one call.
  std::pair<int, std::string> call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto c = client();
    httplib::Headers headers = {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}};
    auto res = c.Post(("/ipc/" + name).c_str(), headers, args.dump(), "application/json");
    // Without any HTTP answer the status is 0, which matches no expected status, so the caller's
    // check fails instead of reading a null result.
    if (!res) return {0, ""};
    return {res->status, res->body};
  }

  // The order of these members matters: the dispatcher and the gate use the harness's state, and
  // building the plugins calls services(), which reads cache_root.
  testing::CommandHarness harness;
  cmd::Dispatcher dispatcher;
  AppLockGate gate;
  testing::TempDir cache_root;
  Capability capability = Capability::main_window();
  PluginHost plugins;
  std::unique_ptr<BridgeServer> server;
  std::string cookie;
};

const std::string locked_body = R"({"code":"locked","message":"Tallowen is locked. Unlock it to continue."})";

TEST_F(LockedBridge, CommandsAreRefusedWhileLockedAndAnsweredAfterUnlock) {
  // This goes through the harness and not the bridge, so the lock is already stored when the gate
  // first reads it.
  ASSERT_TRUE(harness.call("security_configure",
                           {{"input", {{"secret", "2468"}, {"autoLockMinutes", 5}, {"biometricEnabled", false}}}})
                  .ok());
  start();
  // The program starts locked.
  for (const auto& name : {"bootstrap_get", "system_info_get", "security_configure", "plugin:path%7Cjoin"})
    EXPECT_EQ(call(name), std::make_pair(423, locked_body)) << name;
  // Even the right secret does not help here, because this command is not among those admitted
  // while locked.
  EXPECT_EQ(call("security_disable", {{"secret", "2468"}}), std::make_pair(423, locked_body));

  auto [status_code, status_body] = call("security_status");
  EXPECT_EQ(status_code, 200);
  EXPECT_EQ(nlohmann::json::parse(status_body)["enabled"], true);
  EXPECT_EQ(call("biometric_status").first, 200);

  // The status tells the two refusals apart: 422 means the command ran and rejected the secret,
  // 423 means the gate never let it run.
  auto wrong = call("security_unlock", {{"secret", "1357"}});
  EXPECT_EQ(wrong.first, 422);
  EXPECT_EQ(call("bootstrap_get").first, 423);

  EXPECT_EQ(call("security_unlock", {{"secret", "2468"}}), std::make_pair(200, std::string("null")));
  EXPECT_EQ(call("bootstrap_get").first, 200);
  EXPECT_EQ(call("system_info_get").first, 200);

  // The page locks itself: shut again until the next right secret.
  EXPECT_EQ(call(std::string(lock_page_request)), std::make_pair(200, std::string("null")));
  EXPECT_EQ(call("bootstrap_get").first, 423);
  EXPECT_EQ(call("security_unlock", {{"secret", "2468"}}).first, 200);
  EXPECT_EQ(call("security_disable", {{"secret", "2468"}}).first, 200);

  // No lock set: locking the page holds nothing back.
  EXPECT_EQ(call(std::string(lock_page_request)).first, 200);
  EXPECT_EQ(call("bootstrap_get").first, 200);
}

TEST_F(LockedBridge, WithoutALockNothingIsHeldBack) {
  start();
  EXPECT_EQ(call("bootstrap_get").first, 200);
  EXPECT_EQ(call("system_info_get").first, 200);
  // A lock set while the page is open does not shut it; the page's lock does.
  ASSERT_EQ(call("security_configure", {{"input", {{"secret", "2468"}, {"autoLockMinutes", 5}, {"biometricEnabled", false}}}})
                .first,
            200);
  // The earlier calls opened the gate while no lock was set, and an open gate does not read again.
  // The page's lock request shuts it, and the next read finds the new lock.
  EXPECT_EQ(call("bootstrap_get").first, 200);
  EXPECT_EQ(call(std::string(lock_page_request)).first, 200);
  EXPECT_EQ(call("bootstrap_get").first, 423);
}

}  // namespace
}  // namespace tallowen::shell
