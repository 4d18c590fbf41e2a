#include "shell/bridge_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <future>

#include "shell/app_config.hpp"
#include "shell/page_serving.hpp"
#include "shell/secrets.hpp"

namespace tallowen::shell {

namespace {

void plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(text, "text/plain; charset=utf-8");
}

// A refusal made before the body was read: the connection is not reused.
void refuse(httplib::Response& res, int status, const std::string& text) {
  plain(res, status, text);
  res.set_header("Connection", "close");
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The value of one cookie of the Cookie header(s).
std::optional<std::string> cookie_value(const httplib::Request& req, std::string_view name) {
  const auto count = req.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    std::size_t pos = 0;
    while (pos < header.size()) {
      std::size_t end = header.find(';', pos);
      if (end == std::string::npos) end = header.size();
      std::string_view pair(header.data() + pos, end - pos);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const auto eq = pair.find('=');
      if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
      pos = end + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

BridgeServer::BridgeServer(const AssetStore& assets, cmd::Dispatcher& dispatcher, PluginHost& plugins,
                           std::string token, BridgeOptions options)
    : assets_(assets),
      dispatcher_(dispatcher),
      plugins_(plugins),
      options_(options),
      server_(std::make_unique<httplib::Server>()),
      token_(std::move(token)) {
  encoded_token_ = percent_encode(token_);
  const std::size_t workers = std::max<std::size_t>(options_.worker_threads, 2);
  server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  server_->set_payload_max_length(options_.max_body);
  // SO_REUSEADDR only: with SO_REUSEPORT a second program could share the
  // port and take half of the page's requests.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_->set_keep_alive_max_count(100);
  // Headers and body go out in separate writes; without this every answer
  // waits for the client's delayed acknowledgement (about 40 ms).
  server_->set_tcp_nodelay(true);
  server_->set_read_timeout(30, 0);
  server_->set_write_timeout(30, 0);
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Everything but an admitted command call is answered here, before any
    // request body is read.
    std::string origin;
    if (!host_allowed(req, origin)) {
      refuse(res, 403, "Forbidden: unknown host");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path.starts_with("/ipc/")) {
      if (req.method != "POST") {
        refuse(res, req.method == "OPTIONS" ? 403 : 405, "Commands are sent with POST");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.has_header("Origin") && req.get_header_value("Origin") != origin) {
        refuse(res, 403, "Forbidden: foreign origin");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.get_header_value(invoke_header) != "1") {
        refuse(res, 403, "Forbidden: not a command call");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!session_valid(req)) {
        refuse(res, 401, "Unauthorized: sign in with the address that Tallowen printed");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;  // the command route reads the body
    }
    if (req.method != "GET" && req.method != "HEAD") {
      refuse(res, 405, "Method not allowed");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path == "/" && req.has_param("token")) sign_in(req, res);
    else serve_asset(req, res, origin);
    return httplib::Server::HandlerResponse::Handled;
  });
  server_->Post(R"(/ipc/.+)", [this](const httplib::Request& req, httplib::Response& res) { run_command(req, res); });
}

BridgeServer::~BridgeServer() { stop(); }

std::expected<void, std::string> BridgeServer::start() {
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return std::unexpected(std::string("cannot bind a loopback port"));
  } else {
    if (!server_->bind_to_port("127.0.0.1", options_.port))
      return std::unexpected("cannot bind 127.0.0.1:" + std::to_string(options_.port));
    port_ = options_.port;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return {};
}

void BridgeServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string BridgeServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string BridgeServer::sign_in_address() const { return origin() + "/?token=" + encoded_token_; }

void BridgeServer::on_signed_in(std::function<void()> callback) {
  std::lock_guard guard(mutex_);
  signed_in_ = std::move(callback);
}

bool BridgeServer::host_allowed(const httplib::Request& req, std::string& origin) const {
  if (req.get_header_value_count("Host") != 1) return false;
  const std::string host = lower(req.get_header_value("Host"));
  const std::string port = ":" + std::to_string(port_);
  if (host != "127.0.0.1" + port && host != "localhost" + port) return false;
  origin = "http://" + host;
  return true;
}

bool BridgeServer::session_valid(const httplib::Request& req) const {
  const auto cookie = cookie_value(req, session_cookie_name);
  std::lock_guard guard(mutex_);
  return cookie && !session_secret_.empty() && constant_time_equal(*cookie, session_secret_);
}

void BridgeServer::sign_in(const httplib::Request& req, httplib::Response& res) {
  std::function<void()> callback;
  {
    std::lock_guard guard(mutex_);
    const std::string given = req.get_param_value("token");
    if (token_.empty() || req.get_param_value_count("token") != 1 || !constant_time_equal(given, token_)) {
      refuse(res, 403, "Forbidden: this sign-in address is not valid, or has been used already");
      return;
    }
    auto secret = random_bytes(32);
    if (!secret) {
      plain(res, 500, "The session could not be made");
      return;
    }
    token_.clear();
    session_secret_ = hex_encode(*secret);
    callback = std::move(signed_in_);
    signed_in_ = nullptr;
    res.set_header("Set-Cookie",
                   std::string(session_cookie_name) + "=" + session_secret_ + "; Path=/; HttpOnly; SameSite=Strict");
  }
  res.status = 303;
  res.set_header("Location", "/");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  if (callback) callback();
}

void BridgeServer::serve_asset(const httplib::Request& req, httplib::Response& res, const std::string& origin) {
  auto answer = serve_page_request(assets_, req.target, origin, content_security_policy(origin));
  if (!answer) {
    plain(res, 404, answer.error());
    return;
  }
  res.status = answer->status;
  res.set_header("Access-Control-Allow-Origin", answer->allow_origin);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  if (answer->security_policy) {
    res.set_header("Content-Security-Policy", *answer->security_policy);
    res.set_header("Cache-Control", "no-store");
  }
  res.set_content(std::move(answer->body), answer->content_type);
}

void BridgeServer::run_command(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.path.substr(std::string_view("/ipc/").size());
  cmd::CommandAnswer answer;
  if (name.starts_with("plugin:")) {
    PluginRequest call;
    call.key = name;
    call.body = req.body;
    call.raw_body = req.get_header_value("Content-Type").starts_with("application/octet-stream");
    call.header = [&req](std::string_view header) -> std::optional<std::string> {
      if (!req.has_header(std::string(header))) return std::nullopt;
      return req.get_header_value(std::string(header));
    };
    answer = plugins_.invoke(call);
  } else {
    auto promise = std::make_shared<std::promise<cmd::CommandAnswer>>();
    auto future = promise->get_future();
    dispatcher_.invoke_text(name, req.body, [promise](cmd::CommandAnswer a) { promise->set_value(std::move(a)); });
    answer = future.get();
  }
  res.set_header("Cache-Control", "no-store");
  switch (answer.kind) {
    case cmd::CommandAnswer::Kind::Success:
      res.status = 200;
      res.set_content(answer.body, "application/json");
      break;
    case cmd::CommandAnswer::Kind::Failure:
      res.status = 422;
      res.set_content(answer.body, "application/json");
      break;
    case cmd::CommandAnswer::Kind::Rejected:
      res.status = 400;
      res.set_content(answer.body, "text/plain; charset=utf-8");
      break;
  }
}

}  // namespace tallowen::shell
