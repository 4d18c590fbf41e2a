/*
 * Answers loopback HTTP requests in two stages. The HTTP layer first hands over the header alone,
 * and the host, method, origin, session and lock checks either refuse it or set a body limit and,
 * for uploads, a file for the body. An admitted request then goes by its path to a command, a
 * download, the sign-in or a stored page file. Signing in spends the token and makes the secret
 * that later session checks compare with the cookie; one mutex guards both. The lock is asked
 * again in the second stage, because it can close while a body arrives.
 */
#include "shell/bridge_server.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "infrastructure/files/app_paths.hpp"
#include "shell/app_config.hpp"
#include "shell/page_serving.hpp"
#include "shell/secrets.hpp"
#include "domain/app_error.hpp"

namespace tallowen::shell {

namespace {

HttpAnswer plain(int status, const std::string& text) {
  HttpAnswer a;
  a.status = status;
  a.headers = {{"Cache-Control", "no-store"}, {"Content-Type", "text/plain; charset=utf-8"}};
  a.body = text;
  return a;
}

// A refusal: the connection is not reused (and a body that came with it is
// never read).
HttpAnswer refusal(int status, const std::string& text) {
  HttpAnswer a = plain(status, text);
  a.close = true;
  return a;
}

// The fields are the answer, the body limit, whether the connection becomes trusted, and the
// body's file. A set answer ends the request before its second stage.
HttpAdmission refuse(int status, const std::string& text) { return {refusal(status, text), 0, false, {}}; }

HttpAnswer locked_answer() {
  HttpAnswer locked;
  locked.status = locked_status;
  locked.headers = {{"Cache-Control", "no-store"}, {"Content-Type", "application/json"}};
  locked.body = locked_error_json;
  return locked;
}

// The locked error from the header alone: a body sent with it is never read.
HttpAdmission refuse_locked() {
  // Callers have checked the session already, so the connection still counts as trusted although
  // the request is refused.
  HttpAnswer locked = locked_answer();
  locked.close = true;
  return {std::move(locked), 0, true, {}};
}

// "attachment" with the name as plain ASCII (other characters as "_") and
// in full as UTF-8.
std::string attachment_disposition(std::string_view name) {
  std::string plain;
  // Works byte by byte, so a two-byte UTF-8 letter gives two underscores: Zoë.txt becomes
  // Zo__.txt. Replacing the quote and the backslash keeps the name from ending the quoted string
  // early.
  for (const unsigned char c : name)
    plain += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '%') ? '_' : static_cast<char>(c);
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + percent_encode(name);
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char above 0x7F can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of one cookie of the Cookie header(s).
std::optional<std::string> cookie_value(const HttpRequest& req, std::string_view name) {
  for (std::string_view header : req.header_values("Cookie")) {
    std::size_t pos = 0;
    while (pos < header.size()) {
      std::size_t end = header.find(';', pos);
      if (end == std::string::npos) end = header.size();
      std::string_view pair(header.data() + pos, end - pos);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const auto eq = pair.find('=');
      // The first match wins and the name is compared with its case. Only the first "=" splits the
      // pair, so a value may itself contain "=".
      if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
      pos = end + 1;
    }
  }
  return std::nullopt;
}

// Whether Accept-Encoding admits "br": named with a weight above zero, or
// covered by "*" when not named.
bool accepts_brotli(const HttpRequest& req) {
  // Left empty when the coding is not listed, which is different from being listed with weight
  // zero.
  std::optional<bool> named, any;
  for (std::string_view header : req.header_values("Accept-Encoding")) {
    while (!header.empty()) {
      const auto comma = header.find(',');
      std::string_view item = header.substr(0, comma);
      header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
      const auto semicolon = item.find(';');
      const std::string coding = lower(std::string(trim(item.substr(0, semicolon))));
      bool weighted = true;
      if (semicolon != std::string_view::npos) {
        std::string_view parameter = trim(item.substr(semicolon + 1));
        if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
          parameter = trim(parameter.substr(2));
          // A weight is zero when it holds nothing but zeros and dots: "0.000" refuses the coding,
          // while "0.5" admits it because of the 5.
          weighted = parameter.find_first_not_of("0.") != std::string_view::npos;
        }
      }
      if (coding == "br") named = weighted;
      else if (coding == "*") any = weighted;
    }
  }
  // An explicit "br" outranks "*" whatever their order: "br;q=0, *" gives false, and "gzip, *"
  // gives true.
  return named.value_or(any.value_or(false));
}

}  // namespace

