/*
 * Turns a page request's address into a stored asset and the headers that go with it.
 * serve_page_request cuts and decodes the address, tries up to four keys in the store, takes the
 * first that answers, and has the other functions work out policy, content type and cache rule.
 * Policy and caching follow the key that answered, while the content type follows the decoded path
 * and the first bytes. No state is kept between calls.
 */
#include "shell/page_serving.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "infrastructure/url/url.hpp"

namespace tallowen::shell {

namespace {

using namespace std::string_view_literals;

bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Replaces every invalid UTF-8 sequence by U+FFFD (one per maximal invalid
// subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int length = 0;
    // The second byte's range narrows for four lead bytes: E0 and F0 would otherwise allow
    // overlong forms, ED the surrogates, and F4 code points above U+10FFFF. Later bytes use the
    // full 80 to BF.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j < static_cast<std::size_t>(length) && i + j < in.size(); ++j) {
      const auto d = static_cast<unsigned char>(in[i + j]);
      const unsigned char lo = j == 1 ? low : 0x80, hi = j == 1 ? high : 0xBF;
      if (d < lo || d > hi) break;
    }
    if (j == static_cast<std::size_t>(length)) out.append(in.substr(i, j));
    else out += replacement;
    // After a break, j counts the bytes that were still valid, at least the lead byte, so the loop
    // moves on and reads the offending byte again as a possible start: E2 82 41 becomes one U+FFFD
    // and then "A".
    i += j;
  }
  return out;
}

struct Signature {
  // The rows use the sv suffix so that embedded NULs count towards the length. From a plain
  // literal, a signature that starts with NUL would become an empty view, which matches any input.
  std::string_view bytes;
  // When given, it must be as long as `bytes`, because matches reads both at the same index. A
  // zero byte leaves that position free, as for the four bytes after RIFF.
  std::string_view mask;  // empty: exact match
  std::string_view type;
};

