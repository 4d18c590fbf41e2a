/*
 * Reads and changes the single update row and turns it into the status that callers receive. Both
 * writers follow one pattern: begin a transaction, change ignored_version, read the row back,
 * commit, then build the status from what was read. build_update_status combines the row with the
 * installed version and the configuration and writes nothing. Database failures go through
 * as_database_error, so callers see one kind of error for them.
 */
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

}  // namespace

// A database error passes unchanged, so mapping twice does no harm; any other kind keeps only its
// diagnostic text.
AppError as_database_error(const AppError& error) {
  if (error.kind == AppError::Kind::Database) return error;
  return AppError::database(error.diagnostic());
}

Result<db::PooledConnection> connect_for_updates(db::Pool& pool) {
  return map_error(pool.acquire(), as_database_error);
}

Result<UpdateStateRecord> load_update_state(db::Connection& conn) {
  auto row = TRY(map_error(db::query_optional<UpdateStateRecord>(conn, select_state_sql), as_database_error));
  // The row is expected to exist and is not created here. An UPDATE on a missing row would change
  // nothing without failing, so the read that follows it is what reveals the loss.
  if (!row) return fail(AppError::database("the update state row is missing"));
  return std::move(*row);
}

Result<UpdateStateRecord> load_update_state(db::Pool& pool) {
  auto conn = TRY(connect_for_updates(pool));
  return load_update_state(*conn);
}

Result<UpdateStatus> build_update_status(const UpdateStateRecord& record, const ServiceConfig& config) {
  const ReleaseVersion installed = TRY(installed_version());
  UpdateStatus status;
  status.configured = true;
  status.current_version = installed.text();
  status.latest_version = record.latest_version;
  // Plain text comparison is enough because both sides are stored in canonical form. Ignoring
  // 1.3.0 hides only that release: once a check stores 1.4.0, the texts differ and the release is
  // offered again.
  status.ignored = record.latest_version && record.ignored_version && *record.latest_version == *record.ignored_version;
  // The row's own flag stays as it was, so clearing the ignored version brings the release back
  // without a new check.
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
  return build_update_status(TRY(load_update_state(pool)), config);
}

Result<UpdateStatus> ignore_update(db::Pool& pool, std::string_view version, const ServiceConfig& config) {
  const auto parsed = parse_release_version(version);
  if (!parsed) return fail(AppError::validation("version", ignore_version_invalid));
  // The check stores latest_version in this same form, which makes the comparison below valid.
  const std::string canonical = parsed->text();
  auto conn = TRY(connect_for_updates(pool));
  // The check, the change and the answer see one state: a check finishing
  // meanwhile waits.
  auto tx = TRY(map_error(db::Transaction::begin(*conn), as_database_error));
  const UpdateStateRecord before = TRY(load_update_state(*conn));
  // Only the release that the last successful check reported can be ignored.
  if (!before.latest_version || *before.latest_version != canonical) return fail(AppError::conflict());
  TRY(map_error(db::execute(*conn, set_ignored_sql, canonical), as_database_error));
  const UpdateStateRecord after = TRY(load_update_state(*conn));
  TRY(map_error(tx.commit(), as_database_error));
  // The change is already committed, so an error while building the status does not undo it.
  return build_update_status(after, config);
}

// Needs no earlier ignored version: clearing an empty one succeeds and answers the current status.
Result<UpdateStatus> clear_ignored_update(db::Pool& pool, const ServiceConfig& config) {
  auto conn = TRY(connect_for_updates(pool));
  auto tx = TRY(map_error(db::Transaction::begin(*conn), as_database_error));
  TRY(map_error(db::execute(*conn, clear_ignored_sql), as_database_error));
  const UpdateStateRecord after = TRY(load_update_state(*conn));
  TRY(map_error(tx.commit(), as_database_error));
  return build_update_status(after, config);
}

}  // namespace tallowen::updates
