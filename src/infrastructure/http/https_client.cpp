/*
 * Runs one GET at a time over a libcurl handle that is set up once in create and reused by get.
 * During a transfer libcurl calls on_header for each header line and on_body for each piece of the
 * body, and both reach the caller's handlers through an Exchange on get's stack. The blank line
 * after the final head triggers on_head, so the caller sees status and headers before any body.
 * What the Exchange recorded, together with libcurl's result code, decides the Outcome.
 */
#include "infrastructure/http/https_client.hpp"

#include <curl/curl.h>

#include <algorithm>

namespace tallowen::http {

namespace {

bool global_init() {
  // The static is initialised once, even with several threads arriving together; a failure is
  // remembered and not tried again.
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto l = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return l(x) == l(y);
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// "HTTP/1.1 200 OK", "HTTP/2 301": the status code, or 0.
int parse_status_line(std::string_view line) {
  if (!line.starts_with("HTTP/")) return 0;
  const auto space = line.find(' ');
  // Three characters must follow the space: in "HTTP/2 301" the space is at 6 and the size is 10,
  // so 6 + 4 just fits. A shorter line gives 0 and is then handled as an ordinary header line.
  if (space == std::string_view::npos || space + 4 > line.size()) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

struct Exchange {
  ResponseHandlers* handlers = nullptr;
  ResponseHead head;
  bool head_complete = false;
  bool stopped = false;
};

// The line is not null-terminated, hence the explicit length. Returning anything other than that
// length makes libcurl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (ex.head_complete) return length;  // trailers
  if (const int status = parse_status_line(line); status != 0) {
    // A status line starts a new head, so headers gathered from an interim answer do not leak into
    // the final one.
    ex.head = ResponseHead{};
    ex.head.status = status;
    return length;
  }
  const auto content = trim(line);
  if (content.empty()) {
    if (ex.head.status >= 100 && ex.head.status < 200) return length;  // an interim answer; the final one follows
    ex.head_complete = true;
    // With a transfer coding the length of the body is not given by Content-Length, so the
    // declared value is ignored and content_length stays empty.
    const bool chunked = ex.head.header("Transfer-Encoding").has_value();
    if (auto declared = ex.head.header("Content-Length"); declared && !chunked) {
      std::uint64_t value = 0;
      bool digits = !declared->empty();
      for (char c : *declared) {
        // Capping at UINT64_MAX / 20 keeps the next step from overflowing: ten times the cap is
        // about half the range, plus at most 9. An absurdly long number therefore ends at the cap
        // instead of wrapping to a small one.
        if (c < '0' || c > '9') digits = false;
        else value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), UINT64_MAX / 20);
      }
      // A value with any other character, such as "5, 5", leaves the length undeclared rather than
      // half parsed.
      if (digits) ex.head.content_length = value;
    }
    if (ex.handlers->on_head && !ex.handlers->on_head(ex.head)) {
      ex.stopped = true;
      return 0;  // aborts the transfer
    }
    return length;
  }
  const auto colon = content.find(':');
  if (colon == std::string_view::npos) return length;
  ex.head.headers.emplace_back(std::string(content.substr(0, colon)), std::string(trim(content.substr(colon + 1))));
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  if (ex.handlers->on_body && !ex.handlers->on_body(std::string_view(data, length))) {
    ex.stopped = true;
    // This special value signals an error whatever the length of the piece; a plain 0 would look
    // like success for an empty one.
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

}  // namespace

std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return std::string_view(value);
  return std::nullopt;
}

// Owns the handle and the resolution list. The handle is cleaned up first because libcurl keeps
// using the list it was given rather than a copy.
struct HttpsClient::Impl {
  CURL* curl = nullptr;
  curl_slist* resolutions = nullptr;
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
    if (resolutions) curl_slist_free_all(resolutions);
  }
};

HttpsClient::HttpsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpsClient::~HttpsClient() = default;

std::unique_ptr<HttpsClient> HttpsClient::create(const ClientOptions& options) {
  if (!global_init()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->curl = curl_easy_init();
  if (!impl->curl) return nullptr;
  CURL* c = impl->curl;
  bool ok = true;
  // One refused option is enough to make create return nothing, so no client runs with, say,
  // certificate checking left unset.
  auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count())));
  set(curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout.count())));
  set(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header));
  set(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body));
  // CURL_BLOB_COPY gives libcurl its own copy, so the options need not outlive this call. Clearing
  // the certificate folder keeps it from adding authorities beside the given one.
  if (!options.trusted_authority_pem.empty()) {
    curl_blob blob{const_cast<char*>(options.trusted_authority_pem.data()), options.trusted_authority_pem.size(),
                   CURL_BLOB_COPY};
    set(curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob));
    set(curl_easy_setopt(c, CURLOPT_CAPATH, nullptr));
  }
  for (const auto& entry : options.fixed_resolutions) {
    // A failed append returns null and leaves the old list intact, so the result is checked before
    // it replaces the pointer that Impl frees.
    curl_slist* next = curl_slist_append(impl->resolutions, entry.c_str());
    if (!next) return nullptr;
    impl->resolutions = next;
  }
  if (impl->resolutions) set(curl_easy_setopt(c, CURLOPT_RESOLVE, impl->resolutions));
  if (!options.use_environment_proxy) set(curl_easy_setopt(c, CURLOPT_PROXY, ""));
  if (!ok) return nullptr;
  return std::unique_ptr<HttpsClient>(new HttpsClient(std::move(impl)));
}

Outcome HttpsClient::get(const std::string& url, ResponseHandlers& handlers) {
  Exchange ex;
  ex.handlers = &handlers;
  CURL* c = impl_->curl;
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  if (curl_easy_setopt(c, CURLOPT_URL, url.c_str()) != CURLE_OK) return Outcome::SendFailed;
  const CURLcode rc = curl_easy_perform(c);
  // The Exchange ends with this call, so the reusable handle must not keep pointing at it.
  curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
  // Tested before the result code, because a handler's stop also makes libcurl report an error.
  if (ex.stopped) return Outcome::Stopped;
  if (rc == CURLE_OK) {
    // An answer without a head cannot arrive over HTTPS, but be sure.
    return ex.head_complete ? Outcome::Completed : Outcome::SendFailed;
  }
  return ex.head_complete ? Outcome::BodyFailed : Outcome::SendFailed;
}

}  // namespace tallowen::http
