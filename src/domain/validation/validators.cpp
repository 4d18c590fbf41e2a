/*
 * Turns raw field texts into trimmed, checked values or into a validation error that names the
 * field. The required and optional text functions are thin fronts over required_text_of and
 * optional_text_of, which share check_text and part ways on empty input: one refuses it, the other
 * returns an absent value. A Controls value picks which control characters are refused. Emails,
 * rich text, currency codes, dates and images add their own checks, mostly after this common step.
 */
#include "domain/validation/validators.hpp"

#include <algorithm>
#include <array>

#include "domain/text/base64.hpp"

namespace tallowen::validation {

namespace {

constexpr std::string_view currency_field = "currencyCode";
constexpr std::string_view csv_currency_field = "currency_code";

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

// required_text runs first, so an empty code is answered as missing and one longer than three
// characters with the length message; the letter check sees what remains.
Result<std::string> required_currency_code(std::string_view field, std::string_view value) {
  return three_letter_code(field, TRY(required_text(field, value, 3)));
}

// Which control characters a kind of text refuses: every one (a single
// line), only NUL (several lines), or none (checked otherwise).
enum class Controls { Refused, NulRefused, Unchecked };

bool holds_refused_control(std::string_view text, Controls controls) {
  if (controls == Controls::Unchecked) return false;
  // A byte search is enough, because a zero byte does not occur inside a longer UTF-8 sequence.
  if (controls == Controls::NulRefused) return text.find('\0') != std::string_view::npos;
  // Controls are looked for by character, not by byte: U+0085 is C2 85, while the same byte 85 in
  // C3 85 belongs to the letter U+00C5.
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Decoded c = text::decode_at(text, pos);
    if (c.valid && text::is_control(c.code_point)) return true;
    pos += c.length;
  }
  return false;
}

// The trimmed text checked for its length and control characters.
Status check_text(std::string_view field, std::string_view trimmed, std::size_t maximum, Controls controls) {
  // The limit counts code points, not bytes. Both tests see the trimmed text, so a tab at either
  // end is simply dropped, while one between words is refused on a single line.
  if (count_characters(trimmed) > maximum) return fail(AppError::validation(field, length_message(maximum)));
  if (holds_refused_control(trimmed, controls)) return fail(AppError::validation(field, control_character_message));
  return {};
}

Result<std::string> required_text_of(std::string_view field, std::string_view value, std::size_t maximum,
                                     Controls controls) {
  const std::string_view trimmed = trim_white_space(value);
  if (trimmed.empty()) return fail(AppError::validation(field, required_message));
  TRY(check_text(field, trimmed, maximum, controls));
  return std::string(trimmed);
}

Result<std::optional<std::string>> optional_text_of(std::string_view field, std::optional<std::string> value,
                                                    std::size_t maximum, Controls controls) {
  if (!value) return std::optional<std::string>();
  const std::string_view trimmed = trim_white_space(*value);
  // A blank text becomes absent, so a present result holds at least one character.
  if (trimmed.empty()) return std::optional<std::string>();
  TRY(check_text(field, trimmed, maximum, controls));
  // Equal sizes mean that nothing was trimmed, so the string is moved on without a copy. trimmed
  // is a view into value and must not be used after that move.
  if (trimmed.size() == value->size()) return std::optional<std::string>(std::move(value));
  return std::optional<std::string>(std::string(trimmed));
}

// The entries are searched for as plain substrings of an ASCII lower-cased copy, so a new one must
// be written in lower case to match.
constexpr std::array<std::string_view, 11> unsafe_rich_text = {
    "<script", "<iframe", "<object", "<embed", "<form", "javascript:", "data:text/html",
    " onload=", " onclick=", " onerror=", "@import"};

// The first `wanted` bytes that standard padded base64 text decodes to (fewer
// when it holds fewer), or nothing when the text is not such base64.
std::optional<std::string> base64_head(std::string_view text, std::size_t wanted) {
  // Padded base64 comes in groups of four characters. An empty text passes and gives an empty
  // head, which then matches none of the signatures.
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two closing "=" are cut off; one further in has no value in base64_value and refuses
  // the text.
  std::size_t padding = 0;
  if (text.ends_with("==")) padding = 2;
  else if (text.ends_with('=')) padding = 1;
  std::string head;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text.substr(0, text.size() - padding)) {
    const int value = text::base64_value(c);
    if (value < 0) return std::nullopt;
    if (head.size() == wanted) continue;  // the rest is only checked
    // At most six bits wait when the next six arrive, so 16 bits hold them all. For "iV" the
    // values 34 and 21 make 0x895; twelve bits are ready, the upper eight give the byte 0x89 and
    // four stay for the next.
    bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0xFFFFu;
    count += 6;
    if (count >= 8) {
      count -= 8;
      head.push_back(static_cast<char>((bits >> count) & 0xFFu));
    }
  }
  return head;
}

