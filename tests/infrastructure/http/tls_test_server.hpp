#pragma once
// A certificate authority made at test time and a small HTTPS server on
// 127.0.0.1 that answers each request with scripted raw bytes (with pauses
// where a test needs a slow or stalled answer). Nothing leaves the machine.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tallowen::testing {

// A fresh authority and a server certificate it signed for the given names
// (and for the address 127.0.0.1).
class TestAuthority {
 public:
  explicit TestAuthority(const std::vector<std::string>& server_names);
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  const std::string& authority_pem() const { return authority_pem_; }
  const std::string& certificate_pem() const { return certificate_pem_; }
  const std::string& key_pem() const { return key_pem_; }

 private:
  std::string authority_pem_;
  std::string certificate_pem_;
  std::string key_pem_;
};

struct TestRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
};

// What the server sends: pieces of raw bytes, each after its pause.
struct TestReply {
  struct Piece {
    std::chrono::milliseconds pause{0};
    std::string bytes;
  };
  std::vector<Piece> pieces;

  // A complete HTTP/1.1 answer with Content-Length and Connection: close.
  static TestReply http(int status, const std::string& body,
                        const std::vector<std::pair<std::string, std::string>>& headers = {});
  static TestReply redirect(int status, const std::string& location);
  // Raw head text (status line and headers, without the blank line) and a
  // body, sent as given.
  static TestReply raw(const std::string& head, const std::string& body);
  TestReply& then_pause(std::chrono::milliseconds pause, std::string bytes = {});
  // Sends nothing more until the client gives up and closes the connection,
  // so a test of the client's time limit waits exactly as long as that limit.
  TestReply& then_wait_for_client_to_leave();
};

class TlsTestServer {
 public:
  using Handler = std::function<TestReply(const TestRequest&)>;

  TlsTestServer(const TestAuthority& authority, Handler handler);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int port() const { return port_; }
  std::vector<TestRequest> requests() const;

 private:
  void accept_loop();
  void serve(int fd);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<TestRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tallowen::testing
