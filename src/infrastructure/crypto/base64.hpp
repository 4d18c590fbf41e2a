#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of any
// bytes, by OpenSSL. Pure; any thread.

#include <cstdint>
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

// The same rules for a text given in pieces of any length: each piece's
// whole groups are decoded and appended to the caller's buffer, a partial
// group waits for the next piece. A text that breaks the rules fails at the
// piece where it does, or at finish() (a length that is not a multiple of
// four). One thread at a time.
class Base64Decoder {
 public:
  // Appends the bytes of the piece's whole groups to `out`; false once the
  // text is not canonical Base64.
  bool feed(std::string_view piece, std::string& out);
  // True when the text ended on a whole group.
  bool finish() const { return valid_ && held_size_ == 0; }
  // The bytes decoded so far.
  std::uint64_t decoded() const { return decoded_; }

 private:
  bool decode_group(const char* group, std::string& out);
  char held_[4] = {};
  std::size_t held_size_ = 0;
  bool padded_ = false;  // a group with "=" was seen: it must be the last
  bool valid_ = true;
  std::uint64_t decoded_ = 0;
};

}  // namespace tallowen::crypto
