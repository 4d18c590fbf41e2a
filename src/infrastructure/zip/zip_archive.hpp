#pragma once
// ZIP archives, by libzip, in memory or in a file.
//
// ZipWriter assembles an archive whose entries all take the same options
// (deflate level, MS-DOS time stamp, Unix mode); an entry's content is given
// as bytes or as a regular file read only while the archive is finished, so
// that files are streamed rather than held. An archive made in memory is
// answered by finish(); one made in a file (written by libzip to a
// temporary sibling and renamed when complete) is completed by close(), so
// that no entry is ever held whole. Failures: the internal error when an
// entry cannot be added or the archive cannot be finished; the file error
// when a file entry cannot be read (missing, a link, not regular, or changed
// in size since it was added) or the archive's file cannot be written.
//
// ZipReader reads an archive held by the caller (the bytes must outlive
// it) or a file, with libzip's consistency checks on; it lists entries by their
// stored names with their declared sizes and file types, and reads an entry
// while counting the bytes that really come out, so that an entry whose
// inflated content passes its declared size (or the caller's cap) is caught
// as soon as it does.
//
// One thread at a time per object.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/app_error.hpp"

namespace tallowen::zip {

struct EntryOptions {
  int deflate_level = 6;
  std::uint16_t dos_date = 0x0021;  // 1 January 1980
  std::uint16_t dos_time = 0;
  std::uint32_t unix_mode = 0100600;  // a regular file, owner read and write
};

class ZipWriter {
 public:
  static Result<ZipWriter> create(EntryOptions options = {});
  // An archive written to the new file `path` (which must not exist).
  static Result<ZipWriter> create_file(const std::filesystem::path& path, EntryOptions options = {});
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ~ZipWriter();

  // An entry holding the bytes (kept until finish()).
  Status add_bytes(std::string_view name, std::string bytes);
  // An entry holding the regular file at `path`, read without following a
  // final link when the archive is finished; the file must then still have
  // the size it had now, at most `max_bytes`.
  Status add_file(std::string_view name, const std::filesystem::path& path, std::uint64_t max_bytes);
  // Writes the archive made in memory and answers its bytes; the writer is
  // spent.
  Result<std::string> finish();
  // Writes the archive made in a file; the writer is spent.
  Status close();

 private:
  struct Impl;
  explicit ZipWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

enum class EntryKind { Regular, Directory, Link, Special };

struct ZipEntry {
  std::uint64_t index = 0;
  std::string name;              // as stored (libzip shows a NUL byte of a stored name as a space)
  bool name_has_nul = false;     // the stored name held a NUL byte
  std::uint64_t declared_size = 0;
  EntryKind kind = EntryKind::Regular;  // from Unix attributes when present
};

enum class ReadFault {
  Unreadable,  // the entry cannot be opened or its data is damaged (checksum, stream)
  TooLarge,    // more bytes came out than declared or allowed
  Sink,        // the caller's sink refused the bytes
};

struct ReadFailure {
  ReadFault fault;
  AppError sink_error;  // when the sink refused
};

class ZipReader {
 public:
  // Nothing when libzip does not take the bytes as an archive.
  static std::optional<ZipReader> open(std::string_view archive);
  // The same for the regular file at `path` (not followed when a link).
  static std::optional<ZipReader> open_file(const std::filesystem::path& path);
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) = delete;
  ~ZipReader();

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The first entry of exactly that name.
  const ZipEntry* find(std::string_view name) const;

  // Streams the entry into `sink` in pieces, refusing once more than
  // min(declared size, cap) bytes came out.
  std::expected<void, ReadFailure> read(const ZipEntry& entry, std::uint64_t cap,
                                        const std::function<Status(std::string_view)>& sink) const;
  // The whole entry, within min(declared size, cap).
  std::expected<std::string, ReadFailure> read_all(const ZipEntry& entry, std::uint64_t cap) const;

 private:
  struct Impl;
  ZipReader(std::unique_ptr<Impl> impl, std::vector<ZipEntry> entries);
  std::unique_ptr<Impl> impl_;
  std::vector<ZipEntry> entries_;
};

}  // namespace tallowen::zip
