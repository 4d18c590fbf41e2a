#pragma once
// Answers the page's requests for its files from the asset store.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_store.hpp"

namespace tallowen::shell {

struct PageResponse {
  int status = 200;
  std::string body;  // the plain bytes, or the stored Brotli bytes when content_encoding is "br"
  std::string content_type;
  std::optional<std::string> content_encoding;  // "br" when the stored bytes go out as they are
  std::string cache_control;
  std::string allow_origin;                    // Access-Control-Allow-Origin: the page's own origin
  std::optional<std::string> security_policy;  // Content-Security-Policy, page documents only
};

inline constexpr std::string_view immutable_cache = "public, max-age=31536000, immutable";
inline constexpr std::string_view revalidated_cache = "no-cache";

// `uri` is the request's address: an absolute address under `origin`, or the
// request target ("/path?query"), which is taken as under `origin`. Every
// path that matches no file is answered with "/index.html"; the error (the
// missing path) only when not even that exists. With `accepts_brotli` the
// stored bytes are answered as they are, never unpacked. A file whose name
// carries its content hash may be kept for good; the document and every
// other file are checked again before each use. The content type is
// recognised from the first bytes (AssetStore::sniff_length) of the plain
// file.
std::expected<PageResponse, std::string> serve_page_request(const AssetStore& store, std::string_view uri,
                                                            std::string_view origin, std::string_view policy_text,
                                                            bool accepts_brotli = false);

// Whether the key names a build output file whose name carries its content
// hash: "/assets/<name>-<8 characters of A-Z a-z 0-9 - _>.<extension>".
bool is_hashed_asset(std::string_view key);

// The configured policy with "script-src 'self' <hashes>" (and "style-src"
// extended likewise when there are style hashes).
std::string build_page_policy(std::string_view policy_text, const std::vector<HashSource>& sources);

// By the leading bytes (except for ".svg"), else by the path's extension.
std::string content_type_for(std::string_view path, std::string_view bytes);

// Percent-decoding; byte sequences that are not valid UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace tallowen::shell
