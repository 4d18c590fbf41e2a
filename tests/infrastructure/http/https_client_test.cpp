/*
 * Runs HttpsClient against a TLS server on loopback and checks the outcome of each request
 * together with what the handlers saw. Each test makes a TestAuthority, starts a TlsTestServer
 * whose handler picks a TestReply, and builds a client that trusts one authority and maps the test
 * name to 127.0.0.1. The client passes the head to on_head and then the body to on_body, and false
 * from either ends the request as Stopped. The server's own list of requests shows what really
 * arrived.
 */
#include "infrastructure/http/https_client.hpp"

#include <gtest/gtest.h>

#include "infrastructure/http/tls_test_server.hpp"

namespace tallowen::http {
namespace {

using namespace std::chrono_literals;
using testing::TestAuthority;
using testing::TestReply;
using testing::TlsTestServer;

// The environment proxy is off so that settings of the machine running the tests cannot divert the
// requests.
ClientOptions options_for(const TestAuthority& authority, int port, std::chrono::milliseconds timeout = 3s) {
  ClientOptions options;
  options.connect_timeout = 2s;
  options.request_timeout = timeout;
  options.trusted_authority_pem = authority.authority_pem();
  options.fixed_resolutions = {"service.tallowen.example:" + std::to_string(port) + ":127.0.0.1"};
  options.use_environment_proxy = false;
  return options;
}

std::string url_for(int port, const std::string& path) {
  return "https://service.tallowen.example:" + std::to_string(port) + path;
}

struct Collected {
  std::optional<ResponseHead> head;
  std::string body;
  std::size_t pieces = 0;
  // The handlers capture this, so the Collected must stay in place for as long as they are in use.
  // With read_body false the head is still stored before the request is stopped.
  ResponseHandlers handlers(bool read_body = true) {
    ResponseHandlers h;
    h.on_head = [this, read_body](const ResponseHead& r) {
      head = r;
      return read_body;
    };
    h.on_body = [this](std::string_view piece) {
      body.append(piece);
      ++pieces;
      return true;
    };
    return h;
  }
};

TEST(HttpsClient, ReadsTheHeadThenTheBodyPieceByPiece) {
  TestAuthority authority({"service.tallowen.example"});
  // A TLS record carries at most 16,384 bytes of content, so this body needs at least seven
  // records and is expected to reach on_body in more than one piece.
  const std::string big(100'000, 'x');
  TlsTestServer server(authority, [&](const testing::TestRequest& r) {
    if (r.target == "/big") return TestReply::http(200, big);
    return TestReply::http(200, "{\"ok\":true}", {{"X-Extra", "  spaced  "}});
  });
  auto client = HttpsClient::create(options_for(authority, server.port()));
  ASSERT_TRUE(client);

  Collected small;
  auto handlers = small.handlers();
  EXPECT_EQ(client->get(url_for(server.port(), "/v1/check?product=Tallowen"), handlers), Outcome::Completed);
  ASSERT_TRUE(small.head);
  EXPECT_EQ(small.head->status, 200);
  EXPECT_EQ(small.head->content_length, 11u);
  // The lookup ignores the case of the name, and the spaces sent around the value are gone.
  EXPECT_EQ(small.head->header("x-extra"), "spaced");
  EXPECT_EQ(small.body, "{\"ok\":true}");

  Collected large;
  auto large_handlers = large.handlers();
  EXPECT_EQ(client->get(url_for(server.port(), "/big"), large_handlers), Outcome::Completed);
  EXPECT_EQ(large.body, big);
  EXPECT_GT(large.pieces, 1u);

  // The request is a plain GET with no headers of the program's own.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1/check?product=Tallowen");
  for (const auto& [name, value] : requests[0].headers) {
    // A header the client library adds by itself, such as User-Agent, would fail here.
    EXPECT_TRUE(name == "Host" || name == "Accept") << name << ": " << value;
  }
}

TEST(HttpsClient, NeverFollowsRedirectsAndStopsWhenAsked) {
  TestAuthority authority({"service.tallowen.example"});
  TlsTestServer server(authority, [&](const testing::TestRequest& r) {
    if (r.target == "/moved") return TestReply::redirect(302, "/elsewhere");
    return TestReply::http(200, std::string(50'000, 'y'));
  });
  auto client = HttpsClient::create(options_for(authority, server.port()));
  ASSERT_TRUE(client);
  Collected moved;
  auto handlers = moved.handlers(/*read_body=*/false);
  EXPECT_EQ(client->get(url_for(server.port(), "/moved"), handlers), Outcome::Stopped);
  ASSERT_TRUE(moved.head);
  EXPECT_EQ(moved.head->status, 302);
  EXPECT_EQ(moved.head->header("Location"), "/elsewhere");
  // A followed redirect would show up as a second request, for /elsewhere.
  EXPECT_EQ(server.requests().size(), 1u);

  ResponseHandlers stop_early;
  std::size_t seen = 0;
  stop_early.on_head = [](const ResponseHead&) { return true; };
  stop_early.on_body = [&](std::string_view piece) {
    seen += piece.size();
    // Stops at the first piece. The 50,000 bytes fill at least four TLS records, so that piece
    // should hold just a part of them.
    return false;
  };
  EXPECT_EQ(client->get(url_for(server.port(), "/body"), stop_early), Outcome::Stopped);
  EXPECT_GT(seen, 0u);
  EXPECT_LT(seen, 50'000u);
}

TEST(HttpsClient, ClassifiesFailuresBeforeAndAfterTheHead) {
  TestAuthority authority({"service.tallowen.example"});
  TlsTestServer server(authority, [&](const testing::TestRequest& r) {
    // No head arrives before the client's limit runs out, hence SendFailed. The other two paths
    // send a head that promises 100 bytes and then deliver fewer, /short by closing after 9 and
    // /stall by going quiet after 4, hence BodyFailed.
    if (r.target == "/silent") return TestReply{}.then_wait_for_client_to_leave();
    if (r.target == "/short")
      return TestReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 100", "only part");
    if (r.target == "/stall")
      return TestReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 100", "part")
          .then_wait_for_client_to_leave();
    return TestReply::http(200, "{}");
  });
  // A limit well above a loaded machine's handshake; the server waits for
  // the client to give up, so each case takes the limit, not a fixed pause.
  auto client = HttpsClient::create(options_for(authority, server.port(), 2s));
  ASSERT_TRUE(client);
  struct Case {
    const char* path;
    Outcome expected;
  };
  for (const auto& c : {Case{"/silent", Outcome::SendFailed}, Case{"/short", Outcome::BodyFailed},
                        Case{"/stall", Outcome::BodyFailed}}) {
    SCOPED_TRACE(c.path);
    Collected collected;
    auto handlers = collected.handlers();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client->get(url_for(server.port(), c.path), handlers), c.expected);
    // Lies between the client's 2 s limit and the 30 s after which the server stops waiting, so a
    // client that ignores its limit fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  }
}

TEST(HttpsClient, VerifiesCertificatesAndSpeaksOnlyHttps) {
  TestAuthority trusted({"service.tallowen.example"});
  // Same server name and same authority subject as the trusted one, so the two differ in their
  // keys and not in any name.
  TestAuthority other({"service.tallowen.example"});
  TlsTestServer server(other, [](const testing::TestRequest&) { return TestReply::http(200, "{}"); });
  auto client = HttpsClient::create(options_for(trusted, server.port()));
  ASSERT_TRUE(client);
  Collected collected;
  auto handlers = collected.handlers();
  // A certificate from an authority the client does not trust.
  EXPECT_EQ(client->get(url_for(server.port(), "/"), handlers), Outcome::SendFailed);
  // The server records a request after the handshake and a complete head, so an empty list means
  // that no request got through.
  EXPECT_TRUE(server.requests().empty());

  // A name the certificate does not carry.
  TlsTestServer named(trusted, [](const testing::TestRequest&) { return TestReply::http(200, "{}"); });
  auto options = options_for(trusted, named.port());
  // Without this entry the wrong name would already fail to resolve, and the certificate's names
  // would not be tested.
  options.fixed_resolutions.push_back("wrong.tallowen.example:" + std::to_string(named.port()) + ":127.0.0.1");
  auto strict = HttpsClient::create(options);
  EXPECT_EQ(strict->get("https://wrong.tallowen.example:" + std::to_string(named.port()) + "/", handlers),
            Outcome::SendFailed);
  // Plain HTTP is never spoken.
  EXPECT_EQ(strict->get("http://service.tallowen.example:" + std::to_string(named.port()) + "/", handlers),
            Outcome::SendFailed);
  EXPECT_TRUE(named.requests().empty());
}

}  // namespace
}  // namespace tallowen::http
