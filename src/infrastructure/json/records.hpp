#pragma once
// Reading and writing records as JSON: the one reader and writer of every
// JSON the program handles (command arguments and results, stored JSON
// texts, answers of outside services, configuration).
//
// A record lists its fields once (domain/record_fields.hpp). Reading:
// - a record is read from an object by exact key, or from an array holding
//   its values in field order (fields that may be left out may be missing at
//   the end of the array); unknown keys are skipped;
// - a record may declare `refuse_unknown_keys` (an unknown key is refused),
//   `refuse_duplicate_keys` (an object of its own that repeats a key is
//   refused) and `object_form_only` (the array form is refused);
// - integers are signed 64-bit JSON integers, never written with a fraction
//   or an exponent; text is a JSON string; booleans are true and false;
// - an enumeration (a type with EnumTexts) is its exact text or a one-key
//   object whose value is null; a fields::TextOf<E> is any text;
// - std::optional is null or absent for no value; std::vector is an array;
//   std::map<std::string, T> is an object of free keys whose values are all
//   of type T (a text map; its entries keep no order);
// A reading failure is a ReadError whose message names the key at fault
// ("`lines`: `quantityScale`: invalid type: ..."). Pure functions; no state.
//
// Writing: keys in field order, every key present, null for no value; a
// std::variant is written as the alternative it holds; a type with
// `OJson to_json_value() const` writes itself.
//
// Whole texts (stored JSON, service answers, configuration) are read with
// read_text, which parses strictly (one value, nothing after it, nesting
// bounded) and by default refuses a byte-order mark and a repeated key
// anywhere in the text.

#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::json {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

using fields::EnumTexts;
using fields::enum_text;
using fields::FieldRecord;
using fields::Presence;
using fields::TextEnum;

// Which objects of the parsed text repeated a key (JSON pointers, as found
// while parsing), for records that refuse repeated keys.
struct ReadContext {
  const std::set<std::string>* duplicate_key_objects = nullptr;
};

// Where a value sits in the text, built up only as deep as the reader goes
// and turned into a JSON pointer only when needed.
struct Path {
  const Path* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;
  bool is_index = false;

  Path child(std::string_view k) const { return Path{this, k, 0, false}; }
  Path child(std::size_t i) const { return Path{this, {}, i, true}; }
  std::string pointer() const;
};

// A reading failure: the reader's message.
struct ReadError {
  std::string message;
};

// A value quoted in a reading failure: at most its first 64 bytes (cut on a
// character boundary), followed by "..." when cut, so that a failure never
// repeats a large argument.
std::string echoed_text(std::string_view text);

std::string json_type_name(const Json& value);
ReadError type_error(const Json& found, std::string_view expected);
// "`a`", "`a` or `b`", "one of `a`, `b` or `c`".
std::string accepted_texts(const std::vector<std::string_view>& texts);

// --- readers for each value type ---------------------------------------

std::optional<ReadError> read_value(const Json& json, std::string& out, const ReadContext&, const Path&);
std::optional<ReadError> read_value(const Json& json, std::int64_t& out, const ReadContext&, const Path&);
std::optional<ReadError> read_value(const Json& json, bool& out, const ReadContext&, const Path&);

template <class E>
  requires TextEnum<E>
std::optional<ReadError> read_value(const Json& json, E& out, const ReadContext&, const Path&);
template <class E>
  requires TextEnum<E>
std::optional<ReadError> read_value(const Json& json, fields::TextOf<E>& out, const ReadContext& ctx,
                                    const Path& path);
template <class T>
std::optional<ReadError> read_value(const Json& json, std::optional<T>& out, const ReadContext& ctx,
                                    const Path& path);
template <class T>
std::optional<ReadError> read_value(const Json& json, std::vector<T>& out, const ReadContext& ctx,
                                    const Path& path);
template <class T>
std::optional<ReadError> read_value(const Json& json, std::map<std::string, T>& out, const ReadContext& ctx,
                                    const Path& path);
template <FieldRecord R>
std::optional<ReadError> read_value(const Json& json, R& out, const ReadContext& ctx, const Path& path);

template <class E>
  requires TextEnum<E>
