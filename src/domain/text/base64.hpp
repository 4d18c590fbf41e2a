#pragma once
// The standard Base64 alphabet (RFC 4648: A-Z, a-z, 0-9, "+", "/"); the
// decoder of whole texts is crypto::base64_decode
// (infrastructure/crypto/base64.hpp). Pure; any thread.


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

}  // namespace tallowen::text
