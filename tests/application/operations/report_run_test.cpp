// report_run: the twelve kinds over a fixture of three currencies, the
// records no report counts, the aging buckets, the checks of the input and
// the totals kept per currency.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/operations/report_test_support.hpp"

namespace tallowen::testing::reports {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Series = std::vector<std::int64_t>;

// One entry of the answer's currencyTotals, in minor units. Among the cases below only profit sets
// secondary, to the expenses of that currency.
struct CurrencyTotal {
  std::string currency;
  std::int64_t total;
  std::optional<std::int64_t> secondary;
};

// The whole expected answer of one kind. Amounts of different currencies are not added: for sales,
// total is 35600 (MYR 356.00) and the USD 8000 appears only in rows, series and totals.
struct KindCase {
  std::string kind;
  std::string title;
  std::vector<std::string> columns;
  // Cells as the report formats them, in the order expected: the company's currency first, then
  // the others by their codes, so JPY comes before USD.
  Rows rows;
  // Minor units of the company's own currency; total and secondary must match the first entry of
  // totals.
  std::int64_t total;
  std::optional<std::int64_t> secondary;
  // The amount of each row in minor units, in the order of rows, so a change to one means a change
  // to the other. The outstanding report is the exception: it has rows but an empty series.
  Series series;
  std::vector<CurrencyTotal> totals;
};

// Figures worked out by hand from seed_march(), range 2025-03-01..31.
const std::vector<KindCase> march_cases = {
    {"sales",
     "Sales",
     {"Date", "Invoices", "Sales"},
     {{"2025-03-01", "2", "MYR 306.00"}, {"2025-03-10", "1", "MYR 50.00"}, {"2025-03-12", "1", "USD 80.00"}},
     35600,
     std::nullopt,
     {30600, 5000, 8000},
     {{"MYR", 35600, std::nullopt}, {"USD", 8000, std::nullopt}}},
    {"payments",
     "Payments",
     {"Date", "Payments", "Collected"},
     {{"2025-03-05", "1", "MYR 200.00"}, {"2025-03-15", "1", "MYR 20.00"}, {"2025-03-15", "1", "USD 15.00"}},
     22000,
     std::nullopt,
     {20000, 2000, 1500},
     {{"MYR", 22000, std::nullopt}, {"USD", 1500, std::nullopt}}},
    {"outstanding",
     "Outstanding invoices",
     {"Invoice", "Customer", "Due date", "Balance"},
     {{"INV-3", "Bright Buyer", "2025-03-20", "MYR 30.00"},
      {"INV-1", "Bright Buyer", "2025-03-31", "MYR 106.00"},
      {"INV-4", "Cedar Co", "2025-03-12", "USD 80.00"}},
     13600,
     std::nullopt,
     {},
     {{"MYR", 13600, std::nullopt}, {"USD", 8000, std::nullopt}}},
    {"aging",
     "Accounts receivable aging",
     {"Age", "Invoices", "Balance"},
     {{"Current", "1", "MYR 106.00"},
      {"1-30 days", "1", "MYR 30.00"},
      {"90+ days", "1", "MYR 40.00"},
      {"1-30 days", "1", "USD 80.00"}},
     17600,
     std::nullopt,
     {10600, 3000, 4000, 8000},
     {{"MYR", 17600, std::nullopt}, {"USD", 8000, std::nullopt}}},
    {"tax",
     "Tax summary",
     {"Tax", "Documents", "Tax amount"},
     {{"SST", "2", "MYR 14.40"}, {"No tax", "2", "MYR 0.00"}, {"SST", "1", "USD 4.80"}},
     1440,
     std::nullopt,
     {1440, 0, 480},
     {{"MYR", 1440, std::nullopt}, {"USD", 480, std::nullopt}}},
    {"expenses",
     "Expenses",
     {"Date", "Expenses", "Total"},
     {{"2025-03-05", "2", "MYR 126.00"}, {"2025-03-20", "1", "JPY 1,500"}, {"2025-03-20", "1", "USD 30.00"}},
     12600,
     std::nullopt,
     {12600, 1500, 3000},
     {{"MYR", 12600, std::nullopt}, {"JPY", 1500, std::nullopt}, {"USD", 3000, std::nullopt}}},
    {"profit",
     "Profit summary",
     {"Measure", "Amount"},
     {{"Sales", "MYR 356.00"},
      {"Expenses", "MYR 126.00"},
      {"Estimated profit", "MYR 230.00"},
      {"Sales", "JPY 0"},
      {"Expenses", "JPY 1,500"},
      {"Estimated profit", "JPY \u22121,500"},
      {"Sales", "USD 80.00"},
      {"Expenses", "USD 30.00"},
      {"Estimated profit", "USD 50.00"}},
     23000,
     12600,
     {35600, 12600, 23000, 0, 1500, -1500, 8000, 3000, 5000},
     {{"MYR", 23000, 12600}, {"JPY", -1500, 1500}, {"USD", 5000, 3000}}},
    {"customers",
     "Customer sales",
     {"Customer", "Invoices", "Sales"},
     {{"Cedar Co", "1", "MYR 200.00"}, {"Bright Buyer", "2", "MYR 156.00"}, {"Cedar Co", "1", "USD 80.00"}},
     35600,
     std::nullopt,
     {20000, 15600, 8000},
     {{"MYR", 35600, std::nullopt}, {"USD", 8000, std::nullopt}}},
    {"items",
     "Item sales",
     {"Item", "Lines", "Sales"},
     {{"Widget", "2", "MYR 201.40"},
      {"Consulting", "2", "MYR 101.60"},
      {"Gadget", "1", "MYR 53.00"},
      {"Widget", "1", "USD 80.00"}},
     35600,
     std::nullopt,
     {20140, 10160, 5300, 8000},
     {{"MYR", 35600, std::nullopt}, {"USD", 8000, std::nullopt}}},
    {"discounts",
     "Discounts",
     {"Customer", "Invoices", "Discounts"},
     {{"Cedar Co", "1", "MYR 15.00"}, {"Bright Buyer", "2", "MYR 2.00"}, {"Cedar Co", "1", "USD 2.50"}},
     1700,
     std::nullopt,
     {1500, 200, 250},
     {{"MYR", 1700, std::nullopt}, {"USD", 250, std::nullopt}}},
    {"credit_notes",
     "Credit notes",
     {"Customer", "Credits", "Credited"},
     {{"Cedar Co", "1", "MYR 25.00"}, {"Bright Buyer", "2", "MYR 15.00"}, {"Cedar Co", "1", "USD 7.00"}},
     4000,
     std::nullopt,
     {2500, 1500, 700},
     {{"MYR", 4000, std::nullopt}, {"USD", 700, std::nullopt}}},
    {"payment_methods",
     "Payment methods",
     {"Method", "Payments", "Collected"},
     {{"bank_transfer", "1", "MYR 200.00"}, {"cash", "1", "MYR 20.00"}, {"card", "1", "USD 15.00"}},
     22000,
     std::nullopt,
     {20000, 2000, 1500},
     {{"MYR", 22000, std::nullopt}, {"USD", 1500, std::nullopt}}},
};

// Turns the expected totals into the array the answer holds, keeping their order, since the
// comparison of arrays depends on it.
OJson totals_json(const std::vector<CurrencyTotal>& totals) {
  OJson out = OJson::array();
  for (const auto& t : totals) {
    OJson one = OJson::object();
    one["currencyCode"] = t.currency;
    one["totalMinor"] = t.total;
    // An absent figure becomes an explicit null, so an answer that left the key out would not
    // match. Both branches are wrapped in OJson because an integer and nullptr have no common
    // type.
    one["secondaryTotalMinor"] = t.secondary ? OJson(*t.secondary) : OJson(nullptr);
    out.push_back(one);
  }
  return out;
}

// Builds the full answer for a case, with the dates passed in rather than taken from the case, so
// the same figures can be expected over several ranges.
OJson expected_report(const KindCase& c, const std::string& start, const std::string& end) {
  OJson r = OJson::object();
  r["kind"] = c.kind;
  r["title"] = c.title;
  r["startDate"] = start;
  r["endDate"] = end;
  // Fixed to MYR, so this helper fits only a company that keeps its books in MYR; the test with
  // the yen company compares single fields instead.
  r["currencyCode"] = "MYR";
  r["columns"] = c.columns;
  r["rows"] = OJson(c.rows);
  r["totalMinor"] = c.total;
  r["secondaryTotalMinor"] = c.secondary ? OJson(*c.secondary) : OJson(nullptr);
  r["series"] = c.series;
  r["currencyTotals"] = totals_json(c.totals);
  return r;
}

TEST_F(ReportsTest, EveryKindAnswersItsHandWorkedFiguresWithCurrenciesKeptApart) {
  seed_march();
  for (const auto& c : march_cases) {
    SCOPED_TRACE(c.kind);
    auto r = run(c.kind);
    ASSERT_TRUE(r.ok()) << r.text;
    // Compares the whole answer, so an unexpected extra key fails as well as a wrong figure.
    EXPECT_EQ(r.json, expected_report(c, march_start, march_end)) << r.json.dump(1);
  }
}

// A range holds its last day: each kind over March 1 to the day of its last
// counted record in the fixture answers the whole month's figures.
TEST_F(ReportsTest, ARangeCountsTheRecordsOfItsLastDay) {
  seed_march();
  // Aging is left out because its end date is the as-of date, and an earlier one moves invoices
  // between buckets. INV-3, due 2025-03-20, is 11 days late on March 31 but not yet due on March
  // 12.
  const std::vector<std::pair<std::string, std::string>> last_days = {
      {"sales", "2025-03-12"},     {"payments", "2025-03-15"},  {"outstanding", "2025-03-12"},
      {"tax", "2025-03-12"},       {"expenses", "2025-03-20"},  {"profit", "2025-03-20"},
      {"customers", "2025-03-12"}, {"items", "2025-03-12"},     {"discounts", "2025-03-12"},
      {"credit_notes", "2025-03-25"}, {"payment_methods", "2025-03-15"},
  };
  for (const auto& [kind, last_day] : last_days) {
    SCOPED_TRACE(kind);
    // Looks the case up by its kind. The assertion after it stops the test before found is
    // dereferenced, should a kind in the list have no case.
    const auto found = std::ranges::find(march_cases, kind, &KindCase::kind);
    ASSERT_NE(found, march_cases.end());
    auto r = run(kind, march_start, last_day);
    ASSERT_TRUE(r.ok()) << r.text;
    // Only endDate differs from the month's answer. A range that left out its last day would lose
    // records here, such as the USD 80.00 of sales on 2025-03-12.
    EXPECT_EQ(r.json, expected_report(*found, march_start, last_day)) << r.json.dump(1);
  }
}

TEST_F(ReportsTest, AnEmptyRangeAnswersNoRowsAndZeroTotalsButProfitKeepsItsThreeRows) {
  // The records are there, so the empty answers come from the range and not from an empty
  // database.
  seed_march();
  for (const auto& c : march_cases) {
    SCOPED_TRACE(c.kind);
    auto r = run(c.kind, "2030-01-01", "2030-01-01");
    // Aging has to pass this check too, although its figures are not compared below.
    ASSERT_TRUE(r.ok()) << r.text;
    if (c.kind == "aging") continue;  // open invoices whatever their dates
    // The company's currency keeps an entry with a zero total even without records, while the
    // other currencies drop out of the totals.
    KindCase empty{c.kind, c.title, c.columns, {}, 0, std::nullopt, {}, {{"MYR", 0, std::nullopt}}};
    // Profit still states its three measures for the company's currency, and its secondary total
    // is 0 instead of null, because expenses of nothing are still a figure.
    if (c.kind == "profit") {
      empty.rows = {{"Sales", "MYR 0.00"}, {"Expenses", "MYR 0.00"}, {"Estimated profit", "MYR 0.00"}};
      empty.secondary = 0;
      empty.series = {0, 0, 0};
      empty.totals = {{"MYR", 0, 0}};
    }
    EXPECT_EQ(r.json, expected_report(empty, "2030-01-01", "2030-01-01")) << r.json.dump(1);
  }
}

TEST_F(ReportsTest, AgingBucketsFollowTheDaysPastDueOnTheAsOfDate) {
  // The only invoice in this test, so each answer has a single row. Its balance of 1000 is MYR
  // 10.00, and it is due on 2025-01-01, the day the cases count from.
  invoice({"inv-a", "INV-A", "cust-bright", "Bright Buyer", "issued", "2024-12-01", "2025-01-01", "MYR", 0, 1000,
           1000});
  struct Case {
    std::string as_of;
    std::string bucket;
  };
  // The dates stand on both sides of each boundary. The due date itself is 0 days late and still
  // Current; 2025-01-31 is 30 days late and 2025-02-01 is 31; 2025-03-02 is 60 and 2025-03-03 is
  // 61; 2025-04-01 is 90 and 2025-04-02 is 91.
  const std::vector<Case> cases = {
      {"2024-12-31", "Current"},    {"2025-01-01", "Current"},    {"2025-01-02", "1-30 days"},
      {"2025-01-31", "1-30 days"},  {"2025-02-01", "31-60 days"}, {"2025-03-02", "31-60 days"},
      {"2025-03-03", "61-90 days"}, {"2025-04-01", "61-90 days"}, {"2025-04-02", "90+ days"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.as_of);
    auto r = run("aging", c.as_of, c.as_of);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["rows"], OJson(Rows{{c.bucket, "1", "MYR 10.00"}}));
  }
}

