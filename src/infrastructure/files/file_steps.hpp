#pragma once
// The file-system steps that the restore's staging and the start's swap take
// one at a time, each flushed before the next, so that the order the disk
// sees is the order of the steps. Replaceable as a whole, so that tests can
// make any one step fail or stop the program dead there. Failures are the
// system's error code. Any thread.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace tallowen::files {

struct FileSteps {
  // Whether the name exists (a link counts as itself); an error in asking
  // counts as absent.
  std::function<bool(const std::filesystem::path&)> exists;
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> rename;
  // Removes a file, or a folder with everything in it (links are removed,
  // never followed); a missing name is no failure.
  std::function<std::error_code(const std::filesystem::path&)> remove;
  // Flushes a folder's entries (names created, renamed or removed in it).
  std::function<std::error_code(const std::filesystem::path&)> sync_folder;
  // Replaces a small file of the program's own as a whole: a private
  // temporary sibling, flushed, renamed over the name, the folder flushed.
  std::function<std::error_code(const std::filesystem::path&, std::string_view)> write;
  // The UTC date ("%Y%m%d-%H%M%S") of an item's last change.
  std::function<std::string(const std::filesystem::path&)> stamp;

  static FileSteps real();
};

// A rename, then a flush of `dir` (the folder both names lie in). Answers
// the first failure; `moved` (when given) tells whether the rename itself
// took place, which it may have although its flush failed.
std::error_code flushed_rename(const FileSteps& steps, const std::filesystem::path& dir,
                               const std::filesystem::path& from, const std::filesystem::path& to,
                               bool* moved = nullptr);

// A removal, then a flush of `dir`.
std::error_code flushed_remove(const FileSteps& steps, const std::filesystem::path& dir,
                               const std::filesystem::path& item);

}  // namespace tallowen::files
