#pragma once
// The times of the update row: UTC in RFC 3339 form (domain/rfc3339.hpp).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "domain/rfc3339.hpp"

namespace tallowen::updates {

using CheckClock = std::chrono::system_clock;
using CheckTime = rfc3339::UtcTime;

inline std::string format_check_time(CheckTime time) { return rfc3339::format_utc(time); }

inline std::optional<CheckTime> parse_rfc3339(std::string_view text) { return rfc3339::parse(text); }

}  // namespace tallowen::updates
