/*
 * Chooses the data folder from the caller's value or the environment, and creates folders that are
 * private to the user.
 */
#include "infrastructure/files/app_paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace tallowen::files {

namespace {
// A variable set to the empty string counts as unset, so the next choice is tried.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}
}  // namespace

Result<std::filesystem::path> resolve_data_dir(const std::optional<std::string>& given) {
  if (given && !given->empty()) return std::filesystem::absolute(*given);
  if (auto dir = env("TALLOWEN_DATA_DIR")) return std::filesystem::absolute(*dir);
  // XDG: a relative XDG_DATA_HOME is invalid and ignored.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
    return std::filesystem::path(*xdg) / app_identifier;
  if (auto home = env("HOME")) return std::filesystem::path(*home) / ".local" / "share" / app_identifier;
  return fail(AppError::file("no home folder to keep the data in"));
}

Status ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  // A folder that already exists keeps the mode it has.
  if (std::filesystem::is_directory(dir, ec)) return {};
  // Parents come first, since mkdir makes one level. The recursion ends at an existing folder, or
  // at the root, which is its own parent.
  if (dir.has_parent_path() && dir.parent_path() != dir) TRY(ensure_private_dir(dir.parent_path()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(AppError::file("cannot create folder " + dir.string()));
  // EEXIST is also what mkdir reports for a plain file of that name, so the kind is checked again.
  if (!std::filesystem::is_directory(dir, ec)) return fail(AppError::file("not a folder: " + dir.string()));
  return {};
}

}  // namespace tallowen::files
