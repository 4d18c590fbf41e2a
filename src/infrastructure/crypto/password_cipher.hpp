#pragma once
// Password-based encryption: a 32-byte key derived from a password by
// Argon2id (version 0x13), and AES-256-GCM without associated data whose
// output is the ciphertext followed by its 16-byte tag. Keys wipe
// themselves. Pure apart from the memory that key derivation takes; any
// thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallowen::crypto {

struct Argon2idParams {
  std::uint32_t memory_kib = 19456;
  std::uint32_t iterations = 2;
  std::uint32_t parallelism = 1;
};

inline constexpr std::size_t aes_gcm_key_bytes = 32;
inline constexpr std::size_t aes_gcm_nonce_bytes = 12;
inline constexpr std::size_t aes_gcm_tag_bytes = 16;

// A derived key, overwritten with zeros when it goes away (or on wipe()).
class SecretKey {
 public:
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey() { wipe(); }
  void wipe();
  std::span<std::uint8_t, aes_gcm_key_bytes> bytes() { return bytes_; }
  std::span<const std::uint8_t, aes_gcm_key_bytes> bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, aes_gcm_key_bytes> bytes_{};
};

// Argon2id of the password's bytes with the salt; false when the library
// refuses (parameters out of its range, no memory).
bool derive_argon2id_key(std::string_view password, std::span<const std::uint8_t> salt, const Argon2idParams& params,
                         SecretKey& key);

// Encrypts `data` in place and appends the tag; false when the cipher fails.
bool aes256gcm_seal(const SecretKey& key, std::span<const std::uint8_t> nonce, std::string& data);

// Checks the tag at the end of `data` and decrypts the rest in place,
// leaving only the plaintext; false (and `data` unusable) when the tag does
// not verify or the input is shorter than a tag.
bool aes256gcm_open(const SecretKey& key, std::span<const std::uint8_t> nonce, std::string& data);

// The same cipher over data given in pieces, for data too large to hold:
// begin with the key and nonce, transform each piece in place, then seal
// (the tag to append) or open (the tag to check). The key is not kept. One
// thread at a time.
class Aes256GcmStream {
 public:
  enum class Direction { Seal, Open };
  Aes256GcmStream();
  ~Aes256GcmStream();
  Aes256GcmStream(const Aes256GcmStream&) = delete;
  Aes256GcmStream& operator=(const Aes256GcmStream&) = delete;

  bool begin(const SecretKey& key, std::span<const std::uint8_t> nonce, Direction direction);
  // Encrypts or decrypts the piece in place.
  bool update(std::span<char> piece);
  // Sealing: the tag of everything given.
  std::optional<std::array<std::uint8_t, aes_gcm_tag_bytes>> seal();
  // Opening: whether the tag verifies everything given.
  bool open(std::span<const std::uint8_t> tag);

 private:
  void* ctx_ = nullptr;
  Direction direction_ = Direction::Seal;
};

}  // namespace tallowen::crypto
