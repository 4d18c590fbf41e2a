#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "application/backups/backup_format.hpp"
#include "application/backups/backups.hpp"
#include "application/backups/working_files.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/crypto/sha256_stream.hpp"
#include "infrastructure/database/migrations.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/files/app_paths.hpp"
#include "infrastructure/zip/zip_archive.hpp"

namespace tallowen::backups {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view integrity_sql = "PRAGMA integrity_check";
constexpr std::string_view schema_text_sql = "SELECT value FROM schema_metadata WHERE key='application_schema'";
constexpr std::string_view steps_table_sql =
    "SELECT EXISTS(SELECT 1 FROM sqlite_schema WHERE type='table' AND name='_schema_migrations')";
constexpr std::string_view attachment_rows_sql =
    "SELECT relative_path,size_bytes,sha256 FROM attachments WHERE deleted_at IS NULL ORDER BY relative_path";
constexpr std::string_view restored_history_sql =
    "INSERT INTO backup_history(id,file_name,backup_version,status,encrypted,size_bytes,sha256,created_at) "
    "VALUES(?,?,?,'restored',?,?,?,CURRENT_TIMESTAMP)";
constexpr std::string_view unapplied_insert_sql =
    "INSERT INTO backup_history(id,file_name,backup_version,status,encrypted,error_code,created_at) "
    "VALUES(?,?,?,'failed',0,?,CURRENT_TIMESTAMP)";
constexpr std::string_view staged_file_name = "staged-restore.tallowen";

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// "An optional sign followed by digits only", as a signed 64-bit integer.
std::optional<std::int64_t> parse_schema_version(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  try {
    std::size_t used = 0;
    const long long value = std::stoll(std::string(text), &used, 10);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

// Whether the stored name stays inside the archive's root.
bool enclosed(const zip::ZipEntry& entry) {
  if (entry.name_has_nul || entry.name.starts_with('/')) return false;
  std::int64_t depth = 0;
  for (auto part : path_components(entry.name)) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (part != ".") {
      ++depth;
    }
  }
  return true;
}

// The rest of an entry name below "files/attachments", when it lies there.
std::optional<std::vector<std::string_view>> attachment_rest(std::string_view name) {
  auto parts = path_components(name);
  if (parts.size() < 2 || parts[0] != "files" || parts[1] != "attachments") return std::nullopt;
  parts.erase(parts.begin(), parts.begin() + 2);
  return parts;
}

std::string joined(const std::vector<std::string_view>& parts) {
  std::string out;
  for (auto part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

AppError read_failure(const zip::ReadFailure& failure, std::string_view too_large) {
  switch (failure.fault) {
    case zip::ReadFault::TooLarge: return file_refusal(too_large);
    case zip::ReadFault::Sink: return failure.sink_error;
    case zip::ReadFault::Unreadable: break;
  }
  return AppError::file("an archive entry could not be read");
}

// The version a newer backup names: its manifest's application version,
// when it reads as one and is not this build's own.
std::optional<std::string> newer_version_name(std::string_view version) {
  if (version.empty() || version.size() > 32 || version == application_version) return std::nullopt;
  for (const char c : version)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+') return std::nullopt;
  return std::string(version);
}

// Checks of the working copy of the database, opened read-only: integrity,
// the schema marker, the schema steps it recorded against this build's (a
// copy with a step this build does not know could never be started), and
// its schema objects against the ones those steps make.
Status check_database_copy(const fs::path& file, const BackupManifest& manifest) {
  auto conn = TRY(open_database_read_only(file));
  const auto refused = [] { return fail(file_refusal("The backup database failed validation.")); };
  {
    auto stmt = TRY(conn->prepare(integrity_sql));
    if (!TRY(stmt.step()) || stmt.column_type(0) != SQLITE_TEXT || stmt.column_text(0) != "ok") return refused();
  }
  {
    auto stmt = TRY(conn->prepare(schema_text_sql));
    if (!TRY(stmt.step()) || stmt.column_type(0) == SQLITE_NULL) return refused();
    const auto version = parse_schema_version(stmt.column_text(0));
    if (!version || *version > current_schema_version) return refused();
  }
  const auto has_steps = TRY(db::query_value<std::int64_t>(*conn, steps_table_sql));
  if (!has_steps || *has_steps == 0) return refused();
  switch (TRY(db::compare_recorded_steps(*conn, db::schema_migrations()))) {
    case db::RecordedSteps::Known:
      // Its tables, indexes, triggers and views must be the ones its steps
      // make: anything of its own (a trigger changing what is written, a
      // view, an index gone) would live on in the restored books.
      if (!TRY(db::schema_made_by_recorded_steps(*conn, db::schema_migrations()))) return refused();
      return {};
    case db::RecordedSteps::Newer: {
      const auto name = newer_version_name(manifest.application_version);
      return fail(file_refusal(name ? "This backup was created by a newer Tallowen version (" + *name +
                                          "). Update Tallowen to restore it."
                                    : std::string("This backup was created by a newer Tallowen version. Update "
                                                  "Tallowen to restore it.")));
    }
    case db::RecordedSteps::Unknown:
    case db::RecordedSteps::Failed: break;
  }
  return fail(file_refusal("This backup was created by an unsupported Tallowen version."));
}

struct AttachmentRow {
  std::string relative_path;
  std::int64_t size_bytes = 0;
  std::string sha256;
  static constexpr auto fields =
      std::make_tuple(fields::field("relative_path", &AttachmentRow::relative_path),
                      fields::field("size_bytes", &AttachmentRow::size_bytes),
                      fields::field("sha256", &AttachmentRow::sha256));
};

// The snapshot's live attachment rows against the unpacked files, one for one.
Status check_attachment_rows(const fs::path& database, const fs::path& unpacked, std::uint64_t file_count) {
  auto conn = TRY(open_database_read_only(database));
  const auto rows = TRY(db::query_all<AttachmentRow>(*conn, attachment_rows_sql));
  const auto mismatch = [] { return fail(file_refusal("The attachment manifest does not match the database snapshot.")); };
  if (rows.size() != file_count) return mismatch();
  std::set<std::string> seen;
  for (const auto& row : rows) {
    const auto rest = managed_attachment_rest(row.relative_path);
    if (!rest) return fail(file_refusal("The backup contains an unsafe attachment path."));
    if (!seen.insert(joined(*rest)).second) return mismatch();
    fs::path file = unpacked;
    for (auto part : *rest) file /= fs::path(std::string(part));
    auto digest = TRY(sha256_of_file(file, max_attachment_bytes));
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return fail(AppError::file("cannot read the size of an unpacked attachment"));
    if (static_cast<std::int64_t>(size) != row.size_bytes || digest != row.sha256)
      return fail(file_refusal("An attachment failed its integrity check."));
  }
  return {};
}

// The folders of `parts` (all but the last) below `root`, created private.
Result<fs::path> prepare_parent(const fs::path& root, const std::vector<std::string_view>& parts) {
  fs::path at = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    at /= fs::path(std::string(parts[i]));
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return fail(AppError::file("cannot create " + at.string()));
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(at, ec))) return fail(AppError::file("not a folder: " + at.string()));
  }
  return at / fs::path(std::string(parts.back()));
}

struct HistoryValues {
  std::string id;
  bool encrypted = false;
  std::int64_t size_bytes = 0;
  std::string sha256;
};

Status insert_history(db::Connection& conn, const HistoryValues& h) {
  TRY(db::execute(conn, restored_history_sql, h.id, staged_file_name, std::int64_t{format_version}, h.encrypted,
                  h.size_bytes, h.sha256));
  return {};
}

}  // namespace

