#pragma once
// The page's files, carried inside the program: each stored Brotli-compressed
// under its path in the page's build output ("/index.html",
// "/assets/index-abc.js"), with a CSP hash source for every script and, for
// every page document, the hash sources of its inline scripts and styles.

#include <cstddef>
#include <memory>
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
  ~AssetStore();
  AssetStore(const AssetStore&) = delete;
  AssetStore& operator=(const AssetStore&) = delete;

  // The file's plain bytes, or nothing when the key is absent or its stored
  // bytes do not decompress. Keys are compared exactly.
  std::optional<std::string> lookup(std::string_view key) const;

  // The entry's stored bytes, when they decompress (checked once per entry,
  // on first use, and remembered), with the first `sniff_length` plain bytes
  // (for recognising the content); nothing when the key is absent or its
  // bytes do not decompress. Safe from any thread.
  struct Checked {
    std::span<const unsigned char> stored;
    std::string_view head;
  };
  static constexpr std::size_t sniff_length = 1445;
  std::optional<Checked> checked(std::string_view key) const;

  // Checks every entry now instead of on first use: the document `first`
  // and the "/assets/..." files it names, then the rest. Run on a thread of
  // its own while the browser signs in, so that the page's first requests
  // find their files checked. Safe beside any other call.
  void check_all(std::string_view first) const;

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
  struct Check;
  std::vector<std::unique_ptr<Check>> checks_;  // one per entry
};

// Decompresses one whole Brotli stream; nothing when it is not valid.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stored);

// The stores the build makes: the page's build output, the program's icons,
// and the small test page.
const AssetStore& embedded_page_assets();
const AssetStore& packaging_assets();
const AssetStore& fixture_page_assets();

}  // namespace tallowen::shell
