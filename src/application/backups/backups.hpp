#pragma once
// Backups: one file with the whole database and every live attachment
// (format in backup_format.hpp), made on request or by the automatic
// backups, and restored by staging a checked copy that the next start swaps
// in.
//
// build_backup_file(state, password): takes a consistent snapshot of the
// live database with VACUUM INTO (a working file "tmp/backup-<uuid>.sqlite"
// of the data folder), reads the schema version and the live attachment
// list from that snapshot itself (so the archive and the snapshot always
// describe the same state), checks each attachment's stored path (an
// "attachments/..." path of plain names; its file must exist as a regular
// file inside the data folder), writes the archive to "tmp/backup-<uuid>.zip"
// entry by entry and the backup file from it piece by piece to
// "tmp/backup-<uuid>.tallowen", which the answer holds (removed when the
// answer goes). Nothing is held whole in memory, and the snapshot and the
// archive are removed in every case. The password has passed
// checked_password. Failures: the validation error on "attachment" ("An
// attachment has an unsafe managed path. Repair it before backing up.", "An
// attachment is missing. Repair it before backing up.", "An attachment is
// outside Tallowen storage."; the attachment's id goes to
// `faulty_attachment` when given) or on "database" (a database or a backup
// file past the limit of backup_format.hpp); the database error (snapshot,
// queries); the file error (working folder, reading and writing files); the
// internal error (archive or encryption). Any thread.
//
// backup_create(state, CreateBackupInput): the company must exist and not
// be deleted (not found); the password rule; the file, read back as a
// restore reads it (it opens with its password, its manifest reads, the
// database entry matches the manifest's SHA-256; the internal error when
// not); a backup_history row 'created' (outside any transaction); answers
// a DownloadableFile named "tallowen-backup-<UTC %Y%m%d-%H%M%S>.tallowen":
// the finished file stays in the working folder, offered to the page under
// its download id (state.transfers), and is never read into memory. No row
// and no file on any failure.
//
// backup_restore(state, RestoreBackupInput): takes the file the page
// uploaded under `uploadId` (state.transfers; removed whatever the outcome;
// an id that is unknown, used or expired: the validation error on "file",
// "The chosen backup file is no longer available. Choose it again."), or
// else decodes `bytesBase64` (giving both refuses the file as not valid);
// refuses while a restore is pending (the conflict error), checks the
// whole file (Base64, envelope,
// password, digests, manifest, database integrity and schema, every entry
// name, attachment limits and duplicates, the snapshot's attachment rows
// against the unpacked files one for one) in a working folder
// "tmp/restore-<uuid>", into which the file is moved or decoded, then
// decrypted and unpacked piece by piece (nothing of it is held whole in
// memory but a Base64 argument's text), records the restore in the restored database's own history,
// and then stages "restore.pending.attachments" and "restore.pending.sqlite"
// (in that order, each flushed; see stage_restore) for the next start. The snapshot's schema
// is checked read-only against this build's schema steps, since a start
// could never set up a database that recorded a step this build lacks:
// steps of a later release are refused with "This backup was created by a
// newer Tallowen version (<its manifest's version>). Update Tallowen to
// restore it.", a step this build does not know below its last, a step
// whose checksum changed or one that failed with "This backup was created
// by an unsupported Tallowen version.", a snapshot without step records as
// failing validation. Its tables, indexes, triggers and views must then be
// exactly the ones that the steps it recorded make (see
// db::schema_made_by_recorded_steps); anything else, or no step recorded at
// all, is "The backup database failed validation.".
// A refusal leaves nothing behind; once both items are staged the answer is
// success (the copy of the history row in the live database is best
// effort). Restores are serialised within the process. Any thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/app_state.hpp"
#include "domain/app_error.hpp"
#include "domain/exported_file.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/files/file_steps.hpp"
#include "infrastructure/files/safe_files.hpp"

namespace tallowen::backups {

using fields::field;

inline constexpr std::string_view attachment_missing_refusal =
    "An attachment is missing. Repair it before backing up.";

// A backup file in the working folder, removed when this goes.
struct BackupFile {
  std::unique_ptr<files::RemovedOnExit> file;
  std::uint64_t size_bytes = 0;
  std::string sha256;  // of the file, lower-case hexadecimal
  bool encrypted = false;
};

// `after_snapshot` runs right after the snapshot is taken (tests change the
// live data there).
Result<BackupFile> build_backup_file(cmd::AppState& state, const std::optional<std::string>& password,
                                     const std::function<void()>& after_snapshot = {});
Result<BackupFile> build_backup_file(db::Pool& pool, const std::filesystem::path& data_dir,
                                     const std::optional<std::string>& password,
                                     const std::function<void()>& after_snapshot = {},
                                     std::string* faulty_attachment = nullptr);

struct CreateBackupInput {
  std::string company_id;
  std::optional<std::string> password;

