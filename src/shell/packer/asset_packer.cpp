// Build-time tool: packs every file of a folder into a source file that the
// program is linked with.
//
//   tallowen_asset_packer <folder> <output.cpp> <blob-folder> <function-name>
//
// Each file is compressed with Brotli into <blob-folder> and pulled into the
// object file with .incbin; the source file defines
// `const tallowen::shell::AssetStore& <function-name>()` with the asset table,
// the hash source of every script ("'sha256-<Base64 of SHA-256 of the plain
// bytes>'") and, for every page document, the hash sources of its inline
// scripts and styles.

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file_if_changed(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    if (read_file(path) == bytes) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string brotli_compress(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

std::string hash_source(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct InlineHash {
  bool script;
  std::string text;
};

// Inline <script> elements (those without a src attribute) and <style>
// elements of a page document.
std::vector<InlineHash> inline_hashes(const std::string& html) {
  std::vector<InlineHash> out;
  const std::string low = lower(html);
  for (const char* tag : {"script", "style"}) {
    const std::string open = std::string("<") + tag;
    const std::string close = std::string("</") + tag;
    std::size_t pos = 0;
    while ((pos = low.find(open, pos)) != std::string::npos) {
      const std::size_t after_name = pos + open.size();
      if (after_name < low.size() && !std::isspace(static_cast<unsigned char>(low[after_name])) &&
          low[after_name] != '>' && low[after_name] != '/') {
        pos = after_name;
        continue;
      }
      const std::size_t tag_end = low.find('>', after_name);
      if (tag_end == std::string::npos) break;
      const std::string attributes = low.substr(after_name, tag_end - after_name);
      const std::size_t body_end = low.find(close, tag_end + 1);
      if (body_end == std::string::npos) break;
      bool external = false;
      if (std::string(tag) == "script") {
        for (std::size_t a = attributes.find("src"); a != std::string::npos; a = attributes.find("src", a + 3)) {
          const bool starts = a == 0 || std::isspace(static_cast<unsigned char>(attributes[a - 1]));
          std::size_t b = a + 3;
          while (b < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[b]))) ++b;
          if (starts && b < attributes.size() && attributes[b] == '=') external = true;
        }
      }
      if (!external) {
        const std::string body = html.substr(tag_end + 1, body_end - tag_end - 1);
        out.push_back({std::string(tag) == "script", hash_source(body)});
      }
      pos = body_end + close.size();
    }
  }
  return out;
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A path inside an assembler string inside a C++ string: the build folder
// never holds quotes or backslashes, and such a path is refused.
std::string asm_path(const std::string& s) {
  for (char c : s)
    if (c == '"' || c == '\\' || c == '\n') throw std::runtime_error("unsupported character in path " + s);
  return s;
}

struct Entry {
  std::string key;
  fs::path blob;
  std::size_t plain_size;
};

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 5) {
    std::cerr << "usage: tallowen_asset_packer <folder> <output.cpp> <blob-folder> <function-name>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  const fs::path output = argv[2];
  const fs::path blob_folder = argv[3];
  const std::string function_name = argv[4];
  fs::create_directories(blob_folder);
  fs::create_directories(output.parent_path());

  std::vector<fs::path> files;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file()) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());

  std::vector<Entry> entries;
  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<InlineHash>>> pages;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string plain = read_file(files[i]);
    const std::string key = "/" + fs::relative(files[i], folder).generic_string();
    const fs::path blob = blob_folder / (std::to_string(i) + ".br");
    write_file_if_changed(blob, brotli_compress(plain));
    entries.push_back({key, fs::absolute(blob), plain.size()});
    if (ends_with(key, ".js")) script_hashes.push_back(hash_source(plain));
    if (ends_with(key, ".html")) pages.emplace_back(key, inline_hashes(plain));
  }

  const std::string prefix = "tallowen_blob_" + function_name + "_";
  std::ostringstream cpp;
  cpp << "// Made by tallowen_asset_packer from " << folder.generic_string() << "; do not edit.\n"
      << "#include \"shell/asset_store.hpp\"\n\n";
  if (!entries.empty()) {
    cpp << "__asm__(\".section .rodata\\n\"\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string sym = prefix + std::to_string(i);
      cpp << "        \".balign 16\\n.globl " << sym << "\\n.hidden " << sym << "\\n" << sym << ":\\n\"\n"
          << "        \".incbin \\\"" << asm_path(entries[i].blob.string()) << "\\\"\\n\"\n"
          << "        \".globl " << sym << "_end\\n.hidden " << sym << "_end\\n" << sym << "_end:\\n\"\n";
    }
    cpp << "        \".previous\\n\");\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string sym = prefix + std::to_string(i);
      cpp << "extern \"C\" const unsigned char " << sym << "[];\n"
          << "extern \"C\" const unsigned char " << sym << "_end[];\n";
    }
  }
  cpp << "\nnamespace tallowen::shell {\n\n"
      << "const AssetStore& " << function_name << "() {\n";
  cpp << "  static const AssetEntry entries[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string sym = prefix + std::to_string(i);
    cpp << "      {" << cpp_string(entries[i].key) << ", {" << sym << ", static_cast<std::size_t>(" << sym << "_end - "
        << sym << ")}},\n";
  }
  cpp << "      {\"\", {}}};\n";
  cpp << "  static const HashSource scripts[] = {\n";
  for (const auto& h : script_hashes) cpp << "      {HashSource::Kind::Script, " << cpp_string(h) << "},\n";
  cpp << "      {HashSource::Kind::Script, \"\"}};\n";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    cpp << "  static const HashSource page_" << p << "[] = {\n";
    for (const auto& h : pages[p].second)
      cpp << "      {HashSource::Kind::" << (h.script ? "Script" : "Style") << ", " << cpp_string(h.text) << "},\n";
    cpp << "      {HashSource::Kind::Script, \"\"}};\n";
  }
  cpp << "  static const PageHashes pages[] = {\n";
  for (std::size_t p = 0; p < pages.size(); ++p)
    cpp << "      {" << cpp_string(pages[p].first) << ", {page_" << p << ", " << pages[p].second.size() << "}},\n";
  cpp << "      {\"\", {}}};\n";
  cpp << "  static const AssetStore store(std::span<const AssetEntry>(entries, " << entries.size() << "),\n"
      << "                                std::span<const HashSource>(scripts, " << script_hashes.size() << "),\n"
      << "                                std::span<const PageHashes>(pages, " << pages.size() << "));\n"
      << "  return store;\n}\n\n}  // namespace tallowen::shell\n";

  // Rewritten every time: a changed blob must recompile the source.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << cpp.str();
  if (!out) throw std::runtime_error("cannot write " + output.string());
  return 0;
} catch (const std::exception& e) {
  std::cerr << "tallowen_asset_packer: " << e.what() << "\n";
  return 1;
}