BridgeServer::BridgeServer(const AssetStore& assets, cmd::Dispatcher& dispatcher, PluginHost& plugins,
                           std::string token, BridgeOptions options)
    : assets_(assets),
      dispatcher_(dispatcher),
      plugins_(plugins),
      options_(options),
      server_(
          options_.limits, [this](const HttpRequest& req) { return admit(req); },
          [this](HttpRequest req, HttpServer::Reply reply) { run(std::move(req), reply); }),
      token_(std::move(token)) {
  // Kept apart from token_, which is cleared on use, so sign_in_address() can read it without the
  // lock.
  encoded_token_ = percent_encode(token_);
}

// Stopping here, before any member is destroyed, is required: the handlers use the mutex, token
// and secret, which are declared after server_ and would otherwise be gone while its threads still
// run.
BridgeServer::~BridgeServer() { stop(); }

std::expected<void, std::string> BridgeServer::start() {
  // Keeps the port really bound, which differs from the option when that is 0; the Host check and
  // the printed address depend on it.
  port_ = TRY(server_.start(options_.port));
  check_assets_ = std::jthread([this] { assets_.check_all("/index.html"); });
  return {};
}

void BridgeServer::stop() { server_.stop(); }

std::string BridgeServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string BridgeServer::sign_in_address() const { return origin() + "/?token=" + encoded_token_; }

void BridgeServer::on_signed_in(std::function<void()> callback) {
  // Has to be set before the token is used, since sign_in() takes the callback out at that moment
  // and runs it once.
  std::lock_guard guard(mutex_);
  signed_in_ = std::move(callback);
}

bool BridgeServer::host_allowed(const HttpRequest& req, std::string& origin) const {
  // A missing or repeated Host is refused, so there is no doubt which value counts.
  if (req.header_count("Host") != 1) return false;
  const std::string host = lower(req.header("Host").value_or(""));
  const std::string port = ":" + std::to_string(port_);
  // The port must be present: with port 8080, "LOCALHOST:8080" passes after lowering and
  // "localhost" alone does not.
  if (host != "127.0.0.1" + port && host != "localhost" + port) return false;
  // Built from the name the client used, so a page opened under localhost is compared with
  // localhost and not with 127.0.0.1.
  origin = "http://" + host;
  return true;
}

bool BridgeServer::session_valid(const HttpRequest& req) const {
  const auto cookie = cookie_value(req, session_cookie_name);
  std::lock_guard guard(mutex_);
  // The secret is empty until sign-in; without the emptiness check an empty cookie would equal it.
  return cookie && !session_secret_.empty() && constant_time_equal(*cookie, session_secret_);
}

HttpAdmission BridgeServer::admit(const HttpRequest& req) const {
  std::string origin;
  if (!host_allowed(req, origin)) return refuse(403, "Forbidden: unknown host");
  if (req.path.starts_with("/ipc/")) {
    // Browsers send OPTIONS before letting a foreign page add a custom header, so the 403 here
    // stops such a call before its POST.
    if (req.method != "POST") return refuse(req.method == "OPTIONS" ? 403 : 405, "Commands are sent with POST");
    // A request without Origin passes this step and still needs the header and the session below.
    if (auto sent = req.header("Origin"); sent && *sent != origin) return refuse(403, "Forbidden: foreign origin");
    if (req.header(invoke_header) != "1") return refuse(403, "Forbidden: not a command call");
    if (!session_valid(req)) return refuse(401, "Unauthorized: sign in with the address that Tallowen printed");
    if (req.path.substr(std::string_view("/ipc/").size()) == upload_request) return admit_upload(req);
    return {std::nullopt, options_.max_body, true, {}};  // the command reads the body
  }
  if (req.path.starts_with(download_path)) {
    if (req.method != "GET") return refuse(405, "Downloads are fetched with GET");
    if (!session_valid(req)) return refuse(401, "Unauthorized: sign in with the address that Tallowen printed");
    if (options_.app_lock != nullptr && options_.app_lock->locked()) return refuse_locked();
    // With a limit of 0, a download request that announces a body gets a 413.
    return {std::nullopt, 0, true, {}};
  }
  if (req.method != "GET" && req.method != "HEAD") return refuse(405, "Method not allowed");
  // Files need no session; a signed-in page's connection is trusted all the same.
  return {std::nullopt, 0, session_valid(req), {}};
}