  using I = CreateBackupInput;
  static constexpr std::string_view record_name = "CreateBackupInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &I::company_id), field("password", &I::password));
};

Result<DownloadableFile> backup_create(cmd::AppState& state, const CreateBackupInput& input);
// The same, with `after_build` run on the finished file before it is read
// back (tests damage it there).
Result<DownloadableFile> create_backup_file(cmd::AppState& state, const CreateBackupInput& input,
                                            const std::function<void(const std::filesystem::path&)>& after_build);

inline constexpr std::string_view upload_gone_refusal = "The chosen backup file is no longer available. Choose it again.";

// The backup file: uploaded (its id), or its bytes in Base64 (small files).
struct RestoreBackupInput {
  std::optional<std::string> bytes_base64;
  std::optional<std::string> upload_id;
  std::optional<std::string> password;

  using I = RestoreBackupInput;
  static constexpr std::string_view record_name = "RestoreBackupInput";
  static constexpr auto fields = std::make_tuple(field("bytes_base64", &I::bytes_base64),
                                                 field("upload_id", &I::upload_id), field("password", &I::password));
};

struct RestoreBackupResult {
  bool restart_required = true;
  bool safety_backup_created = false;
  std::string manifest_created_at;
  std::int64_t attachment_count = 0;

  using R = RestoreBackupResult;
  static constexpr auto fields =
      std::make_tuple(field("restart_required", &R::restart_required),
                      field("safety_backup_created", &R::safety_backup_created),
                      field("manifest_created_at", &R::manifest_created_at),
                      field("attachment_count", &R::attachment_count));
};

Result<RestoreBackupResult> backup_restore(cmd::AppState& state, const RestoreBackupInput& input);

// The staging that ends a restore: the checked working folder `work_files`
// becomes "restore.pending.attachments" of the data folder, then the
// working database `work_db` becomes "restore.pending.sqlite", each rename
// and the data folder's flush after it taken through `steps`. A failing
// rename or flush takes back what was staged (the database first, since the
// next start acts on it alone) and answers the file error, so that nothing
// is left staged that the disk may not keep.
Status stage_restore(const std::filesystem::path& data_dir, const std::filesystem::path& work_db,
                     const std::filesystem::path& work_files,
                     const files::FileSteps& steps = files::FileSteps::real());

// The error code of the history row of a staged restore that the next
// start could not set up, and so put the data from before it back.
inline constexpr std::string_view restore_not_applied = "restore_not_applied";

// Records such a restore in the history of the database put back: a
// 'failed' row of no company named "staged-restore.tallowen" with the
// error code restore_not_applied. The database error.
Status record_unapplied_restore(db::Pool& pool);

// ---- Settings and history ------------------------------------------------
//
// Each company's automatic backup settings: a frequency ("manual",
// "daily", "weekly", "monthly") and how many automatic backup files stay on
// disk (1 to 90). A company without a saved row has "manual", 7 and no last
// backup. Every statement runs on the pool on its own; any thread.

// How often a company is backed up automatically, as stored and answered.
enum class BackupFrequency { Manual, Daily, Weekly, Monthly };

// What became of one backup file, as stored and answered.
enum class BackupStatus { Created, Validated, Failed, Restored };

}  // namespace tallowen::backups

