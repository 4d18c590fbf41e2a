/*
 * Decides what a variable's definition and a customer's value of it may look like. On the
 * definition side the key, the type and the option list are each cleaned into the form to store,
 * and options go to and from storage as JSON text. On the value side check_custom_field_value
 * picks a test by type and answers only acceptance or a refusal. Types are compared there as plain
 * text, so the caller passes one already trimmed.
 */
#include "domain/customers/contact_variables.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

#include "domain/customers/customer_fields.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::customers {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// A JSON text read whole, or discarded when it is not JSON.
nlohmann::json parse_json(std::string_view text) { return nlohmann::json::parse(text, nullptr, false); }

bool is_option(const std::vector<std::string>& options, std::string_view value) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

}  // namespace

bool is_choice_type(std::string_view type) { return type == "single_select" || type == "multi_select"; }

Result<std::string> normalize_variable_key(std::string_view key) {
  std::string k = TRY(validation::required_text("variableKey", key, variable_key_rule.max));
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // front and back need at least one character, which holds because required_text has refused a
  // blank key. "Order_No2" becomes "order_no2" and passes; "2nd" and "order_" fail.
  bool valid = is_lower_letter(k.front()) && k.back() != '_';
  for (char c : k) valid = valid && (is_lower_letter(c) || is_digit(c) || c == '_');
  if (!valid) return fail(AppError::validation("variableKey", variable_key_message));
  return k;
}

Result<std::string> validate_variable_type(std::string_view type) {
  const std::string_view trimmed = validation::trim_white_space(type);
  if (!fields::enum_from_text<VariableType>(trimmed))
    return fail(AppError::validation("variableType", variable_type_message));
  return std::string(trimmed);
}

Result<std::vector<std::string>> clean_variable_options(std::string_view type,
                                                        const std::vector<std::string>& options) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const auto& option : options) {
    const std::string_view trimmed = validation::trim_white_space(option);
    if (trimmed.empty()) continue;
    // The lower-case form is only the lookup key. The text kept has its own case, so "Red"
    // followed by "RED" leaves "Red".
    if (seen.insert(text::lower_case(trimmed)).second) kept.emplace_back(trimmed);
  }
  if (is_choice_type(type) && kept.empty()) return fail(AppError::validation("options", options_required_message));
  const bool too_long = std::any_of(kept.begin(), kept.end(),
                                    [](const std::string& o) { return validation::count_characters(o) > variable_option_rule.max; });
  // Count and lengths are judged before the list is emptied for other types, so 101 distinct
  // options are refused even for a "text" variable.
  if (kept.size() > variable_options_limit || too_long) return fail(AppError::validation("options", options_limit_message));
  if (!is_choice_type(type)) kept.clear();
  return kept;
}

std::string options_json(const std::vector<std::string>& options) {
  // Invalid UTF-8 is written as the replacement character; the library's default handler would
  // throw instead.
  return nlohmann::json(options).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> parse_options_json(std::string_view json_text) {
  const auto parsed = parse_json(json_text);
  if (!parsed.is_array()) return {};
  std::vector<std::string> options;
  for (const auto& element : parsed) {
    // One element that is not a string voids the whole list, rather than giving back part of it.
    if (!element.is_string()) return {};
    options.push_back(element.get<std::string>());
  }
  return options;
}

bool is_decimal_number(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  // The special words must fill everything after the sign: "-inf" passes, while "info" falls
  // through and fails for want of digits.
  const std::string_view rest = text.substr(pos);
  if (equals_ignoring_ascii_case(rest, "inf") || equals_ignoring_ascii_case(rest, "infinity") ||
      equals_ignoring_ascii_case(rest, "nan"))
    return true;
  std::size_t digits = 0;
  while (pos < text.size() && is_digit(text[pos])) ++pos, ++digits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "+" do not.
  if (digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t exponent_digits = 0;
    while (pos < text.size() && is_digit(text[pos])) ++pos, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return pos == text.size();
}

Status check_custom_field_value(std::string_view key, std::string_view type, const std::vector<std::string>& options,
                                std::string_view value) {
  const auto refuse = [&](std::string_view message) { return fail(AppError::validation(key, message)); };
  if (type == "date") {
    if (!read_calendar_date(value)) return refuse(date_value_message);
  } else if (type == "number") {
    if (!is_decimal_number(value)) return refuse(number_value_message);
  } else if (type == "boolean") {
    if (value != "true" && value != "false") return refuse(boolean_value_message);
  } else if (type == "single_select") {
    if (!is_option(options, value)) return refuse(single_select_message);
  } else if (type == "multi_select") {
    const auto parsed = parse_json(value);
    if (!parsed.is_array()) return refuse(multi_select_message);
    // An empty array passes, as it has no element to refuse.
    for (const auto& element : parsed)
      if (!element.is_string() || !is_option(options, element.get_ref<const std::string&>()))
        return refuse(multi_select_message);
  }
  // For a multi_select the characters counted are those of the JSON text, brackets and quotes
  // included. A type without a branch above, such as "text", has this test alone.
  if (validation::count_characters(value) > variable_value_limit) return refuse(value_length_message);
  return {};
}

}  // namespace tallowen::customers
