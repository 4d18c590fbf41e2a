// The dashboard of the start-up payload: the four sums, the monthly series
// and the two invoice lists, computed from rows written straight into the
// database.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "application/bootstrap/payload.hpp"
#include "application/companies/company_test_support.hpp"

namespace tallowen::testing::companies {
namespace {

// Checks the dashboard figures of the active company by writing invoices, payments and expenses as
// raw rows and reading the payload back through the commands. SetUp makes two companies with a
// customer apiece, and the add helpers write for the first unless told otherwise, so a sum that
// leaks across companies shows as a wrong total. Rows have to be in place before dashboard() is
// called, since it returns a value that later inserts do not change. money() and metric() build
// the JSON to compare it with.
class BootstrapDashboard : public ::testing::Test {
 protected:
  // Creating a company makes it the active one, so once other_ exists the first company has to be
  // activated again. Without that call the dashboard would show other_ while the rows go to
  // company_.
  void SetUp() override {
    company_ = create_company(h_, company_input("Acme", "MYR"));
    other_ = create_company(h_, company_input("Other", "MYR"));
    ASSERT_FALSE(company_.empty());
    ASSERT_FALSE(other_.empty());
    ASSERT_TRUE(h_.call("company_set_active", {{"companyId", company_}}).ok());
    for (const auto& id : {company_, other_})
      sql_run(h_,
              "INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, "
              "updated_at) VALUES (?, ?, 'company', 'Buyer', 'MYR', '2025-01-01', '2025-01-01')",
              "customer-" + id, id);
  }

  // Tests fill this by position, so the order of the fields matters: swapping total and balance
  // would still compile and put the amounts in the wrong columns.
  struct Invoice {
    std::string id;
    std::optional<std::string> number;
    std::string status;
    std::string issue_date;
    std::string due_date;
    std::string currency = "MYR";
    std::int64_t total = 0;
    std::int64_t balance = 0;
    std::string updated_at = "2025-01-01 00:00:00";
    bool deleted = false;
    std::string company{};  // empty: the active company
  };

  // The paid amount is derived as total less balance, so the row adds up: a total of 5000 with a
  // balance of 2000 gives 3000 paid. The CASE has no ELSE, so a row that is not deleted gets NULL
  // in deleted_at.
  void add(const Invoice& i) {
    const std::string company = i.company.empty() ? company_ : i.company;
    sql_run(h_,
            "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
            "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, "
            "balance_minor, paid_minor, created_at, updated_at, deleted_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'Buyer', 'Acme', ?, ?, ?, ?, '2025-01-01', ?, "
            "CASE WHEN ? THEN '2025-02-01' END)",
            i.id, company, "customer-" + company, i.number, i.status, i.issue_date, i.due_date, i.currency, i.total,
            i.total, i.balance, i.total - i.balance, i.updated_at, i.deleted);
  }

  // The row names no invoice, so the collected figure has to come from the payments themselves. In
  // the main test the paid amounts on the active company's invoices add up to 10600, while 3000 is
  // expected.
  void add_payment(const std::string& id, std::int64_t amount, const char* currency, const char* status,
                   bool deleted = false, std::string company = {}) {
    if (company.empty()) company = company_;
    sql_run(h_,
            "INSERT INTO payments (id, company_id, customer_id, payment_date, method, amount_minor, currency_code, "
            "status, created_at, updated_at, deleted_at) VALUES (?, ?, ?, '2025-01-05', 'bank_transfer', ?, ?, ?, "
            "'2025-01-05', '2025-01-05', CASE WHEN ? THEN '2025-02-01' END)",
            id, company, "customer-" + company, amount, currency, status, deleted);
  }

  // Tax is held beside the amount, not inside it, so the expenses figure has to add both columns:
  // 1000 with 60 tax counts as 1060.
  void add_expense(const std::string& id, std::int64_t amount, std::int64_t tax, const char* currency,
                   bool deleted = false, std::string company = {}) {
    if (company.empty()) company = company_;
    sql_run(h_,
            "INSERT INTO expenses (id, company_id, expense_date, description, amount_minor, tax_minor, "
            "currency_code, created_at, updated_at, deleted_at) VALUES (?, ?, '2025-01-06', 'Rent', ?, ?, ?, "
            "'2025-01-06', '2025-01-06', CASE WHEN ? THEN '2025-02-01' END)",
            id, company, amount, tax, currency, deleted);
  }