// Leading-byte signatures of common formats. Text formats are matched
// separately (leading white space skipped, case-insensitive).
constexpr std::array<Signature, 24> binary_signatures{{
    {"\x89PNG\r\n\x1A\n"sv, ""sv, "image/png"},
    {"\xFF\xD8\xFF"sv, ""sv, "image/jpeg"},
    {"GIF87a"sv, ""sv, "image/gif"},
    {"GIF89a"sv, ""sv, "image/gif"},
    {"RIFF\0\0\0\0WEBPVP"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
    {"BM"sv, ""sv, "image/bmp"},
    {"\0\0\1\0"sv, ""sv, "image/x-icon"},
    {"II*\0"sv, ""sv, "image/tiff"},
    {"MM\0*"sv, ""sv, "image/tiff"},
    {"%PDF-"sv, ""sv, "application/pdf"},
    {"PK\3\4"sv, ""sv, "application/zip"},
    {"\x1F\x8B\x08"sv, ""sv, "application/gzip"},
    {"Rar!\x1A\x07"sv, ""sv, "application/vnd.rar"},
    {"7z\xBC\xAF\x27\x1C"sv, ""sv, "application/x-7z-compressed"},
    {"wOFF"sv, ""sv, "font/woff"},
    {"wOF2"sv, ""sv, "font/woff2"},
    {"\0\1\0\0"sv, ""sv, "font/ttf"},
    {"OTTO"sv, ""sv, "font/otf"},
    {"OggS\0"sv, ""sv, "audio/ogg"},
    {"ID3"sv, ""sv, "audio/mpeg"},
    {"RIFF\0\0\0\0WAVE"sv, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv, "audio/wav"},
    {"\x1A\x45\xDF\xA3"sv, ""sv, "video/webm"},
    {"\x7F" "ELF"sv, ""sv, "application/x-executable"},
    {"\0asm"sv, ""sv, "application/wasm"},
}};

bool matches(std::string_view bytes, const Signature& sig) {
  if (bytes.size() < sig.bytes.size()) return false;
  for (std::size_t i = 0; i < sig.bytes.size(); ++i) {
    const auto m = sig.mask.empty() ? 0xFF : static_cast<unsigned char>(sig.mask[i]);
    if ((static_cast<unsigned char>(bytes[i]) & m) != (static_cast<unsigned char>(sig.bytes[i]) & m)) return false;
  }
  return true;
}

// Tries the binary table first, then the marks at fixed offsets, and last the text formats. The
// result views a literal, so it outlives `bytes`; with no result, content_type_for goes by the
// extension.
std::optional<std::string_view> sniff(std::string_view bytes) {
  for (const auto& sig : binary_signatures)
    if (matches(bytes, sig)) return sig.type;
  // ISO base media (mp4): "ftyp" at offset 4.
  if (bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp") return "video/mp4";
  if (starts_with(bytes, "#!")) return "text/x-shellscript";
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r' ||
                              bytes[i] == '\f'))
    ++i;
  // Sixteen bytes are enough: the longest text mark, "<!doctype html", has 14.
  std::string head;
  for (std::size_t j = i; j < bytes.size() && head.size() < 16; ++j)
    head += static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[j])));
  if (starts_with(head, "<?xml")) return "application/xml";
  static constexpr std::array<std::string_view, 17> html_tags{
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table",
      "<a",             "<style", "<title", "<b",     "<body",  "<br", "<p",   "<!--"};
  for (auto tag : html_tags) {
    if (!starts_with(head, tag)) continue;
    if (tag == "<!--") return "text/html";
    // The tag name must end here: white space or ">".
    const std::size_t k = i + tag.size();
    // For "<body>" the byte after "<b" is "o", so that tag is passed over and the loop goes on to
    // "<body". A tag that ends exactly where the bytes end is not recognised.
    if (k < bytes.size() && (bytes[k] == ' ' || bytes[k] == '>' || bytes[k] == '\t' || bytes[k] == '\n' ||
                             bytes[k] == '\r' || bytes[k] == '\f'))
      return "text/html";
  }
  return std::nullopt;
}

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= s.size()) {
    const std::size_t j = std::min(s.find(' ', i), s.size());
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string_view trim_spaces(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Decoding comes first because one character may be spread over several escapes: "%E2%82%AC" is
// valid UTF-8 only once its three bytes stand together.
std::string percent_decode_lossy(std::string_view text) { return utf8_lossy(url::percent_decode(text)); }

std::string content_type_for(std::string_view path, std::string_view bytes) {
  // An SVG may open with "<?xml", which sniff would report as application/xml, so its bytes are
  // not consulted.
  if (!ends_with(path, ".svg")) {
    if (auto type = sniff(bytes); type && *type != "text/plain") return std::string(*type);
  }
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last "/" belongs to a folder name: "v1.2/about" has no extension and is taken
  // as a page.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return "text/html";
  const std::string_view ext = path.substr(dot + 1);
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  if (ext == "bin") return "application/octet-stream";
  return "text/html";
}

// Splits the policy into directives, extends two of them and joins them again in the given order.
// With "default-src 'self'; script-src 'self'" and one script hash H the result ends in
// "script-src 'self' H"; a style hash S would add "; style-src 'self' S".
std::string build_page_policy(std::string_view policy_text, const std::vector<HashSource>& sources) {
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };
  std::vector<Directive> directives;
  std::size_t i = 0;
  while (i <= policy_text.size()) {
    const std::size_t j = std::min(policy_text.find(';', i), policy_text.size());
    auto words = split_words(trim_spaces(policy_text.substr(i, j - i)));
    if (!words.empty()) {
      Directive d{words.front(), {}};
      d.sources.assign(words.begin() + 1, words.end());
      directives.push_back(std::move(d));
    }
    i = j + 1;
  }
  auto extend = [&](std::string_view name, HashSource::Kind kind) {
    std::vector<std::string> hashes;
    for (const auto& s : sources)
      if (s.kind == kind) hashes.emplace_back(s.text);
    // Without hashes of this kind the directive stays as configured, and a missing one is not
    // created.
    if (hashes.empty()) return;
    auto it = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
    if (it == directives.end()) {
      // push_back may move the vector's storage, so the iterator is taken anew.
      directives.push_back({std::string(name), {}});
      it = directives.end() - 1;
    }
    if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end())
      it->sources.emplace_back("'self'");
    it->sources.insert(it->sources.end(), hashes.begin(), hashes.end());
  };
  extend("script-src", HashSource::Kind::Script);
  extend("style-src", HashSource::Kind::Style);

  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

// For "/docs/?page=2" the keys tried are "/docs", "/docs.html", "/docs/index.html" and
// "/index.html". The query is cut before decoding, so an escaped "%3F" stays part of the name. An
// address that is neither under `origin` nor starts with "/" leaves the path empty and is treated
// like the root.
std::expected<PageResponse, std::string> serve_page_request(const AssetStore& store, std::string_view uri,
                                                            std::string_view origin, std::string_view policy_text,
                                                            bool accepts_brotli) {
  // 1. Cut at the first "?" or "#".
  uri = uri.substr(0, std::min(uri.find_first_of("?#"), uri.size()));
  // 2. The path under the page's own origin; a request target stands for one.
  std::string_view path;
  if (starts_with(uri, origin)) path = uri.substr(origin.size());
  else if (starts_with(uri, "/")) path = uri;
  // 3. One trailing "/" goes.
  if (ends_with(path, "/")) path.remove_suffix(1);
  // 4.
  std::string decoded = percent_decode_lossy(path);
  // 5.
  if (decoded.empty()) decoded = "index.html";
  else if (decoded.front() == '/') decoded.erase(0, 1);
  // 6.
  const std::array<std::string, 4> candidates{decoded, decoded + ".html", decoded + "/index.html", "index.html"};
  std::optional<AssetStore::Checked> found;
  std::string key;
  for (const auto& candidate : candidates) {
    key = candidate.starts_with('/') ? candidate : "/" + candidate;
    found = store.checked(key);
    if (found) break;
  }
  // 7.
  if (!found) return std::unexpected("asset not found: " + decoded);
  PageResponse response;
  // 8.
  if (ends_with(key, ".html")) response.security_policy = build_page_policy(policy_text, store.page_hash_sources(key));
  // 9. By the decoded path, not by the key that answered.
  response.content_type = content_type_for(decoded, found->head);
  // The Brotli branch copies what checked has already returned. Only the other branch goes back to
  // the store for the plain bytes, and that may still fail.
  if (accepts_brotli) {
    response.body.assign(reinterpret_cast<const char*>(found->stored.data()), found->stored.size());
    response.content_encoding = "br";
  } else {
    auto plain = store.lookup(key);
    if (!plain) return std::unexpected("asset not found: " + decoded);
    response.body = std::move(*plain);
  }
  // Judged by the key: when a missing "/assets/app-12345678.js" is answered with "/index.html",
  // the answer must get "no-cache", or the document would be cached under the script's address for
  // a year.
  response.cache_control = std::string(is_hashed_asset(key) ? immutable_cache : revalidated_cache);
  response.allow_origin = std::string(origin);
  return response;
}

// For "/assets/index-Ab3_x-9Z.js" the stem has 14 characters; position 14 - 9 = 5 holds the "-",
// and the last eight are the hash. The dash is tested at a fixed place because the hash may
// contain dashes itself.
bool is_hashed_asset(std::string_view key) {
  constexpr std::string_view folder = "/assets/";
  if (!starts_with(key, folder)) return false;
  const std::string_view name = key.substr(folder.size());
  const auto dot = name.rfind('.');
  if (name.find('/') != std::string_view::npos || dot == std::string_view::npos || dot + 1 == name.size()) return false;
  const std::string_view stem = name.substr(0, dot);
  // Ten is the least: one character of name, the dash and eight of hash. This also keeps the index
  // and end() - 8 in range.
  if (stem.size() < 10 || stem[stem.size() - 9] != '-') return false;
  return std::all_of(stem.end() - 8, stem.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

}  // namespace tallowen::shell
