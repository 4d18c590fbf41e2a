#pragma once
// The times of the update row: UTC in RFC 3339 form, as
// 2026-03-01T08:15:30.250+00:00 (a fraction of 3, 6 or 9 digits only when
// the sub-second part is not zero).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tallowen::updates {

using CheckClock = std::chrono::system_clock;
using CheckTime = std::chrono::sys_time<std::chrono::nanoseconds>;

std::string format_check_time(CheckTime time);

// Any RFC 3339 date-time (offset "Z" or +-hh:mm, fraction of any length,
// "T" or "t" between date and time). Nothing for other texts.
std::optional<CheckTime> parse_rfc3339(std::string_view text);

}  // namespace tallowen::updates
