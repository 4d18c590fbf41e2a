/*
 * Reads, replaces, removes and inspects files in a folder that other programs may use at the same
 * time. Each operation opens the folder beneath its anchor and then works on the name relative to
 * that open descriptor. Reading retries with short pauses until the caller's parser accepts the
 * bytes; writing hands its pieces to write_file_in_pieces. Two process-wide overrides, each behind
 * its own mutex, can replace the pause and hold a file's stamp steady while a scoped object lives.
 */
#include "infrastructure/files/exchange_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "infrastructure/files/app_paths.hpp"
#include "infrastructure/files/companion_apps.hpp"
#include "infrastructure/files/private_files.hpp"

namespace tallowen::files {

namespace fs = std::filesystem;

namespace {

// Four attempts have three pauses between them, so a failing read sleeps about 15 ms in all.
constexpr int read_attempts = 4;
constexpr std::chrono::milliseconds read_pause{5};

std::mutex& pause_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(std::chrono::milliseconds)>& pause_function() {
  static std::function<void(std::chrono::milliseconds)> pause;
  return pause;
}

void pause_between_reads() {
  std::function<void(std::chrono::milliseconds)> pause;
  {
    std::lock_guard lock(pause_mutex());
    // Copied so that the call below runs without the mutex; a slow pause then blocks no one who
    // sets or restores the function.
    pause = pause_function();
  }
  if (pause) pause(read_pause);
  else std::this_thread::sleep_for(read_pause);
}

// The bytes of the file, or the error number (ENOENT when it or a folder on
// the way is missing).
std::expected<std::string, int> read_once(const ExchangeFile& file, std::size_t max_bytes) {
  auto folder = open_folder_beneath(file.anchor, file.folder, false);
  if (!folder) return std::unexpected(folder.error());
  return read_regular_file_in(folder->get(), file.name, max_bytes);
}

}  // namespace

ExchangeFile maker_exchange_file(const fs::path& folder, std::string name) {
  // The roots are read once here, so the returned file keeps its place even if an override of the
  // roots ends later.
  const PlatformRoots roots = platform_roots();
  return ExchangeFile{roots.data_home, fs::path("Quenmark") / folder, std::move(name)};
}

std::expected<bool, ExchangeReadFailure> read_exchange_file(const ExchangeFile& file, std::size_t max_bytes,
                                                            const std::function<bool(std::string_view)>& parse) {
  // The last attempt decides the answer: three refused parses followed by a missing file give
  // false, not unreadable.
  for (int attempt = 1;; ++attempt) {
    auto bytes = read_once(file, max_bytes);
    // A missing file is worth another try, as it may appear between attempts; other errors end the
    // read at once.
    if (!bytes && bytes.error() != ENOENT) return std::unexpected(ExchangeReadFailure::file);
    // The parser may run up to four times, so whatever a refused attempt left in the caller's
    // variables must not spoil the next one.
    if (bytes && parse(*bytes)) return true;
    if (attempt == read_attempts) {
      if (!bytes) return false;
      return std::unexpected(ExchangeReadFailure::unreadable);
    }
    pause_between_reads();
  }
}

std::expected<std::optional<std::string>, int> read_exchange_file_once(const ExchangeFile& file,
                                                                        std::size_t max_bytes) {
  auto bytes = read_once(file, max_bytes);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  // Missing is a normal answer here, an empty optional, kept apart from a real error number.
  if (bytes.error() == ENOENT) return std::optional<std::string>();
  return std::unexpected(bytes.error());
}

Status remove_exchange_file(const ExchangeFile& file) {
  auto folder = open_folder_beneath(file.anchor, file.folder, false);
  if (!folder) {
    // With no folder there is no file either, so the removal counts as done. The same holds below
    // when the file itself is already gone.
    if (folder.error() == ENOENT) return {};
    return fail(AppError::file("cannot open " + (file.anchor / file.folder).string() + ": " +
                               os_error_text(folder.error())));
  }
  if (auto removed = remove_file_in(folder->get(), file.name); !removed) {
    if (removed.error() == ENOENT) return {};
    return fail(AppError::file("cannot remove " + file.path().string() + ": " + os_error_text(removed.error())));
  }
  ::fsync(folder->get());
  return {};
}

bool exchange_file_exists(const ExchangeFile& file) {
  auto folder = open_folder_beneath(file.anchor, file.folder, false);
  if (!folder) return false;
  struct stat st {};
  // Links are not followed, so a link whose target is missing still counts as existing. Errors of
  // every kind answer false.
  return ::fstatat(folder->get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

namespace {

// The looks that ScopedSteadyExchangeLook holds, by the file's path.
std::mutex& steady_looks_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::string, std::optional<ExchangeFileStamp>>& steady_looks() {
  static std::map<std::string, std::optional<ExchangeFileStamp>> looks;
  return looks;
}
// Lets look_at_exchange_file skip the mutex and the map while no look is being held.
std::atomic<bool> any_steady_look{false};

std::expected<std::optional<ExchangeFileStamp>, int> look_now(const ExchangeFile& file) {
  auto folder = open_folder_beneath(file.anchor, file.folder, false);
  if (!folder) {
    if (folder.error() == ENOENT) return std::optional<ExchangeFileStamp>();
    return std::unexpected(folder.error());
  }
  struct stat st {};
  // The stamp is that of the entry itself: for a link, the link's own inode, size and times.
  if (::fstatat(folder->get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<ExchangeFileStamp>();
    return std::unexpected(errno);
  }
  // Widened to 64 bits before multiplying; 2 s and 5 ns become 2000000005.
  auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return ExchangeFileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                           static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

}  // namespace

std::expected<std::optional<ExchangeFileStamp>, int> look_at_exchange_file(const ExchangeFile& file) {
  if (any_steady_look.load(std::memory_order_acquire)) {
    std::lock_guard lock(steady_looks_mutex());
    // A held look may itself be empty, which tells the caller that the file was missing when the
    // look was taken.
    if (const auto held = steady_looks().find(file.path().string()); held != steady_looks().end()) return held->second;
  }
  return look_now(file);
}

std::expected<ExchangeEntryKind, int> exchange_entry_kind(const ExchangeFile& file) {
  auto folder = open_folder_beneath(file.anchor, file.folder, false);
  if (!folder) {
    if (folder.error() == ENOENT) return ExchangeEntryKind::missing;
    return std::unexpected(folder.error());
  }
  struct stat st {};
  // Links must not be followed here, or the link kind below could never be answered.
  if (::fstatat(folder->get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return ExchangeEntryKind::missing;
    return std::unexpected(errno);
  }
  if (S_ISREG(st.st_mode)) return ExchangeEntryKind::regular;
  if (S_ISLNK(st.st_mode)) return ExchangeEntryKind::link;
  if (S_ISDIR(st.st_mode)) return ExchangeEntryKind::folder;
  return ExchangeEntryKind::other;
}

ExchangeFileStamp exchange_file_stamp(const ExchangeFile& file) {
  auto stamp = look_at_exchange_file(file);
  // A failed look and a missing file both give the default stamp; callers who must tell them apart
  // use look_at_exchange_file.
  if (!stamp || !*stamp) return {};
  return **stamp;
}

Status replace_exchange_file(const ExchangeFile& file, std::string_view bytes) {
  return replace_exchange_file(file, [&](const std::function<bool(std::string_view)>& write) -> Status {
    write(bytes);
    return {};
  });
}

Status replace_exchange_file(const ExchangeFile& file,
                             const std::function<Status(const std::function<bool(std::string_view)>&)>& produce) {
  // The anchor has to exist before the folders beneath it can be opened.
  TRY(ensure_private_dir(file.anchor));
  auto folder = open_folder_beneath(file.anchor, file.folder, true);
  if (!folder) return fail(AppError::file("cannot open " + (file.anchor / file.folder).string() + ": " +
                                          os_error_text(folder.error())));
  // Carries the producer's own error out of the callback, which can answer only true or false. It
  // is tested before the write result, so the caller sees the cause and not the write it stopped.
  std::optional<AppError> refused;
  const auto written = write_file_in_pieces(folder->get(), file.name, [&](const PieceSink& write) {
    if (auto produced = produce(write); !produced) {
      refused = produced.error();
      return false;
    }
    return true;
  });
  if (refused) return fail(*refused);
  if (!written)
    return fail(AppError::file("cannot write " + file.path().string() + ": " + os_error_text(written.error())));
  return {};
}

Result<std::string> encode_exchange_json(const nlohmann::ordered_json& value) {
  try {
    // The strict handler makes dump throw on text that is not valid UTF-8, which becomes an error
    // result here. Characters outside ASCII are written as they are, not escaped.
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return fail(AppError::internal());
  }
}

ScopedSteadyExchangeLook::ScopedSteadyExchangeLook(const ExchangeFile& file) : path_(file.path().string()) {
  // Looks at the disk before taking the lock, so the mutex isn't held during file access.
  auto look = look_now(file);
  std::lock_guard lock(steady_looks_mutex());
  // A look that failed is held as missing, without its error number.
  steady_looks().insert_or_assign(path_, look ? *look : std::nullopt);
  any_steady_look.store(true, std::memory_order_release);
}

ScopedSteadyExchangeLook::~ScopedSteadyExchangeLook() {
  std::lock_guard lock(steady_looks_mutex());
  steady_looks().erase(path_);
  // Updated under the mutex together with the map, so the flag stays set while another file's look
  // is still held.
  any_steady_look.store(!steady_looks().empty(), std::memory_order_release);
}

ScopedExchangePause::ScopedExchangePause(std::function<void(std::chrono::milliseconds)> pause) {
  std::lock_guard lock(pause_mutex());
  // The earlier function is kept for the destructor, so nested scopes must end in reverse order.
  previous_ = std::exchange(pause_function(), std::move(pause));
}

ScopedExchangePause::~ScopedExchangePause() {
  std::lock_guard lock(pause_mutex());
  pause_function() = std::move(previous_);
}

}  // namespace tallowen::files
