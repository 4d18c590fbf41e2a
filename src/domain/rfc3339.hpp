#pragma once
// RFC 3339 date-time texts: UTC times as the program stores them,
// 2026-03-01T08:15:30.250+00:00 (a fraction of 3, 6 or 9 digits only when
// the sub-second part is not zero), and date-times kept with the offset they
// were given in (below). Pure; any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tallowen::rfc3339 {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

std::string format_utc(UtcTime time);

// Any RFC 3339 date-time (offset "Z" or +-hh:mm, fraction of any length,
// "T" or "t" between date and time). Nothing for other texts.
std::optional<UtcTime> parse(std::string_view text);

// --- date-times kept with their own offset -------------------------------------
//
//   2026-03-02T09:15:00+08:00, 2026-03-02T01:15:00.250Z, ...-05:30
//
// parse_offset_date_time accepts only the forms that the database's own date
// functions (julianday) also read, so that every stored text can be ordered
// and measured by its instant there: four-digit year, two-digit fields, an
// upper-case "T" between date and time, seconds 00 to 59 (no leap second),
// an optional fraction of one or more digits (kept to the nanosecond), then
// "Z", "z" or an offset +hh:mm / -hh:mm of at most 14 hours. Calendar rules
// (days of the month, leap years) are checked with the date library.

// One instant as a text gave it: the whole second in UTC, the fraction of
// a second after it, and the offset of the clock it was read on ("Z" reads
// as +00:00).
struct OffsetDateTime {
  std::chrono::sys_seconds second;
  std::chrono::nanoseconds fraction{0};  // 0 to 999,999,999
  std::chrono::minutes offset{0};
};

// The instant and offset of a date-time text; nothing for any other text.
std::optional<OffsetDateTime> parse_offset_date_time(std::string_view text);

// The instant as read on its clock: "YYYY-MM-DDTHH:MM:SS", a fraction only
// when it is not zero (3, 6 or 9 digits, as few as hold it), then the
// offset as +hh:mm or -hh:mm (zero is +00:00).
std::string format_offset_date_time(const OffsetDateTime& time);

// Whether the instant, read on its clock, falls in the years 0000 to 9999
// (the only ones its text can be read back from).
bool in_four_digit_years(const OffsetDateTime& time);

}  // namespace tallowen::rfc3339
