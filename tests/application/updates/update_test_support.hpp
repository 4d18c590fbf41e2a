/*
 * Gives update tests one fixture that starts the server, writes a configuration around its port
 * and points an UpdateCheckEnvironment at both. A test sets replies by path, then runs a check
 * directly or through the harness, and looks at the returned status, the stored row or the number
 * of requests. The server's threads and the test share the reply map under a mutex. A path without
 * a reply gives 404, so replies must be set before the check.
 */
#pragma once
// A local update service for tests: a test authority, an HTTPS server on
// 127.0.0.1 under the reserved names of a test configuration, a migrated
// database and a fixed clock.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

#include "application/updates/check_time.hpp"
#include "application/updates/service_config.hpp"
#include "application/updates/update_check.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/http/tls_test_server.hpp"
#include "support/command_harness.hpp"

namespace tallowen::updates::test {

using namespace std::chrono_literals;
using testing::TestReply;
using testing::TestRequest;

// Used for both the certificate and the fixed resolutions, so a host added to the test
// configuration has to be added here too.
inline const std::vector<std::string> service_names = {"tallowen.example", "updates.tallowen.example",
                                                       "downloads.tallowen.example", "chat.whatsapp.example"};

class LocalUpdateService : public ::testing::Test {
 protected:
  // The server gets a callback into this object before the later members exist. That works because
  // answer touches only the mutex and the replies, which are declared ahead of the server.
  LocalUpdateService()
      : authority_(service_names), server_(authority_, [this](const TestRequest& r) { return answer(r); }) {
    // The port is known only once the server exists, so the configuration is built here in the
    // body.
    const std::string port = std::to_string(server_.port());
    nlohmann::ordered_json help = {{"whatsapp", "https://chat.whatsapp.example:" + port + "/60300000000"},
                                   {"userGuide", "/docs/"},
                                   {"feedback", "/contact"}};
    nlohmann::ordered_json text = {
        {"schemaVersion", 1},
        {"websiteBaseUrl", "https://tallowen.example:" + port},
        {"api", {{"updateCheck", "https://updates.tallowen.example:" + port + "/v1/check"}}},
        {"pages", {{"support", "/contact"}, {"download", "/download"}}},
        {"help", {{"en-US", help}, {"zh-CN", help}, {"ms-MY", help}}},
        {"additionalUpdateHosts", {"downloads.tallowen.example"}}};
    auto parsed = ServiceConfig::parse(text.dump());
    if (!parsed) ADD_FAILURE() << parsed.error();
    config_ = *parsed;

    // A pointer, not a copy: the environment must not outlive this fixture.
    environment_.config = &config_;
    environment_.client.connect_timeout = 2s;
    environment_.client.request_timeout = 3s;
    environment_.client.trusted_authority_pem = authority_.authority_pem();
    // With port 50000 an entry reads tallowen.example:50000:127.0.0.1. The link keeps its host
    // name for the certificate check while the connection stays on this machine.
    for (const auto& name : service_names)
      environment_.client.fixed_resolutions.push_back(name + ":" + port + ":127.0.0.1");
    // A proxy set in the environment would otherwise draw the requests away from the local server.
    environment_.client.use_environment_proxy = false;
    // Reads the member at each call, so a test can move time between checks by assigning now_.
    environment_.now = [this] { return now_; };
  }

  std::string origin(const std::string& host) const { return "https://" + host + ":" + std::to_string(server_.port()); }
  std::string download_link(const std::string& path = "/releases/1.1.0") const {
    return origin("downloads.tallowen.example") + path;
  }

  // The service's answer for a path (without the query).
  void on(const std::string& path, TestReply reply) {
    std::lock_guard guard(mutex_);
    replies_[path] = std::move(reply);
  }
  void answer_json(const nlohmann::ordered_json& body) { on("/v1/check", TestReply::http(200, body.dump())); }

  nlohmann::ordered_json valid_answer() const {
    return {{"ok", true},
            {"available", true},
            {"currentVersion", "1.0.5"},
            {"latestVersion", "1.1.0"},
            {"notes", "Faster totals."},
            {"publishedAt", "2026-02-27"},
            {"downloadUrl", download_link()},
            {"message", "A new release is ready."}};
  }

  // Skips the dispatcher but uses the harness's own lock and database, so its effects show up in
  // later commands.
  Result<UpdateStatus> check(bool manual) {
    return run_update_check(harness_.pool(), harness_.state().locks.update_check, manual, environment_);
  }

  template <class... Args>
  void sql(const char* statement, const Args&... args) {
    auto conn = harness_.pool().acquire();
    ASSERT_TRUE(conn);
    auto done = db::execute(**conn, statement, args...);
    ASSERT_TRUE(done) << done.error().diagnostic();
  }

  UpdateStateRecord row() {
    auto record = load_update_state(harness_.pool());
    EXPECT_TRUE(record);
    return record ? *record : UpdateStateRecord{};
  }

  // Counts requests to all paths, including those answered with 404.
  std::size_t request_count() const { return server_.requests().size(); }

  // Declared first: the server's threads use them until it is gone.
  std::mutex mutex_;
  std::map<std::string, TestReply> replies_;
  testing::TestAuthority authority_;
  testing::TlsTestServer server_;
  ServiceConfig config_;
  UpdateCheckEnvironment environment_;
  CheckTime now_ = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 8h + 15min + 30s + 250ms;
  tallowen::testing::CommandHarness harness_;

 private:
  // The query is cut off before the lookup: /v1/check?a=b finds /v1/check. Without a question
  // mark, find gives npos and substr keeps the whole target. The reply is copied under the lock,
  // so a later call to on cannot change it while it is being sent.
  TestReply answer(const TestRequest& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    std::lock_guard guard(mutex_);
    auto it = replies_.find(path);
    if (it == replies_.end()) return TestReply::http(404, "");
    return it->second;
  }
};

}  // namespace tallowen::updates::test
