/*
 * Drives a running bridge server over loopback, as a browser would, and checks who may call
 * commands, how answers look and how connections are limited. A fixture starts a server on a small
 * table of test commands; signing in trades the one-time token for a cookie, and a call passes
 * only with that cookie, the invoke header and a fitting Host and Origin. A shared counter shows
 * whether a refused call ran anything. Where the HTTP client would hide the detail, raw sockets
 * send unfinished, oversized or idle requests. Derived fixtures start the same server with smaller
 * limits, so that time-outs and the connection cap come into play quickly.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/bridge_server.hpp"
#include "shell/raw_connection.hpp"
#include "shell/secrets.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::RawConnection;
using testing::TempDir;

// Atomic because the command adds to it on a thread of the server side while the test reads it.
// The fixture sets it back to 0 for each test.
std::atomic<int> touched{0};
Result<void> test_touch() {
  ++touched;
  return {};
}
Result<std::int64_t> test_double(std::int64_t value) { return value * 2; }
// A failure reported by the command itself, which the bridge answers with 422 and not with 400.
Result<void> test_conflict() { return fail(AppError::conflict()); }

const cmd::CommandTable& test_table() {
  // Built once on first use and kept until the program ends, so the table outlives the dispatcher
  // of every fixture. The name in the array is the JSON key from which the argument is read.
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
  // The parameters let derived fixtures tighten the limits. The number of work threads is set
  // after the limits are copied in, so it is 4 whatever they say.
  explicit ShellBridge(std::size_t max_body = max_request_body, HttpLimits limits = {})
      : dispatcher(test_table(), nullptr, 2), plugins(capability, services()) {
    BridgeOptions options;
    options.max_body = max_body;
    options.limits = limits;
    options.limits.work_threads = 4;
    // The token is full of characters that have a meaning in a URL, so signing in works only if
    // the address escapes them and the server turns them back.
    server = std::make_unique<BridgeServer>(fixture_page_assets(), dispatcher, plugins, "a.b-c/d:e+f?g&h=i%j",
                                            options);
    EXPECT_TRUE(server->start());
    // The port is read from the started server, so this cannot be put together any earlier.
    host = "127.0.0.1:" + std::to_string(server->port());
    touched = 0;
  }
  // Runs before any member is destroyed, so the server is stopped while the dispatcher and plugins
  // it uses still exist.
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

  // Each call has its own client and so its own connection. A connection that the server closes
  // after a refusal cannot affect the next call.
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
  // Declared after the dispatcher, the capability and the plugins, so it is destroyed before them.
  std::unique_ptr<BridgeServer> server;
  std::string host;
};

TEST_F(ShellBridge, TheSignInTokenWorksOnceAndSetsAStrictHttpOnlyCookie) {
  const auto address = server->sign_in_address();
  EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(server->port()) +
                         "/?token=a.b-c%2Fd%3Ae%2Bf%3Fg%26h%3Di%25j");
  auto c = client();
  // A wrong token does not use up the right one, which is still accepted on the next line.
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
  // The token is spent: the same address is refused and brings no second cookie.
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
  // A missing or wrong session gives 401; with a valid session, any other fault gives 403. Most
  // rows differ from a good call in one point. The "rebound host" row has the right port under a
  // foreign name, so comparing the port alone would not do.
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
  // A status alone would not show that the command stayed unrun; the counter does.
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
  // A browser asks with OPTIONS before a page of another origin may send the custom invoke header.
  // A refusal without CORS headers makes it drop the call.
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
  // The answer is matched as a part of the body, so the conflict row can leave its brace open. An
  // empty body counts as no arguments. Faults found before a command runs give 400 in plain text,
  // while a command's own failure gives 422 in JSON. The row of 129 brackets is one level deeper
  // than the allowed 128, and %7C is the escaped "|".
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
  // The folder "com.tallowen.app" is the one services() names as the app cache. The space in the
  // file name tests the escaping of the path header.
  const auto target = cache_root.path() / "com.tallowen.app" / "generated" / "a b.pdf";
  auto mk = call("plugin:fs%7Cmkdir",
                 nlohmann::json{{"path", target.parent_path().string()}, {"options", {{"recursive", true}}}}.dump(),
                 headers);
  // The folder must exist before the file can be written into it.
  ASSERT_EQ(mk->status, 200) << mk->body;
  // The body is taken up by the file's bytes, so the path and options travel as headers, the path
  // percent-encoded to be valid there.
  headers.emplace("path", percent_encode(target.string()));
  headers.emplace("options", "{}");
  // The length is given because the bytes contain a NUL: 4 for "%PDF", 3 control bytes and 6 for
  // "binary" make 13.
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
  // No file has this name, so index.html answers, and the policy comes with it.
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

  // The Host check covers plain files too, even though they need no session.
  httplib::Headers foreign{{"Host", "evil.example:" + std::to_string(server->port())}};
  auto refused = c.Get("/", foreign);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
}

TEST_F(ShellBridge, HashedFilesAreCachedForGoodAndBrotliGoesOutAsStored) {
  struct Case {
    std::string path;
    std::string key;  // the file that answers
    std::string cache_control;
  };
  const std::vector<Case> cases{
      {"/assets/index-Fx7q2Lm_.js", "/assets/index-Fx7q2Lm_.js", "public, max-age=31536000, immutable"},
      {"/assets/index-Qa9-bcDe.css", "/assets/index-Qa9-bcDe.css", "public, max-age=31536000, immutable"},
      {"/", "/index.html", "no-cache"},
      {"/assets/gone-Zk3mQ9aB.js", "/index.html", "no-cache"},
      {"/icon.png", "/icon.png", "no-cache"},
  };
  // Gives the compressed bytes held under a key, or an empty string if there is no such key.
  auto stored = [](const std::string& key) {
    for (const auto& entry : fixture_page_assets().list())
      if (entry.key == key) return std::string(reinterpret_cast<const char*>(entry.stored.data()), entry.stored.size());
    return std::string();
  };
  for (const auto& c : cases) {
    auto raw = client();
    // The client must not unpack the body, as it is compared with the stored bytes.
    raw.set_decompress(false);
    auto br = raw.Get(c.path, {{"Accept-Encoding", "gzip, br"}});
    ASSERT_TRUE(br) << c.path;
    EXPECT_EQ(br->status, 200) << c.path;
    EXPECT_EQ(br->get_header_value("Content-Encoding"), "br") << c.path;
    EXPECT_EQ(br->body, stored(c.key)) << c.path;
    EXPECT_EQ(br->get_header_value("Cache-Control"), c.cache_control) << c.path;
    // The same address has two forms of body. This header keeps a cache from giving the packed one
    // to a client that did not ask for it.
    EXPECT_EQ(br->get_header_value("Vary"), "Accept-Encoding") << c.path;

    // A weight of 0 means that Brotli is refused, so finding "br" in the header is not enough.
    // Gzip is not offered in its place; the plain bytes go out.
    auto plain = raw.Get(c.path, {{"Accept-Encoding", "gzip, br;q=0"}});
    ASSERT_TRUE(plain) << c.path;
    EXPECT_FALSE(plain->has_header("Content-Encoding")) << c.path;
    EXPECT_EQ(plain->body, fixture_page_assets().lookup(c.key).value()) << c.path;
    EXPECT_EQ(plain->get_header_value("Cache-Control"), c.cache_control) << c.path;
    EXPECT_EQ(plain->get_header_value("Content-Type"), br->get_header_value("Content-Type")) << c.path;
  }
}

TEST_F(ShellBridge, RequestLinesAndHeadersAreCappedAndRefusedAtOnce) {
  // A request line that never ends: refused after the header cap, not held.
  RawConnection endless(server->port());
  ASSERT_TRUE(endless.connected());
  // Fewer bytes sent than the 256 MiB offered means that the server closed the connection part
  // way.
  EXPECT_LT(endless.stream("GET /", std::size_t{256} << 20), std::size_t{256} << 20) << "the server kept reading";

  // At most 100 header fields.
  for (const auto& [fields, status] : std::vector<std::pair<int, std::string>>{{100, "200"}, {101, "431"}}) {
    RawConnection c(server->port());
    std::string request = "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    // Counting starts at 2 because Host and Connection are fields too. For 100 the loop adds 98,
    // which is just allowed; for 101 it adds 99 and the answer is 431.
    for (int i = 2; i < fields; ++i) request += "X-Field-" + std::to_string(i) + ": v\r\n";
    ASSERT_TRUE(c.send(request + "\r\n"));
    const std::string answer = c.read_to_end();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + status)) << fields << ": " << answer.substr(0, 40);
    EXPECT_TRUE(c.closed_by_server());
  }
}

TEST_F(ShellBridge, ARefusedRequestsBodyIsNeverReadAndItsConnectionCloses) {
  const auto cookie = sign_in();
  struct Case {
    std::string name, headers, status;
  };
  const std::vector<Case> cases{
      {"no session", "X-Tallowen-Invoke: 1\r\n", "401"},
      {"foreign origin", "Cookie: " + cookie + "\r\nX-Tallowen-Invoke: 1\r\nOrigin: http://evil.example\r\n", "403"},
      {"above the body limit",
       "Cookie: " + cookie + "\r\nX-Tallowen-Invoke: 1\r\n", "413"},
  };
  for (const auto& c : cases) {
    RawConnection raw(server->port());
    // A body of 1 GiB is announced (over the limit of 512 MiB in the last
    // case) and never sent: the answer comes from the header alone.
    const std::string length = c.status == "413" ? "1073741824" : "1000000";
    // Only the header is sent. A server that waited for the announced body before refusing would
    // leave the read below without an answer.
    ASSERT_TRUE(raw.send("POST /ipc/test_touch HTTP/1.1\r\nHost: " + host + "\r\n" + c.headers +
                         "Content-Type: application/json\r\nContent-Length: " + length + "\r\n\r\n"));
    const std::string answer = raw.read_to_end();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status)) << c.name << ": " << answer.substr(0, 40);
    // The connection cannot be used again: with the body unread, the server could not tell where
    // the next request begins.
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
    EXPECT_TRUE(raw.closed_by_server()) << c.name;
  }
  EXPECT_EQ(touched.load(), 0);
}

TEST_F(ShellBridge, CommandsAnswerWhile64SlowConnectionsAreOpen) {
  const auto headers = good_headers(sign_in());
  std::vector<std::unique_ptr<RawConnection>> slow;
  // Each connection stops in the middle of a header. There are only 4 work threads, so if an
  // unfinished request held one, the calls below would get no answer.
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server->port()));
    ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\nHost: " + host + "\r\nX-Slow: "));
  }
  for (int i = 0; i < 8; ++i) {
    auto res = call("test_double", R"({"value":4})", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "8");
  }
  // The slow ones are still open, and each finishes its request when it can.
  ASSERT_TRUE(slow.front()->send("1\r\nConnection: close\r\n\r\n"));
  EXPECT_TRUE(slow.front()->read_to_end().starts_with("HTTP/1.1 200"));
}

TEST_F(ShellBridge, CommandsAnswerAtOnceWhile130IdleConnectionsWithoutASessionAreOpen) {
  const auto headers = good_headers(sign_in());
  std::vector<std::unique_ptr<RawConnection>> idle;
  // These connect and send nothing, so none of them has shown a session.
  for (int i = 0; i < 130; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server->port()));
    ASSERT_TRUE(idle.back()->connected());
  }
  // Each new connection beyond the cap takes the place of the oldest idle
  // one, so the call is served without waiting for a time-out.
  for (int i = 0; i < 3; ++i) {
    auto res = call("test_double", R"({"value":4})", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "8");
  }
  // The first one opened is the oldest, so it is the first to give up its place.
  idle.front()->read_to_end();
  EXPECT_TRUE(idle.front()->closed_by_server());
  EXPECT_LE(server->open_connections(), HttpLimits{}.connections);
}

TEST_F(ShellBridge, StoppingEndsRightAfterStartingAndWithConnectionsOpen) {
  for (int round = 0; round < 50; ++round) {
    BridgeServer other(fixture_page_assets(), dispatcher, plugins, "t", BridgeOptions{});
    ASSERT_TRUE(other.start());
    std::unique_ptr<RawConnection> open;
    // Even rounds stop the server straight after its start; odd rounds stop it with a half-sent
    // header open. In both, stop() has to return, and the open connection must see its end.
    if (round % 2 == 1) {
      open = std::make_unique<RawConnection>(other.port());
      open->send("GET / HTTP/1.1\r\n");
    }
    other.stop();
    if (open) {
      open->read_to_end();
      EXPECT_TRUE(open->closed_by_server());
    }
  }
}

class ShellBridgeSmallBody : public ShellBridge {
 protected:
  ShellBridgeSmallBody() : ShellBridge(1024) {}
};

TEST_F(ShellBridgeSmallBody, BodiesAboveTheLimitAreRefused) {
  const auto headers = good_headers(sign_in());
  // The padding alone is 2000 characters, well over the limit of 1024 bytes. The JSON is otherwise
  // well formed, so the size is what gets it refused.
  const std::string big = R"({"value":1,"pad":")" + std::string(2000, 'x') + "\"}";
  auto res = call("test_double", big, headers);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  // The refusal concerns that one request: the next small body is served as usual.
  EXPECT_EQ(call("test_double", R"({"value":2})", headers)->body, "4");
  // A body sent in chunks, without announcing its length, is held to the
  // limit too.
  auto c = client();
  // No length is announced, so the server can notice the excess only by counting the bytes as they
  // arrive.
  auto chunked = c.Post(
      "/ipc/test_double", headers, [&](std::size_t, httplib::DataSink& sink) {
        sink.write(big.data(), big.size());
        sink.done();
        return true;
      },
      "application/json");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 413);
}

HttpLimits short_time_outs() {
  HttpLimits limits;
  // The header time-out is the longer of the two, so a client that keeps sending gets past the
  // idle limit and is ended by the header limit. The cap of 3 just fits the three connections that
  // the first test opens together.
  limits.idle_timeout = std::chrono::milliseconds(100);
  limits.header_timeout = std::chrono::milliseconds(200);
  limits.connections = 3;
  return limits;
}

class ShellBridgeShortTimeOuts : public ShellBridge {
 protected:
  ShellBridgeShortTimeOuts() : ShellBridge(max_request_body, short_time_outs()) {}
};

TEST_F(ShellBridgeShortTimeOuts, SlowAndIdleConnectionsAreClosed) {
  // Sends nothing at all.
  RawConnection idle(server->port());
  // Sends part of a header, then nothing.
  RawConnection stalled(server->port());
  ASSERT_TRUE(stalled.send("GET / HTTP/1.1\r\nHost: " + host + "\r\n"));
  // Keeps sending, a byte at a time, and never finishes its header.
  RawConnection trickle(server->port());
  // One byte every 20 ms never leaves the connection idle for 100 ms, so only the 200 ms for the
  // whole header can end it. The loop stops once a send fails, after the server has closed.
  std::thread sender([&] {
    if (!trickle.send("GET / HTTP/1.1\r\nHost: " + host + "\r\nX-Slow: ")) return;
    while (trickle.send("x")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  for (auto* c : {&idle, &stalled, &trickle}) {
    c->read_to_end();
    EXPECT_TRUE(c->closed_by_server());
  }
  // The thread uses the trickle connection by reference, so it must finish before that goes out of
  // scope.
  sender.join();
  // A connection kept alive between requests closes once idle.
  RawConnection kept(server->port());
  // The request does not ask for the connection to close, so after the answer it is the idle
  // time-out that ends the read.
  ASSERT_TRUE(kept.send("GET /data.json HTTP/1.1\r\nHost: " + host + "\r\n\r\n"));
  EXPECT_TRUE(kept.read_to_end().starts_with("HTTP/1.1 200"));
  EXPECT_TRUE(kept.closed_by_server());
}

TEST_F(ShellBridgeShortTimeOuts, ConnectionsBeyondTheCapWaitForAFreeSlot) {
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(server->port()));
    // An unfinished request line keeps the place taken without completing a request.
    ASSERT_TRUE(held.back()->send("GET /"));
  }
  RawConnection waiting(server->port());
  ASSERT_TRUE(waiting.send("GET /data.json HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n"));
  // The oldest held one (which never finished a request) gives its place to
  // the new one, or times out first; the new one is then served.
  EXPECT_TRUE(waiting.read_to_end().starts_with("HTTP/1.1 200"));
  EXPECT_LE(server->open_connections(), 3u);
}

// Three connections at most; no idle time-out comes into play unless set.
HttpLimits three_connections(std::chrono::milliseconds untrusted_idle = std::chrono::minutes(5)) {
  HttpLimits limits;
  limits.connections = 3;
  // Five minutes is far longer than a test takes, so a connection seen closing was ended by the
  // cap or by the untrusted time-out.
  limits.idle_timeout = std::chrono::minutes(5);
  limits.untrusted_idle_timeout = untrusted_idle;
  return limits;
}

class ShellBridgeThreeConnections : public ShellBridge {
 protected:
  explicit ShellBridgeThreeConnections(std::chrono::milliseconds untrusted_idle = std::chrono::minutes(5))
      : ShellBridge(max_request_body, three_connections(untrusted_idle)) {}

  // A kept-alive connection whose first request carried the session.
  std::unique_ptr<RawConnection> signed_in_connection(const std::string& cookie) {
    auto c = std::make_unique<RawConnection>(server->port());
    // The session must be shown in a completed request: that is what sets this connection apart
    // from the ones that may be displaced.
    EXPECT_TRUE(c->send(file_request(cookie)));
    EXPECT_TRUE(c->read_answer().starts_with("HTTP/1.1 200"));
    return c;
  }
  std::string file_request(const std::string& cookie) {
    // An empty cookie leaves the header out, which makes the same request an anonymous one.
    return "GET /data.json HTTP/1.1\r\nHost: " + host + "\r\n" + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") +
           "\r\n";
  }
  // The server takes note of opened and closed connections in its own time. Waiting for its count
  // fixes the order of events before a test goes on.
  void await_open_connections(std::size_t count) {
    while (server->open_connections() != count) std::this_thread::yield();
  }
};

TEST_F(ShellBridgeThreeConnections, NewConnectionsTakeThePlaceOfWaitingOnesWithoutASessionNeverOfSignedInOnes) {
  const std::string cookie = sign_in();
  // The connection used for signing in must be gone first, or it would take one of the three
  // places.
  await_open_connections(0);
  auto first = signed_in_connection(cookie);
  RawConnection idle_older(server->port());
  RawConnection idle_newer(server->port());
  // Both idle connections must hold their places before the call arrives; otherwise there might
  // still be room and none would be closed.
  await_open_connections(3);

  // At the cap, a signed-in call on a new connection closes the older idle one.
  RawConnection call_connection(server->port());
  ASSERT_TRUE(call_connection.send("POST /ipc/test_double HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie +
                                   "\r\nX-Tallowen-Invoke: 1\r\nContent-Type: application/json\r\n"
                                   "Content-Length: 11\r\nConnection: close\r\n\r\n{\"value\":4}"));
  const std::string answered = call_connection.read_to_end();
  EXPECT_TRUE(answered.starts_with("HTTP/1.1 200")) << answered;
  // The body follows the blank line after the headers: 4 doubled is 8. The Content-Length of 11 is
  // the size of {"value":4}.
  EXPECT_TRUE(answered.ends_with("\r\n\r\n8")) << answered;
  call_connection.close();
  idle_older.read_to_end();
  EXPECT_TRUE(idle_older.closed_by_server());
  // The newer idle one and the signed-in one are still served.
  ASSERT_TRUE(idle_newer.send(file_request("")));
  EXPECT_TRUE(idle_newer.read_answer().starts_with("HTTP/1.1 200"));
  idle_newer.close();
  // Only the first signed-in connection is left, so the next two fill the cap exactly.
  await_open_connections(1);

  // With every place held by a signed-in connection, a new one waits for a
  // place to come free instead of taking one.
  auto second = signed_in_connection(cookie);
  auto third = signed_in_connection(cookie);
  RawConnection waiting(server->port());
  ASSERT_TRUE(waiting.send("GET /data.json HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n"));
  // The client gives up this place itself. That lets the waiting connection in, and the other two
  // signed-in ones must still be served afterwards.
  third->close();
  EXPECT_TRUE(waiting.read_to_end().starts_with("HTTP/1.1 200"));
  for (auto* kept : {first.get(), second.get()}) {
    ASSERT_TRUE(kept->send(file_request(cookie)));
    EXPECT_TRUE(kept->read_answer().starts_with("HTTP/1.1 200"));
  }
}

class ShellBridgeShortUntrustedWait : public ShellBridgeThreeConnections {
 protected:
  // Connections without a session may wait 50 ms, while the general idle limit stays at five
  // minutes. The difference shows which of the two closed a connection.
  ShellBridgeShortUntrustedWait() : ShellBridgeThreeConnections(std::chrono::milliseconds(50)) {}
};

TEST_F(ShellBridgeShortUntrustedWait, WaitingConnectionsWithoutASessionCloseSoonSignedInOnesStay) {
  const std::string cookie = sign_in();
  // Opened before the other two, so by the time both have been closed it has been waiting longer
  // than either.
  auto kept = signed_in_connection(cookie);
  // One sends nothing; the other fetches a file without the session, then waits.
  RawConnection silent(server->port());
  RawConnection anonymous(server->port());
  // Completing a request earns no longer wait when it carried no session.
  ASSERT_TRUE(anonymous.send(file_request("")));
  EXPECT_TRUE(anonymous.read_answer().starts_with("HTTP/1.1 200"));
  for (auto* c : {&silent, &anonymous}) {
    c->read_to_end();
    EXPECT_TRUE(c->closed_by_server());
  }
  // The signed-in one has waited longer than they did, and is served still.
  ASSERT_TRUE(kept->send(file_request(cookie)));
  EXPECT_TRUE(kept->read_answer().starts_with("HTTP/1.1 200"));
}

}  // namespace
}  // namespace tallowen::shell
