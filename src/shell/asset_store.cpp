/*
 * Answers page assets by key from a table of brotli-compressed entries. An entry is fully
 * decompressed once to prove it sound, and its plain size and first bytes are remembered; lookup()
 * then uses that size to decompress into a single buffer. The tables are held as spans, so their
 * storage must outlive the store.
 */
#include "shell/asset_store.hpp"

#include <brotli/decode.h>

#include <memory>
#include <mutex>

namespace tallowen::shell {

// Held through a pointer because a once_flag can be neither copied nor moved, which a growing
// vector would require.
struct AssetStore::Check {
  std::once_flag once;
  bool valid = false;
  std::size_t plain_size = 0;
  std::string head;
};

AssetStore::AssetStore(std::span<const AssetEntry> entries, std::span<const HashSource> scripts,
                       std::span<const PageHashes> pages)
    : entries_(entries), scripts_(scripts), pages_(pages) {
  by_key_.reserve(entries_.size());
  checks_.reserve(entries_.size());
  // checks_ runs parallel to entries_: the index stored under a key serves both.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    by_key_.emplace(entries_[i].key, i);
    checks_.push_back(std::make_unique<Check>());
  }
}

AssetStore::~AssetStore() = default;

std::optional<AssetStore::Checked> AssetStore::checked(std::string_view key) const {
  auto it = by_key_.find(key);
  if (it == by_key_.end()) return std::nullopt;
  const AssetEntry& entry = entries_[it->second];
  Check& check = *checks_[it->second];
  // Threads asking for the same entry wait here for the first one. A damaged entry also counts as
  // done, so it stays invalid and is not tried again.
  std::call_once(check.once, [&] {
    auto plain = brotli_decompress(entry.stored);
    if (!plain) return;
    check.valid = true;
    check.plain_size = plain->size();
    check.head = plain->substr(0, sniff_length);
  });
  if (!check.valid) return std::nullopt;
  return Checked{entry.stored, check.head};
}

// Checks the assets named in the first page before the rest, so that they are ready soonest. In
// src="/assets/a.js" the key runs from the slash to the closing quote. The final loop costs little
// for entries already checked.
void AssetStore::check_all(std::string_view first) const {
  if (const auto page = lookup(first)) {
    constexpr std::string_view folder = "/assets/";
    for (auto at = page->find(folder); at != std::string::npos; at = page->find(folder, at + folder.size())) {
      const auto end = page->find_first_of("\"' >", at);
      if (end == std::string::npos) break;
      checked(std::string_view(*page).substr(at, end - at));
    }
  }
  for (const auto& entry : entries_) checked(entry.key);
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  // The plain size is unknown here, so the buffer starts at the stored size and doubles: 100
  // stored bytes that inflate to 350 take buffers of 100, 200 and 400, then a cut to 350. The
  // floor of 64 keeps doubling from starting at zero.
  out.resize(std::max<std::size_t>(stored.size(), 64));
  std::size_t available_in = stored.size();
  const uint8_t* next_in = stored.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t available_out = out.size() - written;
    // Worked out anew on each pass, since resize may have moved the buffer.
    auto* next_out = reinterpret_cast<uint8_t*>(out.data()) + written;
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::string> AssetStore::lookup(std::string_view key) const {
  auto it = by_key_.find(key);
  if (it == by_key_.end()) return std::nullopt;
  // Must come before plain_size is read, which is zero until the check has run.
  if (!checked(key)) return std::nullopt;
  // Checked (once per entry): one buffer of the known size, filled in one pass.
  const auto stored = entries_[it->second].stored;
  std::string out(checks_[it->second]->plain_size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t decoded = out.size();
  if (BrotliDecoderDecompress(stored.size(), stored.data(), &decoded, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != out.size())
    return std::nullopt;
  return out;
}

std::vector<HashSource> AssetStore::page_hash_sources(std::string_view key) const {
  std::vector<HashSource> out;
  // An unknown page adds nothing of its own and gets the shared script sources alone.
  for (const auto& page : pages_) {
    if (page.key == key) {
      out.assign(page.sources.begin(), page.sources.end());
      break;
    }
  }
  out.insert(out.end(), scripts_.begin(), scripts_.end());
  return out;
}

}  // namespace tallowen::shell
