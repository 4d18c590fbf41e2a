#pragma once
// Working files that carry a large file between the program and the page
// without either side holding it whole in memory.
//
// - An upload is a request body that the bridge wrote to a file of the
//   working folder ("upload-<id>"); it waits here until a command takes it
//   by its id, and is then the command's to read and remove.
// - A download is a file that a command finished in the working folder; it
//   waits here until the bridge sends it to the browser, or the file plug-in
//   writes it where the user chose, and is removed once taken and used.
//
// Ids are 32 random lower-case hexadecimal digits (128 bits), each good for
// one taking. A file that nobody takes is removed once it has waited its
// lifetime (looked at whenever the list is used), and the start
// removes the working files a stopped program left. Thread-safe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "infrastructure/files/safe_files.hpp"

namespace tallowen::files {

// The name prefix of uploads in the working folder.
inline constexpr std::string_view upload_file_prefix = "upload-";

class TransferFiles {
 public:
  explicit TransferFiles(std::chrono::steady_clock::duration lifetime = std::chrono::minutes(30));
  ~TransferFiles();  // removes every file still waiting
  TransferFiles(const TransferFiles&) = delete;
  TransferFiles& operator=(const TransferFiles&) = delete;

  // Where an upload's body goes: a fresh id and "upload-<id>" in `folder`
  // (nothing is created here).
  struct UploadPlace {
    std::string id;
    std::filesystem::path path;
  };
  static UploadPlace upload_place(const std::filesystem::path& folder);
  // The finished file at that place, offered under its id.
  void add_upload(const std::string& id, std::filesystem::path path);
  // The uploaded file, now the caller's (removed when the object goes);
  // nothing for an id that is unknown, taken or expired.
  std::unique_ptr<RemovedOnExit> take_upload(std::string_view id);

  struct Download {
    std::unique_ptr<RemovedOnExit> file;
    std::string file_name;   // the name the user sees
    std::string media_type;
    std::uint64_t size_bytes = 0;
  };
  // Offers the file; answers its id.
  std::string add_download(Download download);
  // The download, now the caller's; nothing for an id that is unknown,
  // taken or expired.
  std::optional<Download> take_download(std::string_view id);

  // Whether the text has the form of an id.
  static bool is_id(std::string_view text);

 private:
  struct Waiting {
    Download file;
    std::chrono::steady_clock::time_point since;
  };
  void expire_locked(std::chrono::steady_clock::time_point now);

  std::chrono::steady_clock::duration lifetime_;
  std::mutex mutex_;
  std::unordered_map<std::string, Waiting> uploads_;
  std::unordered_map<std::string, Waiting> downloads_;
};

}  // namespace tallowen::files
