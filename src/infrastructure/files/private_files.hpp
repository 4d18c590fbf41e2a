#pragma once
// Writing the program's own files and reading files that may have been
// tampered with, through open folder descriptors, so that no path is checked
// first and opened later.
//
// Every file written here goes to a temporary sibling (mode 0600, created
// exclusively), is flushed, renamed over its name and the folder flushed;
// folders made here get mode 0700. Reading opens with O_NOFOLLOW, accepts
// regular files only and checks the size against a cap before reading.
// Failures answer the system's error number (errno); a few fixed numbers
// carry this module's own refusals, as each function says. Any thread; a
// Descriptor belongs to one user at a time.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tallowen::files {

// An open file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The folder `below` beneath the folder `root` (which is opened as it is,
// links followed), reached one name at a time without following a link: a
// link or a file where a folder should be is refused (ELOOP or ENOTDIR), and
// so is a "." or ".." component (EPERM). With `create`, missing folders are
// made on the way (0700).
std::expected<Descriptor, int> open_folder_beneath(const std::filesystem::path& root,
                                                   const std::filesystem::path& below, bool create);

// Writes `bytes` as the file `name` of the open folder: a temporary sibling,
// flushed, renamed over the name (never following a link there), then the
// folder flushed. The temporary file is removed on failure.
std::expected<void, int> write_file_in(int folder, const std::string& name, std::string_view bytes);

// The same with the content of the open file `source`, read from its start
// in pieces (never held whole).
std::expected<void, int> copy_file_in(int folder, const std::string& name, int source);

// The same with the bytes handed over piece by piece: `produce` calls the
// sink with each piece in order (the sink answers false when writing failed,
// after which nothing more is written) and answers whether it wrote them
// all. A failed write gives its error number; giving up without one,
// ECANCELED. Nothing is renamed over the name then.
using PieceSink = std::function<bool(std::string_view piece)>;
std::expected<void, int> write_file_in_pieces(int folder, const std::string& name,
                                              const std::function<bool(const PieceSink&)>& produce);

// The same as write_file_in for a path, in its parent folder (opened as it is).
std::expected<void, int> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file `name` of the open folder, read from the descriptor it was
// opened with: a link is refused (ELOOP), anything but a regular file too
// (EPERM), and a file of more than `max_bytes` bytes, before or while it is
// read, with EFBIG.
std::expected<std::string, int> read_regular_file_in(int folder, const std::string& name, std::size_t max_bytes);

// Removes the file `name` of the open folder (a link is removed, not
// followed).
std::expected<void, int> remove_file_in(int folder, const std::string& name);

// A folder of this user's own, made (0700) when missing: the folder itself
// must not be a link and must belong to this user with no access for others
// (EPERM otherwise). Its parent is opened as it is.
std::expected<Descriptor, int> open_private_folder(const std::filesystem::path& path);

// Makes the new folder `name` (0700) in the open folder and opens it; an
// existing name is refused (EEXIST).
std::expected<Descriptor, int> make_folder_in(int folder, const std::string& name);

// Writes `bytes` as the new file `name` of the open folder, created
// exclusively (0600, never through a link; an existing name is EEXIST) and
// flushed.
std::expected<void, int> create_file_in(int folder, const std::string& name, std::string_view bytes);

// Removes the entry `name` of the open folder with everything below it,
// through descriptors only: links are removed, never followed. A missing
// entry is no failure.
std::expected<void, int> remove_tree_in(int folder, const std::string& name);

// "No such file or directory (os error 2)": an error number as text, for
// diagnostics.
std::string os_error_text(int error_number);

}  // namespace tallowen::files
