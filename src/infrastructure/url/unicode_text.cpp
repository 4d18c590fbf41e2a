/*
 * Decodes UTF-8 strictly, and validates and trims text with the same decoder. decode_utf8 gives up
 * the whole text at the first bad sequence, whereas trim_unicode_white_space just stops there and
 * keeps the bytes, returning a view into the caller's text.
 */
#include "infrastructure/url/unicode_text.hpp"

namespace tallowen::url {

namespace {

// Decodes one code point at `i`, advancing it; nothing for invalid UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i) {
  // `i` must lie inside the text; it moves only on success.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t length;
  char32_t value;
  char32_t minimum;
  // The lead byte gives the length, the first payload bits and the smallest value that needs that
  // length.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  // C0 80 would give 0, below its minimum of 0x80, and is refused as overlong.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  i += length;
  return value;
}

}  // namespace

bool valid_utf8(std::string_view text) { return decode_utf8(text).has_value(); }

std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  // A code point takes at least one byte, so this is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = next_code_point(text, i);
    if (!c) return std::nullopt;
    out.push_back(*c);
  }
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string_view trim_unicode_white_space(std::string_view text) {
  // Leading: decode forward.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    auto c = next_code_point(text, next);
    if (!c || !is_unicode_white_space(*c)) break;
    begin = next;
  }
  // Trailing: step back over continuation bytes to each code point's start.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    auto c = next_code_point(text, probe);
    // The probe check catches stray continuation bytes: in a space followed by byte 80, the space
    // decodes but ends before `end`, so nothing is cut.
    if (!c || probe != end || !is_unicode_white_space(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tallowen::url
