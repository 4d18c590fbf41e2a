#pragma once
// The backup file: a compact JSON envelope carrying, in Base64, a ZIP
// archive (plain, or AES-256-GCM under an Argon2id key of a password) that
// holds "manifest.json", "database.sqlite" and the attachment files under
// "files/".
//
// This header is the one definition of the format's texts, limits and
// layers: writing the envelope and the manifest, opening a backup file down
// to its verified archive bytes, reading the manifest, and splitting stored
// paths into components. Every refusal is a validation error on field
// "file" (or "password") with the sentence the user sees. Pure functions;
// any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"

namespace tallowen::backups {

// --- limits and fixed texts ------------------------------------------------------

// A company of a million invoices (a database of about N GB) fits with room
// to spare. The database entry and the backup file share the limit: a
// backup never holds a database it could not restore.
inline constexpr std::uint64_t max_backup_bytes = 32ull << 30;     // the decoded backup file
inline constexpr std::uint64_t max_database_bytes = 32ull << 30;   // the database entry, declared
inline constexpr std::uint64_t max_attachment_bytes = 10'485'760;  // one attachment entry
inline constexpr std::uint64_t max_attachments_total = 32ull << 30; // all attachment entries, declared
inline constexpr std::uint64_t max_manifest_bytes = 16 * 1024;     // the manifest entry
inline constexpr std::string_view backup_size_refusal = "The backup is empty or exceeds 32 GB.";
inline constexpr std::string_view database_size_refusal =
    "The database is larger than a backup can hold (32 GB). Remove data you no longer need before backing up.";
inline constexpr std::int64_t current_schema_version = 9;
inline constexpr std::uint32_t format_version = 1;
inline constexpr std::string_view application_version = "1.0.5";
inline constexpr std::string_view envelope_format = "tallowen-envelope";
inline constexpr std::string_view manifest_format = "tallowen-backup";
inline constexpr std::string_view manifest_entry = "manifest.json";
inline constexpr std::string_view database_entry = "database.sqlite";
inline constexpr std::string_view files_prefix = "files/";
inline constexpr std::string_view backup_media_type = "application/vnd.tallowen.backup";

inline constexpr std::uint32_t kdf_memory_kib = 19456;
inline constexpr std::uint32_t kdf_iterations = 2;
inline constexpr std::uint32_t kdf_parallelism = 1;
inline constexpr std::size_t salt_bytes = 16;

// --- passwords -----------------------------------------------------------------------

// No password, or an empty one: nothing (no encryption). Otherwise 8 to 128
// characters, taken as typed; other lengths: validation on "password",
// "Encrypted backups require a password between 8 and 128 characters."
Result<std::optional<std::string>> checked_password(const std::optional<std::string>& password);

// --- bytes in pieces -------------------------------------------------------------
//
// A backup file, or an archive, is read at any offset from a text held in
// memory or from a file, and written to a sink piece by piece, so that
// neither needs to be held whole.

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills the whole buffer from `offset`; the file error when it cannot.
  virtual Status read_at(std::uint64_t offset, std::span<char> buffer) const = 0;
};

class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  std::uint64_t size() const override { return text_.size(); }
  Status read_at(std::uint64_t offset, std::span<char> buffer) const override;

 private:
  std::string_view text_;
};

// A regular file, opened without following a final link, of at most
// `max_bytes` (the file error otherwise).
class FileSource final : public ByteSource {
 public:
  static Result<FileSource> open(const std::filesystem::path& path, std::uint64_t max_bytes);
  FileSource(FileSource&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  FileSource& operator=(FileSource&&) = delete;
  ~FileSource() override;
  std::uint64_t size() const override { return size_; }
  Status read_at(std::uint64_t offset, std::span<char> buffer) const override;

 private:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

using ByteSink = std::function<Status(std::string_view)>;

// --- writing -----------------------------------------------------------------------

struct BackupManifest {
  std::string format{manifest_format};
  std::uint32_t format_version = backups::format_version;
  std::string application_version{backups::application_version};
  std::int64_t schema_version = 0;
  std::string created_at;
  std::string database_sha256;
  std::uint64_t attachment_count = 0;
};

// Pretty-printed with two spaces, members in their fixed order, no newline
// after the closing brace.
std::string write_manifest(const BackupManifest& manifest);

// Writes the backup file of the archive to `out` in pieces: one pass over
// the archive for its digest, a second for the payload; without a password
// the payload is the archive; with one, a fresh salt and nonce, the Argon2id
// key and AES-256-GCM on the way. The internal error when key derivation or
// encryption fails; the source's and the sink's errors.
Status write_backup_stream(const ByteSource& archive, const std::optional<std::string>& password,
                           const ByteSink& out);
// The same into a text (the archive is consumed).
Result<std::string> write_backup_file(std::string archive, const std::optional<std::string>& password);

// --- reading ------------------------------------------------------------------------

struct OpenedBackup {
  std::string archive;  // the verified archive bytes
  bool encrypted = false;
};

// The checks on a backup file, in order, up to the archive whose SHA-256
// equals `payloadSha256`: size, envelope, format version, payload,
// encryption parameters and password, decryption, digest. The archive's
// bytes go to `archive` as they are decoded: they count only once the
// answer is success (the caller discards them otherwise). The envelope's
// members other than the payload are read whole (at most 16 MiB of them);
// the payload is read in pieces. Answers whether the file was encrypted.
Result<bool> open_backup_stream(const ByteSource& file, const std::optional<std::string>& password,
                                const ByteSink& archive);
// The same for a file held whole (consumed).
Result<OpenedBackup> open_backup_file(std::string file, const std::optional<std::string>& password);

// "manifest.json" as read from the archive: parsed and checked for the
// format, its version and a schema version this build can migrate.
Result<BackupManifest> read_manifest(std::string_view text);

// --- paths ----------------------------------------------------------------------------

// The components of a stored path, split at "/" only: empty and "."
// components dropped except a "." at the very start; a leading "/" gives the
// root component "/".
std::vector<std::string_view> path_components(std::string_view path);

// A component that names a file or folder: non-empty, not ".", "..", or the root.
bool is_plain_name(std::string_view component);

// The validation error of the backup file with its sentence.
AppError file_refusal(std::string_view sentence);
AppError password_refusal(std::string_view sentence);

}  // namespace tallowen::backups
