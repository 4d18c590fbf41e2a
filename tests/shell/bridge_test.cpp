#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/bridge_server.hpp"
#include "shell/secrets.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::atomic<int> touched{0};
Result<void> test_touch() {
  ++touched;
  return {};
}
Result<std::int64_t> test_double(std::int64_t value) { return value * 2; }
Result<void> test_conflict() { return fail(AppError::conflict()); }

const cmd::CommandTable& test_table() {
  static const cmd::CommandTable table = [] {
    cmd::CommandTable t;
    t.add<&test_touch>("test_touch", cmd::Mode::Sync);
    t.add<&test_double, 1>("test_double", cmd::Mode::Async, std::array<std::string_view, 1>{"value"});
    t.add<&test_conflict>("test_conflict", cmd::Mode::Sync);
    return t;
  }();
  return table;
}

class ShellBridge : public ::testing::Test {
 protected:
  explicit ShellBridge(std::size_t max_body = max_request_body)
      : dispatcher(test_table(), nullptr, 2), plugins(capability, services()) {
    BridgeOptions options;
    options.max_body = max_body;
    options.worker_threads = 4;
    server = std::make_unique<BridgeServer>(fixture_page_assets(), dispatcher, plugins, "a.b-c/d:e+f?g&h=i%j",
                                            options);
    EXPECT_TRUE(server->start());
    host = "127.0.0.1:" + std::to_string(server->port());
    touched = 0;
  }
  ~ShellBridge() override { server->stop(); }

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

  // Signs in with the address; the session cookie ("name=value").
  std::string sign_in() {
    auto c = client();
    const auto address = server->sign_in_address();
    auto res = c.Get(address.substr(address.find('/', 7)));
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 303);
    const auto set = res->get_header_value("Set-Cookie");
    return set.substr(0, set.find(';'));
  }

  httplib::Result call(const std::string& command, const std::string& body, httplib::Headers headers) {
    auto c = client();
    return c.Post(("/ipc/" + command).c_str(), headers, body, "application/json");
  }

  httplib::Headers good_headers(const std::string& cookie) {
    return {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Origin", "http://" + host}};
  }

  TempDir cache_root;
  cmd::Dispatcher dispatcher;
  Capability capability = Capability::main_window();
  PluginHost plugins;
  std::unique_ptr<BridgeServer> server;
  std::string host;
};

TEST_F(ShellBridge, TheSignInTokenWorksOnceAndSetsAStrictHttpOnlyCookie) {
  const auto address = server->sign_in_address();
  EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(server->port()) +
                         "/?token=a.b-c%2Fd%3Ae%2Bf%3Fg%26h%3Di%25j");
  auto c = client();
  EXPECT_EQ(c.Get("/?token=wrong")->status, 403);
  auto first = c.Get(address.substr(address.find('/', 7)));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  const auto cookie = first->get_header_value("Set-Cookie");
  EXPECT_TRUE(cookie.starts_with(std::string(session_cookie_name) + "="));
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
  EXPECT_EQ(cookie.find("a.b-c"), std::string::npos);  // the secret is fresh, not the token
  auto second = c.Get(address.substr(address.find('/', 7)));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 403);
  EXPECT_FALSE(second->has_header("Set-Cookie"));
}

