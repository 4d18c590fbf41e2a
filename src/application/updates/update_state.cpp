#include "application/updates/update_state.hpp"

#include "application/updates/approved_links.hpp"
#include "application/updates/release_version.hpp"

namespace tallowen::updates {

namespace {

constexpr const char* select_state_sql =
    "SELECT last_checked_at, last_success_at, latest_version, available, notes, published_at, download_url, message, "
    "ignored_version, last_error FROM update_state WHERE id = 1";
constexpr const char* set_ignored_sql =
    "UPDATE update_state SET ignored_version = ?, updated_at = CURRENT_TIMESTAMP WHERE id = 1";
constexpr const char* clear_ignored_sql =
    "UPDATE update_state SET ignored_version = NULL, updated_at = CURRENT_TIMESTAMP WHERE id = 1";

Status run_statement(db::Pool& pool, const char* sql, const std::optional<std::string>& value) {
  auto conn = pool.acquire();
  if (!conn) return fail(as_database_error(conn.error()));
  Result<std::int64_t> changed = value ? db::execute(**conn, sql, *value) : db::execute(**conn, sql);
  if (!changed) return fail(as_database_error(changed.error()));
  return {};
}

}  // namespace

AppError as_database_error(const AppError& error) {
  if (error.kind == AppError::Kind::Database) return error;
  return AppError::database(error.diagnostic());
}

Result<UpdateStateRecord> load_update_state(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return fail(as_database_error(conn.error()));
  auto row = db::query_optional<UpdateStateRecord>(**conn, select_state_sql);
  if (!row) return fail(as_database_error(row.error()));
  if (!*row) return fail(AppError::database("the update state row is missing"));
  return std::move(**row);
}

Result<UpdateStatus> build_update_status(const UpdateStateRecord& record, const ServiceConfig& config) {
  auto installed = installed_version();
  if (!installed) return fail(installed.error());
  UpdateStatus status;
  status.configured = true;
  status.current_version = installed->text();
  status.latest_version = record.latest_version;
  status.ignored = record.latest_version && record.ignored_version && *record.latest_version == *record.ignored_version;
  status.available = record.available && !status.ignored;
  status.notes = record.notes;
  status.published_at = record.published_at;
  // A stored link that no longer passes the test is replaced by the
  // download page; the row keeps it.
  if (record.download_url && validate_approved_url(*record.download_url, false, config))
    status.download_url = *record.download_url;
  else
    status.download_url = config.download_page_url;
  status.message = record.message ? *record.message : default_update_message;
  status.last_checked_at = record.last_checked_at;
  status.last_success_at = record.last_success_at;
  status.ignored_version = record.ignored_version;
  status.last_error = record.last_error;
  return status;
}

Result<UpdateStatus> build_update_status(const UpdateStateRecord& record) {
  return build_update_status(record, ServiceConfig::global());
}

Result<UpdateStatus> read_update_status(db::Pool& pool, const ServiceConfig& config) {
  auto record = load_update_state(pool);
  if (!record) return fail(record.error());
  return build_update_status(*record, config);
}

Result<UpdateStatus> ignore_update(db::Pool& pool, std::string_view version, const ServiceConfig& config) {
  auto parsed = parse_release_version(version);
  if (!parsed) return fail(AppError::validation("version", ignore_version_invalid));
  const std::string canonical = parsed->text();
  auto record = load_update_state(pool);
  if (!record) return fail(record.error());
  // Only the release that the last successful check reported can be ignored.
  if (!record->latest_version || *record->latest_version != canonical) return fail(AppError::conflict());
  if (auto s = run_statement(pool, set_ignored_sql, canonical); !s) return fail(s.error());
  return read_update_status(pool, config);
}

Result<UpdateStatus> clear_ignored_update(db::Pool& pool, const ServiceConfig& config) {
  if (auto s = run_statement(pool, clear_ignored_sql, std::nullopt); !s) return fail(s.error());
  return read_update_status(pool, config);
}

}  // namespace tallowen::updates
