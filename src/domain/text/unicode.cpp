/*
 * Reads UTF-8 by hand and turns to ICU just for lower-casing. decode_at is the place that judges
 * whether a sequence is well formed; the other functions step by the length it returns, which is 1
 * even for a bad byte, so their loops make progress. They differ in what a bad byte means:
 * valid_utf8 and decode_utf8 give up, count_characters counts it, holds_any passes over it,
 * trimming stops at it and lower_case copies it. No state is kept between calls.
 */
#include "domain/text/unicode.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace tallowen::text {

namespace {
constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

// pos must be below text.size(), since the first byte is read before the remaining length is
// looked at.
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t length = 0;
  char32_t code_point = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could start nothing but overlong forms, so the range begins at C2; they, stray
  // continuation bytes and F5 upwards fall to the last branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    code_point = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    code_point = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    code_point = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;   // no overlong forms
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }
  // The length test must come first, or byte(1) would read past the end of a cut-off sequence. The
  // refusal has length 1, so the caller looks at the following byte afresh.
  if (left < length || byte(1) < low || byte(1) > high) return {};
  // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) return {};
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  return {code_point, length, true};
}

// The caller must pass a scalar value: a surrogate would come out as three bytes that decode_at
// refuses. U+00E9 is written as C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Thirty-two, else eight ASCII bytes at a time: a long text (a whole
    // file) is mostly ASCII.
    if (text.size() - pos >= 32) {
      std::uint64_t words[4];
      // memcpy reads the bytes whatever their alignment. The words are then OR-ed, so one test
      // finds a set top bit among all 32 bytes, in either byte order.
      std::memcpy(words, text.data() + pos, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
        pos += sizeof words;
        continue;
      }
    }
    std::uint64_t eight = 0;
    if (text.size() - pos >= sizeof eight) {
      std::memcpy(&eight, text.data() + pos, sizeof eight);
      if ((eight & 0x8080808080808080ULL) == 0) {
        pos += sizeof eight;
        continue;
      }
    }
    // An ASCII byte is a character of its own.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded c = decode_at(text, pos);
    if (!c.valid) return false;
    pos += c.length;
  }
  return true;
}

std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  // A code point takes at least one byte, so the byte count is room enough.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded c = decode_at(text, pos);
    if (!c.valid) return std::nullopt;
    out.push_back(c.code_point);
    pos += c.length;
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_line_break(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool holds_any(std::string_view text, bool (*test)(char32_t)) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded c = decode_at(text, pos);
    // An invalid byte carries code point 0, so validity is tested first; otherwise it would pass
    // for NUL in a test such as is_control.
    if (c.valid && test(c.code_point)) return true;
    pos += c.length;
  }
  return false;
}

bool is_direction_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const Decoded first = decode_at(text, 0);
    if (!first.valid || !is_white_space(first.code_point)) break;
    text.remove_prefix(first.length);
  }
  while (!text.empty()) {
    // The last character starts at most three continuation bytes back.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const Decoded last = decode_at(text, start);
    // The decoded character must reach the end of the text. With a space followed by a stray 0x80,
    // start steps back to the space, whose length 1 leaves the stray byte uncovered, and trimming
    // stops.
    if (!last.valid || start + last.length != text.size() || !is_white_space(last.code_point)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_at(text, pos).length) ++count;
  return count;
}

// The parts are views into text. A closing separator gives a last empty part, as substr accepts a
// start equal to the size: "a,b," gives "a", "b" and "".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A run of well-formed characters goes through the case mapping whole, so
    // that context-dependent forms (a final sigma) come out right.
    std::size_t end = pos;
    while (end < text.size()) {
      const Decoded d = decode_at(text, end);
      if (!d.valid) break;
      end += d.length;
    }
    // An empty run means that the byte at pos is not well formed. It is copied unchanged, and it
    // also ends the context the case mapping sees.
    if (end == pos) {
      out.push_back(text[pos++]);
      continue;
    }
    const std::string_view run = text.substr(pos, end - pos);
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    // Without a buffer ICU just reports the length needed and sets an overflow error. The status
    // has to be reset before the next call, because ICU functions return at once when handed a
    // failure.
    u_strFromUTF8(nullptr, 0, &units, run.data(), static_cast<int32_t>(run.size()), &status);
    std::u16string source(static_cast<std::size_t>(units), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(source.data(), units, nullptr, run.data(), static_cast<int32_t>(run.size()), &status);
    // Eight spare units cover a few characters that grow, as U+0130 does from one unit to two. If
    // they do not suffice, ICU still reports the full length and the mapping runs again with that
    // room.
    std::u16string lowered(source.size() + 8, u'\0');
    status = U_ZERO_ERROR;
    int32_t lowered_units = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(),
                                         units, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.assign(static_cast<std::size_t>(lowered_units), u'\0');
      status = U_ZERO_ERROR;
      lowered_units = u_strToLower(lowered.data(), lowered_units, source.data(), units, "", &status);
    }
    int32_t bytes = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &bytes, lowered.data(), lowered_units, &status);
    const std::size_t at = out.size();
    // ICU writes straight behind the output of earlier runs. The room is exact, and the missing
    // terminator is a warning to ICU, not a failure.
    out.resize(at + static_cast<std::size_t>(bytes));
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data() + at, bytes, nullptr, lowered.data(), lowered_units, &status);
    pos = end;
  }
  return out;
}

}  // namespace tallowen::text