HttpAdmission BridgeServer::admit_upload(const HttpRequest& req) const {
  if (options_.transfers == nullptr) return refuse(404, "Uploads are not available");
  // A prefix test, so parameters after the media type are accepted.
  if (!req.header("Content-Type").value_or("").starts_with("application/octet-stream"))
    return refuse(415, "Uploads are sent as application/octet-stream");
  if (options_.app_lock != nullptr && options_.app_lock->locked()) return refuse_locked();
  // The folder must exist before this returns, because the HTTP layer creates the body's file in
  // it before reading the body.
  if (!files::ensure_private_dir(options_.upload_folder)) return refuse(500, "The upload could not be stored");
  return {std::nullopt, static_cast<std::size_t>(options_.max_upload), true,
          files::TransferFiles::upload_place(options_.upload_folder).path};
}

HttpAnswer BridgeServer::finish_upload(const HttpRequest& req) {
  if (!req.body_file) return plain(500, "The upload could not be stored");
  files::RemovedOnExit file(*req.body_file);  // unless offered
  // The lock may have closed while the body was arriving; returning here lets the guard above
  // remove the file.
  if (options_.app_lock != nullptr && !options_.app_lock->admits(upload_request)) return locked_answer();
  // The id is not stored anywhere else: it is the file name chosen at admission, less its prefix.
  const std::string id = req.body_file->filename().string().substr(files::upload_file_prefix.size());
  file.keep();
  options_.transfers->add_upload(id, *req.body_file);
  HttpAnswer answer;
  answer.headers = {{"Cache-Control", "no-store"}, {"Content-Type", "application/json"}};
  answer.body = R"({"uploadId":")" + id + "\"}";
  return answer;
}

