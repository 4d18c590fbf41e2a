#pragma once
// UTC times as RFC 3339 text, as the program stores them:
// 2026-03-01T08:15:30.250+00:00 (a fraction of 3, 6 or 9 digits only when
// the sub-second part is not zero). Pure; any thread.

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

}  // namespace tallowen::rfc3339
