#include "infrastructure/files/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "infrastructure/crypto/ids.hpp"

namespace tallowen::files {

namespace fs = std::filesystem;

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::expected<Descriptor, int> open_folder_beneath(const fs::path& root, const fs::path& below, bool create) {
  Descriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return std::unexpected(errno);
  for (const auto& part : below) {
    const std::string name = part.string();
    if (name.empty()) continue;
    if (name == "." || name == ".." || name.find('/') != std::string::npos) return std::unexpected(EPERM);
    constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(current.get(), name.c_str(), folder_flags);
    if (fd < 0 && errno == ENOENT && create) {
      if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
      fd = ::openat(current.get(), name.c_str(), folder_flags);
    }
    if (fd < 0) return std::unexpected(errno);
    current = Descriptor(fd);
  }
  return current;
}

namespace {

// Writes what `fill` puts into the descriptor as the file `name` of the
// folder, by way of a flushed temporary sibling renamed over the name.
template <class Fill>
std::expected<void, int> replace_file_in(int folder, const std::string& name, Fill fill) {
  std::array<std::uint8_t, 6> tag{};
  crypto::random_bytes(tag);
  const std::string temp = "." + name + ".tmp-" + crypto::to_hex(tag);
  const int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno);
  auto give_up = [&](int err, bool open) -> std::expected<void, int> {
    if (open) ::close(fd);
    ::unlinkat(folder, temp.c_str(), 0);
    return std::unexpected(err);
  };
  if (const int err = fill(fd); err != 0) return give_up(err, true);
  if (::fsync(fd) != 0) return give_up(errno, true);
  if (::close(fd) != 0) return give_up(errno, false);
  if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return give_up(errno, false);
  ::fsync(folder);
  return {};
}

// Writes all of the bytes; 0 or the error number.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::expected<void, int> write_file_in(int folder, const std::string& name, std::string_view bytes) {
  return replace_file_in(folder, name, [&](int fd) { return write_all(fd, bytes); });
}

std::expected<void, int> copy_file_in(int folder, const std::string& name, int source) {
  return replace_file_in(folder, name, [&](int fd) {
    std::string buffer(1 << 20, '\0');
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(source, buffer.data(), buffer.size(), at);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return 0;
      if (const int err = write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n))); err != 0)
        return err;
      at += n;
    }
  });
}

std::expected<void, int> write_file_in_pieces(int folder, const std::string& name,
                                              const std::function<bool(const PieceSink&)>& produce) {
  return replace_file_in(folder, name, [&](int fd) {
    int write_error = 0;
    const PieceSink write = [&](std::string_view piece) {
      if (write_error != 0) return false;
      write_error = write_all(fd, piece);
      return write_error == 0;
    };
    const bool produced = produce(write);
    if (write_error != 0) return write_error;
    return produced ? 0 : ECANCELED;
  });
}

std::expected<void, int> write_file_atomically(const fs::path& path, std::string_view bytes) {
  Descriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return std::unexpected(errno);
  return write_file_in(folder.get(), path.filename().string(), bytes);
}

std::expected<std::string, int> read_regular_file_in(int folder, const std::string& name, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO planted in place of the file must not wait.
  Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EPERM);
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes) return std::unexpected(EFBIG);
  // One byte of room beyond the stated size tells a file that grew while
  // read (made at once: grown only when it is filled, the text of a large
  // file was copied into twice its room); one byte beyond the cap is enough
  // to refuse it.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) return std::unexpected(EFBIG);
      const std::size_t left = max_bytes - bytes.size();
      bytes.resize(bytes.size() + (left < 65536 ? left + 1 : 65536));
    }
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  if (bytes.size() > max_bytes) return std::unexpected(EFBIG);
  return bytes;
}

std::expected<Descriptor, int> open_private_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
  Descriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) return std::unexpected(errno);
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return std::unexpected(EPERM);
  return folder;
}

std::expected<Descriptor, int> make_folder_in(int folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::unexpected(EPERM);
  if (::mkdirat(folder, name.c_str(), 0700) != 0) return std::unexpected(errno);
  Descriptor made(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.get() < 0) return std::unexpected(errno);
  return made;
}

std::expected<void, int> create_file_in(int folder, const std::string& name, std::string_view bytes) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return std::unexpected(EPERM);
  Descriptor file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return std::unexpected(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(file.get()) != 0) return std::unexpected(errno);
  return {};
}

namespace {

std::expected<void, int> remove_tree_at(int folder, const std::string& name, int depth);

// Empties the open folder (which the caller owns) entry by entry.
std::expected<void, int> empty_folder(int folder, int depth) {
  if (depth > 64) return std::unexpected(ELOOP);
  const int listing_fd = ::dup(folder);
  if (listing_fd < 0) return std::unexpected(errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int err = errno;
    ::close(listing_fd);
    return std::unexpected(err);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int read_error = errno;
  ::closedir(listing);
  if (read_error != 0) return std::unexpected(read_error);
  for (const auto& name : names) {
    if (auto removed = remove_tree_at(folder, name, depth); !removed) return removed;
  }
  return {};
}

std::expected<void, int> remove_tree_at(int folder, const std::string& name, int depth) {
  if (::unlinkat(folder, name.c_str(), 0) == 0) return {};
  if (errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) return std::unexpected(errno);
  // A folder: opened without following a link, emptied, then removed.
  Descriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (inner.get() < 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(errno);
  }
  if (auto emptied = empty_folder(inner.get(), depth + 1); !emptied) return emptied;
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return std::unexpected(errno);
  return {};
}

}  // namespace

std::expected<void, int> remove_tree_in(int folder, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::unexpected(EPERM);
  return remove_tree_at(folder, name, 0);
}

std::expected<void, int> remove_file_in(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace tallowen::files
