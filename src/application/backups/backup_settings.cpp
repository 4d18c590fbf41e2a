/*
 * Keeps the backup schedule settings, takes the automatic backups that are due and removes the old
 * ones past the retention count. A pass reads the scheduled companies, asks automatic_backup_due
 * about each one, builds and records the file, then prunes that company's older files. The
 * backup_history table is the shared state: its rows tell the schedule when an attempt last failed
 * and tell pruning which files still exist. A row therefore goes in only after its file is in the
 * "backups" folder, and a row loses its file_path once pruning has dealt with it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "application/backups/backup_format.hpp"
#include "application/backups/backups.hpp"
#include "application/backups/working_files.hpp"
#include "domain/rfc3339.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/files/private_files.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace tallowen::backups {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

constexpr std::string_view settings_sql =
    "SELECT frequency,retention_count,last_backup_at FROM backup_settings WHERE company_id=?";
constexpr std::string_view company_known_sql = "SELECT EXISTS(SELECT 1 FROM companies WHERE id=?)";
// last_backup_at is left out of the update on purpose: a change of frequency or retention keeps
// the time of the last backup, so the schedule goes on from there.
constexpr std::string_view settings_upsert_sql =
    "INSERT INTO backup_settings(company_id,frequency,retention_count,updated_at) "
    "VALUES(?,?,?,CURRENT_TIMESTAMP) ON CONFLICT(company_id) DO UPDATE SET "
    "frequency=excluded.frequency,retention_count=excluded.retention_count,updated_at=CURRENT_TIMESTAMP";
// Rows of the same second keep the order they were made in (ids are
// time-ordered).
constexpr std::string_view history_list_sql =
    "SELECT id,file_name,backup_version,status,encrypted,size_bytes,sha256,file_path,error_code,created_at "
    "FROM backup_history WHERE company_id IS NULL OR company_id=? ORDER BY created_at DESC, id DESC LIMIT 100";

// encrypted is fixed at 0 because back_up_company builds the file without a password.
constexpr std::string_view automatic_insert_sql =
    "INSERT INTO backup_history(id,company_id,file_name,backup_version,status,encrypted,size_bytes,sha256,"
    "file_path,created_at) VALUES(?,?,?,?,'created',0,?,?,?,CURRENT_TIMESTAMP)";
// A failed attempt is dated by the pass that made it (the database's
// CURRENT_TIMESTAMP form), so that the schedule counts from it.
constexpr std::string_view failed_insert_sql =
    "INSERT INTO backup_history(id,company_id,file_name,backup_version,status,encrypted,error_code,created_at) "
    "VALUES(?,?,?,?,'failed',0,?,?)";
// Takes the newest automatic row whatever its status, so that a later success hides an earlier
// failure. Rows that pruning marked with 'unsafe_retention_path' are left out, since their backup
// was made and only its removal was refused. The IS NULL test is needed because NULL<>'...' is not
// true in SQL and would drop the successful rows.
constexpr std::string_view last_failed_attempt_sql =
    "SELECT status,created_at FROM backup_history WHERE company_id=? AND substr(file_name,1,5)='auto-' "
    "AND (error_code IS NULL OR error_code<>'unsafe_retention_path') ORDER BY created_at DESC, id DESC LIMIT 1";
constexpr std::string_view last_backup_update_sql =
    "UPDATE backup_settings SET last_backup_at=?,updated_at=CURRENT_TIMESTAMP WHERE company_id=?";
// Skips the newest rows up to the retention count and returns the rest: with 10 stored files and a
// count of 7, the 3 oldest. SQLite accepts OFFSET only after a LIMIT, and -1 means no limit.
// Failed rows and rows without a file take up no place in the count.
constexpr std::string_view prunable_sql =
    "SELECT id,file_path FROM backup_history WHERE company_id=? AND file_path IS NOT NULL AND status='created' "
    "ORDER BY created_at DESC, id DESC LIMIT -1 OFFSET ?";
// The row stays as history; without its file_path it is no longer picked by prunable_sql.
constexpr std::string_view pruned_sql = "UPDATE backup_history SET status='validated',file_path=NULL WHERE id=?";
constexpr std::string_view refused_sql =
    "UPDATE backup_history SET status='failed',error_code=?,file_path=NULL WHERE id=?";

constexpr const char* backups_folder_name = "backups";
constexpr std::string_view automatic_prefix = "auto-";
constexpr std::string_view backup_extension = ".tallowen";

// Periods are fixed lengths, not calendar steps: a month is 30 days (30 * 86,400 = 2,592,000
// seconds). No value means that nothing is ever due.
std::optional<std::chrono::seconds> period_of(BackupFrequency frequency) {
  switch (frequency) {
    case BackupFrequency::Daily:
      return std::chrono::seconds(86'400);
    case BackupFrequency::Weekly:
      return std::chrono::seconds(604'800);
    case BackupFrequency::Monthly:
      return std::chrono::seconds(2'592'000);
    case BackupFrequency::Manual:
      break;
  }
  return std::nullopt;
}

// A company without a settings row gets the record's default values, not an error.
Result<BackupSettingsRecord> load_settings(db::Connection& conn, std::string_view company_id) {
  auto row = TRY(db::query_optional<BackupSettingsRecord>(conn, settings_sql, company_id));
  return row ? *row : BackupSettingsRecord{};
}

struct AutomaticSettings {
  std::string company_id;
  BackupFrequency frequency{};
  std::int64_t retention_count = 7;
  std::optional<std::string> last_backup_at;

  using R = AutomaticSettings;
  static constexpr auto fields =
      std::make_tuple(field("company_id", &R::company_id), field("frequency", &R::frequency),
                      field("retention_count", &R::retention_count), field("last_backup_at", &R::last_backup_at));
};

struct PrunableRow {
  std::string id;
  std::string file_path;

  using R = PrunableRow;
  static constexpr auto fields = std::make_tuple(field("id", &R::id), field("file_path", &R::file_path));
};

AppError folder_error(int error_number) {
  return AppError::file("backups folder: " + files::os_error_text(error_number));
}

// The "backups" folder, made when missing (0700, no link on the way).
Result<files::Descriptor> open_backups_folder(const fs::path& data_dir) {
  auto folder = files::open_folder_beneath(data_dir, backups_folder_name, true);
  if (!folder) return fail(folder_error(folder.error()));
  return std::move(*folder);
}

// The part between prefix and extension is not checked, so this tells only the form of the name,
// not which company it belongs to.
bool automatic_file_name(std::string_view name) {
  return name.size() >= automatic_prefix.size() + backup_extension.size() && name.starts_with(automatic_prefix) &&
         name.ends_with(backup_extension);
}

// Whether retention may remove the file at `stored`: an automatic backup's
// name directly in the real "backups" folder.
bool safe_retention_path(const fs::path& stored, const fs::path& real_folder) {
  // Only the parent is resolved, not the file itself: links in the folder path are followed before
  // the comparison, while a link in the last place is left for the removal to unlink. A parent
  // that cannot be resolved counts as unsafe.
  const std::string name = stored.filename().string();
  if (!automatic_file_name(name) || !text::valid_utf8(name)) return false;
  if (!stored.has_parent_path()) return false;
  std::error_code ec;
  const fs::path parent = fs::canonical(stored.parent_path(), ec);
  return !ec && parent == real_folder;
}

// The backup of one due company: the file, its history row, the company's
// last backup time. The file is built in the working folder and renamed
// into "backups"; `written` holds it there while no history row does;
// `recorded` is set once the row is in. An attachment at fault is named in
// `faulty_attachment`.
Status back_up_company(db::Pool& pool, const fs::path& data_dir, const AutomaticSettings& row,
                       const std::string& file_name, Clock::time_point now, std::optional<fs::path>& written,
                       bool& recorded, std::string& faulty_attachment) {
  const auto built = TRY(build_backup_file(pool, data_dir, std::nullopt, {}, &faulty_attachment));
  const auto folder = TRY(open_backups_folder(data_dir));
  // The target name is resolved against the open folder descriptor, so the file lands in the
  // folder that was checked when opened. A rename also means that a half-written file never shows
  // under the final name.
  if (::renameat(AT_FDCWD, built.file->path().c_str(), folder.get(), file_name.c_str()) != 0)
    return fail(AppError::file("automatic backup file: " + files::os_error_text(errno)));
  // Set straight after the rename, so that a failure in any step before the history row is in lets
  // the caller delete the file.
  written = data_dir / backups_folder_name / file_name;
  // Flushes the folder entry, so that the new name is on disk before a history row refers to it.
  if (::fsync(folder.get()) != 0)
    return fail(AppError::file("automatic backup file: " + files::os_error_text(errno)));
  auto conn = TRY(pool.acquire());
  TRY(db::execute(*conn, automatic_insert_sql, crypto::uuid_v7(), row.company_id, file_name,
                  std::int64_t{format_version}, static_cast<std::int64_t>(built.size_bytes), built.sha256,
                  written->string()));
  written.reset();  // the history row now holds the file
  recorded = true;
  TRY(db::execute(*conn, last_backup_update_sql, rfc3339::format_utc(now), row.company_id));
  return {};
}

// The database's CURRENT_TIMESTAMP form of a time: "YYYY-MM-DD HH:MM:SS".
std::string database_timestamp(Clock::time_point time) {
  // Uses UTC and the same layout as CURRENT_TIMESTAMP, because created_at is sorted as text and
  // rows dated either way must fall in the right order.
  return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::gmtime(Clock::to_time_t(time)));
}

// When the company's newest automatic attempt failed, its time.
Result<std::optional<Clock::time_point>> last_failed_attempt(db::Connection& conn, const std::string& company_id) {
  auto stmt = TRY(db::run_query(conn, last_failed_attempt_sql, company_id));
  if (!TRY(stmt.step())) return std::optional<Clock::time_point>{};
  const auto status = TRY(db::read_value<BackupStatus>(stmt, 0, "status"));
  const auto created = TRY(db::read_value<std::string>(stmt, 1, "created_at"));
  // Any other status means the newest attempt did not fail, so there is nothing to wait for.
  if (status != BackupStatus::Failed) return std::optional<Clock::time_point>{};
  std::tm parts{};
  std::istringstream in(created);
  in >> std::get_time(&parts, "%Y-%m-%d %H:%M:%S");
  // A time that cannot be read counts as no failed attempt, which leaves the decision to the last
  // backup time.
  if (in.fail()) return std::optional<Clock::time_point>{};
  // timegm reads the parts as UTC, as they were written; mktime would shift them by the local time
  // zone.
  return std::optional<Clock::time_point>(Clock::from_time_t(::timegm(&parts)));
}

// A 'failed' row for a backup that could not be made, dated `now`.
Status record_failure(db::Pool& pool, const std::string& company_id, const std::string& file_name,
                      const std::string& error_code, Clock::time_point now) {
  auto conn = TRY(pool.acquire());
  TRY(db::execute(*conn, failed_insert_sql, crypto::uuid_v7(), company_id, file_name, std::int64_t{format_version},
                  error_code, database_timestamp(now)));
  return {};
}

}  // namespace

Result<BackupSettingsRecord> backup_settings_get(db::Pool& pool, std::string_view company_id) {
  auto conn = TRY(pool.acquire());
  return load_settings(*conn, company_id);
}

Result<BackupSettingsRecord> backup_settings_update(db::Pool& pool, const UpdateBackupSettingsInput& input) {
  const auto frequency = fields::enum_from_text<BackupFrequency>(input.frequency);
  if (!frequency) return fail(AppError::validation("frequency", "Choose a valid backup frequency."));
  if (input.retention_count < 1 || input.retention_count > 90)
    return fail(AppError::validation("retentionCount", "Keep between 1 and 90 backups."));
  auto conn = TRY(pool.acquire());
  // Checked before the write, so that an unknown company gets "not found" and no settings row.
  const auto known = TRY(db::query_value<std::int64_t>(*conn, company_known_sql, input.company_id));
  if (!known || *known == 0) return fail(AppError::not_found());
  TRY(db::execute(*conn, settings_upsert_sql, input.company_id, *frequency, input.retention_count));
  // Read back from the table, so that the answer also carries the last_backup_at that the update
  // left alone.
  return load_settings(*conn, input.company_id);
}

Result<std::vector<BackupHistoryRecord>> backup_history_list(db::Pool& pool, std::string_view company_id) {
  auto conn = TRY(pool.acquire());
  return db::query_all<BackupHistoryRecord>(*conn, history_list_sql, company_id);
}

// Decides from the values passed in alone, without the database or the clock. With a daily
// schedule and a failure at 10:00, a pass at 09:00 the next day is refused (82,800 of 86,400
// seconds) and one at 10:00 goes on to the last backup time. A failure dated after `now` is
// ignored, so a clock set back does not block the schedule.
bool automatic_backup_due(const BackupSettingsRecord& settings, Clock::time_point now,
                          std::optional<Clock::time_point> last_failed_attempt) {
  const auto period = period_of(settings.frequency);
  if (!period) return false;
  // A failed attempt waits for the next turn of the schedule like a backup.
  if (last_failed_attempt && now >= *last_failed_attempt && now - *last_failed_attempt < *period) return false;
  // With no earlier backup, the first one is due at once; the same holds below for a stored time
  // that does not parse.
  if (!settings.last_backup_at) return true;
  const auto last = rfc3339::parse(*settings.last_backup_at);
  if (!last) return true;
  const auto elapsed = std::chrono::time_point_cast<std::chrono::nanoseconds>(now) - *last;
  // A last backup dated after `now` gives a negative span and is not due.
  return elapsed >= std::chrono::nanoseconds::zero() && elapsed >= *period;
}

// One company's failed backup or pruning does not stop the others: the first error is kept and
// returned after the loop. An error while reading the settings or the last failed attempt ends the
// pass at once.
Status run_automatic_backups(db::Pool& pool, const fs::path& data_dir, Clock::time_point now) {
  std::vector<AutomaticSettings> rows;
  {
    // The connection is held only for this block, as back_up_company and the pruning acquire their
    // own.
    auto conn = TRY(pool.acquire());
    rows = TRY(db::query_all<AutomaticSettings>(*conn, backup_sql::automatic_settings));
  }
  std::optional<AppError> first_error;
  for (const auto& row : rows) {
    std::optional<Clock::time_point> failed_at;
    {
      auto conn = TRY(pool.acquire());
      failed_at = TRY(last_failed_attempt(*conn, row.company_id));
    }
    if (!automatic_backup_due({row.frequency, row.retention_count, row.last_backup_at}, now, failed_at)) continue;
    // `now` is the same for the whole pass, so the company id is what keeps the file names apart.
    const std::string file_name =
        std::string(automatic_prefix) + row.company_id + "-" + utc_file_stamp(now) + std::string(backup_extension);
    std::optional<fs::path> written;
    bool recorded = false;
    std::string faulty_attachment;
    auto made = back_up_company(pool, data_dir, row, file_name, now, written, recorded, faulty_attachment);
    if (!made) {
      if (!first_error) first_error = made.error();
      if (written) {
        // No history row holds the file: it would never be pruned.
        std::error_code ignored;
        fs::remove(*written, ignored);
      }
      // Once its row is in, the backup exists; only its time was not kept.
      if (!recorded) {
        // A missing attachment is told apart by kind and message together, and its name is
        // appended to the error code so that the history can show which file is at fault. Other
        // failures get the general code.
        const bool missing = made.error().kind == AppError::Kind::Validation &&
                             made.error().message == attachment_missing_refusal && !faulty_attachment.empty();
        const std::string code = missing ? std::string(attachment_missing_code_prefix) + faulty_attachment
                                         : std::string(automatic_backup_failed);
        (void)record_failure(pool, row.company_id, file_name, code, now);
      }
      // Pruning is skipped after a failure, so older backups are not removed when no new one was
      // completed.
      continue;
    }
    if (auto pruned = prune_automatic_backups(pool, data_dir, row.company_id, row.retention_count); !pruned) {
      if (!first_error) first_error = pruned.error();
    }
  }
  if (first_error) return fail(*first_error);
  return {};
}

Status prune_automatic_backups(db::Pool& pool, const fs::path& data_dir, std::string_view company_id,
                               std::int64_t retention_count) {
  const auto folder = TRY(open_backups_folder(data_dir));
  std::error_code ec;
  // Resolved once, to be compared with the resolved parent of each stored path.
  const fs::path real_folder = fs::canonical(data_dir / backups_folder_name, ec);
  if (ec) return fail(AppError::file("cannot resolve the backups folder: " + ec.message()));
  auto conn = TRY(pool.acquire());
  const auto rows = TRY(db::query_all<PrunableRow>(*conn, prunable_sql, company_id, retention_count));
  for (const auto& row : rows) {
    const fs::path stored(row.file_path);
    if (!safe_retention_path(stored, real_folder)) {
      // The file is left untouched and the row gives up its path, so later passes do not meet it
      // again. The loop goes on with the next row.
      TRY(db::execute(*conn, refused_sql, std::string(unsafe_retention_path), row.id));
      continue;
    }
    // The name is removed from the folder itself, so a link there goes, not
    // what it points to.
    if (auto removed = files::remove_file_in(folder.get(), stored.filename().string());
        !removed && removed.error() != ENOENT)
      return fail(AppError::file("automatic backup file: " + files::os_error_text(removed.error())));
    // Comes after the removal: if this update fails, the row keeps its path, and the next pruning
    // finds the file gone (ENOENT is accepted above) and only marks the row. The other order could
    // leave a file that no row names.
    TRY(db::execute(*conn, pruned_sql, row.id));
  }
  return {};
}

}  // namespace tallowen::backups
