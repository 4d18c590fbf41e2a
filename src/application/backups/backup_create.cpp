#include <chrono>
#include <filesystem>
#include <system_error>

#include "application/backups/backup_format.hpp"
#include "application/backups/backups.hpp"
#include "application/backups/working_files.hpp"
#include "domain/rfc3339.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/crypto/sha256_stream.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/files/app_paths.hpp"
#include "infrastructure/zip/zip_archive.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace tallowen::backups {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view company_exists_sql =
    "SELECT EXISTS(SELECT 1 FROM companies WHERE id=? AND deleted_at IS NULL)";
constexpr std::string_view schema_version_sql =
    "SELECT CAST(value AS INTEGER) FROM schema_metadata WHERE key='application_schema'";
constexpr std::string_view live_attachments_sql =
    "SELECT relative_path FROM attachments WHERE deleted_at IS NULL ORDER BY relative_path";
constexpr std::string_view history_insert_sql =
    "INSERT INTO backup_history(id,company_id,file_name,backup_version,status,encrypted,size_bytes,sha256,created_at) "
    "VALUES(?,?,?,?,'created',?,?,?,CURRENT_TIMESTAMP)";

struct ArchivedAttachment {
  fs::path file;           // the resolved file
  std::string entry_name;  // "files/" + the stored relative path
};

AppError attachment_refusal(std::string_view sentence) { return AppError::validation("attachment", sentence); }

// The schema version and the live attachments of the snapshot itself.
struct SnapshotContents {
  std::int64_t schema_version = 0;
  std::vector<std::string> relative_paths;
};

Result<SnapshotContents> read_snapshot(const fs::path& snapshot) {
  auto conn = TRY(open_database_copy(snapshot));
  SnapshotContents out;
  {
    auto stmt = TRY(conn->prepare(schema_version_sql));
    if (!TRY(stmt.step())) return fail(AppError::database("no schema version in the snapshot"));
    out.schema_version = TRY(db::read_value<std::int64_t>(stmt, 0, "schema version"));
    if (TRY(stmt.step())) return fail(AppError::database("more than one schema version in the snapshot"));
  }
  auto stmt = TRY(conn->prepare(live_attachments_sql));
  while (TRY(stmt.step())) out.relative_paths.push_back(TRY(db::read_value<std::string>(stmt, 0, "relative_path")));
  return out;
}

// Each stored path must be an "attachments/..." path of plain names whose
// file is a regular file inside the data folder.
Result<std::vector<ArchivedAttachment>> resolve_attachments(const fs::path& data_dir,
                                                            const std::vector<std::string>& relative_paths) {
  std::error_code ec;
  const fs::path root = fs::canonical(data_dir, ec);
  if (ec) return fail(AppError::file("cannot resolve the data folder: " + ec.message()));
  std::vector<ArchivedAttachment> out;
  out.reserve(relative_paths.size());
  for (const auto& relative : relative_paths) {
    if (!managed_attachment_rest(relative))
      return fail(attachment_refusal("An attachment has an unsafe managed path. Repair it before backing up."));
    const fs::path file = fs::canonical(data_dir / relative, ec);
    if (ec) return fail(attachment_refusal("An attachment is missing. Repair it before backing up."));
    if (!lies_inside(file, root) || !fs::is_regular_file(fs::symlink_status(file, ec)))
      return fail(attachment_refusal("An attachment is outside Tallowen storage."));
    out.push_back({file, std::string(files_prefix) + relative});
  }
  return out;
}

