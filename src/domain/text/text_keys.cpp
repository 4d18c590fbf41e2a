#include "domain/text/text_keys.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "domain/text/unicode.hpp"

namespace tallowen::text {

namespace {

constexpr char32_t hyphen_minus = 0x2D;

// The NFKD decomposition. The normaliser instance is ICU's process-wide
// singleton; it fails only when ICU's data is missing, in which case the
// text is used undecomposed.
icu::UnicodeString decompose(std::string_view text) {
  const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) return source;
  icu::UnicodeString out = nfkd->normalize(source, status);
  return U_FAILURE(status) ? source : out;
}

enum class Case { Upper, Lower };

// Appends the full case mapping of one character, taken on its own (so no
// context rule can apply), in the root locale.
void append_mapped(icu::UnicodeString& out, UChar32 c, Case mapping) {
  UChar source[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, c);
  UChar mapped[8];  // full mappings are at most three characters
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = mapping == Case::Upper ? u_strToUpper(mapped, 8, source, length, "", &status)
                                           : u_strToLower(mapped, 8, source, length, "", &status);
  if (U_FAILURE(status)) {
    out.append(c);
    return;
  }
  out.append(mapped, 0, n);
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Calls `each` with every code point of the text in order.
template <class F>
void for_each_code_point(const icu::UnicodeString& text, F each) {
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    each(c);
  }
}

// ASCII text is its own NFKD decomposition, and the full case mappings of
// its characters are the ASCII ones: its keys are made byte by byte.
bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The White_Space characters of ASCII (text::is_white_space).
bool is_ascii_white_space(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

}  // namespace

std::string normalize_sku_key(std::string_view text) {
  if (is_ascii(text)) {
    std::string key;
    key.reserve(text.size());
    for (const char c : text) {
      if (c == '-' || is_ascii_white_space(c)) continue;
      key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return key;
  }
  icu::UnicodeString key;
  for_each_code_point(decompose(text), [&](UChar32 c) {
    const auto cp = static_cast<char32_t>(c);
    if (cp == hyphen_minus || is_white_space(cp)) return;
    append_mapped(key, c, Case::Upper);
  });
  return to_utf8(key);
}

std::string normalize_search_text(std::string_view text) {
  if (is_ascii(text)) {
    std::string joined;
    joined.reserve(text.size());
    bool pending_space = false;
    for (const char c : text) {
      if (is_ascii_white_space(c)) {
        pending_space = !joined.empty();
        continue;
      }
      if (pending_space) joined.push_back(' ');
      pending_space = false;
      joined.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return joined;
  }
  icu::UnicodeString lowered;
  for_each_code_point(decompose(text), [&](UChar32 c) { append_mapped(lowered, c, Case::Lower); });
  icu::UnicodeString joined;
  bool pending_space = false;
  for_each_code_point(lowered, [&](UChar32 c) {
    if (is_white_space(static_cast<char32_t>(c))) {
      pending_space = !joined.isEmpty();
      return;
    }
    if (pending_space) joined.append(UChar(0x20));
    pending_space = false;
    joined.append(c);
  });
  return to_utf8(joined);
}

bool is_valid_gtin(std::string_view code) {
  int digits[14];
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < code.size();) {
    const Decoded c = decode_at(code, pos);
    pos += c.length;
    if (c.valid && (c.code_point == hyphen_minus || is_white_space(c.code_point))) continue;
    if (!c.valid || c.code_point < U'0' || c.code_point > U'9') return false;
    if (count == 14) return false;  // too many digits
    digits[count++] = static_cast<int>(c.code_point - U'0');
  }
  if (count != 8 && count != 12 && count != 13 && count != 14) return false;
  int sum = 0;
  // From the digit left of the check digit leftwards, weights 3, 1, 3, ...
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t from_right = count - 2 - i;
    sum += digits[i] * (from_right % 2 == 0 ? 3 : 1);
  }
  return (10 - sum % 10) % 10 == digits[count - 1];
}

}  // namespace tallowen::text
