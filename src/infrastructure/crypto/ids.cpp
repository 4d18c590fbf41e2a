/*
 * Makes random and time-ordered UUID text and SHA digests in hexadecimal or raw form. Both UUID
 * versions fill a 16-byte array, overwrite its version and variant bits, and share one formatter;
 * version 7 also keeps the last millisecond and a counter in static state behind a mutex. A
 * failing random source or digest ends the process, so callers get no error to check.
 */
#include "infrastructure/crypto/ids.hpp"

#include "domain/int128.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tallowen::crypto {

void random_bytes(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    std::fputs("Tallowen: the system's random source failed.\n", stderr);
    std::abort();
  }
}

namespace {

// Hyphens go in before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 grouping: 32 digits and 4
// hyphens fill the reserved 36.
std::string format_uuid(const std::array<std::uint8_t, 16>& b) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[b[i] >> 4]);
    out.push_back(digits[b[i] & 0x0f]);
  }
  return out;
}

// N must be the digest size of Md: a different length written by OpenSSL aborts instead of
// returning a padded or cut digest.
template <const EVP_MD* (*Md)(), std::size_t N>
std::array<std::uint8_t, N> digest(std::string_view bytes) {
  std::array<std::uint8_t, N> out{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, Md(), nullptr) != 1 || len != N) {
    std::fputs("Tallowen: digest failed.\n", stderr);
    std::abort();
  }
  return out;
}

}  // namespace

std::string uuid_v4() {
  std::array<std::uint8_t, 16> b{};
  random_bytes(b);
  // The high four bits of byte 6 become the version and the top two of byte 8 the variant: 0xab
  // turns into 0x4b, 0xff into 0xbf. The other 122 bits stay random.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  return format_uuid(b);
}

std::string uuid_v7() {
  // 48-bit milliseconds, then a 74-bit counter (12 bits in rand_a, 62 in
  // rand_b). Each new millisecond seeds the counter at random with its top
  // bit clear, leaving room to count; a clock that goes back or a counter
  // that runs over borrows the next millisecond.
  static std::mutex lock;
  static std::uint64_t last_ms = 0;
  static uint128 counter = 0;
  constexpr uint128 counter_max = (static_cast<uint128>(1) << 74) - 1;

  std::uint64_t ms;
  uint128 value;
  {
    // Comparing and advancing last_ms and counter is one step under the lock, so no two threads
    // take the same pair; formatting works on local copies after it.
    std::lock_guard guard(lock);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    if (ms > last_ms) {
      std::array<std::uint8_t, 10> seed{};
      random_bytes(seed);
      counter = 0;
      for (auto byte : seed) counter = (counter << 8) | byte;
      // The seed's 80 bits are cut to 73, so at least 2^73 increments remain before counter_max.
      counter &= (static_cast<uint128>(1) << 73) - 1;
      last_ms = ms;
    } else {
      ms = last_ms;
      if (counter == counter_max) {
        ++last_ms;
        ms = last_ms;
        counter = 0;
      } else {
        ++counter;
      }
    }
    value = counter;
  }

  std::array<std::uint8_t, 16> b{};
  // Most significant byte first, so that the text sorts by time: shifts of 40 down to 0.
  for (int i = 0; i < 6; ++i) b[i] = static_cast<std::uint8_t>(ms >> (40 - 8 * i));
  const auto rand_a = static_cast<std::uint16_t>(value >> 62);                       // 12 bits
  const auto rand_b = static_cast<std::uint64_t>(value & ((static_cast<uint128>(1) << 62) - 1));
  // The version takes the high half of byte 6, so rand_a's 12 bits split into 4 here and 8 in the
  // next byte.
  b[6] = static_cast<std::uint8_t>(0x70 | (rand_a >> 8));
  b[7] = static_cast<std::uint8_t>(rand_a & 0xff);
  b[8] = static_cast<std::uint8_t>(0x80 | ((rand_b >> 56) & 0x3f));
  // The low 56 bits of rand_b, high byte first: byte 9 takes a shift of 48, byte 15 a shift of 0.
  for (int i = 9; i < 16; ++i) b[i] = static_cast<std::uint8_t>(rand_b >> (8 * (15 - i)));
  return format_uuid(b);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0f]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) { return to_hex(digest<EVP_sha256, 32>(bytes)); }

std::array<std::uint8_t, 48> sha384(std::string_view bytes) { return digest<EVP_sha384, 48>(bytes); }

}  // namespace tallowen::crypto
