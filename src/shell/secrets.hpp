#pragma once
// Random keys of the command bridge.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tallowen::shell {

// Bytes from the operating system's entropy source; its error text on failure.
std::expected<std::vector<unsigned char>, std::string> random_bytes(std::size_t count);

// Z85 (ZeroMQ RFC 32): every four bytes, read as a big-endian number, become
// five base-85 digits. The length must be a multiple of four.
std::string z85_encode(const std::vector<unsigned char>& bytes);

std::string hex_encode(const std::vector<unsigned char>& bytes);

// Percent-encodes everything but the unreserved characters A-Z a-z 0-9 - . _ ~
std::string percent_encode(std::string_view text);

// Compares without leaking where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace tallowen::shell
