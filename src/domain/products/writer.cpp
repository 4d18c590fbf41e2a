/*
 * Turns product records into JSON in two ways, both driven by each record's R::fields tuple. For
 * text, write_record and write call each other down through nested records, and append to the
 * caller's buffer; for a value tree, record_to_value and to_value recurse over the same fields and
 * return Json. Members that are already Json pass through write_json_value, which walks the tree
 * at run time. Every string ends in write_escaped, whose callers must first reserve exactly the
 * room that the matching size function counted, from the same replacement table. The tables are
 * filled once and then only read, so threads can share them.
 */
#include "domain/products/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "domain/products/field_kinds.hpp"

namespace tallowen::products {

namespace {

// "0" to "255", for picture bytes.
struct ByteTexts {
  // Three digits at most (255) fit in the four places; no terminator is stored, so the length must
  // come from size.
  std::array<std::array<char, 4>, 256> text{};
  std::array<std::uint8_t, 256> size{};
  ByteTexts() {
    for (unsigned i = 0; i < 256; ++i) {
      auto [end, ec] = std::to_chars(text[i].data(), text[i].data() + 4, i);
      size[i] = static_cast<std::uint8_t>(end - text[i].data());
    }
  }
};
const ByteTexts byte_texts;

template <class I>
void write_integer(I value, std::string& out) {
  // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters,
  // so to_chars cannot run out of room and ec needs no check.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void write_double(double value, std::string& out) {
  // JSON has no form for NaN or the infinities, and to_chars would write them as words.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[40];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  // 3.0 comes from to_chars as "3" and gets ".0", so a reader still sees a floating-point number;
  // 0.5 and 1e+30 already show it and stay as they are.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Declared ahead because write_record calls it while its body calls write_record; for a
// std::string member, argument-dependent lookup would not find a later declaration in this
// namespace.
template <class T>
void write(const T& value, std::string& out);

// What stands before each member of an R: `{"key":` for the first, then
// `,"key":`.
template <class R>
const auto& member_openings() {
  // Built once per record type on first use, then shared by every record of that type. The keys
  // are inserted without escaping, so a field's key must not contain characters that JSON escapes.
  static const auto openings = std::apply(
      [](const auto&... f) {
        // Counting this way relies on braced initialisers being evaluated from left to right,
        // which gives the opening brace to the first field.
        std::size_t index = 0;
        return std::array<std::string, sizeof...(f)>{
            (std::string(index++ == 0 ? "{\"" : ",\"") + std::string(f.key()) + "\":")...};
      },
      R::fields);
  return openings;
}

template <class R>
void write_record(const R& record, std::string& out) {
  // The opening brace is part of the first member's text, so a record without fields would
  // otherwise come out as a lone closing brace.
  if constexpr (std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>> == 0) {
    out += "{}";
  } else {
    const auto& openings = member_openings<R>();
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            // The comma fold visits the fields in tuple order, the same order the openings were
            // built in; that keeps each key beside its own value.
            out += openings[index++];
            write(record.*(field.member), out);
          };
          (one(f), ...);
        },
        R::fields);
    out += '}';
  }
}

