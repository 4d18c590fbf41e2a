#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of any
// bytes, by OpenSSL. Pure; cannot fail; any thread.

#include <string>
#include <string_view>

namespace tallowen::crypto {

std::string base64_encode(std::string_view bytes);

}  // namespace tallowen::crypto
