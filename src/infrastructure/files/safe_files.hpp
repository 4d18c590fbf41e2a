#pragma once
// Files written and read safely: new files are created private (0600)
// without following a link, written whole and flushed before they count;
// files read from places others may have touched are opened without
// following a link, must be regular files and are read within a size cap.
// Failures are the file error (with a diagnostic that is never shown).
// Any thread; each object is used by one thread at a time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "domain/app_error.hpp"

namespace tallowen::files {

// A file being written: created by open() (it must not exist yet), filled
// by write(), and flushed to the disk and closed by finish(). Destroyed
// unfinished, it is closed and removed.
class NewFile {
 public:
  static Result<NewFile> create(const std::filesystem::path& path);
  NewFile(NewFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }
  NewFile& operator=(NewFile&&) = delete;
  ~NewFile();

  Status write(std::string_view bytes);
  Status finish();
  // Closes the file without flushing it; for many files that one
  // sync_file_system() call flushes together afterwards.
  Status finish_unflushed();
  std::uint64_t written() const { return written_; }

 private:
  NewFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// A new private file holding the bytes, flushed to the disk.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

// Flushes a folder's entries (names created, renamed or removed in it).
Status sync_folder(const std::filesystem::path& dir);

// Flushes everything written to the file system that holds `path`.
Status sync_file_system(const std::filesystem::path& path);

// A regular file opened for reading without following a final link; the
// descriptor is closed when the object goes away.
class ReadableFile {
 public:
  // The file error when it is missing, a link, not a regular file or larger
  // than `max_bytes`.
  static Result<ReadableFile> open(const std::filesystem::path& path, std::uint64_t max_bytes);
  ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  ReadableFile& operator=(ReadableFile&&) = delete;
  ~ReadableFile();

  std::uint64_t size() const { return size_; }
  // Up to `capacity` bytes into `buffer`; 0 at the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t capacity);
  // The rest of the file; the file error when it grew past its size.
  Result<std::string> read_all();

 private:
  ReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The whole regular file at `path` (see ReadableFile).
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// The SHA-256 (lower-case hexadecimal) of the regular file at `path`, read
// in pieces (see ReadableFile).
Result<std::string> sha256_of_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Whether `path` equals `root` or lies below it, comparing whole components
// of the two paths as given (resolve them first where links matter).
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// A working file or folder removed (with everything in it) when the object
// goes away, unless it was kept; errors while removing are ignored.
class RemovedOnExit {
 public:
  explicit RemovedOnExit(std::filesystem::path path) : path_(std::move(path)) {}
  RemovedOnExit(const RemovedOnExit&) = delete;
  RemovedOnExit& operator=(const RemovedOnExit&) = delete;
  ~RemovedOnExit();
  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace tallowen::files
