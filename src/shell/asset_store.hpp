#pragma once
// The page's files, carried inside the program: each stored Brotli-compressed
// under its path in the page's build output ("/index.html",
// "/assets/index-abc.js"), with a CSP hash source for every script and, for
// every page document, the hash sources of its inline scripts and styles.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallowen::shell {

struct HashSource {
  enum class Kind { Script, Style };
  Kind kind = Kind::Script;
  std::string_view text;  // "'sha256-<Base64>'"
};

struct AssetEntry {
  std::string_view key;
  std::span<const unsigned char> stored;  // Brotli stream
};

struct PageHashes {
  std::string_view key;
  std::span<const HashSource> sources;
};

class AssetStore {
 public:
  AssetStore(std::span<const AssetEntry> entries, std::span<const HashSource> scripts,
             std::span<const PageHashes> pages);

  // The file's plain bytes, or nothing when the key is absent or its stored
  // bytes do not decompress. Keys are compared exactly.
  std::optional<std::string> lookup(std::string_view key) const;

  // Every entry with its bytes still compressed.
  std::span<const AssetEntry> list() const { return entries_; }

  // The page's own hash sources (when it has an entry), then every script's.
  std::vector<HashSource> page_hash_sources(std::string_view key) const;

  std::span<const HashSource> script_hashes() const { return scripts_; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const HashSource> scripts_;
  std::span<const PageHashes> pages_;
  std::unordered_map<std::string_view, std::size_t> by_key_;
};

// Decompresses one whole Brotli stream; nothing when it is not valid.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stored);

// The stores the build makes: the page's build output, the program's icons,
// and the small test page.
const AssetStore& embedded_page_assets();
const AssetStore& packaging_assets();
const AssetStore& fixture_page_assets();

}  // namespace tallowen::shell
