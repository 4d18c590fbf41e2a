/*
 * Hashes secrets into Argon2id PHC strings and checks secrets against stored ones. A check takes
 * two calls: parse_phc_hash splits the string at "$", validates the parts and fills a PhcHash,
 * then phc_hash_matches recomputes the hash with those parameters and compares. The cost caps are
 * applied only while parsing; phc_hash_matches itself bounds just the output length, so its
 * argument should come from the parser.
 */
#include "infrastructure/crypto/argon2_phc.hpp"

#include <argon2.h>
#include <openssl/crypto.h>

#include <array>

#include "domain/text/base64.hpp"
#include "infrastructure/crypto/ids.hpp"

namespace tallowen::crypto {

namespace {

// These apply to new hashes only, since a check takes its costs from the stored string. They must
// stay within the phc_max caps and the size ranges below, or parse_phc_hash would refuse the
// strings made here.
constexpr std::uint32_t new_memory_kib = 19456;
constexpr std::uint32_t new_passes = 2;
constexpr std::uint32_t new_lanes = 1;
constexpr std::size_t new_salt_bytes = 16;
constexpr std::size_t new_hash_bytes = 32;

constexpr std::size_t min_salt_bytes = 8, max_salt_bytes = 64;
constexpr std::size_t min_hash_bytes = 16, max_hash_bytes = 64;

// Unpadded standard Base64 in its one canonical form (unused trailing bits
// zero); nothing for anything else.
std::optional<std::vector<std::uint8_t>> decode_unpadded_base64(std::string_view text) {
  // Two leftover characters carry one byte and three carry two, but a single one holds only 6 bits
  // and cannot end a valid text.
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = text::base64_value(c);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  // A 16-byte salt takes 22 characters, 132 bits, so 4 bits are left over here and must be zero.
  if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

// A decimal number without sign or leading zeros that fits 32 bits.
std::optional<std::uint32_t> decimal(std::string_view text) {
  // Ten digits stay below 10^10, so the 64-bit sum cannot overflow before the range check after
  // the loop.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// "name=value" with that exact name.
std::optional<std::uint32_t> parameter(std::string_view text, std::string_view name) {
  if (text.size() <= name.size() + 1 || !text.starts_with(name) || text[name.size()] != '=') return std::nullopt;
  return decimal(text.substr(name.size() + 1));
}

// Empty fields are kept, so a leading "$" yields an empty first part. The parts are views into
// `text` and must not outlive its characters.
std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('$', start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

argon2_type library_type(PhcHash::Variant variant) {
  switch (variant) {
    case PhcHash::Variant::Argon2d: return Argon2_d;
    case PhcHash::Variant::Argon2i: return Argon2_i;
    case PhcHash::Variant::Argon2id: return Argon2_id;
  }
  return Argon2_id;
}

}  // namespace

std::optional<std::string> argon2id_hash_secret(std::string_view secret) {
  std::array<std::uint8_t, new_salt_bytes> salt{};
  random_bytes(salt);
  // The length counts the terminating NUL the library writes, which is cut off again below.
  const std::size_t length =
      argon2_encodedlen(new_passes, new_memory_kib, new_lanes, new_salt_bytes, new_hash_bytes, Argon2_id);
  std::string encoded(length, '\0');
  const int rc = argon2id_hash_encoded(new_passes, new_memory_kib, new_lanes, secret.data(), secret.size(),
                                       salt.data(), salt.size(), new_hash_bytes, encoded.data(), encoded.size());
  OPENSSL_cleanse(salt.data(), salt.size());
  if (rc != ARGON2_OK) return std::nullopt;
  encoded.resize(encoded.find('\0') == std::string::npos ? encoded.size() : encoded.find('\0'));
  return encoded;
}

std::optional<PhcHash> parse_phc_hash(std::string_view text) {
  // "", variant, [v=N,] m=..,t=..,p=.., salt, hash
  const auto parts = split_fields(text);
  if (parts.size() != 5 && parts.size() != 6) return std::nullopt;
  if (!parts[0].empty()) return std::nullopt;
  PhcHash out;
  if (parts[1] == "argon2id") out.variant = PhcHash::Variant::Argon2id;
  else if (parts[1] == "argon2i") out.variant = PhcHash::Variant::Argon2i;
  else if (parts[1] == "argon2d") out.variant = PhcHash::Variant::Argon2d;
  else return std::nullopt;
  std::size_t next = 2;
  if (parts.size() == 6) {
    const auto version = parameter(parts[2], "v");
    if (!version || (*version != ARGON2_VERSION_10 && *version != ARGON2_VERSION_13)) return std::nullopt;
    out.version = *version;
    next = 3;
  } else {
    out.version = ARGON2_VERSION_10;
  }
  const std::string_view costs = parts[next];
  const auto first = costs.find(',');
  // With no first comma `second` becomes npos too, so one test covers both. In "m=19456,t=2,p=1"
  // the commas are at 7 and 11, and the middle piece is the 3 characters from 8.
  const auto second = first == std::string_view::npos ? first : costs.find(',', first + 1);
  if (second == std::string_view::npos || costs.find(',', second + 1) != std::string_view::npos) return std::nullopt;
  const auto memory = parameter(costs.substr(0, first), "m");
  const auto passes = parameter(costs.substr(first + 1, second - first - 1), "t");
  const auto lanes = parameter(costs.substr(second + 1), "p");
  if (!memory || !passes || !lanes) return std::nullopt;
  // Lanes are bounded before they are multiplied, so 8 * lanes is at most 32 and cannot wrap.
  // Argon2 needs at least 8 KiB per lane.
  if (*lanes < 1 || *lanes > phc_max_lanes || *passes < 1 || *passes > phc_max_passes ||
      *memory < 8 * *lanes || *memory > phc_max_memory_kib)
    return std::nullopt;
  out.memory_kib = *memory;
  out.passes = *passes;
  out.lanes = *lanes;
  auto salt = decode_unpadded_base64(parts[next + 1]);
  auto hash = decode_unpadded_base64(parts[next + 2]);
  if (!salt || !hash || salt->size() < min_salt_bytes || salt->size() > max_salt_bytes ||
      hash->size() < min_hash_bytes || hash->size() > max_hash_bytes)
    return std::nullopt;
  out.salt = std::move(*salt);
  out.hash = std::move(*hash);
  return out;
}

bool phc_hash_matches(const PhcHash& stored, std::string_view secret) {
  // Keeps the library from writing past `computed`, and refuses an empty hash, for which a
  // comparison of zero bytes would report a match.
  if (stored.hash.empty() || stored.hash.size() > max_hash_bytes) return false;
  std::array<std::uint8_t, max_hash_bytes> computed{};
  // Exactly the stored length is requested because Argon2 mixes the output length into the hash; a
  // longer result cut short would not match.
  const int rc = argon2_hash(stored.passes, stored.memory_kib, stored.lanes, secret.data(), secret.size(),
                             stored.salt.data(), stored.salt.size(), computed.data(), stored.hash.size(), nullptr, 0,
                             library_type(stored.variant), static_cast<argon2_version>(stored.version));
  const bool same = rc == ARGON2_OK && CRYPTO_memcmp(computed.data(), stored.hash.data(), stored.hash.size()) == 0;
  OPENSSL_cleanse(computed.data(), computed.size());
  return same;
}

}  // namespace tallowen::crypto
