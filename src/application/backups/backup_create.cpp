/*
 * Builds a backup of the whole database with its live attachment files and offers it as a
 * download. The data passes through three working files with one common stem: a database snapshot
 * (.sqlite), an archive of manifest, snapshot and attachments (.zip), and the final file
 * (.tallowen), encrypted when a password is given. Schema version and attachment list are read
 * from the snapshot, not the live database, so they agree with what is packed. create_backup_file
 * checks company and password first, then builds, reads the result back, writes the history row
 * and only then hands the file over.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "application/backups/backup_format.hpp"
#include "application/backups/backups.hpp"
#include "application/backups/working_files.hpp"
#include "domain/rfc3339.hpp"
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
// The cast makes a number of a value stored as text: '7' reads as 7. SQLite turns text without a
// leading number into 0 instead of failing.
constexpr std::string_view schema_version_sql =
    "SELECT CAST(value AS INTEGER) FROM schema_metadata WHERE key='application_schema'";
// No company filter: the snapshot holds the rows of every company, so the files of all of them
// must go along. The order by path also decides which faulty attachment is reported first.
constexpr std::string_view live_attachments_sql =
    "SELECT id,relative_path FROM attachments WHERE deleted_at IS NULL ORDER BY relative_path";
// The status is a literal, so the seven bound values go from backup_version straight to encrypted.
constexpr std::string_view history_insert_sql =
    "INSERT INTO backup_history(id,company_id,file_name,backup_version,status,encrypted,size_bytes,sha256,created_at) "
    "VALUES(?,?,?,?,'created',?,?,?,CURRENT_TIMESTAMP)";

struct ArchivedAttachment {
  fs::path file;           // the resolved file
  std::string entry_name;  // "files/" + the stored relative path
};

AppError attachment_refusal(std::string_view sentence) { return AppError::validation("attachment", sentence); }

using fields::field;

struct LiveAttachment {
  std::string id;
  std::string relative_path;

  using R = LiveAttachment;
  static constexpr auto fields = std::make_tuple(field("id", &R::id), field("relative_path", &R::relative_path));
};

// The schema version and the live attachments of the snapshot itself.
struct SnapshotContents {
  std::int64_t schema_version = 0;
  std::vector<LiveAttachment> attachments;
};

Result<SnapshotContents> read_snapshot(const fs::path& snapshot) {
  auto conn = TRY(open_database_read_only(snapshot));
  SnapshotContents out;
  {
    auto stmt = TRY(conn->prepare(schema_version_sql));
    if (!TRY(stmt.step())) return fail(AppError::database("no schema version in the snapshot"));
    out.schema_version = TRY(db::read_value<std::int64_t>(stmt, 0, "schema version"));
    // A second step must find no row; otherwise the version written to the manifest would depend
    // on which row came first.
    if (TRY(stmt.step())) return fail(AppError::database("more than one schema version in the snapshot"));
  }
  out.attachments = TRY(db::query_all<LiveAttachment>(*conn, live_attachments_sql));
  return out;
}

// Each stored path must be an "attachments/..." path of plain names whose
// file is a regular file inside the data folder. A refusal names the
// attachment at fault in `faulty`.
Result<std::vector<ArchivedAttachment>> resolve_attachments(const fs::path& data_dir,
                                                            const std::vector<LiveAttachment>& attachments,
                                                            std::string& faulty) {
  std::error_code ec;
  // The root is made canonical as well, because the files below are compared with it after their
  // links are resolved; a data folder reached through a link would otherwise seem not to contain
  // its own files.
  const fs::path root = fs::canonical(data_dir, ec);
  if (ec) return fail(AppError::file("cannot resolve the data folder: " + ec.message()));
  std::vector<ArchivedAttachment> out;
  out.reserve(attachments.size());
  for (const auto& attachment : attachments) {
    const auto& relative = attachment.relative_path;
    // Set before the checks, so that whichever of them refuses, the caller learns the id. It stays
    // empty when the data folder itself cannot be resolved.
    faulty = attachment.id;
    if (!managed_attachment_rest(relative))
      return fail(attachment_refusal("An attachment has an unsafe managed path. Repair it before backing up."));
    // Resolving needs an existing file and follows links, so a missing file fails here, while a
    // link that leads out of the data folder yields its real target and is refused by the next
    // check.
    const fs::path file = fs::canonical(data_dir / relative, ec);
    if (ec) return fail(attachment_refusal(attachment_missing_refusal));
    if (!lies_inside(file, root) || !fs::is_regular_file(fs::symlink_status(file, ec)))
      return fail(attachment_refusal("An attachment is outside Tallowen storage."));
    // The resolved path is where the bytes are read; the entry keeps the stored one:
    // "attachments/a1.pdf" is packed as "files/attachments/a1.pdf".
    out.push_back({file, std::string(files_prefix) + relative});
  }
  faulty.clear();
  return out;
}

// Reads the finished file back as a restore reads it: it opens with its
// password, its archive holds a manifest this build reads, and the database
// entry's SHA-256 is the manifest's. A file that fails is never offered.
// The archive is unpacked into a working file of its own, removed after.
Status read_back(const fs::path& file, const fs::path& work, const std::optional<std::string>& password) {
  // One internal error stands for every way the finished file can fail to read, since the user's
  // input is not at fault. Trouble creating or finishing the working file keeps its own error
  // through TRY.
  const auto unreadable = [] { return fail(AppError::internal()); };
  const files::RemovedOnExit archive_file(work / ("backup-" + crypto::uuid_v7() + ".zip"));
  {
    auto source = FileSource::open(file, max_backup_bytes);
    if (!source) return unreadable();
    auto out = TRY(files::NewFile::create(archive_file.path()));
    auto opened = open_backup_stream(*source, password, [&](std::string_view piece) { return out.write(piece); });
    if (!opened) return unreadable();
    TRY(out.finish_unflushed());
  }
  const auto archive = zip::ZipReader::open_file(archive_file.path());
  if (!archive) return unreadable();
  const auto* manifest_file = archive->find(manifest_entry);
  const auto* database_file = archive->find(database_entry);
  if (manifest_file == nullptr || database_file == nullptr) return unreadable();
  const auto manifest_text = archive->read_all(*manifest_file, max_manifest_bytes);
  if (!manifest_text) return unreadable();
  const auto manifest = read_manifest(*manifest_text);
  if (!manifest) return unreadable();
  // Hashes the database as it comes out of the archive, piece by piece, so damage from packing or
  // encrypting shows as a digest unlike the one taken from the snapshot before packing.
  crypto::Sha256 digest;
  const auto read = archive->read(*database_file, max_database_bytes, [&](std::string_view piece) -> Status {
    digest.update(piece);
    return {};
  });
  if (!read || digest.hex() != manifest->database_sha256) return unreadable();
  return {};
}

}  // namespace

Result<BackupFile> build_backup_file(cmd::AppState& state, const std::optional<std::string>& password,
                                     const std::function<void()>& after_snapshot) {
  // Callers of this overload get the refusal without the id of the attachment at fault.
  return build_backup_file(*state.pool, state.data_dir, password, after_snapshot);
}

Result<BackupFile> build_backup_file(db::Pool& pool, const fs::path& data_dir,
                                     const std::optional<std::string>& password,
                                     const std::function<void()>& after_snapshot, std::string* faulty_attachment) {
  const fs::path work = data_dir / working_folder_name;
  TRY(files::ensure_private_dir(work));
  // A fresh id for each run keeps concurrent backups apart, and VACUUM INTO refuses a target that
  // already exists with content.
  const std::string stem = "backup-" + crypto::uuid_v7();
  const files::RemovedOnExit snapshot(work / (stem + ".sqlite"));
  {
    auto conn = TRY(pool.acquire());
    // Copies the database as of one moment, while others may go on writing. Later changes are not
    // in the backup, but attachment files are read afterwards: one removed in between is still
    // listed in the snapshot and makes the backup fail.
    TRY(db::execute(*conn, "VACUUM INTO ?", snapshot.path().string()));
  }
  if (after_snapshot) after_snapshot();
  const auto contents = TRY(read_snapshot(snapshot.path()));
  std::string faulty;
  auto attachments = resolve_attachments(data_dir, contents.attachments, faulty);
  if (!attachments) {
    if (faulty_attachment) *faulty_attachment = faulty;
    return fail(attachments.error());
  }

  std::error_code ec;
  const auto database_size = fs::file_size(snapshot.path(), ec);
  if (ec) return fail(AppError::file("cannot read the size of the snapshot: " + ec.message()));
  // Checked before hashing and packing, so an oversized database is refused early; a size equal to
  // the limit passes.
  if (database_size > max_database_bytes) return fail(AppError::validation("database", database_size_refusal));

  BackupManifest manifest;
  manifest.schema_version = contents.schema_version;
  manifest.created_at = rfc3339::format_utc(std::chrono::system_clock::now());
  manifest.database_sha256 = TRY(sha256_of_file(snapshot.path(), max_database_bytes));
  manifest.attachment_count = attachments->size();

  // The archive is written to a file entry by entry, then the backup file
  // from it piece by piece: nothing is held whole.
  const files::RemovedOnExit archive_file(work / (stem + ".zip"));
  {
    auto zip = TRY(zip::ZipWriter::create_file(archive_file.path()));
    TRY(zip.add_bytes(manifest_entry, write_manifest(manifest)));
    TRY(zip.add_file(database_entry, snapshot.path(), max_database_bytes));
    for (const auto& a : *attachments) TRY(zip.add_file(a.entry_name, a.file, max_backup_bytes));
    TRY(zip.close());
  }
  std::error_code ignored;
  // Already packed, so its disk space is given back before the backup file is written beside the
  // archive. A failure here is harmless to the result, as the guard tries again on return.
  fs::remove(snapshot.path(), ignored);

  BackupFile built;
  // Held by pointer so that ownership can leave this function with the result; an early return
  // below destroys it and removes the partly written file.
  built.file = std::make_unique<files::RemovedOnExit>(work / (stem + ".tallowen"));
  built.encrypted = password.has_value();
  {
    const auto archive = TRY(FileSource::open(archive_file.path(), max_backup_bytes));
    auto out = TRY(files::NewFile::create(built.file->path()));
    crypto::Sha256 digest;
    // Digest and size are taken from the bytes written out, after any encryption, so they describe
    // the file the user saves and not the archive inside it.
    TRY(write_backup_stream(archive, password, [&](std::string_view piece) -> Status {
      digest.update(piece);
      return out.write(piece);
    }));
    built.size_bytes = out.written();
    built.sha256 = digest.hex();
    TRY(out.finish());
  }
  // The limits above apply to single entries, so many attachments that each fit can still add up
  // to too much; only the finished size tells.
  if (built.size_bytes > max_backup_bytes) return fail(AppError::validation("database", database_size_refusal));
  return built;
}

Result<DownloadableFile> backup_create(cmd::AppState& state, const CreateBackupInput& input) {
  return create_backup_file(state, input, {});
}

Result<DownloadableFile> create_backup_file(cmd::AppState& state, const CreateBackupInput& input,
                                            const std::function<void(const fs::path&)>& after_build) {
  {
    // The company decides only whether the request is allowed and where the history row belongs;
    // it does not narrow what is backed up. A deleted company counts as not found.
    auto conn = TRY(state.pool->acquire());
    const auto exists = TRY(db::query_value<std::int64_t>(*conn, company_exists_sql, input.company_id));
    if (!exists || *exists == 0) return fail(AppError::not_found());
  }
  const auto password = TRY(checked_password(input.password));
  auto built = TRY(build_backup_file(state, password));
  if (after_build) {
    after_build(built.file->path());
    // What is offered is what the file now holds.
    built.sha256 = TRY(sha256_of_file(built.file->path(), max_backup_bytes));
    std::error_code ec;
    built.size_bytes = fs::file_size(built.file->path(), ec);
    if (ec) return fail(AppError::file("cannot read the size of the backup file: " + ec.message()));
  }
  TRY(read_back(built.file->path(), state.data_dir / working_folder_name, password));

  DownloadableFile out;
  out.file_name = "tallowen-backup-" + utc_file_stamp(std::chrono::system_clock::now()) + ".tallowen";
  out.media_type = std::string(backup_media_type);
  out.size_bytes = static_cast<std::int64_t>(built.size_bytes);
  out.sha256 = built.sha256;
  {
    auto conn = TRY(state.pool->acquire());
    // Written after the snapshot, so a backup does not list itself in its own history. If the
    // insert fails, nothing is offered and the built file is removed on return.
    TRY(db::execute(*conn, history_insert_sql, crypto::uuid_v7(), input.company_id, out.file_name,
                    std::int64_t{format_version}, built.encrypted, out.size_bytes, out.sha256));
  }
  // The file stays where it was made until the page fetches it.
  out.download_id = state.transfers.add_download(
      {std::move(built.file), out.file_name, out.media_type, static_cast<std::uint64_t>(out.size_bytes)});
  return out;
}

}  // namespace tallowen::backups