std::optional<ReadError> read_value(const Json& json, E& out, const ReadContext&, const Path&) {
  auto match = [&](std::string_view text) -> bool {
    const auto value = fields::enum_from_text<E>(text);
    if (value) out = *value;
    return value.has_value();
  };
  auto unknown = [&](std::string_view text) {
    std::vector<std::string_view> texts;
    for (const auto& entry : EnumTexts<E>::values) texts.push_back(entry.first);
    return ReadError{"unknown variant `" + echoed_text(text) + "`, expected " + accepted_texts(texts)};
  };
  if (json.is_string()) {
    const auto& text = json.get_ref<const std::string&>();
    if (!match(text)) return unknown(text);
    return std::nullopt;
  }
  if (json.is_object()) {
    if (json.size() != 1) return ReadError{"expected an object with exactly one variant key"};
    auto it = json.begin();
    if (!it.value().is_null()) return ReadError{"expected null as the value of variant `" + echoed_text(it.key()) + "`"};
    if (!match(it.key())) return unknown(it.key());
    return std::nullopt;
  }
  return type_error(json, "a variant text");
}

// Any text, as std::string is read: its use case checks it against E's texts.
template <class E>
  requires TextEnum<E>
std::optional<ReadError> read_value(const Json& json, fields::TextOf<E>& out, const ReadContext& ctx,
                                    const Path& path) {
  return read_value(json, out.text, ctx, path);
}

template <class T>
std::optional<ReadError> read_value(const Json& json, std::optional<T>& out, const ReadContext& ctx,
                                    const Path& path) {
  if (json.is_null()) {
    out.reset();
    return std::nullopt;
  }
  T value{};
  if (auto err = read_value(json, value, ctx, path)) return err;
  out = std::move(value);
  return std::nullopt;
}

template <class T>
std::optional<ReadError> read_value(const Json& json, std::vector<T>& out, const ReadContext& ctx,
                                    const Path& path) {
  if (!json.is_array()) return type_error(json, "a sequence");
  out.clear();
  out.reserve(json.size());
  std::size_t index = 0;
  for (const auto& element : json) {
    T value{};
    if (auto err = read_value(element, value, ctx, path.child(index))) return err;
    out.push_back(std::move(value));
    ++index;
  }
  return std::nullopt;
}

template <class T>
std::optional<ReadError> read_value(const Json& json, std::map<std::string, T>& out, const ReadContext& ctx,
                                    const Path& path) {
  if (!json.is_object()) return type_error(json, "a map");
  out.clear();
  for (auto it = json.begin(); it != json.end(); ++it) {
    T value{};
    if (auto err = read_value(it.value(), value, ctx, path.child(it.key()))) return err;
    out.insert_or_assign(it.key(), std::move(value));
  }
  return std::nullopt;
}

namespace detail {

template <class R>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;

template <class R>
constexpr bool refuses_unknown_keys() {
  if constexpr (requires { R::refuse_unknown_keys; }) return R::refuse_unknown_keys;
  else return false;
}
template <class R>
constexpr bool refuses_duplicate_keys() {
  if constexpr (requires { R::refuse_duplicate_keys; }) return R::refuse_duplicate_keys;
  else return false;
}
template <class R>
constexpr bool object_form_only() {
  if constexpr (requires { R::object_form_only; }) return R::object_form_only;
  else return false;
}

// The shortest array form: every field after the last one that may not be
// left out may be missing.
template <class R>
constexpr std::size_t minimum_array_length() {
  std::size_t minimum = 0;
  std::size_t index = 0;
  std::apply([&](const auto&... f) { ((++index, minimum = f.presence == Presence::Defaulted ? minimum : index), ...); },
             R::fields);
  return minimum;
}

inline ReadError at_key(std::string_view key, const ReadError& inner) {
  return ReadError{"`" + std::string(key) + "`: " + inner.message};
}

}  // namespace detail

