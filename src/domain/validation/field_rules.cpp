/*
 * Hands a text field to the shared validator for its rule's kind and writes the cleaned value back
 * in place. The overload for optional text also accepts rich text and images; a kind without a
 * case is answered as an internal error, not as a refusal of the input. TRY leaves with a
 * validator's refusal before the assignment.
 */
#include "domain/validation/field_rules.hpp"

namespace tallowen::validation {

using fields::FieldKind;

Status apply_text_rule(const fields::FieldRule& rule, std::string_view key, std::string& value) {
  switch (rule.kind) {
    case FieldKind::SingleLine:
      value = TRY(required_text(key, value, rule.max));
      return {};
    case FieldKind::Id:
      value = TRY(required_id(key, value));
      return {};
    case FieldKind::MultiLine:
      value = TRY(required_multiline_text(key, value, rule.max));
      return {};
    case FieldKind::Date:
      value = TRY(required_entry_date(key, value));
      return {};
    default:
      return fail(AppError::internal());
  }
}

Status apply_text_rule(const fields::FieldRule& rule, std::string_view key, std::optional<std::string>& value) {
  switch (rule.kind) {
    case FieldKind::SingleLine:
      // The text is moved into the validator, so after a refusal the field's old value can no
      // longer be relied on.
      value = TRY(optional_text(key, std::move(value), rule.max));
      return {};
    case FieldKind::Id:
      value = TRY(optional_id(key, std::move(value)));
      return {};
    case FieldKind::MultiLine:
      value = TRY(optional_multiline_text(key, std::move(value), rule.max));
      return {};
    case FieldKind::RichText:
      value = TRY(validate_rich_text(key, std::move(value), rule.max));
      return {};
    case FieldKind::Image:
      value = TRY(validate_image_data_url(key, std::move(value)));
      return {};
    case FieldKind::Date: {
      // required_entry_date would refuse a blank as missing, so it is made absent first.
      if (!value || trim_white_space(*value).empty()) {
        value.reset();
        return {};
      }
      value = TRY(required_entry_date(key, *value));
      return {};
    }
    default:
      return fail(AppError::internal());
  }
}

}  // namespace tallowen::validation
