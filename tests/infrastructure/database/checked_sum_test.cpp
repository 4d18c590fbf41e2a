// The checked_sum aggregate of every connection: exact sums, SUM's NULL
// rules, and sums past the 64-bit range that answer instead of failing; and
// the same sums kept as running totals by checked_sum_add.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::db {
namespace {

// Sends one table of groups through two routes that must agree: checked_sum over all rows of a
// group at once, and checked_sum_add folding the rows into a stored partial that checked_sum_total
// then turns into a number. Totals beyond 2^53 - 1 on either side come back as that limit with the
// total's sign. The clamp applies to the final answer alone, so a total may pass the limit, or the
// 64-bit range, and return.
constexpr std::int64_t kPageLimit = 9'007'199'254'740'991;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(CheckedSum, SumsExactlyAndHoldsAtThePagesLargestInteger) {
  auto conn = Connection::open(":memory:");
  ASSERT_TRUE(conn) << conn.error().diagnostic();
  ASSERT_TRUE((*conn)->exec_script("CREATE TABLE amounts (grp TEXT, value INTEGER)"));
  // Adds one row; an absent value is bound as NULL, which the sums skip.
  const auto fill = [&](const std::string& group, std::optional<std::int64_t> value) {
    auto stmt = (*conn)->prepare("INSERT INTO amounts (grp, value) VALUES (?, ?)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->bind(1, std::string_view(group)));
    ASSERT_TRUE(value ? stmt->bind(2, *value) : stmt->bind(2, Null{}));
    ASSERT_TRUE(stmt->run());
  };
  // The last case shows why the total in progress needs more than 64 bits: kMax twice is 2^64 - 2,
  // kMin twice brings it to -2, and 7 makes 5. Clamping at each step would give another result.
  const struct {
    const char* group;
    std::vector<std::optional<std::int64_t>> values;
    std::optional<std::int64_t> sum;  // absent: NULL
  } cases[] = {
      {"small", {1, 2, std::nullopt, -4}, -1},
      {"only nulls", {std::nullopt, std::nullopt}, std::nullopt},
      {"exact at the limit", {kPageLimit - 1, 1}, kPageLimit},
      {"past the limit", {kPageLimit, 1}, kPageLimit},
      {"past the 64-bit range", {kMax, kMax}, kPageLimit},
      {"below it", {kMin, kMin, -1}, -kPageLimit},
      {"back within range", {kMax, kMax, kMin, kMin, 7}, 5},
  };
  // Rows go in as listed, so ORDER BY rowid below replays each group in the same order.
  for (const auto& c : cases)
    for (const auto& value : c.values) fill(c.group, value);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    // The result has three layers: an error, no row, and a row whose value is NULL. The assertion
    // rules out the first two, so the comparison can tell NULL from a number.
    auto sum = query_value<std::optional<std::int64_t>>(
        **conn, "SELECT checked_sum(value) FROM amounts WHERE grp = ?", std::string(c.group));
    ASSERT_TRUE(sum && sum->has_value()) << (sum ? "no row" : sum.error().diagnostic());
    EXPECT_EQ(**sum, c.sum);
  }
  // The same sums kept a value at a time, as a running total per group.
  ASSERT_TRUE((*conn)->exec_script(
      "CREATE TEMP TABLE partials (grp TEXT PRIMARY KEY, partial) WITHOUT ROWID; "
      "INSERT INTO partials SELECT grp, value FROM amounts WHERE true ORDER BY rowid ON CONFLICT (grp) DO UPDATE "
      "SET partial = checked_sum_add(partial, excluded.partial)"));
  // A group's first row is stored as the plain value, and checked_sum_add runs from the second row
  // on. It must therefore take a bare integer or NULL as a partial as well as its own result. For
  // "small" the steps are 1, then adding 2, NULL and -4.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("kept: ") + c.group);
    auto sum = query_value<std::optional<std::int64_t>>(
        **conn, "SELECT checked_sum_total(partial) FROM partials WHERE grp = ?", std::string(c.group));
    ASSERT_TRUE(sum && sum->has_value()) << (sum ? "no row" : sum.error().diagnostic());
    EXPECT_EQ(**sum, c.sum);
  }
  // Blobs of one and two bytes are no partial total, and must fail the statement instead of being
  // read as a number.
  EXPECT_FALSE(query_value<std::int64_t>(**conn, "SELECT checked_sum_total(x'00')"));
  EXPECT_FALSE(query_value<std::int64_t>(**conn, "SELECT checked_sum_add(1, x'0102')"));
  // SQLite's own SUM fails the statement where checked_sum answers.
  auto plain = query_value<std::int64_t>(**conn, "SELECT SUM(value) FROM amounts WHERE grp = 'past the 64-bit range'");
  EXPECT_FALSE(plain);
  auto none =
      query_value<std::optional<std::int64_t>>(**conn, "SELECT checked_sum(value) FROM amounts WHERE grp = 'missing'");
  // An aggregate without GROUP BY gives one row even when no row matches, so a row is expected
  // here, holding NULL.
  ASSERT_TRUE(none && none->has_value());
  EXPECT_EQ(**none, std::nullopt);
}

}  // namespace
}  // namespace tallowen::db
