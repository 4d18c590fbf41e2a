#pragma once
// Files shared with the maker's companion applications in the exchange
// folders below the maker's folder (companion_apps.hpp).
//
// Writing: a file is written whole to a temporary sibling (0600), flushed,
// renamed over its name and the folder flushed, so a reader sees the old
// file or the new one and a crash never leaves neither; missing folders are
// made (0700) on the way.
//
// Reading: the files are the peers' and hostile. The folders below the data
// home are walked without following a link, the file is opened with
// O_NOFOLLOW | O_NONBLOCK (a FIFO cannot hang the reader), must be a regular
// file within a size cap, and its text is parsed by the caller (whose JSON
// reading bounds nesting). A peer may replace its file at any moment, by
// removing it first or by writing it in place, so a file that is missing or
// unreadable is read again: at most four reads, three pauses of 5 ms.
//
// Pauses go through a function that a test may replace (ScopedExchangePause).
// Any thread; nothing is cached and nothing locked.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "domain/app_error.hpp"

namespace tallowen::files {

// One file of an exchange folder: `folder` below the `anchor` (which is
// opened as it is), then `name`.
struct ExchangeFile {
  std::filesystem::path anchor;
  std::filesystem::path folder;
  std::string name;
  std::filesystem::path path() const { return anchor / folder / name; }
};

// The file `name` in `folder` below the maker's folder, as the platform roots
// place it now.
ExchangeFile maker_exchange_file(const std::filesystem::path& folder, std::string name);

enum class ExchangeReadFailure {
  file,        // could not be read (no permission, a link, not a regular file, over the cap, ...)
  unreadable,  // its content stayed unreadable through every read
};

// Reads the file and hands its bytes to `parse`, which answers whether they
// were readable (keeping what it read). Answers true when `parse` accepted
// them, false when the file stayed missing through every read.
std::expected<bool, ExchangeReadFailure> read_exchange_file(const ExchangeFile& file, std::size_t max_bytes,
                                                            const std::function<bool(std::string_view)>& parse);

// One read of the file, without retrying, for readers that tell a missing
// file from a refused one: its bytes, nothing when it (or a folder on the
// way) is missing, or the error number (EFBIG over the cap, before or while
// reading; ELOOP a link; EPERM not a regular file; ...).
std::expected<std::optional<std::string>, int> read_exchange_file_once(const ExchangeFile& file,
                                                                        std::size_t max_bytes);

// Removes the file (a link is removed, not followed) and flushes its folder;
// a file or folder already missing is no failure. The file error otherwise
// (a folder in its place included).
Status remove_exchange_file(const ExchangeFile& file);

// Whether the file exists now (one look, links not followed).
bool exchange_file_exists(const ExchangeFile& file);

// What tells one content of the file from another without reading it: its
// device, inode, size and change times (links not followed). A file replaced
// by renaming gets a new inode; one written in place new times. All zero
// when the file cannot be looked at.
struct ExchangeFileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const ExchangeFileStamp&) const = default;
};
ExchangeFileStamp exchange_file_stamp(const ExchangeFile& file);

// The same, telling a missing file (or folder on the way: nothing) from one
// that cannot be looked at (its error number).
std::expected<std::optional<ExchangeFileStamp>, int> look_at_exchange_file(const ExchangeFile& file);

// What stands at the file's name, links not followed: nothing (the file or a
// folder on the way missing), a regular file, a link, a folder, or another
// kind of file (a FIFO, a socket, a device); the error number when it cannot
// be looked at.
enum class ExchangeEntryKind { missing, regular, link, folder, other };
std::expected<ExchangeEntryKind, int> exchange_entry_kind(const ExchangeFile& file);

// Replaces the file by the bytes (see above). The file error when a folder
// cannot be made or the file cannot be written; the old file then stays.
Status replace_exchange_file(const ExchangeFile& file, std::string_view bytes);
// The same with the bytes handed over piece by piece, so that a large file is
// never held whole: `produce` calls the sink with each piece in order (the
// sink answers false once writing failed) and answers its own failure, if
// any, which is then the answer; the old file stays on any failure.
Status replace_exchange_file(const ExchangeFile& file,
                             const std::function<Status(const std::function<bool(std::string_view)>&)>& produce);

// The pretty form of the exchange files: members one a line, indented by two
// spaces a level, ": " after keys, "{}" and "[]" when empty, no line break at
// the end; control characters escaped (\b \t \n \f \r, else \u00xx), every
// other character, "/" and non-ASCII included, as it is. Text that is not
// UTF-8 cannot be encoded: the internal error.
Result<std::string> encode_exchange_json(const nlohmann::ordered_json& value);

// Makes every look at the file answer the status it has now while this
// lives, as a file system does whose times step more coarsely than the
// writes come (tests).
class ScopedSteadyExchangeLook {
 public:
  explicit ScopedSteadyExchangeLook(const ExchangeFile& file);
  ~ScopedSteadyExchangeLook();
  ScopedSteadyExchangeLook(const ScopedSteadyExchangeLook&) = delete;
  ScopedSteadyExchangeLook& operator=(const ScopedSteadyExchangeLook&) = delete;

 private:
  std::string path_;
};

// Replaces how the readers pause between reads while it lives (tests).
class ScopedExchangePause {
 public:
  explicit ScopedExchangePause(std::function<void(std::chrono::milliseconds)> pause);
  ~ScopedExchangePause();
  ScopedExchangePause(const ScopedExchangePause&) = delete;
  ScopedExchangePause& operator=(const ScopedExchangePause&) = delete;

 private:
  std::function<void(std::chrono::milliseconds)> previous_;
};

}  // namespace tallowen::files
