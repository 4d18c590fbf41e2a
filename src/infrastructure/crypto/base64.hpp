#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of any
// bytes, by OpenSSL. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tallowen::crypto {

std::string base64_encode(std::string_view bytes);
// The same text appended to `out` (no temporary copy of a large text).
void base64_append(std::string& out, std::string_view bytes);

// The bytes of a canonical standard Base64 text: the RFC 4648 alphabet, a
// length that is a multiple of four, "=" only as the one or two last
// characters, unused bits zero, no whitespace. Anything else: nothing.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace tallowen::crypto