TEST_F(ReportsTest, AgingOrdersItsBucketsFromCurrentToOldest) {
  // Listed out of age order on purpose for the check: on 2025-03-31 these are 120, 39, 0, 75 and
  // 21 days past due, one for each bucket.
  const std::vector<std::string> due_dates = {"2024-12-01", "2025-02-20", "2025-03-31", "2025-01-15", "2025-03-10"};
  int n = 0;
  for (const auto& due : due_dates) {
    const std::string id = "inv-" + std::to_string(++n);
    // The amount tells which invoice landed in a bucket: the fifth, due 2025-03-10, has 500 and
    // must show as MYR 5.00 under 1-30 days.
    invoice({id, "INV-" + std::to_string(n), "cust-bright", "Bright Buyer", "issued", "2024-11-01", due, "MYR", 0,
             100 * n, 100 * n});
  }
  auto r = run("aging", "2025-03-31", "2025-03-31");
  ASSERT_TRUE(r.ok()) << r.text;
  // The amounts run 3, 5, 2, 4, 1, which is neither the order of writing nor an order by amount,
  // so only sorting by age gives these rows.
  EXPECT_EQ(r.json["rows"], OJson(Rows{{"Current", "1", "MYR 3.00"},
                                      {"1-30 days", "1", "MYR 5.00"},
                                      {"31-60 days", "1", "MYR 2.00"},
                                      {"61-90 days", "1", "MYR 4.00"},
                                      {"90+ days", "1", "MYR 1.00"}}));
}

