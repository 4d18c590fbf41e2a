#include "domain/validation/validators.hpp"

#include <array>

namespace tallowen::validation {

namespace {

constexpr std::string_view currency_field = "currencyCode";
constexpr std::string_view csv_currency_field = "currency_code";
constexpr std::string_view image_field = "imageDataUrl";
constexpr std::size_t image_limit = 2'000'000;

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool is_ascii_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Upper-cases ASCII letters and accepts exactly three ASCII letters.
Result<std::string> three_letter_code(std::string_view field, std::string_view text) {
  std::string code(text);
  for (char& c : code) c = ascii_upper(c);
  if (code.size() != 3 || !is_ascii_upper_letter(code[0]) || !is_ascii_upper_letter(code[1]) ||
      !is_ascii_upper_letter(code[2])) {
    return fail(AppError::validation(field, currency_code_message));
  }
  return code;
}

Result<std::string> required_currency_code(std::string_view field, std::string_view value) {
  auto text = required_text(field, value, 3);
  if (!text) return fail(text.error());
  return three_letter_code(field, *text);
}

}  // namespace

std::string length_message(std::size_t maximum) {
  return "Use " + std::to_string(maximum) + " characters or fewer.";
}


Result<std::string> required_text(std::string_view field, std::string_view value, std::size_t maximum) {
  const std::string_view trimmed = trim_white_space(value);
  if (trimmed.empty()) return fail(AppError::validation(field, required_message));
  if (count_characters(trimmed) > maximum) return fail(AppError::validation(field, length_message(maximum)));
  return std::string(trimmed);
}

Result<std::optional<std::string>> optional_text(std::string_view field, std::optional<std::string> value,
                                                 std::size_t maximum) {
  if (!value) return std::optional<std::string>();
  const std::string_view trimmed = trim_white_space(*value);
  if (trimmed.empty()) return std::optional<std::string>();
  if (count_characters(trimmed) > maximum) return fail(AppError::validation(field, length_message(maximum)));
  if (trimmed.size() == value->size()) return std::optional<std::string>(std::move(value));
  return std::optional<std::string>(std::string(trimmed));
}

Result<std::string> normalize_currency_code(std::string_view value) {
  return three_letter_code(currency_field, trim_white_space(value));
}

Result<std::string> require_currency_code(std::string_view value) {
  return required_currency_code(currency_field, value);
}

Result<std::string> require_csv_currency_code(std::string_view value) {
  return required_currency_code(csv_currency_field, value);
}

Result<std::optional<std::int64_t>> parse_minor_amount(std::string_view cell, std::string_view column,
                                                       bool optional) {
  const auto refuse = [&] { return fail(AppError::validation(column, minor_amount_message)); };
  std::string_view text = trim_white_space(cell);
  if (optional && text.empty()) return std::optional<std::int64_t>();

  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return refuse();

  constexpr std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return refuse();
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Anything above the largest positive value fails either way: as out of
    // range, or (with a minus sign) as below zero.
    if (magnitude > (largest - digit) / 10) return refuse();
    magnitude = magnitude * 10 + digit;
  }
  if (negative && magnitude != 0) return refuse();
  return std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude));
}

Status validate_iso_date(std::string_view field, std::string_view value) {
  const auto refuse = [&] { return fail(AppError::validation(field, iso_date_message)); };
  if (value.size() != 10 || value[4] != '-' || value[7] != '-') return refuse();
  for (std::size_t i : std::array<std::size_t, 8>{0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_ascii_digit(value[i])) return refuse();
  }
  const auto number = [&](std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (value[i] - '0');
    return n;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  if (month < 1 || month > 12) return refuse();
  static constexpr std::array<int, 12> month_days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last_day = month == 2 && leap ? 29 : month_days[static_cast<std::size_t>(month - 1)];
  if (day < 1 || day > last_day) return refuse();
  return {};
}

Result<std::optional<std::string>> validate_image_data_url(std::optional<std::string> value) {
  auto text = optional_text(image_field, std::move(value), image_limit);
  if (!text || !*text) return text;
  static constexpr std::array<std::string_view, 3> prefixes{
      "data:image/png;base64,", "data:image/jpeg;base64,", "data:image/webp;base64,"};
  for (std::string_view prefix : prefixes) {
    if ((*text)->starts_with(prefix)) return text;
  }
  return fail(AppError::validation(image_field, image_message));
}

std::string escape_like_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::int64_t current_time_millis() { return epoch_millis(std::chrono::system_clock::now().time_since_epoch()); }

}  // namespace tallowen::validation
