/*
 * Runs one update check, from the stored row to the status that is answered. run_update_check
 * holds the caller's lock throughout, reads the row and either answers from it or sends the
 * installed version to the service. The answer passes through fetch, the record reader and
 * check_answer before anything from it is stored. A failed exchange records only the attempt's
 * time and error, while a success replaces the release fields in one transaction and answers from
 * the row read back. The replaceable environment has its own mutex, separate from the check lock.
 */
#include "application/updates/update_check.hpp"

#include <mutex>

#include "application/updates/approved_links.hpp"
#include "application/updates/release_version.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::updates {

namespace {

// Leaves last_success_at and the release fields alone, so after a failed check the status still
// shows the last known release beside the error.
constexpr const char* record_failure_sql =
    "UPDATE update_state SET last_checked_at = ?, last_error = ?, updated_at = CURRENT_TIMESTAMP WHERE id = 1";
// Placeholders are bound by position, so their order must match the arguments in run_update_check,
// which passes the check time twice. ignored_version is not set here, so a user's choice to ignore
// a release survives later checks.
constexpr const char* store_success_sql =
    "UPDATE update_state SET last_checked_at = ?, last_success_at = ?, current_version = ?, latest_version = ?, "
    "available = ?, notes = ?, published_at = ?, download_url = ?, message = ?, last_error = NULL, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = 1";

AppError update_failure(const char* code, const char* message) { return AppError::update(code, message); }
AppError invalid_response(const char* message) { return update_failure("update_invalid_response", message); }

const char* const not_prepared = "The update check could not be prepared.";
const char* const unreachable = "Tallowen could not reach the update service. Your current installation remains usable.";
const char* const unavailable =
    "The update service is temporarily unavailable. Your current installation remains usable.";

// Guards environment_override. Readers receive a copy, so the mutex is not held while a check
// runs.
std::mutex environment_mutex;
std::optional<UpdateCheckEnvironment> environment_override;

// What a successful exchange established, ready to be stored.
struct CheckedRelease {
  std::optional<std::string> latest_version;  // canonical text
  // Compares with the installed version only. Whether the user ignored the release is applied
  // later, in build_update_status.
  bool newer = false;
  std::optional<std::string> notes;
  std::optional<std::string> published_at;
  std::optional<std::string> download_url;  // serialized
  std::string message;
};

// An empty text passes. Line breaks, other control characters and bytes from 0x7F up are refused.
bool visible_ascii_or_tab(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

// Sends the request, following redirects by hand; the answer body of the
// final 200 answer.
Result<std::string> fetch(const ServiceConfig& config, const http::ClientOptions& options,
                          const ReleaseVersion& installed) {
  auto client = http::HttpsClient::create(options);
  if (!client) return fail(update_failure("update_network", not_prepared));

  // The configured endpoint takes the same test as redirect targets. The query pairs are added to
  // this first URL only; a redirect is followed with whatever query its Location gives.
  url::Url endpoint = TRY(validate_approved_url(config.update_check_url, false, config));
  url::append_query_pairs(endpoint, {{"product", update_product_name}, {"current_version", installed.text()}});
  std::string current = endpoint.href();

  // attempt counts the redirects already followed. With a limit of 3, attempts 0 to 3 make at most
  // four requests, and a redirect answering the fourth is an error.
  for (int attempt = 0;; ++attempt) {
    // Declared inside the loop so that no head, body or fault of one hop is carried into the next.
    std::optional<http::ResponseHead> head;
    std::optional<AppError> body_fault;
    std::string body;
    http::ResponseHandlers handlers;
    handlers.on_head = [&](const http::ResponseHead& h) {
      head = h;
      if (h.status != 200) return false;  // nothing of a redirect's or an error's body is read
      // A declared length over the limit ends the exchange before any body is read; exactly
      // 262,144 bytes is still accepted.
      if (h.content_length && *h.content_length > max_update_response_bytes) {
        body_fault = invalid_response("The update response is too large.");
        return false;
      }
      return true;
    };
    handlers.on_body = [&](std::string_view piece) {
      // The declared length may be absent, so the real size is counted too. The test comes before
      // the append, which keeps body within the limit at all times.
      if (body.size() + piece.size() > max_update_response_bytes) {
        body_fault = invalid_response("The update response is too large.");
        return false;
      }
      body.append(piece);
      return true;
    };
    const auto outcome = client->get(current, handlers);
    // Without a head there was no answer to judge, so this is reported as a network failure
    // whatever the outcome says.
    if (!head) return fail(update_failure("update_network", unreachable));

    if (head->status >= 300 && head->status <= 399) {
      if (attempt == max_update_redirects) return fail(invalid_response("The update service redirected too many times."));
      const auto location = head->header("Location");
      const auto base = url::parse(current);
      if (!location || !visible_ascii_or_tab(*location) || !base)
        return fail(invalid_response("The update service returned an invalid redirect."));
      // A relative Location is resolved against the URL just requested, not the first endpoint:
      // "/b" received from path "/x/a" leads to "/b" on the same host.
      const auto target = url::parse(*location, &*base);
      if (!target) return fail(invalid_response("The update service returned an invalid redirect."));
      // The target is tested before the loop sends anything to it, so a refused redirect ends the
      // check without a request to that host.
      current = TRY(validate_approved_url(target->href(), false, config)).href();
      continue;
    }
    if (head->status != 200) return fail(update_failure("update_service", unavailable));
    // Looked at before outcome, so that an oversized body gets its own message instead of the
    // general one below.
    if (body_fault) return fail(*body_fault);
    // A 200 head does not prove that the whole body arrived; a partial one must not reach the
    // parser.
    if (outcome != http::Outcome::Completed) return fail(invalid_response("The update service returned an invalid response."));
    return body;
  }
}

Result<CheckedRelease> check_answer(const UpdateApiResponse& answer, const ReleaseVersion& installed,
                                    const ServiceConfig& config) {
  if (!answer.ok) return fail(invalid_response("The update service rejected the request."));
  const auto reported = parse_release_version(answer.current_version);
  if (!reported) return fail(invalid_response("The update service returned an invalid current version."));
  if (*reported != installed) return fail(invalid_response("The update response does not match this installation."));

  CheckedRelease out;
  if (!answer.latest_version) {
    if (answer.available) return fail(invalid_response("The update availability result is inconsistent."));
  } else {
    const auto latest = parse_release_version(*answer.latest_version);
    if (!latest) return fail(invalid_response("The update service returned an invalid release version."));
    out.newer = *latest > installed;
    if (answer.available != out.newer) return fail(invalid_response("The update availability result is inconsistent."));
    out.latest_version = latest->text();
  }
  if (answer.download_url) out.download_url = TRY(validate_approved_url(*answer.download_url, false, config)).href();
  out.notes = TRY(limit_update_text(answer.notes, "release notes"));
  out.published_at = TRY(limit_update_text(answer.published_at, "publication date"));
  // The message is not optional in the answer, and limit_update_text hands a present text back, so
  // the dereference has a value.
  out.message = *TRY(limit_update_text(answer.message, "message"));
  return out;
}

Result<CheckedRelease> check_with_service(const ServiceConfig& config, const http::ClientOptions& options,
                                          const ReleaseVersion& installed) {
  const std::string body = TRY(fetch(config, options, installed));
  const auto answer = deserialize_update_api_response(body);
  if (!answer) return fail(invalid_response("The update service returned an unsupported response."));
  return check_answer(*answer, installed, config);
}

CheckTime current_time(const UpdateCheckEnvironment& environment) {
  if (environment.now) return environment.now();
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(CheckClock::now());
}

}  // namespace

UpdateCheckEnvironment default_update_check_environment() {
  std::lock_guard guard(environment_mutex);
  if (environment_override) return *environment_override;
  UpdateCheckEnvironment environment;
  environment.client.connect_timeout = update_connect_timeout;
  environment.client.request_timeout = update_request_timeout;
  return environment;
}

// Passing no value restores the defaults. Environments already handed out are copies and do not
// change.
void set_update_check_environment(std::optional<UpdateCheckEnvironment> environment) {
  std::lock_guard guard(environment_mutex);
  environment_override = std::move(environment);
}

std::optional<UpdateApiResponse> deserialize_update_api_response(std::string_view body) {
  auto answer = json::read_text<UpdateApiResponse>(body);
  if (!answer) return std::nullopt;
  return std::move(*answer);
}

Result<std::optional<std::string>> limit_update_text(std::optional<std::string> text, std::string_view name) {
  // The limit counts bytes, not characters, and a text of exactly the limit passes.
  if (text && text->size() > max_update_text_bytes)
    return fail(AppError::update("update_invalid_response", "The update " + std::string(name) + " is too large."));
  return text;
}

Status record_failed_update_check(db::Pool& pool, const std::string& checked_at, const AppError& failure) {
  auto conn = TRY(connect_for_updates(pool));
  TRY(map_error(db::execute(*conn, record_failure_sql, checked_at, failure.text()), as_database_error));
  return {};
}

Result<UpdateStatus> run_update_check(db::Pool& pool, std::mutex& lock, bool manual,
                                      const UpdateCheckEnvironment& environment) {
  // Held across the network exchange as well. Since the row is read after locking, an automatic
  // check that waited sees the success just stored and answers from it.
  std::lock_guard guard(lock);
  // The process-wide configuration is loaded on its first real use.
  auto config = [&]() -> const ServiceConfig& {
    return environment.config ? *environment.config : ServiceConfig::global();
  };

  const UpdateStateRecord record = TRY(load_update_state(pool));

  // Automatic checks pause for a day after a success (a success dated in the
  // future holds them back too); failed checks do not count.
  if (!manual && record.last_success_at) {
    // A stored time that cannot be parsed does not block anything: the check goes ahead.
    if (const auto last_success = parse_rfc3339(*record.last_success_at)) {
      // Whole seconds, with the fraction cut off: 86,399.9 becomes 86,399 and still answers from
      // the row, while 86,400 starts a new check.
      const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(current_time(environment) - *last_success);
      if (elapsed < update_check_interval) return build_update_status(record, config());
    }
  }

  // Taken before the exchange, so the stored times mark the start of the check, however long the
  // service takes.
  const std::string checked_at = format_check_time(current_time(environment));
  const ReleaseVersion installed = TRY(installed_version());

  auto release = check_with_service(config(), environment.client, installed);
  if (!release) {
    // If the failure cannot be recorded, the database error is returned in place of the check's
    // own error.
    TRY(record_failed_update_check(pool, checked_at, release.error()));
    return fail(release.error());
  }

  // The stored outcome is answered as it was stored: a change meanwhile
  // (an ignored release) waits for the transaction.
  auto conn = TRY(connect_for_updates(pool));
  // Opened only after the exchange, so no transaction stays open during the network wait.
  auto tx = TRY(map_error(db::Transaction::begin(*conn), as_database_error));
  TRY(map_error(db::execute(*conn, store_success_sql, checked_at, checked_at, installed.text(), release->latest_version,
                            release->newer, release->notes, release->published_at, release->download_url,
                            release->message),
                as_database_error));
  const UpdateStateRecord stored = TRY(load_update_state(*conn));
  TRY(map_error(tx.commit(), as_database_error));
  return build_update_status(stored, config());
}

}  // namespace tallowen::updates
