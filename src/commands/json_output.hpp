#pragma once
// Writing command results as JSON: keys in fixed order, every key present,
// null for an absent value.
//
// A record is written from its field list: `json_fields` when it has one
// (explicit keys), else its row-reader `fields`, whose snake_case column
// names become camelCase keys. A type may instead provide
// `nlohmann::ordered_json to_json() const`.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/json_input.hpp"

namespace tallowen::cmd {

using OJson = nlohmann::ordered_json;

std::string camel_case(std::string_view snake);

using fields::OutputField;
using fields::out;

template <class T>
OJson to_json_value(const T& value);

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class V, class C, class A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};

// camelCase keys of a row-reader field list, computed once per record type.
template <class R>
const auto& camel_keys() {
  static const auto keys = std::apply(
      [](const auto&... f) { return std::array<std::string, sizeof...(f)>{camel_case(f.name)...}; }, R::fields);
  return keys;
}
}  // namespace detail

template <class T>
OJson to_json_value(const T& value) {
  if constexpr (std::is_same_v<T, OJson>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return OJson(std::string(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return OJson(value);
  } else if constexpr (std::is_integral_v<T>) {
    return OJson(static_cast<std::int64_t>(value));
  } else if constexpr (TextEnum<T>) {
    return OJson(std::string(enum_text(value)));
  } else if constexpr (detail::is_optional<T>::value) {
    return value ? to_json_value(*value) : OJson(nullptr);
  } else if constexpr (detail::is_vector<T>::value) {
    OJson arr = OJson::array();
    for (const auto& element : value) arr.push_back(to_json_value(element));
    return arr;
  } else if constexpr (detail::is_string_map<T>::value) {
    OJson obj = OJson::object();
    for (const auto& [k, v] : value) obj[k] = to_json_value(v);
    return obj;
  } else if constexpr (requires { value.to_json(); }) {
    return value.to_json();
  } else if constexpr (requires { T::json_fields; }) {
    OJson obj = OJson::object();
    std::apply([&](const auto&... f) { ((obj[std::string(f.key)] = to_json_value(value.*(f.member))), ...); },
               T::json_fields);
    return obj;
  } else if constexpr (requires { T::fields; }) {
    OJson obj = OJson::object();
    const auto& keys = detail::camel_keys<T>();
    std::size_t i = 0;
    std::apply([&](const auto&... f) { ((obj[keys[i++]] = to_json_value(value.*(f.member))), ...); }, T::fields);
    return obj;
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

// A paged list: {items, total, limit, offset}.
template <class T>
struct Page {
  std::vector<T> items;
  std::int64_t total = 0;
  std::int64_t limit = 0;
  std::int64_t offset = 0;
  static constexpr auto json_fields = std::make_tuple(out("items", &Page::items), out("total", &Page::total),
                                                      out("limit", &Page::limit), out("offset", &Page::offset));
};

}  // namespace tallowen::cmd