  OJson dashboard() {
    auto r = h_.call("bootstrap_get");
    return must_succeed(r).at("dashboard");
  }

  static OJson money(std::int64_t minor, const char* currency) {
    OJson m = OJson::object();
    m["minorUnits"] = minor;
    m["currencyCode"] = currency;
    return m;
  }

  static OJson metric(const char* key, const char* label, std::int64_t minor, const char* currency) {
    OJson m = OJson::object();
    m["key"] = key;
    m["label"] = label;
    m["value"] = money(minor, currency);
    m["changeBasisPoints"] = nullptr;
    return m;
  }

  CommandHarness h_;
  std::string company_;
  std::string other_;
};

// The lower-case code comes back in upper case, and the new company is active without a call to
// activate it. Comparing the dumped text also pins the order of the keys and the empty shape:
// twelve zero months and empty lists, not null.
TEST_F(BootstrapDashboard, ANewCompanyHasZeroFiguresInItsOwnCurrency) {
  const auto jpy = create_company(h_, company_input("Yen Co", "jpy"));
  auto r = h_.call("bootstrap_get");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["activeCompanyId"], jpy);
  EXPECT_EQ(
      r.json["dashboard"].dump(),
      R"({"metrics":[)"
      R"({"key":"invoiced","label":"Total invoiced","value":{"minorUnits":0,"currencyCode":"JPY"},"changeBasisPoints":null},)"
      R"({"key":"outstanding","label":"Outstanding","value":{"minorUnits":0,"currencyCode":"JPY"},"changeBasisPoints":null},)"
      R"({"key":"collected","label":"Collected","value":{"minorUnits":0,"currencyCode":"JPY"},"changeBasisPoints":null},)"
      R"({"key":"expenses","label":"Expenses","value":{"minorUnits":0,"currencyCode":"JPY"},"changeBasisPoints":null}],)"
      R"("monthlyRevenue":[0,0,0,0,0,0,0,0,0,0,0,0],"recentInvoices":[],"upcomingInvoices":[]})");
}

TEST_F(BootstrapDashboard, FiguresCountOnlyTheCompanysLiveRowsInItsCurrency) {
  // Two calendars are in play: issue months follow the local date, while days until due are
  // counted from the UTC date. Due dates are therefore built from utc_today and in_days(), because
  // a mix could fail in the hours when the two dates differ.
  const auto utc_today = sql_date(h_);
  const auto local_today = sql_date(h_, "'localtime'");
  // Going to the start of the month has to come before going back. SQLite carries a day that does
  // not exist into the next month, so 11 months back from 31 January 2025 is 31 February 2024,
  // which becomes 2 March.
  const auto oldest_month_start = sql_date(h_, "'localtime', 'start of month', '-11 months'");
  const auto before_oldest_month = sql_date(h_, "'localtime', 'start of month', '-11 months', '-1 day'");
  const auto next_month = sql_date(h_, "'localtime', 'start of month', '+1 month'");
  const auto in_days = [&](int n) { return sql_date(h_, "'" + std::to_string(n) + " days'"); };

  // The seconds in updated_at rank the recent list, from A at 9 down to Y at 1. H and O carry 10
  // and 11, so a deleted or foreign row that got in would take the top place.
  add({"A", "INV-A", "issued", local_today, utc_today, "MYR", 10000, 10000, "2025-01-01 00:00:09"});
  add({"B", "INV-B", "partially_paid", oldest_month_start, in_days(10), "MYR", 5000, 2000, "2025-01-01 00:00:08"});
  add({"C", "INV-C", "overdue", before_oldest_month, in_days(-1), "MYR", 3000, 3000, "2025-01-01 00:00:07"});
  add({"D", "INV-D", "paid", local_today, in_days(5), "MYR", 7000, 0, "2025-01-01 00:00:06"});
  add({"E", std::nullopt, "draft", local_today, in_days(30), "MYR", 999, 999, "2025-01-01 00:00:05"});
  add({"F", "INV-F", "void", local_today, in_days(5), "MYR", 888, 888, "2025-01-01 00:00:04"});
  add({"G", "INV-G", "issued", local_today, in_days(3), "USD", 4000, 4000, "2025-01-01 00:00:03"});
  add({"I", "INV-I", "paid", next_month, in_days(40), "MYR", 600, 0, "2025-01-01 00:00:02"});
  add({"Y", "INV-Y", "issued", local_today, in_days(-1), "MYR", 100, 100, "2025-01-01 00:00:01"});
  add({"H", "INV-H", "issued", local_today, in_days(1), "MYR", 50000, 50000, "2025-01-01 00:00:10", true});
  add({"O", "INV-O", "issued", local_today, in_days(2), "MYR", 77777, 77777, "2025-01-01 00:00:11", false, other_});

  // P1 and P2 make up the collected 3000. The other four differ in one respect that must shut them
  // out: reversed, other currency, deleted, other company.
  add_payment("P1", 2500, "MYR", "posted");
  add_payment("P2", 500, "MYR", "posted");
  add_payment("P3", 1000, "MYR", "reversed");
  add_payment("P4", 700, "USD", "posted");
  add_payment("P5", 300, "MYR", "posted", true);
  add_payment("P6", 999, "MYR", "posted", false, other_);

  add_expense("X1", 1000, 60, "MYR");
  add_expense("X2", 200, 0, "MYR");
  add_expense("X3", 5000, 10, "USD");
  add_expense("X4", 100, 0, "MYR", true);
  add_expense("X5", 400, 0, "MYR", false, other_);

  const auto d = dashboard();
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"metrics", "monthlyRevenue", "recentInvoices", "upcomingInvoices"}));

  // Invoiced: A, B, C, D, I, Y (not the draft, the void, the USD, the deleted
  // or the other company's invoice). Outstanding: A, B's balance, C, Y.
  const OJson metrics = OJson::array(
      {metric("invoiced", "Total invoiced", 25700, "MYR"), metric("outstanding", "Outstanding", 15100, "MYR"),
       metric("collected", "Collected", 3000, "MYR"), metric("expenses", "Expenses", 1260, "MYR")});
  // By hand: invoiced is 10000 + 5000 + 3000 + 7000 + 600 + 100, outstanding is 10000 + 2000 +
  // 3000 + 100.
  EXPECT_EQ(d["metrics"], metrics);

  // Oldest month: B (issued on its first day); current month: A, D, Y. C
  // (the day before the oldest month) and I (next month) count in no month.
  const OJson months = OJson::array({5000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17100});
  // The last entry is 10000 + 7000 + 100. The invoiced total also holds C's 3000 and I's 600, so
  // the months need not add up to it.
  EXPECT_EQ(d["monthlyRevenue"], months);

  // Recent: the eight last changed live invoices of every status, each in
  // its own currency; Y is the ninth.
  std::vector<std::string> recent_ids;
  for (const auto& r : d["recentInvoices"]) recent_ids.push_back(r["id"]);
  EXPECT_EQ(recent_ids, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "I"}));
  OJson draft = OJson::object();
  draft["id"] = "E";
  // A missing number is answered as this word, not as null.
  draft["invoiceNumber"] = "Draft";
  draft["customerName"] = "Buyer";
  draft["issueDate"] = local_today;
  draft["dueDate"] = in_days(30);
  draft["total"] = money(999, "MYR");
  draft["balance"] = money(999, "MYR");
  draft["status"] = "draft";
  EXPECT_EQ(d["recentInvoices"][4], draft);
  EXPECT_EQ(d["recentInvoices"][6]["total"], money(4000, "USD"));

  // Upcoming: issued or partly paid, money still due, due today or later,
  // nearest first; the overdue one and the one due yesterday are left out.
  std::vector<std::string> upcoming_ids;
  for (const auto& u : d["upcomingInvoices"]) upcoming_ids.push_back(u["id"]);
  // A is due today, G in 3 days and B in 10. D and F are due in 5 days but are paid and void, so
  // they stay out.
  EXPECT_EQ(upcoming_ids, (std::vector<std::string>{"A", "G", "B"}));
  OJson due_today = OJson::object();
  due_today["id"] = "A";
  due_today["invoiceNumber"] = "INV-A";
  due_today["customerName"] = "Buyer";
  due_today["dueDate"] = utc_today;
  due_today["balance"] = money(10000, "MYR");
  due_today["daysUntilDue"] = 0;
  EXPECT_EQ(d["upcomingInvoices"][0], due_today);
  EXPECT_EQ(d["upcomingInvoices"][1]["balance"], money(4000, "USD"));
  EXPECT_EQ(d["upcomingInvoices"][1]["daysUntilDue"], 3);
  EXPECT_EQ(d["upcomingInvoices"][2]["daysUntilDue"], 10);
}