template <FieldRecord R>
std::optional<ReadError> read_value(const Json& json, R& out, const ReadContext& ctx, const Path& path) {
  constexpr std::size_t count = detail::field_count<R>;
  constexpr std::string_view name = fields::record_name_of<R>();
  std::optional<ReadError> error;

  if (json.is_object()) {
    if constexpr (detail::refuses_duplicate_keys<R>()) {
      if (ctx.duplicate_key_objects && !ctx.duplicate_key_objects->empty() &&
          ctx.duplicate_key_objects->contains(path.pointer()))
        return ReadError{"duplicate key in " + std::string(name)};
    }
    std::array<bool, count> seen{};
    for (auto it = json.begin(); it != json.end() && !error; ++it) {
      bool known = false;
      std::size_t index = 0;
      std::apply(
          [&](const auto&... f) {
            auto one = [&](const auto& field) {
              if (!known && field.key() == it.key()) {
                known = true;
                seen[index] = true;
                if (auto err = read_value(it.value(), out.*(field.member), ctx, path.child(field.key())))
                  error = detail::at_key(field.key(), *err);
              }
              ++index;
            };
            (one(f), ...);
          },
          R::fields);
      if constexpr (detail::refuses_unknown_keys<R>()) {
        if (!known && !error) error = ReadError{"unknown field `" + it.key() + "`"};
      }
    }
    if (error) return error;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            if (!error && !seen[index] && field.presence == Presence::Required)
              error = ReadError{"missing field `" + std::string(field.key()) + "`"};
            ++index;
          };
          (one(f), ...);
        },
        R::fields);
    return error;
  }

  if (json.is_array() && !detail::object_form_only<R>()) {
    constexpr std::size_t minimum = detail::minimum_array_length<R>();
    if (json.size() < minimum || json.size() > count)
      return ReadError{"invalid length " + std::to_string(json.size()) + ", expected " + std::string(name) + " with " +
                       std::to_string(count) + " elements"};
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            if (!error && index < json.size()) {
              if (auto err = read_value(json[index], out.*(field.member), ctx, path.child(index)))
                error = detail::at_key(field.key(), *err);
            }
            ++index;
          };
          (one(f), ...);
        },
        R::fields);
    return error;
  }

  return type_error(json, "struct " + std::string(name));
}

// --- whole texts ---------------------------------------------------------

struct TextRules {
  bool refuse_repeated_keys = true;
  bool refuse_byte_order_mark = true;
  int max_depth = max_json_depth;
};

// Parses a whole text and reads it as T; the reason as text on failure.
template <class T>
std::expected<T, std::string> read_text(std::string_view text, const TextRules& rules = {}) {
  if (rules.refuse_byte_order_mark && text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(std::string("unexpected byte-order mark"));
  const ParsedJson document = TRY(parse_strict(text, rules.max_depth));
  if (rules.refuse_repeated_keys && !document.duplicate_key_objects.empty())
    return std::unexpected(std::string("duplicate key"));
  T value{};
  const ReadContext ctx{&document.duplicate_key_objects};
  if (auto err = read_value(document.value, value, ctx, Path{})) return std::unexpected(std::move(err->message));
  return value;
}

// --- writing -------------------------------------------------------------

namespace detail {
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class V, class C, class A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};
}  // namespace detail

template <class T>
OJson to_json_value(const T& value) {
  if constexpr (std::is_same_v<T, OJson>) {
    return value;
  } else if constexpr (std::is_same_v<T, Json>) {
    return OJson(value);
  } else if constexpr (requires { { value.to_json_value() } -> std::same_as<OJson>; }) {
    return value.to_json_value();
  } else if constexpr (detail::is_variant<T>::value) {
    return std::visit([](const auto& held) { return to_json_value(held); }, value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return OJson(std::string(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return OJson(value);
  } else if constexpr (std::is_integral_v<T>) {
    return OJson(static_cast<std::int64_t>(value));
  } else if constexpr (TextEnum<T>) {
    return OJson(std::string(enum_text(value)));
  } else if constexpr (fields::is_optional_v<T>) {
    return value ? to_json_value(*value) : OJson(nullptr);
  } else if constexpr (detail::is_vector<T>::value) {
    OJson arr = OJson::array();
    for (const auto& element : value) arr.push_back(to_json_value(element));
    return arr;
  } else if constexpr (detail::is_string_map<T>::value) {
    OJson obj = OJson::object();
    for (const auto& [k, v] : value) obj[k] = to_json_value(v);
    return obj;
  } else if constexpr (FieldRecord<T>) {
    OJson obj = OJson::object();
    std::apply([&](const auto&... f) { ((obj[std::string(f.key())] = to_json_value(value.*(f.member))), ...); },
               T::fields);
    return obj;
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

namespace detail {
// Appends the JSON string of `text`, byte for byte as the JSON library
// writes it (control characters escaped, other characters as they are; text
// that is not UTF-8 throws the library's error).
void append_json_string(std::string& out, std::string_view text);
void append_json_integer(std::string& out, std::int64_t value);

// The keys of a record, all different: a record's JSON object holds each
// key once.
template <class T>
consteval bool keys_are_distinct() {
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(T::fields)>>;
  std::array<std::string_view, count> keys{};
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((keys[i++] = f.key()), ...); }, T::fields);
  for (std::size_t a = 0; a < count; ++a)
    for (std::size_t b = a + 1; b < count; ++b)
      if (keys[a] == keys[b]) return false;
  return true;
}
}  // namespace detail

// Appends the JSON text of a value: the same text as
// to_json_value(value).dump(), written straight from the value without
// building the JSON tree first.
template <class T>
void append_json(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, OJson> || std::is_same_v<T, Json> ||
                requires { { value.to_json_value() } -> std::same_as<OJson>; }) {
    out += to_json_value(value).dump();
  } else if constexpr (detail::is_variant<T>::value) {
    std::visit([&](const auto& held) { append_json(out, held); }, value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    detail::append_json_string(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    detail::append_json_integer(out, static_cast<std::int64_t>(value));
  } else if constexpr (TextEnum<T>) {
    detail::append_json_string(out, enum_text(value));
  } else if constexpr (fields::is_optional_v<T>) {
    if (value) append_json(out, *value);
    else out += "null";
  } else if constexpr (detail::is_vector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      append_json(out, element);
    }
    out += ']';
  } else if constexpr (detail::is_string_map<T>::value) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : value) {
      if (!first) out += ',';
      first = false;
      detail::append_json_string(out, k);
      out += ':';
      append_json(out, v);
    }
    out += '}';
  } else if constexpr (FieldRecord<T>) {
    static_assert(detail::keys_are_distinct<T>(), "two fields of a record under one JSON key");
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& field) {
            if (!first) out += ',';
            first = false;
            detail::append_json_string(out, field.key());
            out += ':';
            append_json(out, value.*(field.member));
          };
          (one(f), ...);
        },
        T::fields);
    out += '}';
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

