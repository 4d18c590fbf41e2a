#pragma once
// Declarative field lists of records that travel as JSON: which keys an
// input record reads (and whether each is required, optional or has a
// default), which keys a result record writes, and the texts of
// enumerations. The JSON reading and writing live in the command layer.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tallowen::fields {

// Texts of an enumeration: specialise with
//   static constexpr std::array<std::pair<std::string_view, E>, N> values = {...};
template <class E>
struct EnumTexts;

template <class E>
concept TextEnum = requires { EnumTexts<E>::values; };

template <class E>
  requires TextEnum<E>
constexpr std::string_view enum_text(E value) {
  for (const auto& [text, v] : EnumTexts<E>::values)
    if (v == value) return text;
  return {};
}

enum class Presence { Required, Optional, Defaulted };

template <class Record, class Member>
struct InputField {
  std::string_view key;
  Member Record::*member;
  Presence presence;
};

// The key must be present with a value of its type.
template <class Record, class Member>
constexpr InputField<Record, Member> required(std::string_view key, Member Record::*member) {
  return {key, member, Presence::Required};
}
// The member is std::optional; absent or null mean no value.
template <class Record, class Member>
constexpr InputField<Record, std::optional<Member>> optional(std::string_view key,
                                                            std::optional<Member> Record::*member) {
  return {key, member, Presence::Optional};
}
// Absent keeps the member's initial value.
template <class Record, class Member>
constexpr InputField<Record, Member> defaulted(std::string_view key, Member Record::*member) {
  return {key, member, Presence::Defaulted};
}

template <class Record, class Member>
struct OutputField {
  std::string_view key;
  Member Record::*member;
};
template <class Record, class Member>
constexpr OutputField<Record, Member> out(std::string_view key, Member Record::*member) {
  return {key, member};
}

}  // namespace tallowen::fields