HttpAnswer BridgeServer::serve_download(const HttpRequest& req) {
  if (options_.app_lock != nullptr && !options_.app_lock->admits("shell:download")) return locked_answer();
  const std::string_view id = std::string_view(req.path).substr(download_path.size());
  // The id's form is checked before the lookup. Disabled transfers, a malformed id and an unknown
  // one all end in the same 404.
  auto download = options_.transfers != nullptr && files::TransferFiles::is_id(id)
                      ? options_.transfers->take_download(id)
                      : std::nullopt;
  if (!download) return plain(404, "This download is not available any more.");
  auto body = std::make_shared<HttpFileBody>();
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_CLOEXEC
  // keeps the descriptor out of programs started by exec.
  body->file = files::Descriptor(::open(download->file->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  // Asks the open descriptor rather than the path, so type and size belong to the very file that
  // is sent.
  if (body->file.get() < 0 || ::fstat(body->file.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return plain(404, "This download is not available any more.");
  body->size_bytes = static_cast<std::uint64_t>(st.st_size);
  // The body now owns the file, which must stay until the last piece is sent; it is removed when
  // the body goes, also after a broken connection.
  body->owner = std::shared_ptr<files::RemovedOnExit>(std::move(download->file));
  HttpAnswer answer;
  answer.headers = {{"Cache-Control", "no-store"},
                    {"Content-Type", download->media_type},
                    {"Content-Disposition", attachment_disposition(download->file_name)},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Referrer-Policy", "no-referrer"}};
  answer.file_body = std::move(body);
  return answer;
}

void BridgeServer::run(HttpRequest req, const HttpServer::Reply& reply) {
  if (req.path.starts_with("/ipc/")) {
    run_command(std::move(req), reply);
    return;
  }
  if (req.path.starts_with(download_path)) {
    reply(serve_download(req));
    return;
  }
  // Any token on "/", even an empty or repeated one, goes to sign_in(), which decides; other paths
  // ignore it.
  if (req.path == "/" && !req.query_values("token").empty()) {
    reply(sign_in(req));
    return;
  }
  std::string origin;
  // Called only to fill in the origin; admit() has already refused requests for which it returns
  // false.
  host_allowed(req, origin);
  reply(serve_asset(req, origin));
}

HttpAnswer BridgeServer::sign_in(const HttpRequest& req) {
  std::function<void()> callback;
  HttpAnswer answer;
  {
    // Held from the comparison to the clearing, so two requests with the same token cannot both
    // sign in.
    std::lock_guard guard(mutex_);
    const auto given = req.query_values("token");
    if (token_.empty() || given.size() != 1 || !constant_time_equal(given.front(), token_))
      return refusal(403, "Forbidden: this sign-in address is not valid, or has been used already");
    // Drawn before the token is cleared, so a failure here leaves the sign-in address usable.
    auto secret = random_bytes(32);
    if (!secret) return plain(500, "The session could not be made");
    token_.clear();
    // The 32 bytes become 64 hex digits, which need no escaping in a cookie.
    session_secret_ = hex_encode(*secret);
    callback = std::move(signed_in_);
    signed_in_ = nullptr;
    answer.headers.emplace_back(
        "Set-Cookie", std::string(session_cookie_name) + "=" + session_secret_ + "; Path=/; HttpOnly; SameSite=Strict");
  }
  // A 303 makes the browser fetch "/" with GET, which takes the token out of the page's address.
  answer.status = 303;
  answer.headers.emplace_back("Location", "/");
  answer.headers.emplace_back("Cache-Control", "no-store");
  answer.headers.emplace_back("Referrer-Policy", "no-referrer");
  // Runs after the lock is released, so the callback may call on_signed_in() without a deadlock.
  if (callback) callback();
  return answer;
}

HttpAnswer BridgeServer::serve_asset(const HttpRequest& req, const std::string& origin) const {
  auto page = serve_page_request(assets_, req.target, origin, content_security_policy(origin), accepts_brotli(req));
  if (!page) return plain(404, page.error());
  HttpAnswer answer;
  answer.status = page->status;
  // Vary is needed because one address can answer with Brotli or plain bytes, and a cache must not
  // mix them up.
  answer.headers = {{"Access-Control-Allow-Origin", page->allow_origin},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Referrer-Policy", "no-referrer"},
                    {"Cache-Control", page->cache_control},
                    {"Vary", "Accept-Encoding"},
                    {"Content-Type", page->content_type}};
  if (page->content_encoding) answer.headers.emplace_back("Content-Encoding", *page->content_encoding);
  if (page->security_policy) answer.headers.emplace_back("Content-Security-Policy", *page->security_policy);
  answer.body = std::move(page->body);
  return answer;
}

void BridgeServer::run_command(HttpRequest req, const HttpServer::Reply& reply) {
  const std::string name = req.path.substr(std::string_view("/ipc/").size());
  if (name == upload_request && req.body_file) {
    reply(finish_upload(req));
    return;
  }
  // Holds its own copy of reply, since an asynchronous command can answer after this function has
  // returned.
  auto respond = [reply](cmd::CommandAnswer answer) {
    HttpAnswer out;
    out.headers.emplace_back("Cache-Control", "no-store");
    switch (answer.kind) {
      case cmd::CommandAnswer::Kind::Success:
        out.status = 200;
        out.headers.emplace_back("Content-Type", "application/json");
        break;
      case cmd::CommandAnswer::Kind::Failure:
        out.status = 422;
        out.headers.emplace_back("Content-Type", "application/json");
        break;
      case cmd::CommandAnswer::Kind::Rejected:
        out.status = 400;
        out.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        break;
    }
    out.body = std::move(answer.body);
    reply(std::move(out));
  };
  AppLockGate* gate = options_.app_lock;
  // Handled before the gate is asked and never passed to the dispatcher; without a gate the name
  // goes on like any other command.
  if (gate != nullptr && name == lock_page_request) {
    gate->lock();
    respond({cmd::CommandAnswer::Kind::Success, "null"});
    return;
  }
  if (gate != nullptr && !gate->admits(name)) {
    reply(locked_answer());
    return;
  }
  if (name.starts_with("plugin:")) {
    PluginRequest call;
    call.key = name;
    call.body = req.body;
    call.raw_body = req.header("Content-Type").value_or("").starts_with("application/octet-stream");
    // Refers to the local request, so it is valid only during the invoke call below.
    call.header = [&req](std::string_view header) { return req.header(header); };
    respond(plugins_.invoke(call));
    return;
  }
  // The arguments are parsed before invoke_text returns; the body goes with
  // this function, while an asynchronous command may still be running.
  dispatcher_.invoke_text(name, req.body, [respond, gate, name](cmd::CommandAnswer a) {
    // The gate sees the result before the page does, so a command sent on receiving this answer
    // meets the updated gate.
    if (gate != nullptr) gate->observe(name, a);
    respond(std::move(a));
  });
}

}  // namespace tallowen::shell
