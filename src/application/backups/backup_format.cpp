#include "application/backups/backup_format.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/crypto/password_cipher.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::backups {

namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

constexpr std::string_view kdf_name = "argon2id";

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A member's value when it is absent or null, of the expected type, or a
// mismatch.
enum class Read { Absent, Value, Mismatch };

// Moves the text out of the parsed value, so that a large one is not copied.
Read read_text(Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Read::Absent;
  if (!it->is_string()) return Read::Mismatch;
  out = std::move(it->get_ref<std::string&>());
  return Read::Value;
}

template <class Int>
Read read_int(const Json& object, const char* key, Int& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Read::Absent;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return Read::Mismatch;
    out = static_cast<Int>(value);
    return Read::Value;
  }
  if (it->is_number_integer() && std::numeric_limits<Int>::is_signed) {
    out = static_cast<Int>(it->get<std::int64_t>());
    return Read::Value;
  }
  return Read::Mismatch;
}

Read read_bool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Read::Absent;
  if (!it->is_boolean()) return Read::Mismatch;
  out = it->get<bool>();
  return Read::Value;
}

// A parsed object whose own members are not repeated.
std::optional<Json> parse_object(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed || !parsed->value.is_object() || parsed->duplicate_key_objects.contains("")) return std::nullopt;
  return std::move(parsed->value);
}

}  // namespace

AppError file_refusal(std::string_view sentence) { return AppError::validation("file", sentence); }
AppError password_refusal(std::string_view sentence) { return AppError::validation("password", sentence); }

Result<std::optional<std::string>> checked_password(const std::optional<std::string>& password) {
  if (!password || password->empty()) return std::optional<std::string>{};
  const std::size_t length = text::count_characters(*password);
  if (length < 8 || length > 128)
    return fail(password_refusal("Encrypted backups require a password between 8 and 128 characters."));
  return password;
}

std::string write_manifest(const BackupManifest& m) {
  OJson out;
  out["format"] = m.format;
  out["formatVersion"] = m.format_version;
  out["applicationVersion"] = m.application_version;
  out["schemaVersion"] = m.schema_version;
  out["createdAt"] = m.created_at;
  out["databaseSha256"] = m.database_sha256;
  out["attachmentCount"] = m.attachment_count;
  return out.dump(2);
}

