#pragma once
// Reading standard Base64 (RFC 4648: A-Z, a-z, 0-9, "+", "/", "=" padding).
// Pure and stateless; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tallowen::text {

// The value of one character of the standard alphabet, or -1.
constexpr int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The bytes of Base64 text in canonical form, or nothing: a whole number of
// four-character groups of the standard alphabet; "=" only as the last one
// or two characters, padding the last group; the bits that padding leaves
// over are zero; no white space, line breaks or other characters. The empty
// text decodes to no bytes.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace tallowen::text
