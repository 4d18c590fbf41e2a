#pragma once
// The shared argument validators. Every use case runs its input through
// these (and its own pure checks) before it touches the database; no check
// here is written again elsewhere. Each one answers the cleaned value or the
// validation error (AppError::Validation with the field named by the caller,
// or fixed where said, and one fixed sentence). They are pure, stateless and
// thread-safe.
//
// Text is UTF-8. To trim is to remove characters with the Unicode White_Space
// property from both ends; length limits count Unicode scalar values of the
// trimmed text, never bytes. A single-line text (a name, a number prefix, an
// identifier, a code) holds no control character (U+0000-U+001F,
// U+007F-U+009F) after trimming; a multi-line text (an address, a footer)
// holds no NUL. Either fault is "Remove control characters from this field."

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "domain/text/unicode.hpp"

namespace tallowen::validation {

// The sentences of the validation errors.
inline constexpr std::string_view required_message = "This field is required.";
inline constexpr std::string_view currency_code_message = "Use a three-letter ISO currency code.";
inline constexpr std::string_view minor_amount_message = "Use a non-negative whole minor-unit amount.";
inline constexpr std::string_view iso_date_message = "Use a valid ISO date.";
inline constexpr std::string_view entry_date_message = "Use a date between 1900 and 2999.";
inline constexpr std::string_view image_message = "Use a PNG, JPEG, or WebP image.";
inline constexpr std::string_view control_character_message = "Remove control characters from this field.";
inline constexpr std::string_view rich_text_message = "Rich text contains an unsupported or unsafe element.";

// The longest image data URL, in characters.
inline constexpr std::size_t image_data_url_limit = 2'000'000;

// "Use 64 characters or fewer." for a limit of 64 (plain decimal digits).
std::string length_message(std::size_t maximum);

// Unicode text helpers, shared with every other reader of text.
using text::count_characters;
using text::is_white_space;
using text::trim_white_space;

// A single-line text: the trimmed text, or "This field is required." when
// nothing is left, or the length sentence when it has more than `maximum`
// characters, or the control-character sentence.
Result<std::string> required_text(std::string_view field, std::string_view value, std::size_t maximum);

// An id argument (fields::id()): required_text with the id limit of 64
// characters, so blank is "This field is required." and the id is answered
// trimmed. Every command reads a plain id argument so.
Result<std::string> required_id(std::string_view field, std::string_view value);
// An id that may be left out: absent or blank is absent, otherwise as
// required_id.
Result<std::optional<std::string>> optional_id(std::string_view field, std::optional<std::string> value);

// A single-line text that may be left out. Absent or blank: absent (no
// error). Otherwise as required_text.
Result<std::optional<std::string>> optional_text(std::string_view field, std::optional<std::string> value,
                                                 std::size_t maximum);

// The refusal of an e-mail address that is not one.
inline constexpr std::string_view email_address_message = "Enter a valid email address.";

// An e-mail address that may be left out: as optional_text with at most 254
// characters, then refused with `email_address_message` on `field` unless
// it holds an "@" that is not its first character, followed by a part that
// holds a "." and does not begin with one, and it does not end with ".".
// Answered trimmed, as written.
Result<std::optional<std::string>> optional_email(std::string_view field, std::optional<std::string> value);

// The address rule of optional_email alone, for an address already trimmed
// and measured by its field's rule; absent passes.
Status check_email_address(std::string_view field, const std::optional<std::string>& email);

// The control-character rule of single-line texts alone, for a text that is
// trimmed and measured by a rule of its own.
Status check_single_line(std::string_view field, std::string_view text);

// Multi-line texts: as required_text and optional_text, except that line
// breaks, tabs and other controls are kept; only NUL is refused.
Result<std::string> required_multiline_text(std::string_view field, std::string_view value, std::size_t maximum);
Result<std::optional<std::string>> optional_multiline_text(std::string_view field, std::optional<std::string> value,
                                                           std::size_t maximum);

// Rich text (user HTML, stored as written): as optional_multiline_text, then
// refused with "Rich text contains an unsupported or unsafe element." when it
// holds, in any letter case, one of: <script, <iframe, <object, <embed,
// <form, javascript:, data:text/html, " onload=", " onclick=", " onerror=",
// @import. (The page shows it only after its sanitiser; this is a first
// gate, not the sanitiser.)
Result<std::optional<std::string>> validate_rich_text(std::string_view field, std::optional<std::string> value,
                                                      std::size_t maximum);

// Trimmed, ASCII upper-cased, exactly three ASCII letters; anything else
// (the empty text included) is "Use a three-letter ISO currency code." on
// `currencyCode`. Codes are not looked up in the ISO 4217 list.
Result<std::string> normalize_currency_code(std::string_view value);

// required_text("currencyCode", value, 3), then the three-letter rule.
Result<std::string> require_currency_code(std::string_view value);

// The same rule on the CSV column `currency_code`.
Result<std::string> require_csv_currency_code(std::string_view value);

// A CSV cell holding a non-negative whole amount of minor units: trimmed,
// an optional single "+" or "-", then ASCII digits only, within the signed
// 64-bit range and not below zero ("-0" is 0). A blank cell is absent when
// `optional` is set. Every failure is "Use a non-negative whole minor-unit
// amount." on `column`.
Result<std::optional<std::int64_t>> parse_minor_amount(std::string_view cell, std::string_view column,
                                                       bool optional);

// YYYY-MM-DD, proleptic Gregorian, month 1 to 12, day within the month (year
// 0000 is a leap year). Not trimmed. Failure: "Use a valid ISO date." on
// `field`.
Status validate_iso_date(std::string_view field, std::string_view value);

// A required business date: required_text(field, value, 10), then
// validate_iso_date on the trimmed text; answers the trimmed date.
Result<std::string> required_iso_date(std::string_view field, std::string_view value);

// The years a person may give the dates of the records they enter: a
// document's, payment's, credit note's, refund's, expense's, time entry's or
// recurring schedule's dates. A year outside them is taken for a typing slip
// ("1825", "0055", "20255"). Dates read from stored rows or sent by peers are
// not held to them.
inline constexpr int first_entry_year = 1900;
inline constexpr int last_entry_year = 2999;

// Whether `year` is one of those years.
constexpr bool is_entry_year(long long year) { return year >= first_entry_year && year <= last_entry_year; }

// A date a person entered: YYYY-MM-DD as validate_iso_date, in one of the
// years above. Not trimmed. A date of the right shape and a real month and
// day but another year, four digits or more ("0055-01-31", "20255-01-31"),
// fails with entry_date_message; anything else is iso_date_message. Both
// on `field`.
Status validate_entry_date(std::string_view field, std::string_view value);

// A required date a person entered: a date of the right shape in another
// year fails as validate_entry_date does, whatever its length; otherwise
// required_text(field, value, 10), then validate_entry_date on the trimmed
// text. Answers the trimmed date.
Result<std::string> required_entry_date(std::string_view field, std::string_view value);

// An image given as a data URL, which may be left out: absent or blank is
// absent; more than 2,000,000 characters (after trimming) is the length
// sentence. Otherwise the text must be "data:image/png;base64,",
// "data:image/jpeg;base64," or "data:image/webp;base64," (exact case)
// followed by standard padded base64 (A-Z, a-z, 0-9, "+", "/"; a whole number
// of four-character groups; "=" only to pad the last) whose bytes begin with
// the signature of the declared type: PNG 89 50 4E 47 0D 0A 1A 0A, JPEG
// FF D8 FF, WebP "RIFF", four bytes, "WEBP". Anything else is "Use a PNG,
// JPEG, or WebP image." Every failure names `field`.
Result<std::optional<std::string>> validate_image_data_url(std::string_view field, std::optional<std::string> value);

// Whether `media_type` is exactly image/png, image/jpeg or image/webp and
// `bytes` start with that type's signature (as for data URLs above).
bool has_image_signature(std::string_view media_type, std::string_view bytes);

// Escapes "\", "%" and "_" with a backslash, so that
// `LIKE '%' || ? || '%' ESCAPE '\'` (or a pattern built as "%" + result + "%")
// matches the text as a literal substring. Not trimmed.
std::string escape_like_pattern(std::string_view text);

// Whole seconds times 1000 plus the whole milliseconds of the rest, for a
// time since the Unix epoch: 0 before the epoch, the largest signed 64-bit
// value when the count would not fit. Takes any integer duration of seconds
// or a fraction of a second.
template <class Rep, class Period>
constexpr std::int64_t epoch_millis(std::chrono::duration<Rep, Period> since_epoch) {
  static_assert(std::is_integral_v<Rep> && Period::num == 1, "a count of seconds or of a fraction of a second");
  using namespace std::chrono;
  if (since_epoch < duration<Rep, Period>::zero()) return 0;
  const auto whole_seconds = floor<seconds>(since_epoch);
  const std::int64_t rest_ms = duration_cast<milliseconds>(since_epoch - whole_seconds).count();
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  if (whole_seconds.count() > (largest - rest_ms) / 1000) return largest;
  return static_cast<std::int64_t>(whole_seconds.count()) * 1000 + rest_ms;
}

// epoch_millis of the system wall clock now.
std::int64_t current_time_millis();

}  // namespace tallowen::validation