// has_image_signature looks a kind up by media_type and validate_image_data_url by prefix, so both
// judge an image by the same signature.
struct ImageKind {
  std::string_view media_type;
  std::string_view prefix;
  // Whether the first decoded bytes are the type's signature.
  bool (*signed_by)(std::string_view head);
};

// A signature test must cope with a head that is too short: starts_with is then false, and the
// WebP test checks the size before substr(8, 4), which would throw beyond the end. WebP needs the
// longest head, 12 bytes; a kind that needs more must also raise the count passed to base64_head.
constexpr std::array<ImageKind, 3> image_kinds = {{
    {"image/png", "data:image/png;base64,", [](std::string_view h) { return h.starts_with("\x89PNG\r\n\x1A\n"); }},
    {"image/jpeg", "data:image/jpeg;base64,", [](std::string_view h) { return h.starts_with("\xFF\xD8\xFF"); }},
    {"image/webp", "data:image/webp;base64,",
     [](std::string_view h) { return h.size() >= 12 && h.starts_with("RIFF") && h.substr(8, 4) == "WEBP"; }},
}};

}  // namespace

// The media type is compared exactly, and an unknown one gets the same false as bytes that do not
// match.
bool has_image_signature(std::string_view media_type, std::string_view bytes) {
  for (const ImageKind& kind : image_kinds)
    if (kind.media_type == media_type) return kind.signed_by(bytes);
  return false;
}

std::string length_message(std::size_t maximum) {
  return "Use " + std::to_string(maximum) + " characters or fewer.";
}


Result<std::string> required_text(std::string_view field, std::string_view value, std::size_t maximum) {
  return required_text_of(field, value, maximum, Controls::Refused);
}

Result<std::string> required_id(std::string_view field, std::string_view value) {
  return required_text(field, value, fields::id_limit);
}

Result<std::optional<std::string>> optional_id(std::string_view field, std::optional<std::string> value) {
  return optional_text(field, std::move(value), fields::id_limit);
}

Result<std::string> required_multiline_text(std::string_view field, std::string_view value, std::size_t maximum) {
  return required_text_of(field, value, maximum, Controls::NulRefused);
}

Result<std::optional<std::string>> optional_text(std::string_view field, std::optional<std::string> value,
                                                 std::size_t maximum) {
  return optional_text_of(field, std::move(value), maximum, Controls::Refused);
}

Result<std::optional<std::string>> optional_email(std::string_view field, std::optional<std::string> value) {
  auto email = TRY(optional_text(field, std::move(value), 254));
  TRY(check_email_address(field, email));
  return email;
}

Status check_email_address(std::string_view field, const std::optional<std::string>& email) {
  if (!email) return {};
  const std::size_t at = email->find('@');
  if (at == std::string::npos || at == 0) return fail(AppError::validation(field, email_address_message));
  const std::string_view domain = std::string_view(*email).substr(at + 1);
  // The search for a dot must come first: in "a@" the domain is empty, and front() on an empty
  // view is undefined.
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || email->back() == '.')
    return fail(AppError::validation(field, email_address_message));
  return {};
}

// Neither trims nor limits the length, unlike required_text, so a line feed at the end is refused
// here and not dropped.
Status check_single_line(std::string_view field, std::string_view text) {
  if (holds_refused_control(text, Controls::Refused))
    return fail(AppError::validation(field, control_character_message));
  return {};
}

Result<std::optional<std::string>> optional_multiline_text(std::string_view field, std::optional<std::string> value,
                                                           std::size_t maximum) {
  return optional_text_of(field, std::move(value), maximum, Controls::NulRefused);
}

Result<std::optional<std::string>> validate_rich_text(std::string_view field, std::optional<std::string> value,
                                                      std::size_t maximum) {
  auto text = TRY(optional_multiline_text(field, std::move(value), maximum));
  if (!text) return text;
  // Lowering ASCII letters is enough, as the entries searched for are ASCII. The copy serves the
  // search alone; the text returned keeps its case.
  std::string lowered = *text;
  for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (std::string_view unsafe : unsafe_rich_text)
    if (lowered.find(unsafe) != std::string::npos) return fail(AppError::validation(field, rich_text_message));
  return text;
}

// Skips required_text, so an empty value gets the currency message, where require_currency_code
// answers it as missing. " eur " gives "EUR".
Result<std::string> normalize_currency_code(std::string_view value) {
  return three_letter_code(currency_field, trim_white_space(value));
}

Result<std::string> require_currency_code(std::string_view value) {
  return required_currency_code(currency_field, value);
}

Result<std::string> require_csv_currency_code(std::string_view value) {
  return required_currency_code(csv_currency_field, value);
}

