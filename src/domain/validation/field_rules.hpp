#pragma once
// Applies the rules an input record declares beside its field names
// (fields::FieldRule, domain/record_fields.hpp) to a record read from the
// page, in the record's field order; the first refusal is answered.
//
//   TRY(validation::apply_field_rules(input));
//
// Each rule cleans its field in place through the shared validators
// (validators.hpp) and names the field's JSON key in its refusal:
//   single line         text: required_text; optional text: optional_text
//   id                  checked as a single line of at most 64 characters
//                       and used as sent (an id is never trimmed)
//   multi-line          required_multiline_text / optional_multiline_text
//   rich text           validate_rich_text (optional text only)
//   image               validate_image_data_url (optional text only)
//   date                required_iso_date; an optional date that is absent
//                       or blank is left absent
//   amount              money::check_amount_limit (integers only)
// Records nested in a field, alone or in a list, have their own rules
// applied. A rule on a field of another type is a programming fault and
// answers AppError::internal(); the tests of each record's rules show it.
// Pure and thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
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

template <fields::FieldRecord R>
Status apply_field_rules(R& record) {
  Status status;
  std::apply(
      [&](const auto&... defs) {
        auto one = [&](const auto& def) {
          status = detail::apply_rule(def.rule, def.key(), record.*(def.member));
          return status.has_value();
        };
        (void)(one(defs) && ...);
      },
      R::fields);
  return status;
}

}  // namespace tallowen::validation