// Appends the indented JSON text of a value: the same text as
// to_json_value(value).dump(2), its lines after the first indented by
// `indent` more spaces (as the value stands inside a larger one), written
// straight from the value without building the JSON tree first.
template <class T>
void append_json_pretty(std::string& out, const T& value, std::size_t indent = 0) {
  constexpr std::size_t step = 2;
  const auto new_line = [&](std::size_t spaces) {
    out += '\n';
    out.append(spaces, ' ');
  };
  if constexpr (std::is_same_v<T, OJson> || std::is_same_v<T, Json> ||
                requires { { value.to_json_value() } -> std::same_as<OJson>; }) {
    const std::string text = to_json_value(value).dump(static_cast<int>(step));
    for (const char c : text) {
      out += c;
      if (c == '\n') out.append(indent, ' ');  // a line break inside a text is always escaped
    }
  } else if constexpr (detail::is_variant<T>::value) {
    std::visit([&](const auto& held) { append_json_pretty(out, held, indent); }, value);
  } else if constexpr (fields::is_optional_v<T>) {
    if (value) append_json_pretty(out, *value, indent);
    else out += "null";
  } else if constexpr (detail::is_vector<T>::value) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      new_line(indent + step);
      append_json_pretty(out, element, indent + step);
    }
    new_line(indent);
    out += ']';
  } else if constexpr (detail::is_string_map<T>::value) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& [k, v] : value) {
      if (!first) out += ',';
      first = false;
      new_line(indent + step);
      detail::append_json_string(out, k);
      out += ": ";
      append_json_pretty(out, v, indent + step);
    }
    new_line(indent);
    out += '}';
  } else if constexpr (FieldRecord<T>) {
    static_assert(detail::keys_are_distinct<T>(), "two fields of a record under one JSON key");
    if constexpr (std::tuple_size_v<std::remove_cvref_t<decltype(T::fields)>> == 0) {
      out += "{}";
    } else {
      out += '{';
      bool first = true;
      std::apply(
          [&](const auto&... f) {
            auto one = [&](const auto& field) {
              if (!first) out += ',';
              first = false;
              new_line(indent + step);
              detail::append_json_string(out, field.key());
              out += ": ";
              append_json_pretty(out, value.*(field.member), indent + step);
            };
            (one(f), ...);
          },
          T::fields);
      new_line(indent);
      out += '}';
    }
  } else {
    append_json(out, value);  // a text, number, boolean or enumeration: the same as compact
  }
}

// The JSON text of a value.
template <class T>
std::string write_text(const T& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace tallowen::json
