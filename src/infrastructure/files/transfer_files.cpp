/*
 * Holds waiting uploads and downloads in two maps under one mutex, each entry with the
 * steady-clock moment it was added. An upload begins with upload_place, which only picks an id and
 * a path; add_upload registers the finished file and take_upload moves its ownership out. A
 * download gets its id when it is added. Adding and taking both sweep out expired entries first,
 * so no timer runs here.
 */
#include "infrastructure/files/transfer_files.hpp"

#include <array>
#include <utility>

#include "infrastructure/crypto/ids.hpp"

namespace tallowen::files {

namespace {

// Sixteen bytes give 32 hexadecimal digits, the length is_id asks for.
std::string new_id() {
  std::array<std::uint8_t, 16> bytes{};
  crypto::random_bytes(bytes);
  return crypto::to_hex(bytes);
}

}  // namespace

TransferFiles::TransferFiles(std::chrono::steady_clock::duration lifetime) : lifetime_(lifetime) {}

TransferFiles::~TransferFiles() = default;

bool TransferFiles::is_id(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

TransferFiles::UploadPlace TransferFiles::upload_place(const std::filesystem::path& folder) {
  UploadPlace place;
  place.id = new_id();
  place.path = folder / (std::string(upload_file_prefix) + place.id);
  return place;
}

// The caller must hold mutex_. Erasing an entry destroys its RemovedOnExit, which removes the file
// while the lock is held. An entry exactly lifetime_ old has already expired.
void TransferFiles::expire_locked(std::chrono::steady_clock::time_point now) {
  for (auto* list : {&uploads_, &downloads_})
    std::erase_if(*list, [&](const auto& entry) { return now - entry.second.since >= lifetime_; });
}

void TransferFiles::add_upload(const std::string& id, std::filesystem::path path) {
  const auto now = std::chrono::steady_clock::now();
  Waiting waiting{{std::make_unique<RemovedOnExit>(std::move(path)), {}, {}, 0}, now};
  std::lock_guard guard(mutex_);
  expire_locked(now);
  uploads_.insert_or_assign(id, std::move(waiting));
}

std::unique_ptr<RemovedOnExit> TransferFiles::take_upload(std::string_view id) {
  std::lock_guard guard(mutex_);
  expire_locked(std::chrono::steady_clock::now());
  const auto it = uploads_.find(std::string(id));
  if (it == uploads_.end()) return nullptr;
  // Moved out before the erase, since destroying an entry that still owned the file would remove
  // it from the disk.
  auto file = std::move(it->second.file.file);
  uploads_.erase(it);
  return file;
}

std::string TransferFiles::add_download(Download download) {
  const auto now = std::chrono::steady_clock::now();
  std::string id = new_id();
  std::lock_guard guard(mutex_);
  expire_locked(now);
  downloads_.insert_or_assign(id, Waiting{std::move(download), now});
  return id;
}

std::optional<TransferFiles::Download> TransferFiles::take_download(std::string_view id) {
  std::lock_guard guard(mutex_);
  expire_locked(std::chrono::steady_clock::now());
  const auto it = downloads_.find(std::string(id));
  if (it == downloads_.end()) return std::nullopt;
  Download out = std::move(it->second.file);
  downloads_.erase(it);
  return out;
}

}  // namespace tallowen::files