// Accepts digits with at most one leading sign, and no decimal point or grouping. "+250" gives
// 250, "-0" gives 0 and "-5" is refused. A blank cell is absent when optional is set, and refused
// otherwise.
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
  // The size is tested first because the fixed positions below rely on it, and the digits are
  // checked before number() does arithmetic on them.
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
  // 1900 is no leap year but 2000 is, so 1900-02-29 is refused and 2000-02-29 passes. The year has
  // no range here: 0000-01-01 passes too.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last_day = month == 2 && leap ? 29 : month_days[static_cast<std::size_t>(month - 1)];
  if (day < 1 || day > last_day) return refuse();
  return {};
}

namespace {

enum class EntryDateFault { none, shape, year };

// What is wrong with a date a person entered, if anything.
EntryDateFault entry_date_fault(std::string_view value) {
  const std::size_t dash = value.find('-');
  // Without a dash this is the whole value; year_digits is then false, and the function returns
  // before value.substr(dash) could throw.
  const std::string_view year = value.substr(0, dash);
  const bool year_digits = dash != std::string_view::npos && dash >= 4 &&
                           std::ranges::all_of(year, [](char c) { return is_ascii_digit(c); });
  if (!year_digits) return EntryDateFault::shape;
  // The month and day as a leap year has them; the year itself is judged apart.
  std::string leap_year_date = "2000";
  // Thus "20255-02-29" is a fault of the year, while "20255-13-01" is one of shape.
  leap_year_date += value.substr(dash);
  if (!validate_iso_date("", leap_year_date)) return EntryDateFault::shape;
  // Leading zeros do not count towards the size of the year. For a year of zeros the search finds
  // nothing, std::min turns that into the size, and the empty rest leaves number at 0.
  const std::string_view significant = year.substr(std::min(year.find_first_not_of('0'), year.size()));
  long long number = 0;
  // Longer years are refused by their length without being converted, so number cannot overflow.
  if (significant.size() <= 4) {
    for (char c : significant) number = number * 10 + (c - '0');
  }
  if (significant.size() > 4 || !is_entry_year(number)) return EntryDateFault::year;
  // The whole value is judged last, with its real year. This catches 29 February in a common year
  // and a zero-padded year such as "02025-01-31", which is longer than ten characters.
  return validate_iso_date("", value) ? EntryDateFault::none : EntryDateFault::shape;
}

}  // namespace

Status validate_entry_date(std::string_view field, std::string_view value) {
  switch (entry_date_fault(value)) {
    case EntryDateFault::none:
      return {};
    case EntryDateFault::year:
      return fail(AppError::validation(field, entry_date_message));
    case EntryDateFault::shape:
      break;
  }
  return fail(AppError::validation(field, iso_date_message));
}

Result<std::string> required_entry_date(std::string_view field, std::string_view value) {
  // A year of five digits or more ("20255-01-31") is a year out of range, not a text too long.
  if (entry_date_fault(trim_white_space(value)) == EntryDateFault::year)
    return fail(AppError::validation(field, entry_date_message));
  // A blank value counts as a fault of shape above, so it arrives here and is answered as missing.
  std::string date = TRY(required_text(field, value, 10));
  TRY(validate_entry_date(field, date));
  return date;
}

// Takes any real date with a four-digit year; required_entry_date is the one that also limits the
// year.
Result<std::string> required_iso_date(std::string_view field, std::string_view value) {
  std::string date = TRY(required_text(field, value, 10));
  TRY(validate_iso_date(field, date));
  return date;
}

Result<std::optional<std::string>> validate_image_data_url(std::string_view field, std::optional<std::string> value) {
  // Control characters are not base64: they fail as the image does.
  auto text = TRY(optional_text_of(field, std::move(value), image_data_url_limit, Controls::Unchecked));
  if (!text) return text;
  for (const ImageKind& kind : image_kinds) {
    if (!text->starts_with(kind.prefix)) continue;
    // Twelve bytes are kept for the signature, but the rest of the payload is still checked to be
    // base64.
    const auto head = base64_head(std::string_view(*text).substr(kind.prefix.size()), 12);
    if (head && kind.signed_by(*head)) return text;
    // The prefixes exclude one another, so no later kind could match: JPEG bytes labelled
    // image/png are refused.
    break;
  }
  return fail(AppError::validation(field, image_message));
}

// The backslash is escaped too, or one in the text would act on the character after it: "50%_a"
// becomes "50\%\_a". The LIKE that takes the pattern has to name the backslash as its ESCAPE
// character, as SQLite has none by default.
std::string escape_like_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// This is the wall clock, which can step backwards when the system time is set, so differences
// between two calls are no measure of elapsed time.
std::int64_t current_time_millis() { return epoch_millis(std::chrono::system_clock::now().time_since_epoch()); }

}  // namespace tallowen::validation