template <>
struct tallowen::fields::EnumTexts<tallowen::cmd::StartRestore> {
  using S = tallowen::cmd::StartRestore;
  static constexpr std::array<std::pair<std::string_view, S>, 3> values = {
      {{"none", S::None}, {"applied", S::Applied}, {"reverted", S::Reverted}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::backups::BackupFrequency> {
  using F = tallowen::backups::BackupFrequency;
  static constexpr std::array<std::pair<std::string_view, F>, 4> values = {
      {{"manual", F::Manual}, {"daily", F::Daily}, {"weekly", F::Weekly}, {"monthly", F::Monthly}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::backups::BackupStatus> {
  using S = tallowen::backups::BackupStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 4> values = {
      {{"created", S::Created}, {"validated", S::Validated}, {"failed", S::Failed}, {"restored", S::Restored}}};
};

namespace tallowen::backups {

// Command backup_restore_status: what this run's start did with a staged
// restore, so that the page can say that a restore was applied, or that it
// could not be and the data from before it came back. Any thread.
struct RestoreStatusRecord {
  cmd::StartRestore at_start = cmd::StartRestore::None;

  using R = RestoreStatusRecord;
  static constexpr auto fields = std::make_tuple(field("at_start", &R::at_start));
};

Result<RestoreStatusRecord> backup_restore_status(cmd::AppState& state);

struct BackupSettingsRecord {
  BackupFrequency frequency = BackupFrequency::Manual;
  std::int64_t retention_count = 7;
  std::optional<std::string> last_backup_at;  // UTC, written only by the automatic backups

  using R = BackupSettingsRecord;
  static constexpr auto fields =
      std::make_tuple(field("frequency", &R::frequency), field("retention_count", &R::retention_count),
                      field("last_backup_at", &R::last_backup_at));
};

struct UpdateBackupSettingsInput {
  std::string company_id;
  std::string frequency;
  std::int64_t retention_count = 0;

  using I = UpdateBackupSettingsInput;
  static constexpr std::string_view record_name = "UpdateBackupSettingsInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id), field("frequency", &I::frequency).texts_of<BackupFrequency>(),
                      field("retention_count", &I::retention_count));
};

struct BackupHistoryRecord {
  std::string id;
  std::string file_name;
  std::int64_t backup_version = 1;
  BackupStatus status{};
  bool encrypted = false;
  std::optional<std::int64_t> size_bytes;
  std::optional<std::string> sha256;
  std::optional<std::string> file_path;   // an automatic backup still on disk
  std::optional<std::string> error_code;  // why a row failed
  std::string created_at;

  using R = BackupHistoryRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("file_name", &R::file_name), field("backup_version", &R::backup_version),
      field("status", &R::status), field("encrypted", &R::encrypted), field("size_bytes", &R::size_bytes),
      field("sha256", &R::sha256), field("file_path", &R::file_path), field("error_code", &R::error_code),
      field("created_at", &R::created_at));
};

// Command backup_settings_get: the company's settings, or the defaults when
// it saved none (the company is not looked up). The database error.
Result<BackupSettingsRecord> backup_settings_get(db::Pool& pool, std::string_view company_id);

// Command backup_settings_update: checks the frequency ("frequency": "Choose
// a valid backup frequency.") and the count ("retentionCount": "Keep between
// 1 and 90 backups."), answers not found for a company that does not exist,
// then saves both in one statement (the last writer wins; the last backup
// time is kept) and answers the stored settings. No audit row.
Result<BackupSettingsRecord> backup_settings_update(db::Pool& pool, const UpdateBackupSettingsInput& input);

// Command backup_history_list: the newest 100 history rows of the company,
// restore rows (which belong to no company) included, newest first. The
// database error.
Result<std::vector<BackupHistoryRecord>> backup_history_list(db::Pool& pool, std::string_view company_id);

// ---- Automatic backups ---------------------------------------------------
//
// Automatic backups files are kept in the folder "backups" of the data
// folder, named "auto-<company id>-<UTC %Y%m%d-%H%M%S>.tallowen".

// The error code of the history row of an automatic backup that could not
// be made, and of one whose stored path retention refused. A backup that
// could not be made because an attachment's file is missing names that
// attachment instead: "attachment_missing:" and the attachment's id.
inline constexpr std::string_view automatic_backup_failed = "automatic_backup_failed";
inline constexpr std::string_view unsafe_retention_path = "unsafe_retention_path";
inline constexpr std::string_view attachment_missing_code_prefix = "attachment_missing:";

// Whether a company with these settings is due at `now`: never backed up
// (or an unreadable time), or at least a day, 7 days or 30 days since its
// last automatic backup; a last backup in the future is not due; "manual"
// never is. An attempt that failed counts like a backup: the next one waits
// for the same period after it. Pure.
bool automatic_backup_due(const BackupSettingsRecord& settings, std::chrono::system_clock::time_point now,
                          std::optional<std::chrono::system_clock::time_point> last_failed_attempt = std::nullopt);

// The settings of every company that backs up on a schedule, read first by
// the pass below (the start-up benchmark runs the same text raw).
namespace backup_sql {
inline constexpr std::string_view automatic_settings =
    "SELECT company_id,frequency,retention_count,last_backup_at FROM backup_settings WHERE frequency<>'manual'";
}  // namespace backup_sql

// Makes the automatic backup of every company whose settings are due at
// `now` (soft-deleted companies included), each an unencrypted backup of the
// whole database with its 'created' history row, moves its last backup time
// to `now` and applies its retention. A company whose backup cannot be made
// gets a 'failed' history row dated `now` (error code
// automatic_backup_failed, or the missing attachment's code), its written
// file is removed and its last backup time stays; it is tried again when its
// period has passed since that attempt, not at every pass. The other
// companies are still backed up. Answers the first error met (the database
// error when the settings cannot be read), after the whole pass. Serialise
// calls (the start-up pass runs one at a time).
Status run_automatic_backups(db::Pool& pool, const std::filesystem::path& data_dir,
                             std::chrono::system_clock::time_point now);

// Retention of one company: every automatic backup still on disk except the
// newest `retention_count`. A stored path whose name begins "auto-" and ends
// ".tallowen" and whose real parent folder is the real "backups" folder has
// its file removed (a missing file is passed over) and its row becomes
// 'validated'; any other path is left alone and its row becomes 'failed'
// (unsafe_retention_path). Either way the row's path is cleared. The file
// error (folder, removal), the database error.
Status prune_automatic_backups(db::Pool& pool, const std::filesystem::path& data_dir, std::string_view company_id,
                               std::int64_t retention_count);

}  // namespace tallowen::backups