// Reads the finished file back as a restore reads it: it opens with its
// password, its archive holds a manifest this build reads, and the database
// entry's SHA-256 is the manifest's. A file that fails is never offered.
Status read_back(const std::string& file, const std::optional<std::string>& password) {
  const auto unreadable = [] { return fail(AppError::internal()); };
  auto opened = open_backup_file(file, password);
  if (!opened) return unreadable();
  const auto archive = zip::ZipReader::open(opened->archive);
  if (!archive) return unreadable();
  const auto* manifest_file = archive->find(manifest_entry);
  const auto* database_file = archive->find(database_entry);
  if (manifest_file == nullptr || database_file == nullptr) return unreadable();
  const auto manifest_text = archive->read_all(*manifest_file, max_manifest_bytes);
  if (!manifest_text) return unreadable();
  const auto manifest = read_manifest(*manifest_text);
  if (!manifest) return unreadable();
  crypto::Sha256 digest;
  const auto read = archive->read(*database_file, max_database_bytes, [&](std::string_view piece) -> Status {
    digest.update(piece);
    return {};
  });
  if (!read || digest.hex() != manifest->database_sha256) return unreadable();
  return {};
}

}  // namespace

Result<BuiltBackup> build_backup_archive(cmd::AppState& state, const std::optional<std::string>& password,
                                         const std::function<void()>& after_snapshot) {
  return build_backup_archive(*state.pool, state.data_dir, password, after_snapshot);
}

Result<BuiltBackup> build_backup_archive(db::Pool& pool, const fs::path& data_dir,
                                         const std::optional<std::string>& password,
                                         const std::function<void()>& after_snapshot) {
  const fs::path work = data_dir / working_folder_name;
  TRY(files::ensure_private_dir(work));
  const files::RemovedOnExit snapshot(work / ("backup-" + crypto::uuid_v7() + ".sqlite"));
  {
    auto conn = TRY(pool.acquire());
    TRY(db::execute(*conn, "VACUUM INTO ?", snapshot.path().string()));
  }
  if (after_snapshot) after_snapshot();
  const auto contents = TRY(read_snapshot(snapshot.path()));
  const auto attachments = TRY(resolve_attachments(data_dir, contents.relative_paths));

  BackupManifest manifest;
  manifest.schema_version = contents.schema_version;
  manifest.created_at = rfc3339::format_utc(std::chrono::system_clock::now());
  manifest.database_sha256 = TRY(sha256_of_file(snapshot.path(), max_database_bytes));
  manifest.attachment_count = attachments.size();

  auto zip = TRY(zip::ZipWriter::create());
  TRY(zip.add_bytes(manifest_entry, write_manifest(manifest)));
  TRY(zip.add_file(database_entry, snapshot.path(), max_database_bytes));
  for (const auto& a : attachments) TRY(zip.add_file(a.entry_name, a.file, max_backup_bytes));
  std::string archive = TRY(zip.finish());

  BuiltBackup built;
  built.encrypted = password.has_value();
  built.bytes = TRY(write_backup_file(std::move(archive), password));
  return built;
}

Result<ExportedFile> backup_create(cmd::AppState& state, const CreateBackupInput& input) {
  return create_backup_file(state, input, {});
}

Result<ExportedFile> create_backup_file(cmd::AppState& state, const CreateBackupInput& input,
                                        const std::function<void(std::string&)>& after_build) {
  {
    auto conn = TRY(state.pool->acquire());
    const auto exists = TRY(db::query_value<std::int64_t>(*conn, company_exists_sql, input.company_id));
    if (!exists || *exists == 0) return fail(AppError::not_found());
  }
  const auto password = TRY(checked_password(input.password));
  auto built = TRY(build_backup_archive(state, password));
  if (after_build) after_build(built.bytes);
  TRY(read_back(built.bytes, password));

  ExportedFile out;
  out.file_name = "tallowen-backup-" + utc_file_stamp(std::chrono::system_clock::now()) + ".tallowen";
  out.media_type = std::string(backup_media_type);
  out.size_bytes = static_cast<std::int64_t>(built.bytes.size());
  const std::string digest = crypto::sha256_hex(built.bytes);
  {
    auto conn = TRY(state.pool->acquire());
    TRY(db::execute(*conn, history_insert_sql, crypto::uuid_v7(), input.company_id, out.file_name,
                    std::int64_t{format_version}, built.encrypted, out.size_bytes, digest));
  }
  out.bytes_base64 = crypto::base64_encode(built.bytes);
  return out;
}

}  // namespace tallowen::backups
