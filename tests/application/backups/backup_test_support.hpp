#pragma once
// Shared helpers of the backup tests: archives crafted entry by entry (with
// stored names, declared sizes and Unix modes patched where a hostile file
// would lie), backup files made from them, attachments stored in a
// harness's data folder, and reading a backup file back apart.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/backups/backup_format.hpp"
#include "application/companies/company_test_support.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/zip/zip_archive.hpp"

namespace tallowen::testing::backups {

namespace fs = std::filesystem;
using namespace tallowen::backups;
using namespace tallowen::testing::companies;

using Entries = std::vector<std::pair<std::string, std::string>>;

inline std::string zip_of(const Entries& entries) {
  auto writer = zip::ZipWriter::create();
  EXPECT_TRUE(writer);
  for (const auto& [name, bytes] : entries) EXPECT_TRUE(writer->add_bytes(name, bytes));
  auto out = writer->finish();
  EXPECT_TRUE(out);
  return out ? *out : std::string();
}

inline std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
inline std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Calls `fn(offset, is_central)` for every local and central header whose
// stored name is `name`.
template <class Fn>
void for_headers(std::string& zip, std::string_view name, Fn fn) {
  for (std::size_t at = 0; at + 46 < zip.size(); ++at) {
    const auto sig = u32(zip, at);
    if (sig == 0x04034b50) {
      if (std::string_view(zip).substr(at + 30, u16(zip, at + 26)) == name) fn(at, false);
    } else if (sig == 0x02014b50) {
      if (std::string_view(zip).substr(at + 46, u16(zip, at + 28)) == name) fn(at, true);
    }
  }
}

// The entry's declared uncompressed size, in both of its headers.
inline void set_declared_size(std::string& zip, std::string_view name, std::uint32_t size) {
  int patched = 0;
  for_headers(zip, name, [&](std::size_t at, bool central) {
    put32(zip, at + (central ? 24 : 22), size);
    ++patched;
  });
  EXPECT_EQ(patched, 2) << name;
}

// The entry's Unix mode (type and permissions) in its central header.
inline void set_unix_mode(std::string& zip, std::string_view name, std::uint32_t mode) {
  int patched = 0;
  for_headers(zip, name, [&](std::size_t at, bool central) {
    if (!central) return;
    zip[at + 5] = 3;  // made by Unix
    put32(zip, at + 38, mode << 16);
    ++patched;
  });
  EXPECT_EQ(patched, 1) << name;
}

// Replaces a stored name with another of the same length everywhere.
inline void rename_entry(std::string& zip, std::string_view from, std::string_view to) {
  ASSERT_EQ(from.size(), to.size());
  int patched = 0;
  for_headers(zip, from, [&](std::size_t at, bool central) {
    zip.replace(at + (central ? 46 : 30), to.size(), to);
    ++patched;
  });
  EXPECT_EQ(patched, 2) << from;
}

inline std::string backup_file_of(std::string archive, const std::optional<std::string>& password = std::nullopt) {
  auto file = write_backup_file(std::move(archive), password);
  EXPECT_TRUE(file);
  return file ? *file : std::string();
}

inline std::string manifest_for(std::string_view database, std::uint64_t attachments,
                                std::int64_t schema_version = current_schema_version) {
  BackupManifest m;
  m.schema_version = schema_version;
  m.created_at = "2026-03-01T08:15:30.250+00:00";
  m.database_sha256 = crypto::sha256_hex(database);
  m.attachment_count = attachments;
  return write_manifest(m);
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Stores a file in the harness's data folder and its live attachment row.
inline void store_attachment(CommandHarness& h, const std::string& company_id, const std::string& relative_path,
                             const std::string& bytes, bool write = true) {
  if (write) write_file(h.data_dir() / relative_path, bytes);
  sql_run(h,
          "INSERT INTO attachments(id,company_id,entity_type,entity_id,file_name,relative_path,content_type,"
          "size_bytes,sha256,created_at) VALUES(?,?,'expense','e1','receipt.pdf',?,NULL,?,?,CURRENT_TIMESTAMP)",
          crypto::uuid_v7(), company_id, relative_path, static_cast<std::int64_t>(bytes.size()),
          crypto::sha256_hex(bytes));
}

// The bytes of the backup file that a backup_create answer offers for
// download (taken, so the working file goes).
inline std::string downloaded_file(CommandHarness& h, const nlohmann::json& answer) {
  auto download = h.state().transfers.take_download(answer["downloadId"].get<std::string>());
  EXPECT_TRUE(download);
  return download ? read_file(download->file->path()) : std::string();
}

// A copy of the harness's database as VACUUM INTO makes it.
inline std::string database_snapshot(CommandHarness& h) {
  const fs::path file = h.data_dir() / ("snapshot-" + crypto::uuid_v7() + ".sqlite");
  sql_run(h, "VACUUM INTO ?", file.string());
  std::string bytes = read_file(file);
  fs::remove(file);
  return bytes;
}

// The archive inside an unencrypted backup file.
inline std::string archive_of(std::string_view backup_file) {
  auto opened = open_backup_file(std::string(backup_file), std::nullopt);
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().text());
  return opened ? opened->archive : std::string();
}

inline std::vector<std::string> entry_names(const std::string& archive) {
  std::vector<std::string> out;
  auto reader = zip::ZipReader::open(archive);
  EXPECT_TRUE(reader);
  if (reader)
    for (const auto& e : reader->entries()) out.push_back(e.name);
  return out;
}

inline std::string entry_text(const std::string& archive, const std::string& name) {
  auto reader = zip::ZipReader::open(archive);
  if (!reader || !reader->find(name)) return "<missing>";
  auto text = reader->read_all(*reader->find(name), UINT64_MAX);
  return text ? *text : "<unreadable>";
}

// "field: message" of a refusal, or the error's code.
inline std::string refusal_of(const AppError& e) {
  return e.field().empty() ? e.code() : e.field() + ": " + e.text();
}

}  // namespace tallowen::testing::backups
