#pragma once
// Calendar arithmetic of recurring schedules: the next occurrence of a
// profile and a date some days later. Dates are "YYYY-MM-DD" text read by
// the shared ISO date rule (proleptic Gregorian); the supported range is the
// years 0000 to 9999, the years that text can hold. Pure, thread-safe.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::recurring {

// How often a profile runs, as stored and answered.
enum class RecurringFrequency { Weekly, Monthly, Quarterly, Yearly, Custom };

}  // namespace tallowen::recurring

template <>
struct tallowen::fields::EnumTexts<tallowen::recurring::RecurringFrequency> {
  using F = tallowen::recurring::RecurringFrequency;
  static constexpr std::array<std::pair<std::string_view, F>, 5> values = {
      {{"weekly", F::Weekly}, {"monthly", F::Monthly}, {"quarterly", F::Quarterly}, {"yearly", F::Yearly},
       {"custom", F::Custom}}};
};

namespace tallowen::recurring {

// The sentences of the schedule errors.
inline constexpr std::string_view invalid_date_message = "Use a valid date.";
inline constexpr std::string_view schedule_range_message =
    "The recurring schedule is outside the supported date range.";

// The date of the occurrence after `date`: one step of the schedule later.
// "weekly": 7 x interval days; "custom": interval days; "monthly": interval
// months; "quarterly": 3 x interval months; "yearly": 12 x interval months.
// Adding months keeps the day of the month, or takes the last day of a
// shorter target month (31 January + 1 month = 28 or 29 February), so a
// schedule advanced from its previous occurrence carries the shortening on.
// Failures: a date that is not a date is "Use a valid date." on `date`; any
// other frequency, an interval below 1, or a result outside the supported
// range is "The recurring schedule is outside the supported date range." on
// `schedule`.
Result<std::string> advance_recurring_date(std::string_view date, RecurringFrequency frequency,
                                           std::int64_t interval);
// The same for a frequency given as its text (exact; any other text is the
// schedule failure).
Result<std::string> advance_recurring_date(std::string_view date, std::string_view frequency,
                                           std::int64_t interval);

// `date` plus `days` days (which may be negative); the internal error when
// `date` is not a date or the result leaves the supported range.
Result<std::string> add_calendar_days(std::string_view date, std::int64_t days);

}  // namespace tallowen::recurring