TEST_F(ReportsTest, AnOpenInvoiceWithoutANumberIsListedAsDraft) {
  // The status is issued and only the number is absent, so the label Draft in the row stands for
  // the missing number and not for the status.
  invoice({"inv-x", std::nullopt, "cust-bright", "Bright Buyer", "issued", "2025-03-02", "2025-03-30", "MYR", 0, 900,
           900});
  auto r = run("outstanding");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["rows"], OJson(Rows{{"Draft", "Bright Buyer", "2025-03-30", "MYR 9.00"}}));
}

TEST_F(ReportsTest, ACompanyInAnotherCurrencyPutsItsOwnFirstAndFormatsByEachCurrency) {
  const std::string yen = create_company(h, company_input("Tokyo Works", "JPY"));
  // ?1 is bound once and used by all three rows. The BHD row is written before the AUD row and has
  // a tax of 1, so both the order of currencies and the adding of tax show in the answer.
  sql_run(h,
          "INSERT INTO expenses (id, company_id, expense_date, description, amount_minor, tax_minor, currency_code, "
          "created_at, updated_at) VALUES ('y-1', ?1, '2025-03-01', 'Tea', 1234567, 0, 'JPY', 'now', 'now'), "
          "('y-2', ?1, '2025-03-01', 'Tea', 1234567, 1, 'BHD', 'now', 'now'), "
          "('y-3', ?1, '2025-03-01', 'Tea', 5, 0, 'AUD', 'now', 'now')",
          yen);
  auto r = h.call("report_run", {{"input", report_input(yen, "expenses", march_start, march_end)}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["currencyCode"], "JPY");
  // The company's JPY leads, then AUD and BHD by code. Decimals follow the currency: JPY has none,
  // 5 in AUD is 0.05, and 1234567 + 1 in BHD has three places, 1,234.568.
  EXPECT_EQ(r.json["rows"], OJson(Rows{{"2025-03-01", "1", "JPY 1,234,567"},
                                      {"2025-03-01", "1", "AUD 0.05"},
                                      {"2025-03-01", "1", "BHD 1,234.568"}}));
  // The yen alone; the AUD and BHD amounts stay out of this total.
  EXPECT_EQ(r.json["totalMinor"], 1234567);
}

// Held at 2^53 - 1, the largest integer the page reads exactly.
TEST_F(ReportsTest, TotalsAreHeldAtTheLimitsInsteadOfOverflowing) {
  // Adding the second invoice's 100 to this would pass the 64-bit maximum by 90, so a plain sum
  // could not hold the result.
  const auto big = std::numeric_limits<std::int64_t>::max() - 10;
  const std::int64_t page_limit = 9'007'199'254'740'991;
  invoice({"inv-b1", "INV-B1", "cust-bright", "Bright Buyer", "issued", "2025-03-01", "2025-03-31", "MYR", 0, big,
           0});
  // Dated a day later than the first, so that it gets a row of its own and the limit on one day's
  // amount can be told apart from the limit on the total.
  invoice({"inv-b2", "INV-B2", "cust-bright", "Bright Buyer", "issued", "2025-03-02", "2025-03-31", "MYR", 0, 100, 0});
  auto r = run("sales");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["totalMinor"], page_limit);
  // The limit applies to each figure: the first day is held at it, while the second keeps its
  // exact 100.
  EXPECT_EQ(r.json["series"], OJson(Series{page_limit, 100}));
}

