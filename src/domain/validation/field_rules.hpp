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

// The same for the fields of `defs` alone (a part of a record's field list,
// e.g. a shared tuple of fields), in their order: for a use case that checks
// the other fields' rules at points of its own.
template <class R, class Defs>
Status apply_field_rules(R& record, const Defs& defs);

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
