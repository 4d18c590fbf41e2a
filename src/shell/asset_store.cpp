#include "shell/asset_store.hpp"

#include <brotli/decode.h>

#include <memory>

namespace tallowen::shell {

AssetStore::AssetStore(std::span<const AssetEntry> entries, std::span<const HashSource> scripts,
                       std::span<const PageHashes> pages)
    : entries_(entries), scripts_(scripts), pages_(pages) {
  by_key_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) by_key_.emplace(entries_[i].key, i);
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  out.resize(std::max<std::size_t>(stored.size(), 64));
  std::size_t available_in = stored.size();
  const uint8_t* next_in = stored.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t available_out = out.size() - written;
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
  return brotli_decompress(entries_[it->second].stored);
}

std::vector<HashSource> AssetStore::page_hash_sources(std::string_view key) const {
  std::vector<HashSource> out;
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