Result<std::string> write_backup_file(std::string archive, const std::optional<std::string>& password) {
  const std::string payload_sha256 = crypto::sha256_hex(archive);
  OJson head;
  head["format"] = envelope_format;
  head["formatVersion"] = format_version;
  head["encrypted"] = password.has_value();
  if (password) {
    std::array<std::uint8_t, salt_bytes> salt{};
    std::array<std::uint8_t, crypto::aes_gcm_nonce_bytes> nonce{};
    crypto::random_bytes(salt);
    crypto::random_bytes(nonce);
    crypto::SecretKey key;
    if (!crypto::derive_argon2id_key(*password, salt, {kdf_memory_kib, kdf_iterations, kdf_parallelism}, key))
      return fail(AppError::internal());
    const bool sealed = crypto::aes256gcm_seal(key, nonce, archive);
    key.wipe();
    if (!sealed) return fail(AppError::internal());
    auto text_of = [](const auto& bytes) {
      return crypto::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    head["kdf"] = kdf_name;
    head["kdfMemoryKib"] = kdf_memory_kib;
    head["kdfIterations"] = kdf_iterations;
    head["kdfParallelism"] = kdf_parallelism;
    head["saltBase64"] = text_of(salt);
    head["nonceBase64"] = text_of(nonce);
  } else {
    for (const char* key : {"kdf", "kdfMemoryKib", "kdfIterations", "kdfParallelism", "saltBase64", "nonceBase64"})
      head[key] = nullptr;
  }
  head["payloadSha256"] = payload_sha256;
  // The payload's Base64 is appended as it is (it needs no escaping), so
  // that the large text is made once.
  std::string file = head.dump();
  file.pop_back();  // the closing brace
  const std::size_t encoded = (archive.size() + 2) / 3 * 4;
  file.reserve(file.size() + encoded + 20);
  file += ",\"payloadBase64\":\"";
  crypto::base64_append(file, archive);
  std::string().swap(archive);
  file += "\"}";
  return file;
}

Result<OpenedBackup> open_backup_file(std::string file, const std::optional<std::string>& password) {
  if (file.empty() || file.size() > max_backup_bytes) return fail(file_refusal("The backup is empty or exceeds 512 MB."));

  auto envelope = parse_object(file);
  std::string().swap(file);  // the parsed value holds what is needed
  const auto invalid_envelope = [] { return fail(file_refusal("The backup envelope is not valid.")); };
  if (!envelope) return invalid_envelope();
  std::string format;
  std::uint32_t version = 0;
  bool encrypted = false;
  std::string payload_sha256;
  std::string payload_text;
  std::string kdf;
  std::uint32_t memory = 0, iterations = 0, parallelism = 0;
  std::string salt_text, nonce_text;
  const std::array<Read, 5> required{read_text(*envelope, "format", format), read_int(*envelope, "formatVersion", version),
                                     read_bool(*envelope, "encrypted", encrypted),
                                     read_text(*envelope, "payloadSha256", payload_sha256),
                                     read_text(*envelope, "payloadBase64", payload_text)};
  for (auto r : required)
    if (r != Read::Value) return invalid_envelope();
  const std::array<Read, 6> optional{read_text(*envelope, "kdf", kdf), read_int(*envelope, "kdfMemoryKib", memory),
                                     read_int(*envelope, "kdfIterations", iterations),
                                     read_int(*envelope, "kdfParallelism", parallelism),
                                     read_text(*envelope, "saltBase64", salt_text),
                                     read_text(*envelope, "nonceBase64", nonce_text)};
  for (auto r : optional)
    if (r == Read::Mismatch) return invalid_envelope();
  envelope.reset();  // the parsed copy of the payload text goes

  if (format != envelope_format || version != format_version)
    return fail(file_refusal("This backup format version is not supported."));

  auto payload = crypto::base64_decode(payload_text);
  std::string().swap(payload_text);
  if (!payload) return fail(file_refusal("The backup payload is not valid."));

  if (encrypted) {
    if (optional[0] != Read::Value || kdf != kdf_name || optional[1] != Read::Value || memory != kdf_memory_kib ||
        optional[2] != Read::Value || iterations != kdf_iterations || optional[3] != Read::Value ||
        parallelism != kdf_parallelism)
      return fail(file_refusal("The encrypted backup parameters are not supported."));
    auto checked = TRY(checked_password(password));
    if (!checked) return fail(password_refusal("Enter the password for this encrypted backup."));
    auto salt = crypto::base64_decode(salt_text);
    if (!salt) return fail(file_refusal("The backup salt is not valid."));
    auto nonce = crypto::base64_decode(nonce_text);
    if (!nonce) return fail(file_refusal("The backup nonce is not valid."));
    if (salt->size() != salt_bytes || nonce->size() != crypto::aes_gcm_nonce_bytes)
      return fail(file_refusal("The encrypted backup parameters are invalid."));
    crypto::SecretKey key;
    if (!crypto::derive_argon2id_key(*checked, as_bytes(*salt), {memory, iterations, parallelism}, key))
      return fail(password_refusal("The backup password is incorrect."));
    const bool opened = crypto::aes256gcm_open(key, as_bytes(*nonce), *payload);
    key.wipe();
    if (!opened) return fail(password_refusal("The backup password is incorrect or the file is corrupted."));
  }

  if (crypto::sha256_hex(*payload) != payload_sha256) return fail(file_refusal("The backup integrity check failed."));
  return OpenedBackup{std::move(*payload), encrypted};
}

Result<BackupManifest> read_manifest(std::string_view text) {
  const auto invalid = [] { return fail(file_refusal("The backup manifest is invalid.")); };
  auto object = parse_object(text);
  if (!object) return invalid();
  BackupManifest m;
  const std::array<Read, 7> members{read_text(*object, "format", m.format),
                                    read_int(*object, "formatVersion", m.format_version),
                                    read_text(*object, "applicationVersion", m.application_version),
                                    read_int(*object, "schemaVersion", m.schema_version),
                                    read_text(*object, "createdAt", m.created_at),
                                    read_text(*object, "databaseSha256", m.database_sha256),
                                    read_int(*object, "attachmentCount", m.attachment_count)};
  for (auto r : members)
    if (r != Read::Value) return invalid();
  if (m.format != manifest_format || m.format_version != format_version || m.schema_version > current_schema_version)
    return fail(file_refusal("This backup was created by an unsupported Tallowen version."));
  return m;
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) {
    out.push_back("/");
    path.remove_prefix(1);
  } else if (path == "." || path.starts_with("./")) {
    out.push_back(".");
    path.remove_prefix(1);
  }
  for (auto part : text::split(path, '/'))
    if (!part.empty() && part != ".") out.push_back(part);
  return out;
}

bool is_plain_name(std::string_view component) {
  return !component.empty() && component != "." && component != ".." && component != "/";
}

}  // namespace tallowen::backups
