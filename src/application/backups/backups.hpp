#pragma once
// Backups: one file with the whole database and every live attachment
// (format in backup_format.hpp), made on request or by the automatic
// backups, and restored by staging a checked copy that the next start swaps
// in.
//
// build_backup_archive(state, password): takes a consistent snapshot of the
// live database with VACUUM INTO (a working file "tmp/backup-<uuid>.sqlite"
// of the data folder, removed in every case), reads the schema version and
// the live attachment list from that snapshot itself (so the archive and
// the snapshot always describe the same state), checks each attachment's
// stored path (an "attachments/..." path of plain names; its file must
// exist as a regular file inside the data folder), and answers the backup
// file's bytes. The password has passed checked_password. Failures: the
// validation error on "attachment" ("An attachment has an unsafe managed
// path. Repair it before backing up.", "An attachment is missing. Repair it
// before backing up.", "An attachment is outside Tallowen storage."); the
// database error (snapshot, queries); the file error (working folder,
// reading files); the internal error (archive or encryption). Writes
// nothing lasting. Any thread.
//
// backup_create(state, CreateBackupInput): the company must exist and not
// be deleted (not found); the password rule; the file; a backup_history row
// 'created' (outside any transaction); answers an ExportedFile named
// "tallowen-backup-<UTC %Y%m%d-%H%M%S>.tallowen". No row and no file on any
// failure.
//
// backup_restore(state, RestoreBackupInput): refuses while a restore is
// pending (the conflict error), checks the whole file (Base64, envelope,
// password, digests, manifest, database integrity and schema, every entry
// name, attachment limits and duplicates, the snapshot's attachment rows
// against the unpacked files one for one) in a working folder
// "tmp/restore-<uuid>", records the restore in the restored database's own
// history, and then stages "restore.pending.attachments" and
// "restore.pending.sqlite" (in that order, each flushed) for the next start.
// A refusal leaves nothing behind; once both items are staged the answer is
// success (the copy of the history row in the live database is best
// effort). Restores are serialised within the process. Any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "commands/app_state.hpp"
#include "domain/app_error.hpp"
#include "domain/exported_file.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::backups {

using fields::field;

struct BuiltBackup {
  std::string bytes;  // the backup file (the envelope text)
  bool encrypted = false;
};

// `after_snapshot` runs right after the snapshot is taken (tests change the
// live data there).
Result<BuiltBackup> build_backup_archive(cmd::AppState& state, const std::optional<std::string>& password,
                                         const std::function<void()>& after_snapshot = {});

struct CreateBackupInput {
  std::string company_id;
  std::optional<std::string> password;

  using I = CreateBackupInput;
  static constexpr std::string_view record_name = "CreateBackupInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &I::company_id), field("password", &I::password));
};

Result<ExportedFile> backup_create(cmd::AppState& state, const CreateBackupInput& input);

struct RestoreBackupInput {
  std::string bytes_base64;
  std::optional<std::string> password;

  using I = RestoreBackupInput;
  static constexpr std::string_view record_name = "RestoreBackupInput";
  static constexpr auto fields =
      std::make_tuple(field("bytes_base64", &I::bytes_base64), field("password", &I::password));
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

}  // namespace tallowen::backups
