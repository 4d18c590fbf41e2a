#pragma once
// The shape of a command's arguments and answer, taken from the C++ types the
// command is registered with: the page's contract (commands/contract_typescript.hpp
// writes it as TypeScript).
//
// Every type the shared JSON reader and writer handle has a shape:
// text (std::string, std::string_view), integer (any integral type but bool),
// boolean, null (a command answering void), unknown (raw JSON, and a type
// that reads itself), an enumeration (its texts, from EnumTexts), optional,
// list (std::vector), map (std::map with text keys) and record (a type with a
// field list: its fields by JSON key, each required, optional or defaulted,
// with the rule an input record declares beside it).
//
// A type that reads itself may name the records it carries whose fields
// declare rules, and a name for them:
//   static constexpr std::string_view carried_rules_name = "Product";
//   using carried_records = std::tuple<products::Product, products::SkuAction>;
// Its shape is unknown all the same; the contract writes those records'
// rules (and those of the records inside them) each under the name given in
// front of the record's own ("Product" and Values: "ProductValues"; a record
// whose name starts with it keeps its own).
//
// A shape is described on demand: the table stores one function pointer per
// type, so registering costs nothing and a record may contain itself.
// Pure; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "domain/record_fields.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::cmd::contract {

enum class Kind { Text, Integer, Boolean, Null, Unknown, Enum, Optional, List, Map, Record };

struct Shape;
using ShapeOf = const Shape& (*)();

struct FieldShape {
  std::string_view key;
  fields::Presence presence;
  ShapeOf shape;
  // What the field holds and its limit, as the input record declares it
  // (Unchecked where it declares none).
  fields::FieldRule rule{};
};

struct Shape {
  Kind kind = Kind::Unknown;
  // Records and enumerations: the C++ type's qualified name.
  std::string type_name;
  // Optional, list and map: the element's shape.
  ShapeOf element = nullptr;
  // Enumerations: the texts, in declaration order.
  std::vector<std::string_view> texts;
  // Records: the fields, in listed order.
  std::vector<FieldShape> fields;
  // A type that reads itself: the records it carries whose rules the
  // contract writes, and the name written in front of theirs.
  std::string_view carried_rules_name;
  std::vector<ShapeOf> carried_records;
};

// "tallowen::payments::PaymentDetail" for that type.
std::string qualified_name(const char* mangled);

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
concept ReadsItself = requires(const json::Json& value) { T::read_json(value); };
template <class T>
concept CarriesRules = requires {
  T::carried_rules_name;
  typename T::carried_records;
};
}  // namespace detail

template <class T>
const Shape& shape_of();

namespace detail {
template <class Tuple>
struct tuple_shapes;
template <class... R>
struct tuple_shapes<std::tuple<R...>> {
  static std::vector<ShapeOf> list() { return {&shape_of<R>...}; }
};
}  // namespace detail

template <class T>
Shape describe() {
  Shape s;
  if constexpr (std::is_void_v<T>) {
    s.kind = Kind::Null;
  } else if constexpr (std::is_same_v<T, json::OJson> || std::is_same_v<T, json::Json>) {
    s.kind = Kind::Unknown;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    s.kind = Kind::Text;
  } else if constexpr (std::is_same_v<T, bool>) {
    s.kind = Kind::Boolean;
  } else if constexpr (std::is_integral_v<T>) {
    s.kind = Kind::Integer;
  } else if constexpr (fields::TextEnum<T>) {
    s.kind = Kind::Enum;
    s.type_name = qualified_name(typeid(T).name());
    for (const auto& entry : fields::EnumTexts<T>::values) s.texts.push_back(entry.first);
  } else if constexpr (fields::is_optional_v<T>) {
    s.kind = Kind::Optional;
    s.element = &shape_of<typename T::value_type>;
  } else if constexpr (detail::is_vector<T>::value) {
    s.kind = Kind::List;
    s.element = &shape_of<typename T::value_type>;
  } else if constexpr (detail::is_string_map<T>::value) {
    s.kind = Kind::Map;
    s.element = &shape_of<typename T::mapped_type>;
  } else if constexpr (detail::ReadsItself<T>) {
    s.kind = Kind::Unknown;
    if constexpr (detail::CarriesRules<T>) {
      s.carried_rules_name = T::carried_rules_name;
      s.carried_records = detail::tuple_shapes<typename T::carried_records>::list();
    }
  } else if constexpr (fields::FieldRecord<T>) {
    s.kind = Kind::Record;
    s.type_name = qualified_name(typeid(T).name());
    std::apply(
        [&](const auto&... f) {
          (s.fields.push_back(FieldShape{
               f.key(), f.presence,
               &shape_of<std::remove_cvref_t<decltype(std::declval<const T&>().*(f.member))>>, f.rule}),
           ...);
        },
        T::fields);
  } else {
    static_assert(sizeof(T) == 0, "no contract shape for this type");
  }
  return s;
}

template <class T>
const Shape& shape_of() {
  static const Shape shape = describe<T>();
  return shape;
}

}  // namespace tallowen::cmd::contract
