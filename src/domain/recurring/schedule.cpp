/*
 * Moves a date given as text by a number of days or months and gives the result back as text. The
 * public functions read the date with read_date, hand it to plus_days or plus_months, and get
 * their answer through write_date, where the year range of every result is tested. Inside, a
 * failure travels as an empty optional; only the public functions turn it into an error, naming a
 * field for a schedule and internal for plain day arithmetic.
 */
#include "domain/recurring/schedule.hpp"

#include <fmt/format.h>

#include <chrono>
#include <optional>

#include "domain/validation/validators.hpp"

namespace tallowen::recurring {

namespace {

using namespace std::chrono;

constexpr int first_year = 0;
constexpr int last_year = 9999;
// Enough to leave the supported range from anywhere inside it, and small
// enough that no step below overflows.
constexpr std::int64_t longest_step_days = 10'000LL * 366;
constexpr std::int64_t longest_step_months = 10'000LL * 12;

std::optional<year_month_day> read_date(std::string_view text) {
  if (!validation::validate_iso_date("date", text)) return std::nullopt;
  // Reads fixed columns without checking them, so it must stay behind the validator call above: in
  // "2024-02-28", number(5, 2) gives 2.
  const auto number = [&](std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  return year_month_day{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                        day{static_cast<unsigned>(number(8, 2))}};
}

std::optional<std::string> write_date(const year_month_day& date) {
  const int y = static_cast<int>(date.year());
  // The step limits still let a result land outside the range, so it is caught here: year 2024
  // plus 96,000 months gives 10024 and no text.
  if (!date.ok() || y < first_year || y > last_year) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", y, static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::optional<std::string> plus_days(const year_month_day& date, std::int64_t days) {
  if (days > longest_step_days || days < -longest_step_days) return std::nullopt;
  // The type is written in full because the parameter `days` hides the chrono name. Going through
  // sys_days carries over month ends: 2024-02-28 plus 7 is 2024-03-06.
  return write_date(year_month_day{sys_days{date} + std::chrono::days{days}});
}

std::optional<std::string> plus_months(const year_month_day& date, std::int64_t months) {
  if (months > longest_step_months || months < -longest_step_months) return std::nullopt;
  // Counts months from January of year 0, so that one division gives year and month. 2024-01-31
  // plus 1 month is 24288 + 0 + 1 = 24289, which is year 2024, remainder 1, February; the day is
  // then cut from 31 to 29.
  const std::int64_t index = static_cast<std::int64_t>(static_cast<int>(date.year())) * 12 +
                             (static_cast<unsigned>(date.month()) - 1) + months;
  // Division and remainder round towards zero, so a negative index would give a wrong year and a
  // month below 1.
  if (index < 0) return std::nullopt;
  const year_month target_month{year{static_cast<int>(index / 12)}, month{static_cast<unsigned>(index % 12 + 1)}};
  const day last = year_month_day_last{target_month.year(), month_day_last{target_month.month()}}.day();
  return write_date(year_month_day{target_month.year(), target_month.month(), std::min(date.day(), last)});
}

}  // namespace

Result<std::string> advance_recurring_date(std::string_view date, RecurringFrequency frequency,
                                           std::int64_t interval) {
  const auto from = read_date(date);
  if (!from) return fail(AppError::validation("date", invalid_date_message));
  std::optional<std::string> next;
  // Bounding the interval before the switch keeps 7 * interval and 12 * interval far from
  // overflow; an interval outside the bounds leaves `next` empty and ends in the schedule error.
  if (interval >= 1 && interval <= longest_step_days) {
    switch (frequency) {
      case RecurringFrequency::Weekly:
        next = plus_days(*from, 7 * interval);
        break;
      case RecurringFrequency::Custom:
        next = plus_days(*from, interval);
        break;
      case RecurringFrequency::Monthly:
        next = plus_months(*from, interval);
        break;
      case RecurringFrequency::Quarterly:
        next = plus_months(*from, 3 * interval);
        break;
      case RecurringFrequency::Yearly:
        next = plus_months(*from, 12 * interval);
        break;
    }
  }
  if (!next) return fail(AppError::validation("schedule", schedule_range_message));
  return std::move(*next);
}

Result<std::string> advance_recurring_date(std::string_view date, std::string_view frequency,
                                           std::int64_t interval) {
  const auto known = fields::enum_from_text<RecurringFrequency>(frequency);
  if (!known) {
    // The date is tested here too, so that a bad date is reported ahead of an unknown frequency,
    // as the other overload reports it ahead of a bad interval.
    if (!read_date(date)) return fail(AppError::validation("date", invalid_date_message));
    return fail(AppError::validation("schedule", schedule_range_message));
  }
  return advance_recurring_date(date, *known, interval);
}

Result<std::string> add_calendar_days(std::string_view date, std::int64_t days) {
  const auto from = read_date(date);
  if (!from) return fail(AppError::internal());
  auto later = plus_days(*from, days);
  if (!later) return fail(AppError::internal());
  return std::move(*later);
}

}  // namespace tallowen::recurring
