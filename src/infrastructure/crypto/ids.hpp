#pragma once
// Identifiers and digests: UUID text (version 4 from the system's random
// source, version 7 time-ordered) and SHA digests.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallowen::crypto {

// Fills the buffer with cryptographically secure random bytes; aborts the
// process when the system's random source fails (nothing safe can follow).
void random_bytes(std::span<std::uint8_t> out);

// A random (version 4, variant 10) UUID as 36 lower-case hyphenated characters.
std::string uuid_v4();

// A time-ordered (version 7) UUID: 48 bits of Unix milliseconds, then a
// counter seeded at random each millisecond. Strictly increasing within the
// process, across threads.
std::string uuid_v7();

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// SHA-384 digest (48 bytes).
std::array<std::uint8_t, 48> sha384(std::string_view bytes);

std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace tallowen::crypto
