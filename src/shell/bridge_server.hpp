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
// - Every other GET is answered from the asset store; files whose name
//   carries their content hash may be cached for good, the rest are checked
//   again; a browser that accepts Brotli gets the stored bytes as they are.
// - The HTTP layer (http_server.hpp) bounds what an unadmitted request can
//   make the program hold, times out slow and idle connections, and runs
//   commands on work threads of their own: every refusal above is made from
//   the header alone, before any body is read, and closes the connection. A
//   connection is trusted once it carries the session cookie: connections
//   without it that wait for a request close after a few seconds and give
//   their place to new ones at the connection cap.
// - With an application lock gate (app_lock_gate.hpp), a locked program
//   answers every command and plug-in call that the lock screen does not need
//   with the locked error (423, JSON); the page's "shell:lock" call locks it.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "commands/dispatcher.hpp"
#include "shell/app_lock_gate.hpp"
#include "shell/asset_store.hpp"
#include "shell/http_server.hpp"
#include "shell/plugins.hpp"

namespace tallowen::shell {

inline constexpr std::size_t max_request_body = std::size_t{512} * 1024 * 1024;
inline constexpr const char* session_cookie_name = "tallowen_session";
inline constexpr const char* invoke_header = "X-Tallowen-Invoke";

struct BridgeOptions {
  int port = 0;  // 0: a free port chosen by the system
  std::size_t max_body = max_request_body;
  HttpLimits limits;  // work threads, connection cap, time-outs, header caps
  AppLockGate* app_lock = nullptr;  // none: no command is held back
};

class BridgeServer {
 public:
  // `token` is the one-time sign-in token.
  BridgeServer(const AssetStore& assets, cmd::Dispatcher& dispatcher, PluginHost& plugins, std::string token,
               BridgeOptions options = {});
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Binds and starts serving on threads of its own; once it returns, the
  // server accepts connections. The page's files are checked meanwhile on
  // one more thread (joined by the destructor). The error text when the port cannot be bound.
  std::expected<void, std::string> start();
  // Always returns, also right after start().
  void stop();

  std::size_t open_connections() const { return server_.open_connections(); }

  int port() const { return port_; }
  std::string origin() const;
  // http://127.0.0.1:PORT/?token=<percent-encoded token>
  std::string sign_in_address() const;

  // Called once, after the token has been used.
  void on_signed_in(std::function<void()> callback);

 private:
  bool host_allowed(const HttpRequest& req, std::string& origin) const;
  bool session_valid(const HttpRequest& req) const;
  // On the I/O thread, from the header alone.
  HttpAdmission admit(const HttpRequest& req) const;
  // On a work thread.
  void run(HttpRequest req, const HttpServer::Reply& reply);
  HttpAnswer sign_in(const HttpRequest& req);
  HttpAnswer serve_asset(const HttpRequest& req, const std::string& origin) const;
  void run_command(HttpRequest req, const HttpServer::Reply& reply);

  const AssetStore& assets_;
  cmd::Dispatcher& dispatcher_;
  PluginHost& plugins_;
  BridgeOptions options_;
  HttpServer server_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::string token_;           // empty once used
  std::string encoded_token_;   // for the address
  std::string session_secret_;  // empty until signed in
  std::function<void()> signed_in_;
  std::jthread check_assets_;  // last: joined before the members it reads go
};

}  // namespace tallowen::shell