// Chooses the form at compile time by the exact member type. A member of a type not listed, such
// as a plain double, stops the build at the static_assert instead of being written in some
// converted form.
template <class T>
void write(const T& value, std::string& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    write_json_string(value, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    // A vector of bytes reaches this branch once per element, so the digits are copied from the
    // table rather than formatted each time.
    out.append(byte_texts.text[value].data(), byte_texts.size[value]);
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
    write_integer(value, out);
  } else if constexpr (std::is_same_v<T, Json>) {
    write_json_value(value, out);
  } else if constexpr (kinds::is_optional_v<T>) {
    if (value) write(*value, out);
    else out += "null";
  } else if constexpr (std::is_same_v<T, VariableMap>) {
    out += '{';
    bool first = true;
    for (const auto& [key, variable] : value) {
      if (!first) out += ',';
      first = false;
      write_json_string(key, out);
      out += ':';
      write_record(variable, out);
    }
    out += '}';
  } else if constexpr (kinds::is_vector_v<T>) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      write(element, out);
    }
    out += ']';
  } else if constexpr (kinds::is_record_v<T>) {
    write_record(value, out);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

template <class T>
Json to_value(const T& value);

// Builds the tree counterpart of write_record; a field added to R::fields appears in both without
// further code.
template <class R>
Json record_to_value(const R& record) {
  Json object = Json::object();
  std::apply([&](const auto&... f) { ((object[std::string(f.key())] = to_value(record.*(f.member))), ...); },
             R::fields);
  return object;
}

template <class T>
Json to_value(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                std::is_same_v<T, std::uint64_t> || std::is_same_v<T, Json>) {
    return Json(value);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return Json(static_cast<std::uint64_t>(value));
  } else if constexpr (kinds::is_optional_v<T>) {
    return value ? to_value(*value) : Json(nullptr);
  } else if constexpr (std::is_same_v<T, VariableMap>) {
    Json object = Json::object();
    for (const auto& [key, variable] : value) object[key] = record_to_value(variable);
    return object;
  } else if constexpr (kinds::is_vector_v<T>) {
    Json array = Json::array();
    // Reserves the underlying array so that push_back does not reallocate while a long list is
    // filled.
    array.get_ref<Json::array_t&>().reserve(value.size());
    for (const auto& element : value) array.push_back(to_value(element));
    return array;
  } else if constexpr (kinds::is_record_v<T>) {
    return record_to_value(value);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

constexpr char hex_digits[] = "0123456789abcdef";

// What a byte becomes inside a JSON string: its bytes, then their count in
// the last place (8 bytes in all, copied at once).
struct Replacement {
  char bytes[7];
  std::uint8_t size;
};
// write_escaped copies the whole struct and tests for this much room, so padding or a larger
// member would change how far each copy reaches.
static_assert(sizeof(Replacement) == 8);

constexpr std::array<Replacement, 256> replacements(bool double_quotes) {
  std::array<Replacement, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    Replacement& r = table[c];
    const auto put = [&](std::string_view bytes) {
      for (const char b : bytes) r.bytes[r.size++] = b;
    };
    switch (c) {
      case '"': put(double_quotes ? "\\\"\\\"" : "\\\""); break;
      case '\\': put("\\\\"); break;
      case '\b': put("\\b"); break;
      case '\t': put("\\t"); break;
      case '\n': put("\\n"); break;
      case '\f': put("\\f"); break;
      case '\r': put("\\r"); break;
      default:
        if (c < 0x20) {
          put("\\u00");
          r.bytes[r.size++] = hex_digits[c >> 4];
          r.bytes[r.size++] = hex_digits[c & 0xF];
        } else {
          // Bytes from 0x80 up also land here, so multi-byte UTF-8 sequences pass through
          // unchanged.
          r.bytes[r.size++] = static_cast<char>(c);
        }
    }
  }
  return table;
}
constexpr std::array<Replacement, 256> escapes = replacements(false);
constexpr std::array<Replacement, 256> doubled_escapes = replacements(true);  // quotation marks twice

}  // namespace

// Starts at 2 for the surrounding quotation marks. The cast matters where char is signed: a byte
// such as 0xC3 would otherwise give a negative index.
std::size_t json_string_size(std::string_view text) {
  std::size_t size = 2;
  for (const char c : text) size += escapes[static_cast<unsigned char>(c)].size;
  return size;
}

