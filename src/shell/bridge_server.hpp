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
// - Uploads: POST /ipc/shell:upload with a command's credentials,
//   "Content-Type: application/octet-stream" (else 415) and a file's bytes
//   as the body, up to `max_upload` bytes (over it: 413): the body goes
//   straight into a new file of the upload folder, never into memory, and
//   the answer is {"uploadId": ID}, the id by which a command takes the file
//   (files::TransferFiles).
// - Downloads: GET /download/<id> with the session cookie (401 without)
//   answers, once, the file that a command offered under that id, read from
//   its file in pieces, as an attachment under its name; the file is removed
//   after. An id that is unknown, used or expired: 404.
// - Every other GET is answered from the asset store; files whose name
//   carries their content hash may be cached for good, the rest are checked
//   again; a browser that accepts Brotli gets the stored bytes as they are.
// - The HTTP layer (http_server.hpp) bounds what an unadmitted request can
//   make the program hold, times out slow and idle connections, and runs
//   commands on work threads of their own: every refusal above is made from
//   the header alone, before any body is read, and closes the connection
//   (the 413 of an upload too, when its length is announced). A
//   connection is trusted once it carries the session cookie: connections
//   without it that wait for a request close after a few seconds and give
//   their place to new ones at the connection cap.
// - With an application lock gate (app_lock_gate.hpp), a locked program
//   answers every command and plug-in call that the lock screen does not need
//   with the locked error (423, JSON), uploads and downloads as well (from
//   the header alone); the page's "shell:lock" call locks it.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "commands/dispatcher.hpp"
#include "infrastructure/files/transfer_files.hpp"
#include "shell/app_lock_gate.hpp"
#include "shell/asset_store.hpp"
#include "shell/http_server.hpp"
#include "shell/plugins.hpp"

namespace tallowen::shell {

inline constexpr std::size_t max_request_body = std::size_t{512} * 1024 * 1024;
inline constexpr const char* session_cookie_name = "tallowen_session";
inline constexpr const char* invoke_header = "X-Tallowen-Invoke";
// The command name of uploads, and the path below which downloads lie.
inline constexpr std::string_view upload_request = "shell:upload";
inline constexpr std::string_view download_path = "/download/";

struct BridgeOptions {
  int port = 0;  // 0: a free port chosen by the system
  std::size_t max_body = max_request_body;
  HttpLimits limits;  // work threads, connection cap, time-outs, header caps
  AppLockGate* app_lock = nullptr;  // none: no command is held back
  // Uploads and downloads; none: both answer 404.
  files::TransferFiles* transfers = nullptr;
  std::filesystem::path upload_folder;  // made when missing
  std::uint64_t max_upload = 0;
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
  HttpAdmission admit_upload(const HttpRequest& req) const;
  HttpAnswer finish_upload(const HttpRequest& req);
  HttpAnswer serve_download(const HttpRequest& req);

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
