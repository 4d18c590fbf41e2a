#include "domain/money/currency.hpp"

#include <array>
#include <cstddef>

namespace tallowen::money {

namespace {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

struct Exponent {
  std::string_view code;
  int digits;
};

constexpr std::array<Exponent, 7> kExponents{{
    {"BHD", 3},
    {"JOD", 3},
    {"KWD", 3},
    {"OMR", 3},
    {"TND", 3},
    {"JPY", 0},
    {"KRW", 0},
}};

constexpr int kDefaultExponent = 2;

// The Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length in bytes of the white-space character that starts `text` at `pos`,
// or 0 when the character there is not white space (or not valid UTF-8).
// Every white-space character is at most three bytes long.
std::size_t white_space_length_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
  if ((b0 & 0xE0) == 0xC0 && left >= 2 && (byte(pos + 1) & 0xC0) == 0x80) {
    const char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    return c >= 0x80 && is_white_space(c) ? 2 : 0;
  }
  if ((b0 & 0xF0) == 0xE0 && left >= 3 && (byte(pos + 1) & 0xC0) == 0x80 && (byte(pos + 2) & 0xC0) == 0x80) {
    const char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (static_cast<char32_t>(byte(pos + 1) & 0x3F) << 6) |
                       (byte(pos + 2) & 0x3F);
    return c >= 0x800 && is_white_space(c) ? 3 : 0;
  }
  return 0;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = white_space_length_at(text, 0);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Step back to the first byte of the last character (at most three bytes
    // matter here).
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::size_t n = white_space_length_at(text, start);
    if (n == 0 || start + n != text.size()) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace

int currency_exponent(std::string_view code) {
  if (code.size() != 3) return kDefaultExponent;
  for (const Exponent& entry : kExponents) {
    if (ascii_upper(code[0]) == entry.code[0] && ascii_upper(code[1]) == entry.code[1] &&
        ascii_upper(code[2]) == entry.code[2]) {
      return entry.digits;
    }
  }
  return kDefaultExponent;
}

Result<std::string> normalize_currency_code(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.size() != 3) return fail(AppError::validation("currencyCode", "Use a three-letter ISO currency code."));
  std::string code(trimmed);
  for (char& c : code) {
    c = ascii_upper(c);
    if (c < 'A' || c > 'Z') return fail(AppError::validation("currencyCode", "Use a three-letter ISO currency code."));
  }
  return code;
}

}  // namespace tallowen::money