// An issued or partly paid invoice past its due date with money still due
// reads as overdue in the recent list, as it does in the invoice list.
TEST_F(BootstrapDashboard, RecentInvoicesPastTheirDueDateReadAsOverdue) {
  const auto today = sql_date(h_, "'localtime'");
  const auto in_days = [&](int n) { return sql_date(h_, "'" + std::to_string(n) + " days'"); };
  // Falling seconds keep the answer in the order A to F, so the statuses can be compared by place.
  // C is the boundary: due today is not yet late. D, E and F are past their date but keep the
  // status they were stored with.
  add({"A", "INV-A", "issued", today, in_days(-1), "MYR", 1000, 1000, "2025-01-01 00:00:08"});
  add({"B", "INV-B", "partially_paid", today, in_days(-30), "MYR", 1000, 400, "2025-01-01 00:00:07"});
  add({"C", "INV-C", "issued", today, in_days(0), "MYR", 1000, 1000, "2025-01-01 00:00:06"});
  add({"D", "INV-D", "paid", today, in_days(-1), "MYR", 1000, 0, "2025-01-01 00:00:05"});
  add({"E", std::nullopt, "draft", today, in_days(-1), "MYR", 1000, 1000, "2025-01-01 00:00:04"});
  add({"F", "INV-F", "void", today, in_days(-1), "MYR", 1000, 1000, "2025-01-01 00:00:03"});
  std::vector<std::string> statuses;
  // Kept in a variable because the loop runs over a reference into it. Before C++23, looping over
  // dashboard()["recentInvoices"] directly would read from a destroyed temporary.
  const auto answer = dashboard();
  for (const auto& r : answer["recentInvoices"]) statuses.push_back(r["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"overdue", "overdue", "issued", "paid", "draft", "void"}));
}

TEST_F(BootstrapDashboard, UpcomingInvoicesAreTheFiveNearest) {
  const auto today = sql_date(h_, "'localtime'");
  // Due dates run against the order of insertion: U1 is due in 6 days, U6 in 1. A list in
  // insertion order would fail, and U1 is the one the limit of five cuts off.
  for (int i = 1; i <= 6; ++i) {
    const auto due = sql_date(h_, "'+" + std::to_string(7 - i) + " days'");
    add({"U" + std::to_string(i), "INV-U" + std::to_string(i), "issued", today, due, "MYR", 100, 100});
  }
  const auto d = dashboard();
  std::vector<std::string> ids;
  for (const auto& u : d["upcomingInvoices"]) ids.push_back(u["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"U6", "U5", "U4", "U3", "U2"}));
}

TEST_F(BootstrapDashboard, SwitchingCompaniesSwitchesTheFigures) {
  const auto today = sql_date(h_, "'localtime'");
  add({"O1", "INV-O1", "issued", today, today, "MYR", 4200, 4200, "2025-01-01 00:00:00", false, other_});
  EXPECT_EQ(dashboard()["metrics"][0]["value"]["minorUnits"], 0);
  auto r = h_.call("company_set_active", {{"companyId", other_}});
  ASSERT_TRUE(r.ok()) << r.text;
  // The answer to the switch carries the new company's payload itself, so no second bootstrap_get
  // is needed.
  EXPECT_EQ(r.json["dashboard"]["metrics"][0]["value"]["minorUnits"], 4200);
  EXPECT_EQ(r.json["dashboard"]["recentInvoices"].size(), 1u);
}

// Months count from 1 and the keys run from the oldest to the given month. December stays within
// its year, January takes eleven keys from the year before, and March 2024 reaches back to April
// 2023.
TEST(BootstrapDashboardMonths, AreTwelveMonthKeysEndingWithTheGivenMonth) {
  using bootstrap::last_twelve_months;
  EXPECT_EQ(last_twelve_months(2025, 12),
            (std::vector<std::string>{"2025-01", "2025-02", "2025-03", "2025-04", "2025-05", "2025-06", "2025-07",
                                      "2025-08", "2025-09", "2025-10", "2025-11", "2025-12"}));
  EXPECT_EQ(last_twelve_months(2025, 1),
            (std::vector<std::string>{"2024-02", "2024-03", "2024-04", "2024-05", "2024-06", "2024-07", "2024-08",
                                      "2024-09", "2024-10", "2024-11", "2024-12", "2025-01"}));
  EXPECT_EQ(last_twelve_months(2024, 3).front(), "2023-04");
}

}  // namespace
}  // namespace tallowen::testing::companies