TEST_F(ReportsTest, InputIsCheckedInOrderBeforeAnythingIsRead) {
  struct Case {
    std::string company_id;
    std::string start;
    std::string end;
    OJson error;
  };
  // The company does not exist in any case, so a date error proves that the dates are checked
  // before the company is looked up. The first case has two bad dates and must name the start.
  // 2025-02-30 has the right form but is no calendar day, 2025-3-31 lacks a zero, and a leading
  // blank is refused rather than trimmed.
  const std::vector<Case> cases = {
      {"missing", "2025-02-30", "bad", validation_error("startDate", "Use a valid ISO date.")},
      {"missing", "2025-03-01", "2025-3-31", validation_error("endDate", "Use a valid ISO date.")},
      {"missing", " 2025-03-01", "2025-03-31", validation_error("startDate", "Use a valid ISO date.")},
      {"missing", "2025-03-02", "2025-03-01",
       validation_error("dateRange", "The start date must not be after the end date.")},
      {"missing", "2025-03-01", "2025-03-01", not_found_error()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + c.end);
    // Calls the command directly because the company differs from the fixture's own, which run
    // uses.
    auto r = h.call("report_run", {{"input", report_input(c.company_id, "sales", c.start, c.end)}});
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, c.error);
  }
  // The same day for both ends is one day.
  EXPECT_TRUE(run("sales", "2025-03-01", "2025-03-01").ok());
}

