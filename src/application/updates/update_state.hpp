#pragma once
// The update row (table update_state, one row with id 1) and the status that
// every update command answers with.

#include <optional>
#include <string>
#include <string_view>

#include "application/updates/service_config.hpp"
#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::updates {

inline constexpr const char* default_update_message = "Check for the latest Tallowen release.";
inline constexpr const char* ignore_version_invalid = "Choose a valid release version to ignore.";

struct UpdateStateRecord {
  std::optional<std::string> last_checked_at;
  std::optional<std::string> last_success_at;
  std::optional<std::string> latest_version;
  bool available = false;
  std::optional<std::string> notes;
  std::optional<std::string> published_at;
  std::optional<std::string> download_url;
  std::optional<std::string> message;
  std::optional<std::string> ignored_version;
  std::optional<std::string> last_error;

  static constexpr auto fields = std::make_tuple(
      db::field("last_checked_at", &UpdateStateRecord::last_checked_at),
      db::field("last_success_at", &UpdateStateRecord::last_success_at),
      db::field("latest_version", &UpdateStateRecord::latest_version),
      db::field("available", &UpdateStateRecord::available), db::field("notes", &UpdateStateRecord::notes),
      db::field("published_at", &UpdateStateRecord::published_at),
      db::field("download_url", &UpdateStateRecord::download_url), db::field("message", &UpdateStateRecord::message),
      db::field("ignored_version", &UpdateStateRecord::ignored_version),
      db::field("last_error", &UpdateStateRecord::last_error));
};

struct UpdateStatus {
  bool configured = true;
  std::string current_version;
  std::optional<std::string> latest_version;
  bool available = false;
  bool ignored = false;
  std::optional<std::string> notes;
  std::optional<std::string> published_at;
  std::string download_url;
  std::string message;
  std::optional<std::string> last_checked_at;
  std::optional<std::string> last_success_at;
  std::optional<std::string> ignored_version;
  std::optional<std::string> last_error;

  bool operator==(const UpdateStatus&) const = default;

  // The thirteen keys, in this order, null for absent values.
  using S = UpdateStatus;
  static constexpr auto fields = std::make_tuple(
      fields::field("configured", &S::configured), fields::field("current_version", &S::current_version),
      fields::field("latest_version", &S::latest_version), fields::field("available", &S::available),
      fields::field("ignored", &S::ignored), fields::field("notes", &S::notes),
      fields::field("published_at", &S::published_at), fields::field("download_url", &S::download_url),
      fields::field("message", &S::message), fields::field("last_checked_at", &S::last_checked_at),
      fields::field("last_success_at", &S::last_success_at), fields::field("ignored_version", &S::ignored_version),
      fields::field("last_error", &S::last_error));
};

// A connection of the pool; its failure as the database error.
Result<db::PooledConnection> connect_for_updates(db::Pool& pool);

// The update row, read on the connection (inside the caller's transaction
// when it has one) or on a connection of the pool.
Result<UpdateStateRecord> load_update_state(db::Connection& conn);
Result<UpdateStateRecord> load_update_state(db::Pool& pool);
Result<UpdateStatus> build_update_status(const UpdateStateRecord& record, const ServiceConfig& config);
Result<UpdateStatus> build_update_status(const UpdateStateRecord& record);

// The use cases behind the commands, against a given configuration. A
// writer reads its answer inside its own transaction.
Result<UpdateStatus> read_update_status(db::Pool& pool, const ServiceConfig& config);
Result<UpdateStatus> ignore_update(db::Pool& pool, std::string_view version, const ServiceConfig& config);
Result<UpdateStatus> clear_ignored_update(db::Pool& pool, const ServiceConfig& config);

// A failure of the database layer as the command reports it.
AppError as_database_error(const AppError& error);

}  // namespace tallowen::updates
