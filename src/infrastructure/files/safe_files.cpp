#include "infrastructure/files/safe_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "infrastructure/crypto/sha256_stream.hpp"

namespace tallowen::files {

namespace {

AppError os_error(std::string_view what, const std::filesystem::path& path) {
  return AppError::file(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

Result<NewFile> NewFile::create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(os_error("cannot create", path));
  return NewFile(path, fd);
}

NewFile::~NewFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

Status NewFile::write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return fail(AppError::file("write after failure: " + path_.string()));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return fail(os_error("cannot write", path_));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

Status NewFile::finish() {
  if (fd_ < 0 || failed_) return fail(AppError::file("finish after failure: " + path_.string()));
  if (::fsync(fd_) != 0) {
    failed_ = true;
    return fail(os_error("cannot flush", path_));
  }
  return finish_unflushed();
}

Status NewFile::finish_unflushed() {
  if (fd_ < 0 || failed_) return fail(AppError::file("finish after failure: " + path_.string()));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    ::unlink(path_.c_str());
    return fail(os_error("cannot close", path_));
  }
  return {};
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = TRY(NewFile::create(path));
  TRY(file.write(bytes));
  return file.finish();
}

Status sync_folder(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error("cannot open folder", dir));
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return fail(os_error("cannot flush folder", dir));
  return {};
}

Status sync_file_system(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error("cannot open", path));
  const int rc = ::syncfs(fd);
  ::close(fd);
  if (rc != 0) return fail(os_error("cannot flush the file system of", path));
  return {};
}

Result<ReadableFile> ReadableFile::open(const std::filesystem::path& path, std::uint64_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(os_error("cannot open", path));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    auto err = os_error("cannot inspect", path);
    ::close(fd);
    return fail(err);
  }
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail(AppError::file("not a regular file within its size limit: " + path.string()));
  }
  return ReadableFile(fd, static_cast<std::uint64_t>(st.st_size));
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> ReadableFile::read(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(AppError::file(std::string("cannot read: ") + std::strerror(errno)));
  }
}

Result<std::string> ReadableFile::read_all() {
  std::string out(size_, '\0');
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t n = TRY(read(out.data() + at, out.size() - at));
    if (n == 0) break;
    at += n;
  }
  out.resize(at);
  char probe = 0;
  if (TRY(read(&probe, 1)) != 0) return fail(AppError::file("the file grew while it was read"));
  return out;
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto file = TRY(ReadableFile::open(path, max_bytes));
  return file.read_all();
}

Result<std::string> sha256_of_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  auto file = TRY(ReadableFile::open(path, max_bytes));
  crypto::Sha256 digest;
  std::string buffer(256 * 1024, '\0');
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t n = TRY(file.read(buffer.data(), buffer.size()));
    if (n == 0) break;
    total += n;
    if (total > file.size()) return fail(AppError::file("the file grew while it was read: " + path.string()));
    digest.update(std::string_view(buffer.data(), n));
  }
  return digest.hex();
}

bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

RemovedOnExit::~RemovedOnExit() {
  if (kept_ || path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tallowen::files
