// The expense list: search, date bounds, paging and totals per currency.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "application/expenses/expense_test_support.hpp"
#include "application/expenses/expenses.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::testing::expenses {
namespace {

using Ids = std::vector<std::string>;

// The fixture seeds five live expenses and two decoys, one archived and one of another company, so
// a filter that lets a decoy through changes both the ids and the sums. With tax, the live rows
// come to 3100 MYR (1100 + 2000), 550 SGD (500 + 50) and 730 USD (330 + 400). The tests below
// spell these sums out, so changing a seeded amount means working them out again.
class ExpenseListTest : public ExpensesTest {
 protected:
  // The base set-up has to run first, since the seeding below already uses the company and the
  // handle `h`.
  void SetUp() override {
    ExpensesTest::SetUp();
    const std::string acme = vendor("ACME Paper");
    // id, date, description, amount, tax, currency, vendor
    expense_row("e1", "2025-01-10", "50% deposit", 1000, 100, "MYR", acme);
    // The descriptions come in pairs that differ only under wildcard reading: "50%" taken as a
    // LIKE pattern would also match "500 sheets", and "a_b" would also match "axb cable".
    expense_row("e2", "2025-02-01", "500 sheets", 2000, 0, "MYR");
    expense_row("e3", "2025-02-01", "a_b cable", 300, 30, "USD");
    expense_row("e4", "2025-02-15", "axb cable", 400, 0, "USD");
    expense_row("e5", "2025-03-01", "path C:\\tmp", 500, 50, "SGD");
    expense_row("archived", "2025-03-02", "Old paper", 9999, 0, "MYR", acme);
    sql_run(h, "UPDATE expenses SET deleted_at = '2025-03-03' WHERE id = 'archived'");
    // e2 and e3 share a date, so their order rests on what follows the date in the sort. The later
    // update time is set by hand to place e3 ahead of e2.
    sql_run(h, "UPDATE expenses SET updated_at = '2025-02-02 00:00:00' WHERE id = 'e3'");
    const std::string other = create_company(h, company_input("Other Ltd"));
    expense_row("other", "2025-02-01", "Other paper", 100, 0, "MYR", std::nullopt, other);
  }

  // Keys in `extra` replace those already in the input, so a case can also override companyId, as
  // the blank company in the date bounds test does.
  Reply list(Json extra = Json::object()) {
    Json in = {{"companyId", company}};
    in.update(extra);
    return h.call("expense_list", {{"input", in}});
  }
  // A failed call is recorded by EXPECT and not ASSERT, because ASSERT can only return from a void
  // function. The order of the items is kept, so comparing the result checks sorting as well as
  // membership.
  Ids ids(Json extra = Json::object()) {
    auto r = list(std::move(extra));
    EXPECT_TRUE(r.ok()) << r.text;
    Ids out;
    for (const auto& item : r.json["items"]) out.push_back(item["id"].get<std::string>());
    return out;
  }
};

TEST_F(ExpenseListTest, ListsLiveExpensesNewestFirstWithTotalsPerCurrency) {
  auto r = list();
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json),
            (std::vector<std::string>{"items", "total", "totalMinor", "otherCurrencyTotals", "limit", "offset"}));
  EXPECT_EQ(ids(), (Ids{"e5", "e4", "e3", "e2", "e1"}));
  EXPECT_EQ(r.json["total"], 5);
  EXPECT_EQ(r.json["limit"], 25);
  EXPECT_EQ(r.json["offset"], 0);
  // The company's currency alone in totalMinor; the others beside it.
  EXPECT_EQ(r.json["totalMinor"], 1000 + 100 + 2000);
  // Comparing the dumped text pins the order of the currencies, SGD before USD, as well as the
  // sums.
  EXPECT_EQ(r.json["otherCurrencyTotals"].dump(),
            R"([{"currencyCode":"SGD","totalMinor":550},{"currencyCode":"USD","totalMinor":730}])");
  // Index 4 is e1, the oldest row and the only live one with a vendor. It has no category, which
  // must come back as null.
  const OJson& last = r.json["items"][4];
  EXPECT_EQ(last["vendorName"], "ACME Paper");
  EXPECT_TRUE(last["categoryName"].is_null());
  EXPECT_TRUE(last["attachments"].empty());
}

