#include "infrastructure/files/file_steps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "infrastructure/files/private_files.hpp"

namespace tallowen::files {

namespace fs = std::filesystem;

namespace {

std::error_code errno_code(int number) { return {number, std::generic_category()}; }

std::error_code sync_folder_at(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_code(errno);
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  return rc == 0 ? std::error_code() : errno_code(err);
}

}  // namespace

FileSteps FileSteps::real() {
  FileSteps steps;
  steps.exists = [](const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
  };
  steps.rename = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  steps.remove = [](const fs::path& item) {
    Descriptor folder(::open(item.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return errno_code(errno);
    auto removed = remove_tree_in(folder.get(), item.filename().string());
    return removed ? std::error_code() : errno_code(removed.error());
  };
  steps.sync_folder = sync_folder_at;
  steps.write = [](const fs::path& file, std::string_view bytes) {
    if (auto written = write_file_atomically(file, bytes); !written) return errno_code(written.error());
    return sync_folder_at(file.parent_path());
  };
  steps.stamp = [](const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return std::string("undated");
    const std::time_t seconds = st.st_mtim.tv_sec;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return std::string(text);
  };
  return steps;
}

std::error_code flushed_rename(const FileSteps& steps, const fs::path& dir, const fs::path& from, const fs::path& to,
                               bool* moved) {
  if (auto ec = steps.rename(from, to)) return ec;
  if (moved != nullptr) *moved = true;
  return steps.sync_folder(dir);
}

std::error_code flushed_remove(const FileSteps& steps, const fs::path& dir, const fs::path& item) {
  if (auto ec = steps.remove(item)) return ec;
  return steps.sync_folder(dir);
}

}  // namespace tallowen::files
