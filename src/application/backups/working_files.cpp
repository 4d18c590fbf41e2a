/*
 * Checks stored attachment paths, clears leftovers from the working folder, stamps file names and
 * opens database copies for backup and restore. The clean-up lists and removes entries through
 * folder descriptors. No function here keeps state between calls.
 */
#include "application/backups/working_files.hpp"

#include "application/backups/backup_format.hpp"

#include <dirent.h>
#include <unistd.h>

#include "infrastructure/files/private_files.hpp"
#include "infrastructure/files/transfer_files.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace tallowen::backups {

std::optional<std::vector<std::string_view>> managed_attachment_rest(std::string_view relative_path) {
  auto parts = path_components(relative_path);
  // "attachments/a/b.pdf" answers "a" and "b.pdf"; "attachments" alone has no second part and is
  // refused.
  if (parts.size() < 2 || parts.front() != "attachments") return std::nullopt;
  parts.erase(parts.begin());
  for (auto part : parts)
    if (!is_plain_name(part)) return std::nullopt;
  return parts;
}

void remove_stale_working_files(const std::filesystem::path& data_dir) {
  auto folder = files::open_folder_beneath(data_dir, working_folder_name, false);
  if (!folder) return;
  // fdopendir takes over the descriptor it gets and closedir closes it, so the listing uses a
  // duplicate and `folder` stays usable for the removals.
  const int fd = ::dup(folder->get());
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  // Names are copied first and removed after the listing ends, because the next readdir may
  // overwrite d_name.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with("backup-") || name.starts_with("restore-") || name.starts_with(files::upload_file_prefix))
      stale.emplace_back(name);
  }
  ::closedir(listing);
  for (const auto& name : stale) (void)files::remove_tree_in(folder->get(), name);
}

std::string utc_file_stamp(std::chrono::system_clock::time_point time) {
  // 14:05:07 UTC on 9 March 2025 gives "20250309-140507"; two times within one second give the
  // same text.
  return fmt::format("{:%Y%m%d-%H%M%S}", fmt::gmtime(std::chrono::system_clock::to_time_t(time)));
}

Result<std::unique_ptr<db::Connection>> open_database_copy(const std::filesystem::path& file) {
  // An absolute path never begins with "file:", so it is never taken as a URI.
  return db::Connection::open(std::filesystem::absolute(file).string());
}

Result<std::unique_ptr<db::Connection>> open_database_read_only(const std::filesystem::path& file) {
  return db::Connection::open(std::filesystem::absolute(file).string(), db::OpenMode::ReadOnly);
}

}  // namespace tallowen::backups
