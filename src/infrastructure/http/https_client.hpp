#pragma once
// A small HTTPS client on libcurl for the update check: GET only, https
// only, certificates always verified, redirects never followed by the
// client, a connect time-out and an overall time-out per request, and the
// answer handed over as it arrives (the head first, then the body piece by
// piece) so the caller decides whether to read on. No headers of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallowen::http {

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{8000};
  std::chrono::milliseconds request_timeout{15000};
  // When set, the only certificate authority trusted (PEM); otherwise the
  // system's trust store.
  std::string trusted_authority_pem;
  // Fixed name resolutions, "host:port:address" (as for a local test
  // server); otherwise the system resolver.
  std::vector<std::string> fixed_resolutions;
  // Whether the usual proxy variables of the environment apply.
  bool use_environment_proxy = true;
};

struct ResponseHead {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
  // The declared body length, when the answer gives one.
  std::optional<std::uint64_t> content_length;

  // The first header of that name (case-insensitive).
  std::optional<std::string_view> header(std::string_view name) const;
};

enum class Outcome {
  Completed,        // the whole answer was read
  Stopped,          // a handler asked to stop
  SendFailed,       // no answer head arrived: connection, name, TLS, time-out
  BodyFailed,       // the head arrived, the body could not be read to its end
};

struct ResponseHandlers {
  // The head of the final answer; false stops before the body.
  std::function<bool(const ResponseHead&)> on_head;
  // One piece of the body; false stops reading.
  std::function<bool(std::string_view)> on_body;
};

class HttpsClient {
 public:
  // Nothing when the client cannot be set up.
  static std::unique_ptr<HttpsClient> create(const ClientOptions& options);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // One GET request to `url` (an absolute https URL).
  Outcome get(const std::string& url, ResponseHandlers& handlers);

 private:
  struct Impl;
  explicit HttpsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallowen::http
