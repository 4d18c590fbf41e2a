#pragma once
// Secrets hashed with Argon2 (libargon2) and kept as PHC strings:
//   $argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>
// with the salt and hash in unpadded standard Base64.
//
// New hashes: Argon2id, version 19, 19,456 KiB, 2 passes, 1 lane, a fresh
// 16-byte salt from the system's random source, 32 bytes of output.
//
// Reading a stored string takes the variant (argon2i, argon2d, argon2id),
// version (16 or 19; absent means 16) and costs from it, so a hash made with
// other parameters still verifies, but refuses costs above fixed caps before
// anything is computed (a planted string cannot make a check take gigabytes
// or minutes): memory up to 65,536 KiB, up to 16 passes, up to 4 lanes, salts
// of 8 to 64 bytes, outputs of 16 to 64 bytes.
//
// Secrets are never copied into errors or logs; working buffers are wiped.
// Pure apart from the random salt; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowen::crypto {

struct PhcHash {
  enum class Variant { Argon2d, Argon2i, Argon2id };
  Variant variant = Variant::Argon2id;
  std::uint32_t version = 0x13;
  std::uint32_t memory_kib = 0;
  std::uint32_t passes = 0;
  std::uint32_t lanes = 0;
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> hash;
};

inline constexpr std::uint32_t phc_max_memory_kib = 65536;
inline constexpr std::uint32_t phc_max_passes = 16;
inline constexpr std::uint32_t phc_max_lanes = 4;

// The PHC string of a new Argon2id hash of the secret's bytes; nothing when
// the library fails.
std::optional<std::string> argon2id_hash_secret(std::string_view secret);

// The parts of a stored PHC string; nothing when it is malformed or its
// costs lie outside the caps above.
std::optional<PhcHash> parse_phc_hash(std::string_view text);

// Whether the secret's bytes hash to the stored hash (compared in constant
// time); false also when the library fails.
bool phc_hash_matches(const PhcHash& stored, std::string_view secret);

}  // namespace tallowen::crypto