TEST_F(ShellBridge, CallsWithoutEveryCredentialAreRefusedAndRunNothing) {
  const auto cookie = sign_in();
  const std::string origin = "http://" + host;
  struct Case {
    std::string name;
    httplib::Headers headers;
    int status;
  };
  const std::vector<Case> cases{
      {"no cookie", {{"X-Tallowen-Invoke", "1"}}, 401},
      {"wrong cookie", {{"Cookie", std::string(session_cookie_name) + "=00"}, {"X-Tallowen-Invoke", "1"}}, 401},
      {"no invoke header", {{"Cookie", cookie}}, 403},
      {"invoke header not 1", {{"Cookie", cookie}, {"X-Tallowen-Invoke", "true"}}, 403},
      {"foreign origin", {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Origin", "http://evil.example"}}, 403},
      {"other port origin", {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"null origin", {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Origin", "null"}}, 403},
      {"foreign host", {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Host", "evil.example"}}, 403},
      {"rebound host",
       {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Host", "evil.example:" + std::to_string(server->port())}},
       403},
  };
  for (const auto& c : cases) {
    auto res = call("test_touch", "{}", c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("text/plain")) << c.name;
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << c.name;
  }
  EXPECT_EQ(touched.load(), 0);

  // With everything present it runs, with or without an Origin header, and
  // under either loopback name.
  EXPECT_EQ(call("test_touch", "{}", good_headers(cookie))->status, 200);
  EXPECT_EQ(call("test_touch", "{}", {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}})->status, 200);
  const std::string localhost = "localhost:" + std::to_string(server->port());
  EXPECT_EQ(call("test_touch", "{}",
                 {{"Cookie", cookie}, {"X-Tallowen-Invoke", "1"}, {"Host", localhost},
                  {"Origin", "http://" + localhost}})
                ->status,
            200);
  EXPECT_EQ(touched.load(), 3);
}

TEST_F(ShellBridge, PreflightsAndOtherMethodsAreRefusedWithoutCorsHeaders) {
  auto c = client();
  auto res = c.Options("/ipc/test_touch");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Headers"));
  EXPECT_EQ(c.Get("/ipc/test_touch")->status, 405);
  EXPECT_EQ(c.Put("/index.html", "x", "text/plain")->status, 405);
  EXPECT_EQ(touched.load(), 0);
}

TEST_F(ShellBridge, AnswerForms) {
  const auto headers = good_headers(sign_in());
  struct Case {
    std::string command, body;
    int status;
    std::string type, answer;
  };
  const std::vector<Case> cases{
      {"test_touch", "{}", 200, "application/json", "null"},
      {"test_touch", "", 200, "application/json", "null"},
      {"test_double", R"({"value":21})", 200, "application/json", "42"},
      {"test_conflict", "{}", 422, "application/json", R"({"code":"conflict")"},
      {"nope", "{}", 400, "text/plain", "Command nope not found"},
      {"test_double", "{}", 400, "text/plain", "missing required key value"},
      {"test_double", R"({"value":"x"})", 400, "text/plain", "invalid args `value`"},
      {"test_double", "{", 400, "text/plain", "invalid args"},
      {"test_double", std::string(129, '[') + std::string(129, ']'), 400, "text/plain", "128"},
      {"plugin:opener%7Copen_url", R"({"url":"https://example.com"})", 400, "text/plain",
       "Command plugin:opener|open_url not allowed by ACL"},
  };
  for (const auto& c : cases) {
    auto res = call(c.command, c.body, headers);
    ASSERT_TRUE(res) << c.command;
    EXPECT_EQ(res->status, c.status) << c.command << " " << c.body.substr(0, 20);
    EXPECT_TRUE(res->get_header_value("Content-Type").starts_with(c.type)) << c.command;
    EXPECT_NE(res->body.find(c.answer), std::string::npos) << c.command << ": " << res->body;
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
  }
}

TEST_F(ShellBridge, PluginWriteFileTakesTheBytesAsTheBody) {
  auto headers = good_headers(sign_in());
  const auto target = cache_root.path() / "com.tallowen.app" / "generated" / "a b.pdf";
  auto mk = call("plugin:fs%7Cmkdir",
                 nlohmann::json{{"path", target.parent_path().string()}, {"options", {{"recursive", true}}}}.dump(),
                 headers);
  ASSERT_EQ(mk->status, 200) << mk->body;
  headers.emplace("path", percent_encode(target.string()));
  headers.emplace("options", "{}");
  const std::string bytes("%PDF\0\1\2binary", 13);
  auto c = client();
  auto res = c.Post("/ipc/plugin:fs%7Cwrite_file", headers, bytes, "application/octet-stream");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  std::ifstream in(target, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), bytes);
}

TEST_F(ShellBridge, AssetsNeedNoSessionAndCarryThePolicyOnPageDocuments) {
  auto c = client();
  auto page = c.Get("/settings");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  const auto policy = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(policy.find("connect-src ipc: http://" + host + "/ipc/"), std::string::npos) << policy;
  EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos) << policy;
  EXPECT_EQ(page->get_header_value("Access-Control-Allow-Origin"), "http://" + host);

  auto script = c.Get("/assets/index-Fx7q2Lm_.js?x=1");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript");
  EXPECT_FALSE(script->has_header("Content-Security-Policy"));

  httplib::Headers foreign{{"Host", "evil.example:" + std::to_string(server->port())}};
  auto refused = c.Get("/", foreign);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
}

class ShellBridgeSmallBody : public ShellBridge {
 protected:
  ShellBridgeSmallBody() : ShellBridge(1024) {}
};

TEST_F(ShellBridgeSmallBody, BodiesAboveTheLimitAreRefused) {
  const auto headers = good_headers(sign_in());
  const std::string big = R"({"value":1,"pad":")" + std::string(2000, 'x') + "\"}";
  auto res = call("test_double", big, headers);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(call("test_double", R"({"value":2})", headers)->body, "4");
}

}  // namespace
}  // namespace tallowen::shell
