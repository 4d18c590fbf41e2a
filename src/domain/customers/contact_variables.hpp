#pragma once
// Contact variables: the custom contact fields a company defines (a label, a
// stable key, a value type and, for the two choice types, options), and the
// rules a customer's value of such a field must keep. Shared by the contact
// editor, the CSV import and the contact exchange, so that a value is
// accepted or refused the same way whoever writes it.
//
// Every refusal is AppError::Validation with one fixed sentence; a refused
// value names the variable's key as its field. Pure and thread-safe.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::customers {

// What a contact variable's values are, as stored and answered.
enum class VariableType { Text, Number, Boolean, Date, SingleSelect, MultiSelect };

}  // namespace tallowen::customers

template <>
struct tallowen::fields::EnumTexts<tallowen::customers::VariableType> {
  static constexpr std::array<std::pair<std::string_view, tallowen::customers::VariableType>, 6> values = {
      {{"text", tallowen::customers::VariableType::Text},
       {"number", tallowen::customers::VariableType::Number},
       {"boolean", tallowen::customers::VariableType::Boolean},
       {"date", tallowen::customers::VariableType::Date},
       {"single_select", tallowen::customers::VariableType::SingleSelect},
       {"multi_select", tallowen::customers::VariableType::MultiSelect}}};
};

namespace tallowen::customers {

// The rules of a variable's texts: the key and each option, declared beside
// the save's fields (and so carried to the page), and a customer's value.
inline constexpr fields::FieldRule variable_key_rule = fields::single_line(64);
inline constexpr fields::FieldRule variable_option_rule = fields::single_line(120);
// The most options a variable keeps.
inline constexpr std::size_t variable_options_limit = 100;
// The most characters of a customer's value of a variable.
inline constexpr std::size_t variable_value_limit = 4000;

inline constexpr std::string_view variable_key_message =
    "Use lowercase letters, numbers, and underscores, starting with a letter.";
inline constexpr std::string_view variable_type_message = "Choose a supported Variable type.";
inline constexpr std::string_view options_required_message = "Add at least one option.";
inline constexpr std::string_view options_limit_message = "Use up to 100 options of 120 characters each.";
inline constexpr std::string_view key_change_message = "Variable keys cannot be changed after creation.";

inline constexpr std::string_view date_value_message = "Choose a valid date.";
inline constexpr std::string_view number_value_message = "Enter a valid number.";
inline constexpr std::string_view boolean_value_message = "Choose Yes or No.";
inline constexpr std::string_view single_select_message = "Choose a listed option.";
inline constexpr std::string_view multi_select_message = "Choose listed options.";
inline constexpr std::string_view value_length_message = "Use 4000 characters or fewer.";

// "single_select" and "multi_select" keep options; the other types none.
bool is_choice_type(std::string_view type);

// --- definitions ---------------------------------------------------------------

// Required (variable_key_rule, on `variableKey`), ASCII letters lower-cased; then a
// lower-case letter followed by lower-case letters, digits and underscores,
// not ending with an underscore.
Result<std::string> normalize_variable_key(std::string_view key);

// Trimmed (case kept) and one of VariableType's texts, on `variableType`.
Result<std::string> validate_variable_type(std::string_view type);

// The options to store, in order: trimmed, blank ones dropped, and one whose
// full Unicode lower-case form repeats an earlier one's dropped. A choice
// type needs one at least; any type allows at most variable_options_limit
// of variable_option_rule's length each (both on `options`, with one
// sentence). Other types keep none.
Result<std::vector<std::string>> clean_variable_options(std::string_view type, const std::vector<std::string>& options);

// The stored form of options: a compact JSON array of strings.
std::string options_json(const std::vector<std::string>& options);

// Stored options read back: a JSON array of strings, else no options.
std::vector<std::string> parse_options_json(std::string_view json_text);

// --- values ----------------------------------------------------------------------

// Checks one trimmed, non-blank value against its variable's type and
// options, then variable_value_limit. The value is stored as checked:
// nothing is rewritten.
Status check_custom_field_value(std::string_view key, std::string_view type, const std::vector<std::string>& options,
                                std::string_view value);

// A decimal double-precision number as written by a person or a program:
// sign, digits with an optional point and fraction (one digit at least),
// optional exponent; or inf, infinity and nan in any case after the sign.
bool is_decimal_number(std::string_view text);

}  // namespace tallowen::customers