namespace {

// The escaped bytes of `text` written from `p` on (each quotation mark
// twice with `double_quotes`), where the room ends at `limit`; answers the
// end. Each byte's replacement is copied whole while there are 8 bytes of
// room (the bytes past it are written over next), without a branch per
// byte; the last ones byte by byte.
char* write_escaped(std::string_view text, bool plain, bool double_quotes, char* p, const char* limit) {
  // The caller sets plain only when the measured size equals the text's length, meaning each byte
  // is its own replacement and one copy does.
  if (plain) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  const std::array<Replacement, 256>& table = double_quotes ? doubled_escapes : escapes;
  const char* s = text.data();
  const char* const end = s + text.size();
  // Traced for a, newline, b to h from write_json_string: 11 bytes of room remain after the
  // opening mark, the closing one included. The loop takes a (11 left), the newline (10) and b
  // (8), then leaves c to h, with 7 left, to the next loop.
  for (; s != end && limit - p >= static_cast<std::ptrdiff_t>(sizeof(Replacement)); ++s) {
    const Replacement& r = table[static_cast<unsigned char>(*s)];
    std::memcpy(p, &r, sizeof r);
    p += r.size;
  }
  // Copies only the counted bytes, so it stays within the limit provided the caller's room covers
  // the full escaped size.
  for (; s != end; ++s) {
    const Replacement& r = table[static_cast<unsigned char>(*s)];
    std::memcpy(p, r.bytes, r.size);
    p += r.size;
  }
  return p;
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  // Measured first, then written in place: long texts (a whole file) are
  // neither grown step by step nor appended to escape by escape.
  const std::size_t size = json_string_size(text);
  const std::size_t at = out.size();
  // Keeps the bytes already in out and skips zero-filling the new ones. The string may reallocate
  // here, so text must not view out itself.
  out.resize_and_overwrite(at + size, [&](char* buffer, std::size_t) {
    char* p = buffer + at;
    *p++ = '"';
    // The limit includes the place of the closing mark; a wide copy may spill over it, which is
    // harmless because the mark is written afterwards.
    p = write_escaped(text, size == text.size() + 2, false, p, buffer + at + size);
    *p++ = '"';
    return static_cast<std::size_t>(p - buffer);
  });
}

std::size_t json_string_body_size(std::string_view text, bool double_quotes) {
  std::size_t size = 0;
  const std::array<Replacement, 256>& table = double_quotes ? doubled_escapes : escapes;
  for (const char c : text) size += table[static_cast<unsigned char>(c)].size;
  return size;
}

char* write_json_string_body_at(std::string_view text, bool double_quotes, char* at, const char* limit) {
  // Passes plain as false because nothing was measured here; the table gives the same bytes for
  // text without escapes.
  return write_escaped(text, false, double_quotes, at, limit);
}

void write_json_string_body(std::string_view text, std::string& out, bool double_quotes) {
  const std::size_t size = json_string_body_size(text, double_quotes);
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + size, [&](char* buffer, std::size_t) {
    return static_cast<std::size_t>(
        write_escaped(text, size == text.size(), double_quotes, buffer + at, buffer + at + size) - buffer);
  });
}

// Recurses once per nesting level, so stack use grows with the depth of the value.
void write_json_value(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: write_integer(value.get<std::int64_t>(), out); return;
    // Kept apart from the signed case so that values above 9223372036854775807 are not turned
    // negative.
    case Json::value_t::number_unsigned: write_integer(value.get<std::uint64_t>(), out); return;
    case Json::value_t::number_float: write_double(value.get<double>(), out); return;
    case Json::value_t::string: write_json_string(value.get_ref<const std::string&>(), out); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        write_json_value(element, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        write_json_string(key, out);
        out += ':';
        write_json_value(member, out);
      }
      out += '}';
      return;
    }
    // Takes null, and also the library's binary and discarded kinds, which have no JSON text.
    default: out += "null"; return;
  }
}

void serialize_entry(const Entry& entry, std::string& out) { write_record(entry, out); }
void serialize_product(const Product& product, std::string& out) { write_record(product, out); }
void serialize_snapshot(const Snapshot& snapshot, std::string& out) { write_record(snapshot, out); }

std::string entry_text(const Entry& entry) {
  std::string out;
  serialize_entry(entry, out);
  return out;
}

std::string product_text(const Product& product) {
  std::string out;
  serialize_product(product, out);
  return out;
}

Json product_to_value(const Product& product) { return record_to_value(product); }
Json variable_to_value(const Variable& variable) { return record_to_value(variable); }
Json price_list_to_value(const PriceList& price_list) { return record_to_value(price_list); }
Json conversion_to_value(const Conversion& conversion) { return record_to_value(conversion); }
Json unit_to_value(const Unit& unit) { return record_to_value(unit); }
Json tax_to_value(const Tax& tax) { return record_to_value(tax); }

}  // namespace tallowen::products
