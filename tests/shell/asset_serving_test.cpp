/*
 * Checks how page files are kept compressed, looked up and turned into answers, without starting a
 * server. The fixture folder on disk is the reference: its files are read and hashed here and
 * compared with what the store and serve_page_request give back. A request address is reduced to a
 * key, the key or a fallback page is found in the store, and the answer then gets its content
 * type, caching rule and, for page documents, a security policy with script hashes. The later
 * tests take the helpers behind those steps one at a time, with tables of inputs and expected
 * results.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/app_config.hpp"
#include "shell/asset_store.hpp"
#include "shell/page_serving.hpp"
#include "support/build_paths.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;

const fs::path fixture_dir = tallowen::testing::source_dir() / "tests/shell/fixtures/page";
// Nothing listens on this port. The value only has to be the same in the requests, the policy and
// the expected answers.
constexpr std::string_view origin = "http://127.0.0.1:4100";

// Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds a source in the form a Content-Security-Policy expects, quotes included. The 32 digest
// bytes become 44 base64 characters, and EVP_EncodeBlock adds a closing NUL, which the string
// constructor relies on to find the end.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char b64[64];
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

TEST(AssetStore, HoldsEveryFixtureFileCompressedAndAnswersItsPlainBytes) {
  const auto& store = fixture_page_assets();
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fixture_dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // A key is the path below the fixture folder with a leading slash and forward slashes on every
    // platform, such as "/assets/index-Fx7q2Lm_.js".
    const std::string key = "/" + fs::relative(entry.path(), fixture_dir).generic_string();
    const auto plain = store.lookup(key);
    ASSERT_TRUE(plain.has_value()) << key;
    EXPECT_EQ(*plain, read(entry.path())) << key;
  }
  // The loop shows that no file is missing from the store; equal counts show that the store holds
  // nothing besides them.
  EXPECT_EQ(store.list().size(), files);
  // A one-byte file is stored larger than plain, and still answers exactly.
  for (const auto& entry : store.list())
    if (entry.key == "/marketing/tiny.png") { EXPECT_GT(entry.stored.size(), 1u); }
  EXPECT_EQ(store.lookup("/marketing/tiny.png"), std::optional<std::string>("x"));
}

TEST(AssetStore, KeysAreExactAndCaseSensitive) {
  const auto& store = fixture_page_assets();
  // Each of these is close to a real key but differs in the leading slash, the case or an extra
  // slash. The store does no tidying, so any such work belongs to the serving code.
  for (std::string_view key : {"index.html", "/INDEX.HTML", "/index.html/", "//index.html", "/missing"})
    EXPECT_FALSE(store.lookup(key).has_value()) << key;
}

TEST(AssetStore, InvalidStoredBytesCountAsMissing) {
  static const unsigned char garbage[] = {0x1b, 0xff, 0xff, 0x00, 0x12};
  const std::string good = "hello";
  static const AssetEntry entries[] = {{"/index.html", {garbage, sizeof garbage}}};
  AssetStore store(entries, {}, {});
  EXPECT_FALSE(store.lookup("/index.html").has_value());
  // "/" is answered by index.html, which is also the last fallback. When that entry cannot be
  // unpacked nothing is left to serve, so the result is an error naming the file.
  auto answer = serve_page_request(store, "/", origin, "default-src 'self'");
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().find("index.html"), std::string::npos);
}

TEST(AssetStore, CheckingEveryEntryAheadLeavesEveryAnswerAsItWas) {
  const auto& store = fixture_page_assets();
  // The ahead-of-time check runs on a second thread while this one asks for the same entries, so
  // both may reach an entry at once. Neither may disturb the other's result.
  std::thread ahead([&] { store.check_all("/index.html"); });
  for (const auto& entry : store.list()) EXPECT_TRUE(store.checked(entry.key).has_value()) << entry.key;
  // The thread must be joined before it goes out of scope, since destroying a joinable std::thread
  // ends the program.
  ahead.join();
  EXPECT_EQ(store.lookup("/index.html"), std::optional<std::string>(read(fixture_dir / "index.html")));

  static const unsigned char garbage[] = {0x1b, 0xff, 0xff, 0x00, 0x12};
  static const AssetEntry entries[] = {{"/index.html", {garbage, sizeof garbage}}, {"/assets/a.js", {garbage, sizeof garbage}}};
  AssetStore broken(entries, {}, {});
  // Checking ahead must get through entries that do not unpack. They count as missing afterwards,
  // just as when they are first met by a lookup.
  broken.check_all("/index.html");
  EXPECT_FALSE(broken.checked("/index.html").has_value());
  EXPECT_FALSE(broken.lookup("/assets/a.js").has_value());
}

TEST(AssetStore, ScriptHashesAreSha256OfEveryScriptFile) {
  const auto& store = fixture_page_assets();
  std::vector<std::string> expected;
  for (const auto& entry : fs::recursive_directory_iterator(fixture_dir))
    if (entry.path().extension() == ".js") expected.push_back(sha256_source(read(entry.path())));
  std::vector<std::string> actual;
  for (const auto& h : store.script_hashes()) {
    EXPECT_EQ(h.kind, HashSource::Kind::Script);
    // The length is fixed: 8 characters for the opening quote and "sha256-", 44 of base64 and 1
    // for the closing quote make 53.
    EXPECT_EQ(h.text.size(), 53u);
    actual.emplace_back(h.text);
  }
  // The directory iterator promises no order, so both lists are sorted before they are compared.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected);

  // The main page has no inline code; the docs page has one script and one style.
  EXPECT_EQ(store.page_hash_sources("/index.html").size(), store.script_hashes().size());
  // The page's own inline hashes come first, followed by those of the script files. Each covers
  // the exact text between the tags, so a single changed space would give another hash.
  const auto docs = store.page_hash_sources("/docs/index.html");
  ASSERT_EQ(docs.size(), store.script_hashes().size() + 2);
  EXPECT_EQ(docs[0].kind, HashSource::Kind::Script);
  EXPECT_EQ(docs[0].text, sha256_source("window.x = 1;"));
  EXPECT_EQ(docs[1].kind, HashSource::Kind::Style);
  EXPECT_EQ(docs[1].text, sha256_source("p { color: red; }"));
}

// One request and what must answer it. page_document says whether a security policy is expected,
// which does not follow from the content type alone.
struct ServeCase {
  std::string uri;
  std::string expected_file;  // fixture file whose bytes answer
  std::string content_type;
  bool page_document;
};

TEST(AssetServing, LookupOrderFallbacksAndContentTypes) {
  // An address on our own origin is cut down to its path, while one on another origin gets the
  // main page. A folder is answered by its own index.html if it has one, as /docs does and
  // /assets/ does not. The file tiny.png holds only "x", which matches no image signature, so it
  // goes out as text/html, yet it is no page document and carries no policy.
  const std::vector<ServeCase> cases{
      {"/", "index.html", "text/html", true},
      {std::string(origin), "index.html", "text/html", true},
      {std::string(origin) + "/", "index.html", "text/html", true},
      {"/index.html", "index.html", "text/html", true},
      {"/settings", "index.html", "text/html", true},
      {"/assets/", "index.html", "text/html", true},
      {"/index%2Ehtml", "index.html", "text/html", true},
      {"/%FF%FE", "index.html", "text/html", true},
      {"/assets/index-Fx7q2Lm_.js?x=1#y", "assets/index-Fx7q2Lm_.js", "text/javascript", false},
      {"/assets/index-Qa9-bcDe.css", "assets/index-Qa9-bcDe.css", "text/css", false},
      {"/icon.png", "icon.png", "image/png", false},
      {"/data.json", "data.json", "application/json", false},
      {"/docs", "docs/index.html", "text/html", true},
      {"/docs/", "docs/index.html", "text/html", true},
      {"/marketing/tiny.png", "marketing/tiny.png", "text/html", false},
      {"https://elsewhere.example/assets/index-Qa9-bcDe.css", "index.html", "text/html", true},
  };
  for (const auto& c : cases) {
    auto answer = serve_page_request(fixture_page_assets(), c.uri, origin, content_security_policy(origin));
    ASSERT_TRUE(answer.has_value()) << c.uri;
    EXPECT_EQ(answer->status, 200) << c.uri;
    EXPECT_EQ(answer->body, read(fixture_dir / c.expected_file)) << c.uri;
    EXPECT_EQ(answer->content_type, c.content_type) << c.uri;
    EXPECT_EQ(answer->security_policy.has_value(), c.page_document) << c.uri;
    EXPECT_EQ(answer->allow_origin, origin) << c.uri;
  }
}

TEST(AssetServing, StoredBytesAndCachingByTheKeyThatAnswers) {
  struct Case {
    std::string uri;
    std::string key;
    std::string cache_control;
  };
  // Caching follows the file that answers, not the name asked for. The missing hashed script is
  // answered by index.html and must be "no-cache"; otherwise a browser would keep the page under
  // the script's name for good.
  const std::vector<Case> cases{
      {"/assets/index-Fx7q2Lm_.js", "/assets/index-Fx7q2Lm_.js", std::string(immutable_cache)},
      {"/assets/lazy-Zk3mQ9aB.js?v=2", "/assets/lazy-Zk3mQ9aB.js", std::string(immutable_cache)},
      {"/assets/missing-Zk3mQ9aB.js", "/index.html", "no-cache"},
      {"/", "/index.html", "no-cache"},
      {"/docs", "/docs/index.html", "no-cache"},
      {"/icon.png", "/icon.png", "no-cache"},
  };
  const auto& store = fixture_page_assets();
  for (const auto& c : cases) {
    auto plain = serve_page_request(store, c.uri, origin, content_security_policy(origin));
    // The last argument says that the caller accepts Brotli, so the stored bytes can go out
    // without being unpacked.
    auto packed = serve_page_request(store, c.uri, origin, content_security_policy(origin), true);
    ASSERT_TRUE(plain && packed) << c.uri;
    EXPECT_FALSE(plain->content_encoding) << c.uri;
    EXPECT_EQ(plain->body, store.lookup(c.key).value()) << c.uri;
    EXPECT_EQ(packed->content_encoding, std::optional<std::string>("br")) << c.uri;
    const auto stored = store.checked(c.key).value().stored;
    EXPECT_EQ(packed->body, std::string(reinterpret_cast<const char*>(stored.data()), stored.size())) << c.uri;
    EXPECT_EQ(packed->content_type, plain->content_type) << c.uri;
    EXPECT_EQ(packed->security_policy, plain->security_policy) << c.uri;
    EXPECT_EQ(plain->cache_control, c.cache_control) << c.uri;
    EXPECT_EQ(packed->cache_control, c.cache_control) << c.uri;
  }
}

TEST(AssetServing, HashedNamesOfTheBuildOutput) {
  // A hashed name sits directly in /assets/ and has a stem, a dash, eight characters and an
  // extension. The eight may include dashes and underscores, so they are counted from the end and
  // not split off at the last dash: "AboutPage--Ga35seL" ends in the hash "-Ga35seL".
  const std::vector<std::pair<std::string, bool>> cases{
      {"/assets/index-D9spwcFt.js", true},
      {"/assets/AboutPage--Ga35seL.js", true},
      {"/assets/index-Qa9-bcDe.css", true},
      {"/assets/inter-latin-wght-normal-B-_oQOMI.woff2", true},
      {"/assets/postlark-icon-G3YuLz0b.png", true},
      {"/index.html", false},
      {"/icon.png", false},
      {"/marketing/tallowen-software-box.png", false},
      {"/assets/index.js", false},
      {"/assets/short-abc.js", false},
      {"/assets/index_D9spwcFt.js", false},
      {"/assets/index-D9spwc!t.js", false},
      {"/assets/-D9spwcFt.js", false},
      {"/assets/index-D9spwcFt", false},
      {"/assets/sub/index-D9spwcFt.js", false},
      {"/other/index-D9spwcFt.js", false},
  };
  for (const auto& [key, hashed] : cases) EXPECT_EQ(is_hashed_asset(key), hashed) << key;
}

TEST(AssetServing, ContentTypeBySignatureThenByExtension) {
  const std::string png = "\x89PNG\r\n\x1A\nrest";
  // Known leading bytes win over the extension, so PNG data named a.bin is image/png. Without a
  // signature the extension decides, and an unknown or absent one gives text/html. Strings
  // containing a NUL are built with their length, because the plain constructor would stop at the
  // NUL.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"a.bin", png, "image/png"},
      {"a.txt", "%PDF-1.7", "application/pdf"},
      {"a.js", "  <!DOCTYPE html><p>", "text/html"},
      {"a.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"a.xml", "<?xml version=\"1.0\"?>", "application/xml"},
      {"run", "#!/bin/sh", "text/x-shellscript"},
      {"a.css", "body{}", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.csv", "a,b", "text/csv"},
      {"a.ico", "zz", "image/vnd.microsoft.icon"},
      {"a.mjs", "export {}", "text/javascript"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "zz", "video/mp4"},
      {"a.rtf", "{\\rtf", "application/rtf"},
      {"a.txt", "hello", "text/plain"},
      {"a.bin", "zz", "application/octet-stream"},
      {"a.unknown", "zz", "text/html"},
      {"noext", "zz", "text/html"},
      {"dir.d/noext", "zz", "text/html"},
      {"a.woff2", "wOF2....", "font/woff2"},
      {"a.js", "MMM", "text/javascript"},
      {"a.js", std::string("\0asm", 4), "application/wasm"},
      {"a.css", std::string("\0x", 2), "text/css"},
  };
  for (const auto& [path, bytes, type] : cases) EXPECT_EQ(content_type_for(path, bytes), type) << path;
}

TEST(AssetServing, PolicyKeepsItsDirectivesAndAddsScriptHashes) {
  const std::string configured = content_security_policy(origin);
  EXPECT_EQ(configured,
            "default-src 'self'; img-src 'self' data: blob: asset: http://127.0.0.1:4100; object-src 'self' blob:; "
            "frame-src 'self' blob:; style-src 'self' 'unsafe-inline'; connect-src ipc: http://127.0.0.1:4100/ipc/; "
            "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  auto answer = serve_page_request(fixture_page_assets(), "/", origin, configured);
  ASSERT_TRUE(answer && answer->security_policy);
  // The configured policy has no script-src of its own, so one is appended, starting with 'self'
  // and followed by the hashes in the store's order.
  std::string expected = configured + "; script-src 'self'";
  for (const auto& h : fixture_page_assets().script_hashes()) expected += " " + std::string(h.text);
  EXPECT_EQ(*answer->security_policy, expected);
}

TEST(AssetServing, PolicyBuilderExtendsExistingDirectivesAndStyleHashes) {
  const std::vector<HashSource> sources{{HashSource::Kind::Style, "'sha256-S'"},
                                        {HashSource::Kind::Script, "'sha256-A'"},
                                        {HashSource::Kind::Script, "'sha256-B'"}};
  // Spaces around directives are trimmed and their order is kept. 'self' is added only where it is
  // absent: script-src already has it and gains just the two hashes, while style-src gains 'self'
  // and its hash.
  EXPECT_EQ(build_page_policy("  default-src 'self' ;script-src 'self' https://x ; style-src 'unsafe-inline'", sources),
            "default-src 'self'; script-src 'self' https://x 'sha256-A' 'sha256-B'; "
            "style-src 'unsafe-inline' 'self' 'sha256-S'");
  // With no hashes to add, no empty script-src or style-src appears.
  EXPECT_EQ(build_page_policy("default-src 'self'", {}), "default-src 'self'");
}

TEST(AssetServing, PercentDecodingReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode_lossy("a%2Eb"), "a.b");
  EXPECT_EQ(percent_decode_lossy("%E2%82%AC"), "\xE2\x82\xAC");
  EXPECT_EQ(percent_decode_lossy("%FFx"), "\xEF\xBF\xBDx");
  // The first two bytes of a three-byte character become one replacement character, not two. In
  // the next case the malformed escapes are left as they were written.
  EXPECT_EQ(percent_decode_lossy("%E2%82"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode_lossy("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace tallowen::shell
