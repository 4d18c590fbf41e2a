/*
 * Reads and writes date-time texts in two ways. parse reduces a text to a single UTC instant and
 * forgets its offset, while parse_offset_date_time keeps the offset beside the instant so that
 * format_offset_date_time can show the same clock time again. An OffsetDateTime holds its second
 * in UTC: reading subtracts the offset, and local_second adds it back for formatting and for the
 * year check. format_utc shares that formatter with an offset of zero.
 */
#include "domain/rfc3339.hpp"

#include <date/date.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tallowen::rfc3339 {

namespace {

// Checks the bounds itself, so callers may pass a position past the end. `out` is written only on
// success.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The fixed shape "YYYY-MM-DDTHH:MM:SS" of the first 19 characters.
bool date_time_shape(std::string_view text) {
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // The "T" is compared as it stands, so a lower-case "t" is refused here although parse takes
    // it.
    if (shape[i] == 'd' ? !is_digit(text[i]) : text[i] != shape[i]) return false;
  }
  return true;
}

date::local_seconds local_second(const OffsetDateTime& time) {
  return date::local_seconds{time.second.time_since_epoch() + time.offset};
}

}  // namespace

std::string format_utc(UtcTime time) {
  // Rounding down, not towards zero, keeps the fraction from going negative before 1970: a quarter
  // second before the epoch becomes second -1 and 750,000,000 ns.
  const auto second = std::chrono::floor<std::chrono::seconds>(time);
  return format_offset_date_time({second, time - second, std::chrono::minutes{0}});
}

std::optional<UtcTime> parse(std::string_view text) {
  using namespace std::chrono;
  int y, mo, d, h, mi, s;
  // The length test comes before the first direct index, which makes text[4] to text[16] valid to
  // read.
  if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
      !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, h) || text[13] != ':' ||
      !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
    return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::size_t pos = 19;
  long long ns = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    // Each digit is worth a tenth of the one before: ".25" adds 200,000,000 and 50,000,000 ns.
    // After nine digits the scale is 0, so further digits are read but add nothing.
    long long scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      ns += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  // The zone is required; a text that ends after the seconds or the fraction is refused.
  if (pos >= text.size()) return std::nullopt;
  int offset_minutes = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    int oh, om;
    if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' || !digits(text, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" is -330.
    offset_minutes = (oh * 60 + om) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  // A leap second counts as the last second of its minute.
  if (s == 60) s = 59;
  // The offset is how far the clock is ahead of UTC, so it is subtracted: 09:15 at +08:00 is 01:15
  // UTC.
  return UtcTime{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns} - minutes{offset_minutes};
}

std::optional<OffsetDateTime> parse_offset_date_time(std::string_view text) {
  using namespace std::chrono;
  int second_field = 0;
  // The shape test guarantees the 19 characters cut out below. Second 60 is refused here, where
  // parse would count it as 59.
  if (!date_time_shape(text) || !digits(text, 17, 2, second_field) || second_field > 59) return std::nullopt;

  // Date and clock time, with the calendar's own checks.
  std::istringstream head{std::string(text.substr(0, 19))};
  date::local_seconds local;
  head >> date::parse("%Y-%m-%dT%H:%M:%S", local);
  if (head.fail()) return std::nullopt;

  std::size_t pos = 19;
  OffsetDateTime time;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t first = ++pos;
    std::int64_t scale = 100'000'000;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
      time.fraction += nanoseconds{(text[pos] - '0') * scale};
      scale /= 10;
    }
    if (pos == first) return std::nullopt;
  }

  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int hh = 0, mm = 0;
    if (!digits(text, pos + 1, 2, hh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !digits(text, pos + 4, 2, mm) || hh > 14 || mm > 59)
      return std::nullopt;
    time.offset = minutes{hh * 60 + mm} * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // The whole text must be used up; anything after the zone, even a space, refuses it.
  if (pos != text.size()) return std::nullopt;

  time.second = sys_seconds{local.time_since_epoch() - time.offset};
  return time;
}

std::string format_offset_date_time(const OffsetDateTime& time) {
  std::string out = date::format("%Y-%m-%dT%H:%M:%S", local_second(time));
  const long long ns = time.fraction.count();
  // Picks the shortest of the three widths that loses nothing: 250,000,000 ns is ".250",
  // 250,500,000 ns is ".250500". Zero padding keeps the leading zeros, so 5,000,000 ns is ".005".
  if (ns != 0) {
    char fraction[32];
    if (ns % 1'000'000 == 0) std::snprintf(fraction, sizeof fraction, ".%03lld", ns / 1'000'000);
    else if (ns % 1'000 == 0) std::snprintf(fraction, sizeof fraction, ".%06lld", ns / 1'000);
    else std::snprintf(fraction, sizeof fraction, ".%09lld", ns);
    out += fraction;
  }
  const auto total = time.offset.count();
  char zone[16];
  // The sign is written apart from the absolute value, because -30 minutes divided by 60 is 0 and
  // would lose it; this gives "-00:30".
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", total < 0 ? '-' : '+', static_cast<int>(std::abs(total) / 60),
                static_cast<int>(std::abs(total) % 60));
  return out + zone;
}

// Looks at the local year, not the UTC one: 9999-12-31 23:30 UTC at +01:00 reads as year 10000 and
// is refused.
bool in_four_digit_years(const OffsetDateTime& time) {
  const date::year year = date::year_month_day{date::floor<date::days>(local_second(time))}.year();
  return year >= date::year{0} && year <= date::year{9999};
}

}  // namespace tallowen::rfc3339
