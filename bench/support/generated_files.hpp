#pragma once
// Which files of the benchmark data folder a generation may remove before it
// writes its own. A generated file is named
//   gen<version>-<size key>-<yyyymm>-<schema fingerprint>.sqlite
// and is written first to `<that name>.tmp-<process id>` (with SQLite's
// `-journal`, `-wal` and `-shm` beside it), renamed into place when complete.
//
// A generation of `current` for the size `key` removes:
// - finished files of the same size under another name (another month,
//   generator version or schema), and what SQLite left beside them;
// - scratch files of the same size whose process is gone.
// It keeps every file of another size (a size key that only begins like
// `key` included), and the scratch files of live processes: another process
// may be writing one of them at this moment.
//
// Pure but for `process_alive`, which the caller passes in.

#include <charconv>
#include <cstddef>
#include <string_view>

namespace tallowen::bench {

// The process id of a scratch file's name ("….tmp-1234", "….tmp-1234-wal"),
// or -1 for a file that is not a scratch file.
inline int scratch_owner(std::string_view file) {
  constexpr std::string_view marker = ".tmp-";
  const std::size_t at = file.rfind(marker);
  if (at == std::string_view::npos) return -1;
  const char* begin = file.data() + at + marker.size();
  const char* end = file.data() + file.size();
  int pid = -1;
  const auto [next, error] = std::from_chars(begin, end, pid);
  if (error != std::errc{} || next == begin || pid <= 0) return -1;
  const std::string_view rest(next, static_cast<std::size_t>(end - next));
  if (!rest.empty() && rest != "-journal" && rest != "-wal" && rest != "-shm") return -1;
  return pid;
}

// Whether `file` was made for the size `key`: "-<key>-" followed by the six
// digits of a month.
inline bool made_for_size(std::string_view file, std::string_view key) {
  if (!file.starts_with("gen")) return false;
  const std::size_t dash = file.find('-');
  if (dash == std::string_view::npos) return false;
  std::string_view rest = file.substr(dash + 1);
  if (!rest.starts_with(key)) return false;
  rest.remove_prefix(key.size());
  if (rest.size() < 8 || rest[0] != '-' || rest[7] != '-') return false;
  for (std::size_t i = 1; i < 7; ++i)
    if (rest[i] < '0' || rest[i] > '9') return false;
  return true;
}

template <class ProcessAlive>
bool replaced_by_generation(std::string_view file, std::string_view key, std::string_view current,
                            ProcessAlive&& process_alive) {
  if (!made_for_size(file, key)) return false;
  if (const int owner = scratch_owner(file); owner > 0) return !process_alive(owner);
  return file != current;
}

}  // namespace tallowen::bench
