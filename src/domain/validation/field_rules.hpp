#pragma once
// Applies the rules an input record declares beside its field names
// (fields::FieldRule, domain/record_fields.hpp) to a record read from the
// page, in the record's field order; the first refusal is answered. A field
// marked .checked_apart() is passed by: its use case applies its rule.
//
//   TRY(validation::apply_field_rules(input));
//
// Each rule cleans its field in place through the shared validators
// (validators.hpp) and names the field's JSON key in its refusal:
//   single line         text: required_text; optional text: optional_text
//   id                  validation::required_id / optional_id: a single line
//                       of at most 64 characters, trimmed
//   multi-line          required_multiline_text / optional_multiline_text
//   rich text           validate_rich_text (optional text only)
//   image               validate_image_data_url (optional text only)
//   date                a date a person entered: required_entry_date; an
//                       optional date that is absent or blank is left absent
//   amount              money::check_amount_limit (integers only)
// A rule on a list of texts is each text's, as on a required text.
// Records nested in a field, alone or in a list, have their own rules
// applied. A rule on a field of another type is a programming fault and
// answers AppError::internal(); the tests of each record's rules show it.
// Pure and thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/money/limits.hpp"
#include "domain/record_fields.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::validation {

// One rule on a text field.
Status apply_text_rule(const fields::FieldRule& rule, std::string_view key, std::string& value);
Status apply_text_rule(const fields::FieldRule& rule, std::string_view key, std::optional<std::string>& value);

template <fields::FieldRecord R>
Status apply_field_rules(R& record);

// The same for the fields of `defs` alone (a part of a record's field list,
// e.g. a shared tuple of fields), in their order: for a use case that checks
// the other fields' rules at points of its own.
template <class R, class Defs>
Status apply_field_rules(R& record, const Defs& defs);

// The declared rules of the named members alone, in the order named, each as
// apply_field_rules applies it (a member marked .checked_apart() too): for a
// use case whose checks interleave the rules with checks of its own.
//   TRY(validation::apply_rules_of<&I::name, &I::currency_code>(input));
// A member that is not one of the record's fields does not compile.
template <auto... Members, fields::FieldRecord R>
Status apply_rules_of(R& record);

// The same among the fields of `Defs` (a part of a record's field list,
// e.g. a shared tuple of fields):
//   TRY(validation::apply_rules_in<F::contact_fields, &F::email>(input));
template <const auto& Defs, auto... Members, class R>
Status apply_rules_in(R& record);

// As apply_field_rules, for a record whose fields the page names after the
// record holding it: a refusal names `prefix` followed by the field's key
// with its first letter upper-cased ("defaultTax" and "name":
// "defaultTaxName").
template <fields::FieldRecord R>
Status apply_field_rules_within(std::string_view prefix, R& record);

namespace detail {
template <class T>
struct is_record_list : std::false_type {};
template <class T, class A>
struct is_record_list<std::vector<T, A>> : std::bool_constant<fields::FieldRecord<T>> {};

template <class Member>
Status apply_rule(const fields::FieldRule& rule, std::string_view key, Member& value) {
  using fields::FieldKind;
  if constexpr (fields::FieldRecord<Member>) {
    if (rule.kind != FieldKind::Unchecked) return fail(AppError::internal());
    return apply_field_rules(value);
  } else if constexpr (is_record_list<Member>::value) {
    if (rule.kind != FieldKind::Unchecked) return fail(AppError::internal());
    for (auto& element : value) TRY(apply_field_rules(element));
    return {};
  } else if constexpr (std::is_same_v<Member, std::string> || std::is_same_v<Member, std::optional<std::string>>) {
    if (rule.kind == FieldKind::Unchecked) return {};
    return apply_text_rule(rule, key, value);
  } else if constexpr (std::is_same_v<Member, std::vector<std::string>>) {
    if (rule.kind == FieldKind::Unchecked) return {};
    for (auto& text : value) TRY(apply_text_rule(rule, key, text));
    return {};
  } else if constexpr (std::is_same_v<Member, std::int64_t> || std::is_same_v<Member, std::optional<std::int64_t>>) {
    if (rule.kind == FieldKind::Unchecked) return {};
    if (rule.kind != FieldKind::Amount) return fail(AppError::internal());
    if constexpr (std::is_same_v<Member, std::int64_t>) return money::check_amount_limit(key, value);
    else return value ? money::check_amount_limit(key, *value) : Status{};
  } else {
    if (rule.kind != FieldKind::Unchecked) return fail(AppError::internal());
    return {};
  }
}
}  // namespace detail

namespace detail {
inline constexpr std::size_t no_field = static_cast<std::size_t>(-1);

// The place in Defs of the field of `Member`.
template <const auto& Defs, auto Member>
constexpr std::size_t field_place() {
  std::size_t found = no_field;
  std::size_t place = 0;
  std::apply(
      [&](const auto&... field) {
        auto look = [&](const auto& f) {
          if constexpr (std::is_same_v<decltype(f.member), decltype(Member)>)
            if (found == no_field && f.member == Member) found = place;
          ++place;
        };
        (look(field), ...);
      },
      Defs);
  // A member without a field does not compile (the throw is not a constant expression).
  if (found == no_field) throw "the member is not one of the record's fields";
  return found;
}
}  // namespace detail

template <const auto& Defs, auto... Members, class R>
Status apply_rules_in(R& record) {
  Status status;
  auto one = [&]<std::size_t Place>(std::integral_constant<std::size_t, Place>) {
    const auto& field = std::get<Place>(Defs);
    status = detail::apply_rule(field.rule, field.key(), record.*(field.member));
    return status.has_value();
  };
  (void)(one(std::integral_constant<std::size_t, detail::field_place<Defs, Members>()>{}) && ...);
  return status;
}

template <auto... Members, fields::FieldRecord R>
Status apply_rules_of(R& record) {
  return apply_rules_in<R::fields, Members...>(record);
}

template <class R, class Defs>
Status apply_field_rules(R& record, const Defs& defs) {
  Status status;
  std::apply(
      [&](const auto&... def) {
        auto one = [&](const auto& field) {
          if (field.apart) return true;
          status = detail::apply_rule(field.rule, field.key(), record.*(field.member));
          return status.has_value();
        };
        (void)(one(def) && ...);
      },
      defs);
  return status;
}

template <fields::FieldRecord R>
Status apply_field_rules(R& record) {
  return apply_field_rules(record, R::fields);
}

template <fields::FieldRecord R>
Status apply_field_rules_within(std::string_view prefix, R& record) {
  return map_error(apply_field_rules(record), [&](AppError error) {
    if (error.kind != AppError::Kind::Validation || error.field().empty()) return error;
    std::string key(prefix);
    key += error.field();
    if (key[prefix.size()] >= 'a' && key[prefix.size()] <= 'z') key[prefix.size()] -= 'a' - 'A';
    error.field_or_code = std::move(key);
    return error;
  });
}

}  // namespace tallowen::validation
