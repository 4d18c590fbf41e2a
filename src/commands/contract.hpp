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
// with the rule an input record declares beside it; a text field naming an
// enumeration with .texts_of<E>() is shown as E). A plain argument that is a
// fields::TextOf<E> is shown as E.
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
// A std::variant is one of its alternatives' shapes (written as the one it
// holds).
//
// A request keyed by an action (one command whose argument names one of
// several actions, each with arguments and an answer of its own) is a type
// that reads itself and declares the member naming the action, the record
// of the members every action carries and its actions (fields::Action):
//   static constexpr std::string_view action_key = "action";
//   using common_record = WorkspaceCompany;
//   using actions = std::tuple<fields::Action<GetAction, LoadedProduct>, ...>;
// Each action's arguments record names it in `action_name`. The records
// reached through its actions' arguments are argument records whose rules
// are written under `carried_rules_name` as above. The command's answer is
// then a type declaring `using answer_of = TheRequest;`: the answer of the
// action the request names.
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
#include <variant>
#include <vector>

#include "domain/record_fields.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::cmd::contract {

enum class Kind { Text, Integer, Boolean, Null, Unknown, Enum, Optional, List, Map, Record, OneOf, Actions, ActionAnswer };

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

// One action of a request keyed by an action.
struct ActionShape {
  std::string_view name;
  ShapeOf arguments;
  ShapeOf answer;
};

struct Shape {
  Kind kind = Kind::Unknown;
  // Records, enumerations and requests keyed by an action: the C++ type's
  // qualified name.
  std::string type_name;
  // Optional, list and map: the element's shape; the answer of an action:
  // the request's.
  ShapeOf element = nullptr;
  // One of: the alternatives.
  std::vector<ShapeOf> alternatives;
  // A request keyed by an action: the member naming it, the record of the
  // members every action carries, and the actions in declaration order.
  std::string_view action_key;
  ShapeOf common = nullptr;
  std::vector<ActionShape> actions;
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
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};
template <class T>
concept KeyedByAction = requires {
  T::action_key;
  typename T::common_record;
  typename T::actions;
};
template <class T>
concept AnswersAnAction = requires { typename T::answer_of; };
template <class T>
concept CarriesRules = requires {
  T::carried_rules_name;
  typename T::carried_records;
};
}  // namespace detail

template <class T>
const Shape& shape_of();

namespace detail {
// A field's type as the contract shows it: its member's, with the text
// replaced by the enumeration the field names (.texts_of<E>()).
template <class Member, class E>
struct with_texts {
  using type = Member;
};
template <class E>
struct with_texts<std::string, E> {
  using type = E;
};
template <class T, class E>
struct with_texts<std::optional<T>, E> {
  using type = std::optional<typename with_texts<T, E>::type>;
};
template <class T, class E>
struct with_texts<std::vector<T>, E> {
  using type = std::vector<typename with_texts<T, E>::type>;
};
template <class Member, class Texts>
using shown_type = std::conditional_t<std::is_void_v<Texts>, Member, typename with_texts<Member, Texts>::type>;

template <class Tuple>
struct tuple_shapes;
template <class... R>
struct tuple_shapes<std::tuple<R...>> {
  static std::vector<ShapeOf> list() { return {&shape_of<R>...}; }
};
template <class Variant>
struct variant_shapes;
template <class... A>
struct variant_shapes<std::variant<A...>> {
  static std::vector<ShapeOf> list() { return {&shape_of<A>...}; }
};
template <class Tuple>
struct action_shapes;
template <class... A>
struct action_shapes<std::tuple<A...>> {
  static std::vector<ActionShape> list() {
    return {ActionShape{A::arguments::action_name, &shape_of<typename A::arguments>, &shape_of<typename A::answer>}...};
  }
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
  } else if constexpr (detail::is_variant<T>::value) {
    s.kind = Kind::OneOf;
    s.alternatives = detail::variant_shapes<T>::list();
  } else if constexpr (detail::AnswersAnAction<T>) {
    s.kind = Kind::ActionAnswer;
    s.element = &shape_of<typename T::answer_of>;
  } else if constexpr (detail::KeyedByAction<T>) {
    s.kind = Kind::Actions;
    s.type_name = qualified_name(typeid(T).name());
    s.action_key = T::action_key;
    s.common = &shape_of<typename T::common_record>;
    s.actions = detail::action_shapes<typename T::actions>::list();
    if constexpr (requires { T::carried_rules_name; }) s.carried_rules_name = T::carried_rules_name;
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
               &shape_of<detail::shown_type<std::remove_cvref_t<decltype(std::declval<const T&>().*(f.member))>,
                                            typename std::remove_cvref_t<decltype(f)>::texts>>,
               f.rule}),
           ...);
        },
        T::fields);
  } else {
    static_assert(sizeof(T) == 0, "no contract shape for this type");
  }
  return s;
}

namespace detail {
template <class T>
struct is_text_of : std::false_type {};
template <class E>
  requires fields::TextEnum<E>
struct is_text_of<fields::TextOf<E>> : std::true_type {};
}  // namespace detail

// A text of an enumeration's (fields::TextOf<E>) has E's own shape, so that
// the contract names the one enumeration wherever it is met.
template <class T>
const Shape& shape_of() {
  if constexpr (detail::is_text_of<T>::value) {
    return shape_of<typename T::enumeration>();
  } else {
    static const Shape shape = describe<T>();
    return shape;
  }
}

}  // namespace tallowen::cmd::contract