Result<RestoreBackupResult> backup_restore(cmd::AppState& state, const RestoreBackupInput& input) {
  const std::lock_guard guard(state.locks.backup_restore);
  const fs::path& dir = state.data_dir;
  const fs::path staged_db = dir / files::staged_database_name;
  const fs::path staged_files = dir / files::staged_attachments_name;

  // 1. A pending restore stays until the next start. A staged folder
  // without its database is what an interrupted staging left: a copy only,
  // removed so that it never joins a later database.
  if (present(staged_db)) return fail(AppError::conflict());
  if (present(staged_files)) {
    std::error_code ec;
    fs::remove_all(staged_files, ec);
    if (ec) return fail(AppError::conflict());
  }

  // The working folder holds every copy this request makes (the decoded
  // file, the archive, the database and the attachments); it goes with
  // everything in it unless staged, and a start removes one a killed
  // request left.
  const fs::path tmp = dir / working_folder_name;
  TRY(files::ensure_private_dir(tmp));
  const files::RemovedOnExit work(tmp / ("restore-" + crypto::uuid_v7()));
  TRY(files::ensure_private_dir(work.path()));
  const fs::path work_file = work.path() / "backup.tallowen";
  const fs::path work_archive = work.path() / "archive.zip";
  const fs::path work_db = work.path() / std::string(database_entry);
  const fs::path work_files = work.path() / files::attachments_folder_name;

  // 2-3. The file, decoded into the working folder in pieces; past the size
  // limit the rest is only checked as Base64.
  HistoryValues history;
  {
    auto out = TRY(files::NewFile::create(work_file));
    crypto::Base64Decoder decoder;
    crypto::Sha256 digest;
    std::string bytes;
    constexpr std::size_t piece = 4 * 256 * 1024;
    const std::string_view text = input.bytes_base64;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      bytes.clear();
      if (!decoder.feed(text.substr(at, piece), bytes)) return fail(file_refusal("The backup file is not valid."));
      if (decoder.decoded() > max_backup_bytes) continue;
      digest.update(bytes);
      TRY(out.write(bytes));
    }
    if (!decoder.finish()) return fail(file_refusal("The backup file is not valid."));
    if (decoder.decoded() == 0 || decoder.decoded() > max_backup_bytes) return fail(file_refusal(backup_size_refusal));
    TRY(out.finish_unflushed());
    history.size_bytes = static_cast<std::int64_t>(decoder.decoded());
    history.sha256 = digest.hex();
  }

  // 4-8. Its envelope, and the verified archive written beside it.
  {
    const auto file = TRY(FileSource::open(work_file, max_backup_bytes));
    auto out = TRY(files::NewFile::create(work_archive));
    history.encrypted = TRY(open_backup_stream(file, input.password, [&](std::string_view piece) {
      return out.write(piece);
    }));
    TRY(out.finish_unflushed());
  }
  {
    std::error_code ignored;
    fs::remove(work_file, ignored);
  }

  // 9-11. The archive and its manifest.
  auto archive = zip::ZipReader::open_file(work_archive);
  if (!archive) return fail(file_refusal("The backup archive is invalid."));
  const auto* manifest_file = archive->find(manifest_entry);
  if (!manifest_file) return fail(file_refusal("The backup manifest is missing."));
  auto manifest_text = archive->read_all(*manifest_file, max_manifest_bytes);
  if (!manifest_text) return fail(read_failure(manifest_text.error(), "The backup manifest is invalid."));
  const auto manifest = TRY(read_manifest(*manifest_text));

  // 12-14. The database entry, streamed into the working folder and hashed.
  const auto* database_file = archive->find(database_entry);
  if (!database_file) return fail(file_refusal("The database snapshot is missing."));
  if (database_file->declared_size > max_database_bytes) return fail(file_refusal("The database snapshot is too large."));
  TRY(files::ensure_private_dir(work_files));
  {
    auto out = TRY(files::NewFile::create(work_db));
    crypto::Sha256 digest;
    auto copied = archive->read(*database_file, max_database_bytes, [&](std::string_view piece) -> Status {
      digest.update(piece);
      return out.write(piece);
    });
    if (!copied) return fail(read_failure(copied.error(), "The database snapshot is too large."));
    if (digest.hex() != manifest.database_sha256)
      return fail(file_refusal("The database snapshot integrity check failed."));
    TRY(out.finish_unflushed());
  }

  // 15. The working copy as a database.
  TRY(check_database_copy(work_db, manifest));

  // 16. Every entry name; the attachment files unpacked.
  std::uint64_t total = 0;
  std::uint64_t unpacked = 0;
  std::set<std::string> seen;
  for (const auto& entry : archive->entries()) {
    if (!enclosed(entry) || entry.kind == zip::EntryKind::Link || entry.kind == zip::EntryKind::Special)
      return fail(file_refusal("The backup contains an unsafe path."));
    auto rest = attachment_rest(entry.name);
    if (!rest || entry.name.ends_with('/') || entry.kind == zip::EntryKind::Directory) continue;
    bool plain = !rest->empty();
    for (auto part : *rest) plain = plain && is_plain_name(part);
    if (!plain || entry.declared_size > max_attachment_bytes)
      return fail(file_refusal("The backup contains an unsafe or oversized attachment."));
    total = std::min(total + entry.declared_size, max_attachments_total + 1);
    if (total > max_attachments_total || !seen.insert(joined(*rest)).second)
      return fail(file_refusal("The backup attachments exceed the safe extraction limit or contain duplicates."));
    const fs::path target = TRY(prepare_parent(work_files, *rest));
    auto out = TRY(files::NewFile::create(target));
    auto copied = archive->read(entry, max_attachment_bytes, [&](std::string_view piece) { return out.write(piece); });
    if (!copied) return fail(read_failure(copied.error(), "The backup contains an unsafe or oversized attachment."));
    TRY(out.finish_unflushed());
    ++unpacked;
  }
  archive.reset();
  {
    std::error_code ignored;
    fs::remove(work_archive, ignored);
  }

  // 17-18. The count, then the snapshot's rows against the files.
  if (unpacked != manifest.attachment_count)
    return fail(file_refusal("One or more attachment files are missing from the backup."));
  TRY(check_attachment_rows(work_db, work_files, unpacked));

  // The restore's own history row goes into the restored database, so that
  // the history still shows it after the swap. A snapshot too old to have
  // the history table gets it from the schema steps' start instead: none.
  history.id = crypto::uuid_v7();
  {
    auto conn = TRY(open_database_copy(work_db));
    (void)insert_history(*conn, history);
  }

  // 19. Staging: everything flushed, then the folder, then the database
  // (the next start acts on the database only, so a lone folder is inert).
  TRY(files::sync_file_system(work.path()));
  TRY(stage_restore(dir, work_db, work_files));

  // 21-23. Staged: the answer is success from here on.
  RestoreBackupResult result;
  result.safety_backup_created = present(dir / files::database_file_name);
  result.manifest_created_at = manifest.created_at;
  result.attachment_count = static_cast<std::int64_t>(unpacked);
  if (auto conn = state.pool->acquire()) (void)insert_history(**conn, history);
  return result;
}

Status stage_restore(const fs::path& dir, const fs::path& work_db, const fs::path& work_files,
                     const files::FileSteps& steps) {
  const fs::path staged_db = dir / files::staged_database_name;
  const fs::path staged_files = dir / files::staged_attachments_name;
  bool moved = false;
  if (auto ec = files::flushed_rename(steps, dir, work_files, staged_files, &moved)) {
    if (moved) (void)files::flushed_remove(steps, dir, staged_files);
    return fail(AppError::file("cannot stage the attachments: " + ec.message()));
  }
  moved = false;
  if (auto ec = files::flushed_rename(steps, dir, work_db, staged_db, &moved)) {
    if (moved) (void)files::flushed_remove(steps, dir, staged_db);
    (void)files::flushed_remove(steps, dir, staged_files);
    return fail(AppError::file("cannot stage the database: " + ec.message()));
  }
  return {};
}

Status record_unapplied_restore(db::Pool& pool) {
  auto conn = TRY(pool.acquire());
  TRY(db::execute(*conn, unapplied_insert_sql, crypto::uuid_v7(), staged_file_name, std::int64_t{format_version},
                  std::string(restore_not_applied)));
  return {};
}

}  // namespace tallowen::backups