// Wildcards and the backslash must be matched as plain characters: a bare "%" finds only e1, where
// a LIKE wildcard would find all five. Surrounding blanks are trimmed, so "  CABLE " works as
// "cable", and a search that is empty after trimming filters nothing.
TEST_F(ExpenseListTest, SearchFindsTheTextLiterallyInDescriptionsAndVendorNames) {
  struct Case {
    std::string search;
    Ids expected;
  };
  const std::vector<Case> cases = {
      {"50%", {"e1"}},
      {"a_b", {"e3"}},
      {"C:\\tmp", {"e5"}},
      {"\\", {"e5"}},
      {"acme", {"e1"}},  // the vendor's name, ASCII case aside
      {"  CABLE ", {"e4", "e3"}},
      {"%", {"e1"}},
      {"_", {"e3"}},
      {"", {"e5", "e4", "e3", "e2", "e1"}},
      {"   ", {"e5", "e4", "e3", "e2", "e1"}},
      {"paper", {"e1"}},  // the archived expense and the other company's are never listed
      {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(ids({{"search", c.search}}), c.expected);
  }
  auto r = list({{"search", "cable"}});
  EXPECT_EQ(r.json["total"], 2);
  // Both matches are in USD, so the sum in the company's own currency is zero while the other
  // currency holds 330 + 400 = 730. The totals follow the search and not the whole list.
  EXPECT_EQ(r.json["totalMinor"], 0);
  EXPECT_EQ(r.json["otherCurrencyTotals"].dump(), R"([{"currencyCode":"USD","totalMinor":730}])");
}

// The rows are changed by plain SQL and not through expense_save, so the search data has to follow
// writes to the table itself. An update must drop the old words as well as add the new ones, which
// is why "sheets" has to find nothing.
TEST_F(ExpenseListTest, SearchFollowsEveryChangeOfTheDescriptions) {
  sql_run(h, "UPDATE expenses SET description = 'Printer toner' WHERE id = 'e2'");
  sql_run(h, "DELETE FROM expenses WHERE id = 'e4'");
  expense_row("e6", "2025-03-05", "Café lunch", 100, 0, "MYR");
  struct Case {
    std::string search;
    Ids expected;
  };
  const std::vector<Case> cases = {
      {"toner", {"e2"}},
      {"sheets", {}},  // the old text
      {"cable", {"e3"}},
      {"café", {"e6"}},
      {"CAFé", {"e6"}},  // ASCII case aside
      {"CAFÉ", {}},      // other letters as written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(ids({{"search", c.search}}), c.expected);
  }
  // A search row left behind for the deleted e4 would make the first count one higher than the
  // second.
  EXPECT_EQ(count_rows(h, "expense_search_rows"), count_rows(h, "expenses"));
}

// A search found in more expenses than are read from the search's set pages
// through the list's order; a narrower one reads the set: both answer what
// the literal match over every expense gives.
TEST_F(ExpenseListTest, SearchesOfFewAndOfManyMatchesAnswerTheLiteralMatch) {
  const std::string harbour = vendor("Harbour Batch Supplies");
  // The generated rows mix the conditions a search must combine. Every seventh is "Freight" with
  // the Harbour vendor, every fifth is in USD and every 97th is deleted. Dates repeat after 300
  // rows, but i stays below 1440, so each row has its own minute in updated_at and ties on the
  // date are settled by it.
  sql_run(h,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
          "INSERT INTO expenses (id, company_id, vendor_id, expense_date, description, amount_minor, tax_minor, "
          "currency_code, created_at, updated_at, deleted_at) SELECT printf('b%04d', i), ?, CASE WHEN i % 7 = 0 "
          "THEN ? END, date('2025-01-01', printf('+%d days', i % 300)), CASE WHEN i % 7 = 0 THEN 'Freight' ELSE "
          "printf('Batch %d', i) END, i, i % 3, CASE WHEN i % 5 = 0 THEN 'USD' ELSE 'MYR' END, 't', "
          "printf('2025-06-01 %02d:%02d:00', i / 60 % 24, i % 60), CASE WHEN i % 97 = 0 THEN 'gone' END FROM n",
          company, harbour);
  // The searches range from very wide to very narrow. "Batch" matches all 1188 live generated rows
  // (1200 less 12 deleted), because the Freight rows match through the vendor's name. "Batch 1199"
  // matches one row, so its page at offset 25 is empty while its total is still 1.
  for (const std::string search : {"Batch", "batch 11", "Batch 1199", "Freight", "Harbour", "tch 7"}) {
    SCOPED_TRACE(search);
    const std::string pattern = "%" + search + "%";
    // This is the reference answer, a plain LIKE over the table. It can stand for a literal match
    // only because none of the searches contains "%" or "_"; adding one that does would make the
    // reference itself wrong.
    const std::string matching =
        " FROM expenses e WHERE company_id = ? AND deleted_at IS NULL AND (description LIKE ? OR vendor_id IN "
        "(SELECT id FROM vendors WHERE name LIKE ?))";
    Ids expected;
    {
      auto conn = h.pool().acquire();
      ASSERT_TRUE(conn);
      // The limit of 25 equals the list's default, as the call below sends only an offset. The
      // second page is compared because a wrong order or a dropped row ahead of it shifts its
      // content too.
      auto rows = db::run_query(**conn,
                                "SELECT id" + matching +
                                    " ORDER BY expense_date DESC, updated_at DESC, id DESC LIMIT 25 OFFSET 25",
                                company, pattern, pattern);
      ASSERT_TRUE(rows);
      while (*rows->step()) expected.emplace_back(rows->column_text(0));
    }
    auto r = list({{"search", search}, {"offset", 25}});
    ASSERT_TRUE(r.ok()) << r.text;
    Ids got;
    for (const auto& item : r.json["items"]) got.push_back(item["id"].get<std::string>());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(r.json["total"], sql_value<std::int64_t>(h, "SELECT COUNT(*)" + matching, company, pattern, pattern));
    EXPECT_EQ(r.json["totalMinor"],
              sql_value<std::int64_t>(h, "SELECT COALESCE(SUM(amount_minor + tax_minor), 0)" + matching +
                                             " AND currency_code = 'MYR'",
                                      company, pattern, pattern));
  }
}

// A search that a vendor of half the company's expenses matches is summed in
// one pass over the expenses, page after page, rather than by finding each
// matching expense by its id alone: with ids in no order of the rows (ids
// given by the caller, imported ones) and a page cache smaller than the
// expenses, that reads a page from the file for nearly every one.
TEST_F(ExpenseListTest, ASearchOfManyExpensesIsSummedInOnePassOverThem) {
  constexpr std::int64_t many = 4000;
  const std::string consulting = vendor("Harbour Consulting");
  // 7919 shares no factor with 4000, so (i * 7919) % 4000 gives each row a different id while
  // scattering them: row 1 becomes m03919 and row 2 becomes m03838. Even rows take the vendor,
  // which makes 2000 matches.
  sql_run(h,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?3) "
          "INSERT INTO expenses (id, company_id, vendor_id, expense_date, description, amount_minor, tax_minor, "
          "currency_code, created_at, updated_at) SELECT printf('m%05d', (i * 7919) % ?3), ?1, CASE WHEN i % 2 = 0 "
          "THEN ?2 END, date('2020-01-01', printf('+%d days', i / 3)), printf('Batch %d', i), i, i % 3, 'MYR', 't', "
          "'t' FROM n",
          company, consulting, many);
  // The cache size and the miss counter belong to a single connection. A pool of exactly one makes
  // the list run on the connection that was set up and is measured here.
  auto pool = db::Pool::open(h.pool().path(), {.max_connections = 1, .min_connections = 1});
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  // The connection is released on return, which the single-connection pool needs before the list
  // can take it. ASSERT cannot be used in a lambda that returns a value, so `conn` is tested again
  // before its handle is used.
  const auto misses = [&](bool reset) {
    auto conn = (*pool)->acquire();
    EXPECT_TRUE(conn);
    int current = 0;
    int highest = 0;
    if (conn) sqlite3_db_status((*conn)->handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, reset ? 1 : 0);
    return current;
  };
  {
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    ASSERT_TRUE((*conn)->exec_script("PRAGMA cache_size = 32"));  // pages, far fewer than the expenses fill
  }
  // Clearing the counter drops the misses from opening the connection and setting it up, so the
  // later reading covers the list alone.
  misses(/*reset=*/true);
  ::tallowen::expenses::ListExpensesInput input;
  input.company_id = company;
  input.search = "Consulting";
  // The function is called directly with the small pool, since a call through `h` would not run on
  // the measured connection.
  auto list = ::tallowen::expenses::expense_list(**pool, input);
  ASSERT_TRUE(list) << list.error().diagnostic();
  const std::int64_t read_from_file = misses(/*reset=*/false);
  EXPECT_EQ(list->total, many / 2);
  EXPECT_EQ(list->total_minor, sql_value<std::int64_t>(h,
                                                       "SELECT sum(amount_minor + tax_minor) FROM expenses WHERE "
                                                       "vendor_id = ? AND deleted_at IS NULL",
                                                       consulting));
  // The bound of 1000 lies well under the 2000 matches. Fetching each match by its scattered id
  // would cost close to one miss per match and fail here, while one pass reads each page of rows
  // about once.
  EXPECT_LT(read_from_file, many / 4);
}

