#pragma once
// The update check: one HTTPS GET to the update service (following at most
// three redirects by hand, each checked by the link test), a strictly read
// answer, and the outcome recorded in the update row.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "application/updates/check_time.hpp"
#include "application/updates/service_config.hpp"
#include "application/updates/update_state.hpp"
#include "infrastructure/http/https_client.hpp"

namespace tallowen::updates {

inline constexpr std::chrono::seconds update_check_interval{86'400};
inline constexpr std::chrono::seconds update_connect_timeout{8};
inline constexpr std::chrono::seconds update_request_timeout{15};
inline constexpr int max_update_redirects = 3;
inline constexpr std::size_t max_update_response_bytes = 262'144;
inline constexpr std::size_t max_update_text_bytes = 65'536;
inline constexpr const char* update_product_name = "Tallowen";

// What a check depends on besides the database: the configuration, the
// client's settings and the clock.
struct UpdateCheckEnvironment {
  const ServiceConfig* config = nullptr;  // the process-wide one when null
  http::ClientOptions client;             // time-outs 8 s and 15 s by default
  std::function<CheckTime()> now;         // the system clock when empty
};

// The environment of the update commands: the compiled-in configuration and
// the system's network unless replaced (a local service for tests).
UpdateCheckEnvironment default_update_check_environment();
void set_update_check_environment(std::optional<UpdateCheckEnvironment> environment);

struct UpdateApiResponse {
  bool ok = false;
  bool available = false;
  std::string current_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> notes;
  std::optional<std::string> published_at;
  std::optional<std::string> download_url;
  std::string message;

  // The answer body as the service must send it: an object of exactly these
  // keys (optional ones absent or null) or an array of the eight values.
  using A = UpdateApiResponse;
  static constexpr std::string_view record_name = "UpdateApiResponse";
  static constexpr bool refuse_unknown_keys = true;
  static constexpr auto fields = std::make_tuple(
      fields::field("ok", &A::ok), fields::field("available", &A::available),
      fields::field("current_version", &A::current_version), fields::field("latest_version", &A::latest_version),
      fields::field("notes", &A::notes), fields::field("published_at", &A::published_at),
      fields::field("download_url", &A::download_url), fields::field("message", &A::message));
};

// The answer body read strictly (one value, no repeated key, no byte-order
// mark) as an UpdateApiResponse; nothing when it is not one.
std::optional<UpdateApiResponse> deserialize_update_api_response(std::string_view body);

// The text unchanged when absent or at most 65,536 bytes, else the
// update_invalid_response error naming it.
Result<std::optional<std::string>> limit_update_text(std::optional<std::string> text, std::string_view name);

Status record_failed_update_check(db::Pool& pool, const std::string& checked_at, const AppError& failure);

// The whole check, under `lock`, waiting for it while another check runs.
Result<UpdateStatus> run_update_check(db::Pool& pool, std::mutex& lock, bool manual,
                                      const UpdateCheckEnvironment& environment);

}  // namespace tallowen::updates