TEST_F(ReportsTest, ADeletedCompanyIsNotFound) {
  // The row stays in the table with deleted_at set, so the report has to look at that column;
  // finding the id is not enough.
  sql_run(h, "UPDATE companies SET deleted_at = 'now' WHERE id = ?", other_company);
  auto r = h.call("report_run", {{"input", report_input(other_company, "sales", march_start, march_end)}});
  ASSERT_TRUE(r.failed()) << r.text;
  EXPECT_EQ(r.json, not_found_error());
}

TEST_F(ReportsTest, AnUnknownKindOrAMissingKeyIsRefusedWhileDecoding) {
  auto unknown = h.call("report_run", {{"input", report_input(company, "ledger", march_start, march_end)}});
  // rejected, not failed: the request is turned away before the report's own checks, which answer
  // with the error objects compared in the tests above.
  EXPECT_TRUE(unknown.rejected()) << unknown.text;
  // Starts from a complete input and removes one key, so the missing endDate is the only thing
  // wrong with it. An empty endDate is a different case, since the key is then present.
  Json missing = report_input(company, "sales", march_start, march_end);
  missing.erase("endDate");
  auto without_end = h.call("report_run", {{"input", missing}});
  EXPECT_TRUE(without_end.rejected()) << without_end.text;
}

}  // namespace
}  // namespace tallowen::testing::reports
