/*
 * Checks the calendar arithmetic on ISO date texts: advance_recurring_date, which moves a date on
 * by an interval of a named frequency, and add_calendar_days. Tables hold the date, the step and
 * the date or error expected. One test feeds results back in as the next start, because a day lost
 * at a short month's end stays lost. The refusals fix which field and sentence each fault answers
 * with.
 */
#include "domain/recurring/schedule.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tallowen::recurring {
namespace {

struct Advance {
  const char* from;
  const char* frequency;
  std::int64_t interval;
  const char* next;
};

TEST(RecurringSchedule, AdvancesOneStepOfTheSchedule) {
  // The interval counts weeks, days ("custom"), months, quarters of three months, or years. Where
  // the target month is too short, its last day is taken: 2025-01-31 plus 13 months lands in
  // February 2026, so on the 28th.
  const std::vector<Advance> cases = {
      {"2025-01-01", "weekly", 1, "2025-01-08"},
      {"2025-01-01", "weekly", 2, "2025-01-15"},
      {"2025-12-29", "weekly", 1, "2026-01-05"},
      {"2025-01-01", "custom", 10, "2025-01-11"},
      {"2024-02-28", "custom", 1, "2024-02-29"},
      {"2025-02-28", "custom", 1, "2025-03-01"},
      {"2025-01-01", "custom", 365, "2026-01-01"},
      {"2025-01-15", "monthly", 1, "2025-02-15"},
      {"2024-01-31", "monthly", 1, "2024-02-29"},  // leap year: the month's last day
      {"2025-01-31", "monthly", 1, "2025-02-28"},
      {"2025-03-31", "monthly", 1, "2025-04-30"},
      {"2025-11-30", "monthly", 2, "2026-01-30"},
      {"2025-12-15", "monthly", 1, "2026-01-15"},
      {"2025-01-31", "monthly", 13, "2026-02-28"},
      {"2025-08-31", "quarterly", 1, "2025-11-30"},
      {"2025-11-30", "quarterly", 1, "2026-02-28"},
      {"2025-01-15", "quarterly", 4, "2026-01-15"},
      {"2024-02-29", "yearly", 1, "2025-02-28"},
      {"2024-02-29", "yearly", 4, "2028-02-29"},
      {"2023-02-28", "yearly", 1, "2024-02-28"},
      {"2000-02-29", "yearly", 100, "2100-02-28"},  // 2100 is no leap year
      {"9999-12-24", "weekly", 1, "9999-12-31"},
      {"0000-02-29", "yearly", 1, "0001-02-28"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.frequency + " x" + std::to_string(c.interval));
    auto next = advance_recurring_date(c.from, c.frequency, c.interval);
    // The assertion ends the test on a refusal, since the next line reads the value.
    ASSERT_TRUE(next) << next.error().diagnostic();
    EXPECT_EQ(*next, c.next);
  }
}

TEST(RecurringSchedule, EachDateFollowsThePreviousOccurrenceNotTheStart) {
  struct Chain {
    const char* start;
    const char* frequency;
    std::vector<std::string> dates;
  };
  // From 2024-01-31 the chain goes to 29 February and then to 29 March, not 31 March: the function
  // sees just the date it is given and knows nothing of the 31st.
  const std::vector<Chain> chains = {
      {"2024-01-31", "monthly", {"2024-02-29", "2024-03-29", "2024-04-29"}},
      {"2024-02-29", "yearly", {"2025-02-28", "2026-02-28", "2027-02-28"}},
      {"2025-05-31", "quarterly", {"2025-08-31", "2025-11-30", "2026-02-28", "2026-05-28"}},
  };
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.start);
    std::string date = chain.start;
    for (const auto& expected : chain.dates) {
      // A refusal turns into the text "error", which fails the comparison below instead of reading
      // a missing value.
      date = advance_recurring_date(date, chain.frequency, 1).value_or("error");
      EXPECT_EQ(date, expected);
    }
  }
}

TEST(RecurringSchedule, RefusesWhatItCannotAdvance) {
  struct Refusal {
    const char* from;
    const char* frequency;
    std::int64_t interval;
    const char* field;
    const char* message;
  };
  const char* bad_date = "Use a valid date.";
  const char* range = "The recurring schedule is outside the supported date range.";
  // A malformed date is laid to "date"; an unknown frequency, an interval below 1 and a result
  // past 9999-12-31 are laid to "schedule". The last row is the smallest weekly interval whose
  // number of days, seven times as many, no longer fits in 64 bits.
  const std::vector<Refusal> cases = {
      {"2025-02-30", "monthly", 1, "date", bad_date},
      {"2025-1-01", "monthly", 1, "date", bad_date},
      {"", "weekly", 1, "date", bad_date},
      {" 2025-01-01", "weekly", 1, "date", bad_date},
      {"2025-01-01", "daily", 1, "schedule", range},
      {"2025-01-01", "Monthly", 1, "schedule", range},
      {"2025-01-01", "monthly", 0, "schedule", range},
      {"2025-01-01", "custom", -5, "schedule", range},
      {"9999-12-31", "custom", 1, "schedule", range},
      {"9999-12-01", "monthly", 1, "schedule", range},
      {"2025-01-01", "yearly", std::numeric_limits<std::int64_t>::max(), "schedule", range},
      {"2025-01-01", "weekly", std::numeric_limits<std::int64_t>::max() / 7 + 1, "schedule", range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.frequency + " x" + std::to_string(c.interval));
    auto next = advance_recurring_date(c.from, c.frequency, c.interval);
    ASSERT_FALSE(next) << *next;
    EXPECT_EQ(next.error(), AppError::validation(c.field, c.message));
  }
}

TEST(RecurringSchedule, AddsDaysWithinTheSupportedRange) {
  EXPECT_EQ(add_calendar_days("2024-12-20", 14).value_or("error"), "2025-01-03");
  EXPECT_EQ(add_calendar_days("2024-02-28", 1).value_or("error"), "2024-02-29");
  EXPECT_EQ(add_calendar_days("2025-03-01", 0).value_or("error"), "2025-03-01");
  // Ten years from 2025-01-01 hold 3652 days, with the leap days of 2028 and 2032, so 3650 days
  // stop two days short of 2035-01-01.
  EXPECT_EQ(add_calendar_days("2025-01-01", 3650).value_or("error"), "2034-12-30");
  // Here the same kinds of fault are internal errors, not validation errors: two days after
  // 9999-12-30 would need a five-digit year.
  EXPECT_EQ(add_calendar_days("9999-12-30", 2).error(), AppError::internal());
  EXPECT_EQ(add_calendar_days("not a date", 1).error(), AppError::internal());
}

}  // namespace
}  // namespace tallowen::recurring
