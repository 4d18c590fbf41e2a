#pragma once
// The loopback server: the page's files and its command bridge.
//
// - Binds 127.0.0.1 only, and answers only requests whose Host is
//   127.0.0.1:PORT or localhost:PORT.
// - Sign-in: GET /?token=TOKEN with the one-time token sets an HttpOnly,
//   SameSite=Strict session cookie holding a fresh secret and redirects to /.
// - Commands: POST /ipc/<command> with the JSON arguments as the body, the
//   session cookie and "X-Tallowen-Invoke: 1"; an Origin header, when sent,
//   must be the page's own. Bad credentials: 401 or 403, plain text, nothing
//   runs. No CORS headers.
// - Every other GET is answered from the asset store.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "commands/dispatcher.hpp"
#include "shell/asset_store.hpp"
#include "shell/plugins.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tallowen::shell {

inline constexpr std::size_t max_request_body = std::size_t{512} * 1024 * 1024;
inline constexpr const char* session_cookie_name = "tallowen_session";
inline constexpr const char* invoke_header = "X-Tallowen-Invoke";

struct BridgeOptions {
  int port = 0;  // 0: a free port chosen by the system
  std::size_t worker_threads = 16;  // idle keep-alive connections hold one each
  std::size_t max_body = max_request_body;
};

class BridgeServer {
 public:
  // `token` is the one-time sign-in token.
  BridgeServer(const AssetStore& assets, cmd::Dispatcher& dispatcher, PluginHost& plugins, std::string token,
               BridgeOptions options = {});
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Binds and starts serving on a thread of its own; the error text when the
  // port cannot be bound.
  std::expected<void, std::string> start();
  void stop();

  int port() const { return port_; }
  std::string origin() const;
  // http://127.0.0.1:PORT/?token=<percent-encoded token>
  std::string sign_in_address() const;

  // Called once, after the token has been used.
  void on_signed_in(std::function<void()> callback);

 private:
  bool host_allowed(const httplib::Request& req, std::string& origin) const;
  bool session_valid(const httplib::Request& req) const;
  void handle(const httplib::Request& req, httplib::Response& res);
  void sign_in(const httplib::Request& req, httplib::Response& res);
  void serve_asset(const httplib::Request& req, httplib::Response& res, const std::string& origin);
  void run_command(const httplib::Request& req, httplib::Response& res);

  const AssetStore& assets_;
  cmd::Dispatcher& dispatcher_;
  PluginHost& plugins_;
  BridgeOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::string token_;           // empty once used
  std::string encoded_token_;   // for the address
  std::string session_secret_;  // empty until signed in
  std::function<void()> signed_in_;
};

}  // namespace tallowen::shell
