#include "application/backups/working_files.hpp"

#include "application/backups/backup_format.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace tallowen::backups {

std::optional<std::vector<std::string_view>> managed_attachment_rest(std::string_view relative_path) {
  auto parts = path_components(relative_path);
  if (parts.size() < 2 || parts.front() != "attachments") return std::nullopt;
  parts.erase(parts.begin());
  for (auto part : parts)
    if (!is_plain_name(part)) return std::nullopt;
  return parts;
}

std::string utc_file_stamp(std::chrono::system_clock::time_point time) {
  return fmt::format("{:%Y%m%d-%H%M%S}", fmt::gmtime(std::chrono::system_clock::to_time_t(time)));
}

Result<std::unique_ptr<db::Connection>> open_database_copy(const std::filesystem::path& file) {
  // An absolute path never begins with "file:", so it is never taken as a URI.
  return db::Connection::open(std::filesystem::absolute(file).string());
}

}  // namespace tallowen::backups