// Both bounds include their own day, so the same date as start and end still finds e3 and e2. An
// empty or null bound means no bound. Dates are not trimmed, so a leading blank is an invalid
// date, and a start after the end is refused instead of giving an empty list.
TEST_F(ExpenseListTest, DateBoundsAreInclusiveAndChecked) {
  struct Case {
    Json bounds;
    std::string expected;  // the ids joined, or the failure
  };
  const std::vector<Case> cases = {
      {{{"startDate", "2025-02-01"}, {"endDate", "2025-02-01"}}, "e3 e2"},
      {{{"startDate", "2025-02-01"}}, "e5 e4 e3 e2"},
      {{{"endDate", "2025-02-01"}}, "e3 e2 e1"},
      {{{"startDate", ""}, {"endDate", ""}}, "e5 e4 e3 e2 e1"},
      {{{"startDate", nullptr}}, "e5 e4 e3 e2 e1"},
      {{{"startDate", "2024-02-01"}, {"endDate", "2024-01-31"}},
       "dateRange: The start date must not be after the end date."},
      {{{"startDate", "2025-02-30"}}, "startDate: Use a valid ISO date."},
      {{{"endDate", " 2025-02-01"}}, "endDate: Use a valid ISO date."},
      {{{"companyId", " "}}, "companyId: " + required_sentence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bounds.dump());
    auto r = list(c.bounds);
    std::string got;
    if (r.ok()) {
      for (const auto& item : r.json["items"]) got += (got.empty() ? "" : " ") + item["id"].get<std::string>();
    } else {
      got = failure_of(r);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// The answer reports the window really used and not the one asked for. Limits are held between 1
// and 100, so -3 becomes 1 and 1000 becomes 100, and a negative offset becomes 0. An offset past
// the end gives no items and no error.
TEST_F(ExpenseListTest, PagesWithTheEffectiveWindowWhileTotalsCoverEveryMatch) {
  struct Case {
    Json window;
    std::int64_t limit;
    std::int64_t offset;
    Ids expected;
  };
  const std::vector<Case> cases = {
      {{{"limit", 2}}, 2, 0, {"e5", "e4"}},
      {{{"limit", 2}, {"offset", 2}}, 2, 2, {"e3", "e2"}},
      {{{"limit", 2}, {"offset", 4}}, 2, 4, {"e1"}},
      {{{"limit", 0}}, 1, 0, {"e5"}},
      {{{"limit", -3}}, 1, 0, {"e5"}},
      {{{"limit", 1000}}, 100, 0, {"e5", "e4", "e3", "e2", "e1"}},
      {{{"offset", -5}}, 25, 0, {"e5", "e4", "e3", "e2", "e1"}},
      {{{"offset", 10}}, 25, 10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window.dump());
    auto r = list(c.window);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["limit"], c.limit);
    EXPECT_EQ(r.json["offset"], c.offset);
    EXPECT_EQ(ids(c.window), c.expected);
    // The total and the sum stay at all five expenses whatever the window, even at offset 10 where
    // no item is listed.
    EXPECT_EQ(r.json["total"], 5);
    EXPECT_EQ(r.json["totalMinor"], 3100);
  }
}

TEST_F(ExpenseListTest, EachRowListsItsAttachments) {
  auto added = h.call("attachment_add", {{"input",
                                          {{"companyId", company},
                                           {"entityType", "expense"},
                                           {"entityId", "e2"},
                                           {"fileName", "receipt.jpg"},
                                           {"contentType", "image/jpeg"},
                                           {"bytesBase64", "QUJD"}}}});
  ASSERT_TRUE(added.ok()) << added.text;
  auto r = list({{"search", "sheets"}});
  ASSERT_TRUE(r.ok()) << r.text;
  ASSERT_EQ(r.json["items"].size(), 1u);
  ASSERT_EQ(r.json["items"][0]["attachments"].size(), 1u);
  // The whole object is compared, so the list and attachment_add must describe an attachment with
  // the same fields and values.
  EXPECT_EQ(r.json["items"][0]["attachments"][0], added.json);
}

}  // namespace
}  // namespace tallowen::testing::expenses
