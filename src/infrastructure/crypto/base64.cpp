/*
 * Converts bytes to padded standard Base64 and back. Encoding goes through OpenSSL in chunks;
 * decoding uses a lookup table and refuses foreign characters, misplaced padding and non-zero
 * unused bits. base64_decode takes a whole text, while Base64Decoder takes pieces in order and
 * remembers up to three unfinished characters, the byte count, whether padding was seen and
 * whether an error occurred. feed answers true even while characters are held, so its result alone
 * does not show that the text is complete.
 */
#include "infrastructure/crypto/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "domain/text/base64.hpp"

namespace tallowen::crypto {

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

void base64_append(std::string& out, std::string_view bytes) {
  // EVP_EncodeBlock takes an int length: encode in whole groups of three
  // bytes at a time so that any size works.
  constexpr std::size_t kChunk = 3 * (1u << 20);
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4 + 1);  // EVP_EncodeBlock adds a NUL
  // kChunk is a multiple of three, so only the last chunk can produce padding and the encoded
  // chunks join into one valid text.
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const std::size_t length = std::min(kChunk, bytes.size() - at);
    const std::size_t written_before = out.size();
    // Leaves room for the NUL as well: 5 bytes need 8 characters, so 9 are made and the resize
    // below drops the last.
    out.resize(written_before + (length + 2) / 3 * 4 + 1);
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written_before),
                        reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(length));
    out.resize(written_before + static_cast<std::size_t>(written));
  }
}

}  // namespace tallowen::crypto

namespace tallowen::crypto {

namespace {

// The value of every byte (-1 outside the alphabet), so that the loop over a
// large text reads one table.
constexpr std::array<std::int8_t, 256> value_table = [] {
  std::array<std::int8_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(text::base64_value(static_cast<char>(c)));
  return table;
}();

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
int value_of(char c) { return value_table[static_cast<unsigned char>(c)]; }

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  // An empty text passes and decodes to an empty string. For other texts this ensures that a full
  // group exists when padding is subtracted below.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (text.ends_with("==")) padding = 2;
  else if (text.ends_with('=')) padding = 1;

  std::string out;
  out.resize(text.size() / 4 * 3 - padding);
  const std::size_t whole_groups = text.size() / 4 - (padding > 0 ? 1 : 0);
  char* write = out.data();
  const char* read = text.data();
  for (std::size_t group = 0; group < whole_groups; ++group, read += 4) {
    const int a = value_of(read[0]), b = value_of(read[1]), c = value_of(read[2]), d = value_of(read[3]);
    // -1 has every bit set, so the OR is negative as soon as one value is; this also refuses a "="
    // before the last group.
    if ((a | b | c | d) < 0) return std::nullopt;
    const std::uint32_t bits = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                               (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
    *write++ = static_cast<char>(bits >> 16);
    *write++ = static_cast<char>((bits >> 8) & 0xFF);
    *write++ = static_cast<char>(bits & 0xFF);
  }
  if (padding > 0) {
    // The padded group: two characters and "==" (one byte), or three and "="
    // (two bytes); the bits beyond those bytes must be zero.
    const int a = value_of(read[0]), b = value_of(read[1]);
    const int c = padding == 1 ? value_of(read[2]) : 0;
    if ((a | b | c) < 0) return std::nullopt;
    // In "TQ==" the Q is 16, its low four bits are zero and the byte is 77; "TR==" would give the
    // same byte, so it is refused.
    if (padding == 2 && (b & 0x0F) != 0) return std::nullopt;
    if (padding == 1 && (c & 0x03) != 0) return std::nullopt;
    const std::uint32_t bits = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                               (static_cast<std::uint32_t>(c) << 6);
    *write++ = static_cast<char>(bits >> 16);
    if (padding == 1) *write++ = static_cast<char>((bits >> 8) & 0xFF);
  }
  return out;
}

// Reads exactly four characters. On refusal nothing is appended, and the count and padding flag
// stay as they were.
bool Base64Decoder::decode_group(const char* group, std::string& out) {
  if (padded_) return false;  // "=" only in the very last group
  std::size_t padding = 0;
  if (group[3] == '=') padding = group[2] == '=' ? 2 : 1;
  const int a = value_of(group[0]), b = value_of(group[1]);
  const int c = padding == 2 ? 0 : value_of(group[2]);
  const int d = padding > 0 ? 0 : value_of(group[3]);
  if ((a | b | c | d) < 0) return false;
  if (padding == 2 && (b & 0x0F) != 0) return false;
  if (padding == 1 && (c & 0x03) != 0) return false;
  const std::uint32_t bits = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                             (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
  out.push_back(static_cast<char>(bits >> 16));
  if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
  if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  decoded_ += 3 - padding;
  padded_ = padding > 0;
  return true;
}

bool Base64Decoder::feed(std::string_view piece, std::string& out) {
  // A failure is kept in valid_, so later pieces are refused too. Bytes decoded before the error
  // stay in `out`.
  if (!valid_) return false;
  out.reserve(out.size() + (held_size_ + piece.size()) / 4 * 3);
  // Completes the held group first: with "TW" held, the piece "FuTWFu" gives up "Fu" and the rest
  // starts on a group boundary.
  while (!piece.empty() && held_size_ > 0 && held_size_ < 4) {
    held_[held_size_++] = piece.front();
    piece.remove_prefix(1);
    if (held_size_ == 4) {
      held_size_ = 0;
      if (!decode_group(held_, out)) return valid_ = false;
    }
  }
  while (piece.size() >= 4) {
    // Whole groups without padding go through the plain loop.
    if (!padded_ && piece[3] != '=') {
      const int a = value_of(piece[0]), b = value_of(piece[1]), c = value_of(piece[2]), d = value_of(piece[3]);
      if ((a | b | c | d) < 0) return valid_ = false;
      const std::uint32_t bits = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                                 (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
      const char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>((bits >> 8) & 0xFF),
                             static_cast<char>(bits & 0xFF)};
      out.append(bytes, 3);
      decoded_ += 3;
    } else if (!decode_group(piece.data(), out)) {
      return valid_ = false;
    }
    piece.remove_prefix(4);
  }
  // At most three characters remain, and if there are any, held_size_ is 0 here, so no more than
  // three are ever held between calls.
  for (char c : piece) held_[held_size_++] = c;
  return true;
}

}  // namespace tallowen::crypto
