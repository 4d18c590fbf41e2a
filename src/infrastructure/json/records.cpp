/*
 * Supplies the non-template parts under the record templates: the readers for text, integers and
 * booleans, the wording of failures, and the writers for strings and integers. A reader returns
 * nothing on success and sets its output only then; on a mismatch it returns a message built from
 * json_type_name. The string writer picks the cheapest route that still yields the JSON library's
 * own text.
 */
#include "infrastructure/json/records.hpp"

#include "domain/products/writer.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tallowen::json {

std::string echoed_text(std::string_view text) {
  constexpr std::size_t limit = 64;
  if (text.size() <= limit) return std::string(text);
  // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut moves
  // back, so a three-byte character at bytes 63 to 65 is dropped whole and 63 bytes remain.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

std::string json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string \"" + echoed_text(value.get_ref<const std::string&>()) + "\"";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    default: return "value";
  }
}

// Recursion writes the parents first, so key "lines" then index 2 gives "/lines/2". The root gives
// an empty pointer, while an empty key below it still adds its "/". The result is looked up among
// the duplicate_key_objects, so both must use the same form and escaping.
std::string Path::pointer() const {
  std::string out = parent ? parent->pointer() : std::string();
  if (parent == nullptr && key.empty() && !is_index) return out;
  out += '/';
  out += is_index ? std::to_string(index) : escape_pointer_token(key);
  return out;
}

ReadError type_error(const Json& found, std::string_view expected) {
  return ReadError{"invalid type: " + json_type_name(found) + ", expected " + std::string(expected)};
}

std::string accepted_texts(const std::vector<std::string_view>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += i + 1 == texts.size() ? " or " : ", ";
    out += "`" + std::string(texts[i]) + "`";
  }
  return out.empty() ? "nothing" : (texts.size() == 1 ? out : "one of " + out);
}

std::optional<ReadError> read_value(const Json& json, std::string& out, const ReadContext&, const Path&) {
  if (!json.is_string()) return type_error(json, "a string");
  out = json.get_ref<const std::string&>();
  return std::nullopt;
}

std::optional<ReadError> read_value(const Json& json, std::int64_t& out, const ReadContext&, const Path&) {
  // The library counts unsigned numbers as integers too, so they are excluded here and get the
  // range check below. A number with a fraction, even 1.0, matches neither branch and is a type
  // error.
  if (json.is_number_integer() && !json.is_number_unsigned()) {
    out = json.get<std::int64_t>();
    return std::nullopt;
  }
  if (json.is_number_unsigned()) {
    const auto value = json.get<std::uint64_t>();
    // 9223372036854775807 is the largest value accepted; one more would turn negative in the cast.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return ReadError{"invalid value: integer `" + std::to_string(value) + "`, expected i64"};
    out = static_cast<std::int64_t>(value);
    return std::nullopt;
  }
  return type_error(json, "i64");
}

std::optional<ReadError> read_value(const Json& json, bool& out, const ReadContext&, const Path&) {
  if (!json.is_boolean()) return type_error(json, "a boolean");
  out = json.get<bool>();
  return std::nullopt;
}

namespace detail {

namespace {

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF): the text the JSON library writes unchanged.
bool is_well_formed_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    // The lead byte sets the length and may narrow the second byte. ED A0 80 would be the
    // surrogate U+D800, so after ED the second byte stops at 9F. C0 and C1 could only start
    // overlong forms and are refused, as are stray continuation bytes and F5 upwards.
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c == 0xE0) length = 3, low = 0xA0;
    else if (c == 0xED) length = 3, high = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) length = 3;
    else if (c == 0xF0) length = 4, low = 0x90;
    else if (c == 0xF4) length = 4, high = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) length = 4;
    else return false;
    // The remaining length is tested first, so p[1] is not read past the end when a character is
    // cut off.
    if (end - p < length || p[1] < low || p[1] > high) return false;
    for (int i = 2; i < length; ++i)
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    p += length;
  }
  return true;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  // Printable ASCII without a quote or a backslash (every key, most values)
  // is written as it is, in one pass.
  const bool plain = std::all_of(text.begin(), text.end(), [](char byte) {
    const auto c = static_cast<unsigned char>(byte);
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  });
  // Empty text counts as plain and becomes a pair of quotes.
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // Text that is not UTF-8 is left to the library, which refuses it.
  if (!is_well_formed_utf8(text)) {
    // dump throws before anything is appended, so out keeps its earlier content.
    out += OJson(std::string(text)).dump();
    return;
  }
  products::write_json_string(text, out);
}

void append_json_integer(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and its error code is not checked. No terminator is written; the end pointer bounds
  // the append.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace detail

}  // namespace tallowen::json
