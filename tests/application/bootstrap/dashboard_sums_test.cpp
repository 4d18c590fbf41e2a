// The dashboard's kept sums: after every kind of write (drafts, issuing,
// payments and their reversal, voiding, archiving, deleting, credit notes,
// expenses, changes of currency, company and dates) the kept sums are the
// sums recomputed over the rows, and the start-up payload answers the figures
// the rows themselves give; a kept sum that leaves the 64-bit range is
// answered from the rows; the schema step fills the sums of a database
// written before it.

#include <gtest/gtest.h>

#include <algorithm>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "application/bootstrap/payload.hpp"
#include "application/credit_notes/credit_note_test_support.hpp"
#include "domain/money/limits.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::testing::dashboard_sums {
namespace {

using namespace tallowen::testing::companies;
namespace payload_sql = bootstrap::payload_sql;

// The kept rows that hold money, one text per row, in order.
constexpr const char* kept_rows_sql =
    "SELECT COALESCE(group_concat(r, ' ; '), '') FROM (SELECT company_id || '|' || currency_code || '|' || kind || "
    "'|' || month || '|' || status || '|' || amount || '|' || balance AS r FROM dashboard_sums "
    "WHERE amount <> 0 OR balance <> 0 ORDER BY r)";

// The same rows summed over the invoices, payments and expenses themselves.
constexpr const char* recomputed_rows_sql =
    "SELECT COALESCE(group_concat(r, ' ; '), '') FROM (SELECT company_id || '|' || currency_code || '|' || kind || "
    "'|' || month || '|' || status || '|' || amount || '|' || balance AS r FROM ("
    "SELECT company_id, currency_code, 'invoice' AS kind, COALESCE(strftime('%Y-%m', issue_date), '') AS month, "
    "status, SUM(total_minor) AS amount, SUM(balance_minor) AS balance FROM invoices WHERE deleted_at IS NULL "
    "GROUP BY 1, 2, 3, 4, 5 "
    "UNION ALL SELECT company_id, currency_code, 'payment', '', status, SUM(amount_minor), 0 FROM payments "
    "WHERE deleted_at IS NULL GROUP BY 1, 2, 3, 4, 5 "
    "UNION ALL SELECT company_id, currency_code, 'expense', '', '', SUM(amount_minor + tax_minor), 0 FROM expenses "
    "WHERE deleted_at IS NULL GROUP BY 1, 2, 3, 4, 5) "
    "WHERE amount <> 0 OR balance <> 0 ORDER BY r)";

// Every company and currency that has rows or is a company's own.
constexpr const char* pairs_sql =
    "SELECT company_id, currency_code FROM invoices UNION SELECT company_id, currency_code FROM payments "
    "UNION SELECT company_id, currency_code FROM expenses UNION SELECT id, currency_code FROM companies";

// Serves both ways: rows of pairs_sql are read into it through `fields`, and its two members are
// then bound, company first and currency second, to the dashboard statements. It is also built by
// position, as in {company, "MYR"}, so the order of the members matters.
struct Pair {
  std::string company_id;
  std::string currency_code;
  static constexpr auto fields =
      std::make_tuple(db::field("company_id", &Pair::company_id), db::field("currency_code", &Pair::currency_code));
};

// One row of the kept_figures statement. `exact` is read beside the sums because equality with the
// rows is expected only while the kept sums are still whole integers.
struct KeptFigures {
  std::int64_t invoiced = 0;
  std::int64_t outstanding = 0;
  std::int64_t collected = 0;
  std::int64_t expenses = 0;
  bool exact = false;
  static constexpr auto fields = std::make_tuple(
      db::field("invoiced", &KeptFigures::invoiced), db::field("outstanding", &KeptFigures::outstanding),
      db::field("collected", &KeptFigures::collected), db::field("expenses", &KeptFigures::expenses),
      db::field("exact", &KeptFigures::exact));
};

// Reports a failed query without stopping the test, since a function that returns a value cannot
// use the fatal ASSERT macros. Two failing queries would both give an empty text and compare
// equal, but the test has failed by then.
std::string text_of(db::Connection& conn, const std::string& sql, const std::vector<std::string>& args) {
  // Arguments are bound as text in the order given, so they must follow the order of the
  // placeholders in `sql`.
  std::vector<db::Bound> bound(args.begin(), args.end());
  auto value = db::query_value_bound<std::string>(conn, sql, bound);
  if (!value) {
    ADD_FAILURE() << value.error().diagnostic() << "\n" << sql;
    return {};
  }
  // A query without a value reads as an empty text here, whereas sum_of treats the same case as a
  // failure.
  return value->value_or("");
}

// Binds the company and then the currency, so it suits statements that take just these two. The 0
// returned after a failure only lets the caller go on; the failure is already recorded.
std::int64_t sum_of(db::Connection& conn, std::string_view sql, const Pair& p) {
  auto value = db::query_value<std::int64_t>(conn, sql, p.company_id, p.currency_code);
  // Two levels are checked: the query itself may fail, or it may succeed and hold no value. The
  // message tells the two apart.
  if (!value || !*value) {
    ADD_FAILURE() << (value ? "no row" : value.error().diagnostic()) << "\n" << sql;
    return 0;
  }
  return **value;
}

// "month=total" of every month with a total other than zero.
std::string months_of(db::Connection& conn, std::string_view statement, const Pair& p, const std::string& since) {
  // The statement is wrapped as a subquery, so it has to name its columns `month` and `total`, and
  // its third argument is the start of the period. Zero totals are dropped because a kept row can
  // fall to zero and stay, while the rows themselves then give no group for that month. Two months
  // come out as "2025-01=7000 2025-02=15000".
  return text_of(conn,
                 "SELECT COALESCE(group_concat(m, ' '), '') FROM (SELECT month || '=' || total AS m FROM (" +
                     std::string(statement) + ") WHERE total <> 0 ORDER BY month)",
                 {p.company_id, p.currency_code, since});
}

// The four figures summed over the rows.
std::vector<std::int64_t> summed_figures(db::Connection& conn, const Pair& p) {
  // The order invoiced, outstanding, collected, expenses is shared with the vector built from
  // KeptFigures and with the metrics of the payload. The comparisons go by position, so a change
  // here has to be made in all three.
  return {sum_of(conn, payload_sql::invoiced, p), sum_of(conn, payload_sql::outstanding, p),
          sum_of(conn, payload_sql::collected, p), sum_of(conn, payload_sql::expenses, p)};
}

// The kept sums equal the sums over the rows: row by row, and as the
// dashboard's figures of every company and currency (every month included).
void expect_kept_sums_are_the_rows_sums(db::Connection& conn) {
  // Comparing row by row finds an amount filed under the wrong month or status, which the four
  // totals alone could hide.
  EXPECT_EQ(text_of(conn, kept_rows_sql, {}), text_of(conn, recomputed_rows_sql, {}));
  // The companies' own currencies are among the pairs, so a company without any rows is checked
  // too, with figures of zero.
  auto pairs = db::query_all<Pair>(conn, pairs_sql);
  // A fatal failure here leaves only this helper. The caller runs on unless it checks for one
  // itself.
  ASSERT_TRUE(pairs) << pairs.error().diagnostic();
  for (const auto& p : *pairs) {
    // The figures compared below do not say whose they are, so a mismatch needs the pair's name
    // beside it.
    SCOPED_TRACE(p.company_id + " " + p.currency_code);
    auto kept = db::query_optional<KeptFigures>(conn, payload_sql::kept_figures, p.company_id, p.currency_code);
    ASSERT_TRUE(kept && *kept);
    EXPECT_TRUE((*kept)->exact);
    EXPECT_EQ(
        (std::vector<std::int64_t>{(*kept)->invoiced, (*kept)->outstanding, (*kept)->collected, (*kept)->expenses}),
        summed_figures(conn, p));
    // The two statements take their start in different forms: the kept sums are keyed by month, as
    // "0001-01", and the invoices carry full dates, as "0001-01-01". Starting from year 1 compares
    // the whole history and not just the twelve months the dashboard shows.
    EXPECT_EQ(months_of(conn, payload_sql::kept_monthly_revenue, p, "0001-01"),
              months_of(conn, payload_sql::monthly_revenue, p, "0001-01-01"));
  }
}

// The local month's twelve month keys, oldest first.
std::vector<std::string> twelve_months() {
  // std::tm counts years from 1900 and months from 0, so March 2025 is held as 125 and 2 and is
  // passed on as 2025 and 3. Local time is used to match the 'localtime' dates the fixture gives
  // its invoices.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return bootstrap::last_twelve_months(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1));
}

// One month of the monthly_revenue statement, with the month as a "2025-03" key that can be looked
// up among the keys of twelve_months.
struct MonthTotal {
  std::string month;
  std::int64_t total = 0;
  static constexpr auto fields =
      std::make_tuple(db::field("month", &MonthTotal::month), db::field("total", &MonthTotal::total));
};

// The dashboard figures of the active company as the rows give them: the
// four sums, then the twelve monthly totals.
std::vector<std::int64_t> rows_dashboard(db::Connection& conn, const Pair& active) {
  // Builds the same layout as payload_dashboard, so that the two vectors can be compared whole:
  // entries 0 to 3 are the sums and 4 to 15 the months.
  auto figures = summed_figures(conn, active);
  const auto months = twelve_months();
  // The statement compares dates, so the oldest month key is made into its first day, for example
  // "2024-04" into "2024-04-01".
  auto rows = db::query_all<MonthTotal>(conn, payload_sql::monthly_revenue, active.company_id, active.currency_code,
                                        months.front() + "-01");
  EXPECT_TRUE(rows);
  std::map<std::string, std::int64_t> by_month;
  if (rows)
    for (const auto& r : *rows) by_month[r.month] = r.total;
  // Months without revenue may have no row, so the list is walked by month key and gaps become 0.
  // Pushing the rows straight in would shift later months to the wrong place.
  for (const auto& m : months) figures.push_back(by_month.count(m) ? by_month[m] : 0);
  return figures;
}

// Takes the numbers in the order the payload lists them, so a reordered metric shows up as a
// mismatch with rows_dashboard.
std::vector<std::int64_t> payload_dashboard(const OJson& payload) {
  std::vector<std::int64_t> out;
  for (const auto& m : payload["dashboard"]["metrics"]) out.push_back(m["value"]["minorUnits"].get<std::int64_t>());
  for (const auto& v : payload["dashboard"]["monthlyRevenue"]) out.push_back(v.get<std::int64_t>());
  return out;
}

// Adds a second company, with USD as its currency, and dates in three different months. Rows can
// then move between companies, currencies and months while `company` stays the one the payload is
// about.
class DashboardSums : public credit_notes::CreditNotesTest {
 protected:
  void SetUp() override {
    // The base fixture's set-up comes first, because the lines below use its `h` and `company`.
    CreditNotesTest::SetUp();
    other = create_company(h, company_input("Other Trading", "USD"));
    ASSERT_FALSE(other.empty());
    // The payload gives the figures of the active company, and expect_sums compares them with
    // those of `company`, so that one has to be active after the second is created.
    ASSERT_TRUE(h.call("company_set_active", {{"companyId", company}}).ok());
    today = sql_date(h, "'localtime'");
    // Going to the start of the month before stepping back keeps the result in the month meant.
    // From 31 March, '-1 month' alone gives 31 February, which SQLite turns into 3 March (2 March
    // in a leap year); this way the result is 15 February.
    last_month = sql_date(h, "'localtime', 'start of month', '-1 month', '+14 days'");
    two_months_ago = sql_date(h, "'localtime', 'start of month', '-2 months', '+3 days'");
  }

  // A saved draft of one untaxed line of `total`, issued on `issue_date`.
  OJson draft_of(std::int64_t total, const std::string& issue_date, const std::string& currency = "MYR") {
    Json input = draft();
    input["issueDate"] = issue_date;
    // Due 30 days from today whatever the issue date, so an invoice issued in an earlier month is
    // not overdue unless a step makes it so.
    input["dueDate"] = sql_date(h, "'localtime', '+30 days'");
    input["currencyCode"] = currency;
    input["lines"] = Json::array({documents::line_input("Service", 1000, total)});
    return saved(input);
  }

  std::string issued_on(std::int64_t total, const std::string& issue_date) {
    const auto d = draft_of(total, issue_date);
    // Issuing takes the revision the save has just returned, which is still current because
    // nothing writes to the draft in between.
    payments::issue_invoice(h, company, documents::id_of(d), d["revision"].get<std::int64_t>());
    return documents::id_of(d);
  }

  // Read from the table at the moment of use, because payments and other steps may have changed
  // the invoice since its id was stored.
  std::int64_t invoice_revision(const std::string& id) {
    return sql_value<std::int64_t>(h, "SELECT revision FROM invoices WHERE id = ?", id);
  }

  // Checks two layers: first the kept table against the rows for all pairs, then the payload as
  // the dashboard receives it. The second covers only `company` in MYR, so other companies and
  // currencies rest on the first.
  void expect_sums() {
    auto conn = h.pool().acquire();
    ASSERT_TRUE(conn);
    expect_kept_sums_are_the_rows_sums(**conn);
    auto r = h.call("bootstrap_get");
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(payload_dashboard(r.json), rows_dashboard(**conn, {company, "MYR"}));
  }

  std::string other;
  std::string today;
  std::string last_month;
  std::string two_months_ago;
};

// The steps run in order on one database and hand ids to each other through these locals, which
// the lambdas capture by reference. A step moved or removed can leave a later one with an empty id
// or a different balance.
TEST_F(DashboardSums, EveryWritePathKeepsTheSumsOfTheRows) {
  std::string paid_invoice, voided, credited, moved, first_payment, second_payment, expense;
  std::int64_t expense_revision = 0;
  struct Step {
    const char* name;
    std::function<void()> write;
  };
  const std::vector<Step> steps = {
      {"a draft", [&] { paid_invoice = documents::id_of(draft_of(12000, today)); }},
      {"issuing",
       [&] {
         // Issued with the revision read from the table, since the previous step kept only the
         // draft's id.
         payments::issue_invoice(h, company, paid_invoice, invoice_revision(paid_invoice));
         voided = issued_on(3000, last_month);
       }},
      {"a partial payment",
       [&] { first_payment = recorded(5000, Json::array({allocation(paid_invoice, 5000)}))["id"].get<std::string>(); }},
      {"the rest paid",
       [&] {
         // With the 5000 of the step before, this settles the 12000 invoice in full, so both its
         // status and its balance change.
         second_payment = recorded(7000, Json::array({allocation(paid_invoice, 7000)}))["id"].get<std::string>();
       }},
      {"a payment reversed",
       [&] {
         auto r = reverse(second_payment, revision_of(second_payment));
         // Inside a lambda a fatal assertion returns only from the lambda. The loop below looks
         // for it after each step.
         ASSERT_TRUE(r.ok()) << r.text;
       }},
      {"a payment on account", [&] { recorded(900); }},
      {"voiding",
       [&] {
         // This invoice of 3000 has no payment or credit against it and lies in last month, so
         // voiding changes a month other than the one the payments touched.
         auto r = act("invoice_void", "invoice", voided, invoice_revision(voided));
         ASSERT_TRUE(r.ok()) << r.text;
       }},
      {"archiving",
       [&] {
         auto r = act("document_archive", "invoice", paid_invoice, invoice_revision(paid_invoice));
         ASSERT_TRUE(r.ok()) << r.text;
       }},
      {"restoring",
       [&] {
         auto r = act("document_restore", "invoice", paid_invoice, invoice_revision(paid_invoice));
         ASSERT_TRUE(r.ok()) << r.text;
       }},
      {"deleting a draft",
       [&] {
         // The draft is made and deleted within one step, so the check afterwards sees only the
         // result of both writes.
         const auto d = draft_of(4400, today);
         auto r = act("document_delete", "invoice", documents::id_of(d), d["revision"].get<std::int64_t>());
         ASSERT_TRUE(r.ok()) << r.text;
       }},
      {"a credit note applied",
       [&] {
         credited = issued_on(8000, two_months_ago);
         // The note covers 2500 of the 8000, a part credit, so the invoice is not simply settled.
         const auto note = issued_note(credited, 2500);
         auto r = apply(note, credited, 2500);
         ASSERT_TRUE(r.ok()) << r.text;
       }},
      {"a draft moved to another month and currency",
       [&] {
         const Json base = draft();
         auto d = draft_of(6100, today, "USD");
         // One save changes the amount, month and currency together: 6100 USD issued today becomes
         // 6200 MYR issued two months ago. The old amount has to leave one kept row and the new
         // one has to enter another.
         Json input = resave_of(base, d);
         input["issueDate"] = two_months_ago;
         input["dueDate"] = today;
         input["currencyCode"] = "MYR";
         input["lines"] = Json::array({documents::line_input("Service", 1000, 6200)});
         // Replacing the lines drops the id of the saved line, so it is put back and the save
         // refers to that line again.
         input["lines"][0]["id"] = d["lines"][0]["id"];
         // `d` is replaced by the result of the second save, because issuing below needs the new
         // revision and not that of the first draft.
         d = saved(input);
         moved = documents::id_of(d);
         payments::issue_invoice(h, company, moved, d["revision"].get<std::int64_t>());
       }},
      {"an invoice changing company and currency",
       [&] {
         // Written straight to the tables, past the application's commands, so the sums can only
         // follow if the database keeps them itself. An invoice and a payment change both company
         // and currency; the other invoice changes currency alone.
         sql_run(h, "UPDATE invoices SET company_id = ?, currency_code = 'USD' WHERE id = ?", other, moved);
         sql_run(h, "UPDATE invoices SET currency_code = 'SGD' WHERE id = ?", credited);
         sql_run(h, "UPDATE payments SET company_id = ?, currency_code = 'USD' WHERE id = ?", other, first_payment);
       }},
      {"overdue by date and stored overdue",
       [&] {
         // Two ways of being overdue are kept apart: this invoice was issued normally and only its
         // due date has passed, while the next one also has 'overdue' stored as its status.
         const auto past_due = issued_on(1700, last_month);
         sql_run(h, "UPDATE invoices SET due_date = date('now', 'localtime', '-1 day') WHERE id = ?", past_due);
         const auto stored = issued_on(1900, last_month);
         // This date is taken in UTC and not local time, but three days back is in the past in
         // either.
         sql_run(h, "UPDATE invoices SET status = 'overdue', due_date = date('now', '-3 days') WHERE id = ?", stored);
       }},
      {"an issue date moved across a month",
       [&] { sql_run(h, "UPDATE invoices SET issue_date = ? WHERE id = ?", last_month, credited); }},
      {"expenses saved",
       [&] {
         Json input = {{"companyId", company},    {"id", nullptr},         {"revision", nullptr},
                       {"vendorId", nullptr},     {"categoryId", nullptr}, {"customerId", nullptr},
                       {"projectId", nullptr},    {"expenseDate", today},  {"description", "Printer paper"},
                       {"amountMinor", 1890},     {"taxMinor", 113},       {"currencyCode", "MYR"},
                       {"paymentMethod", "cash"}, {"isBillable", false}};
         auto r = h.call("expense_save", {{"input", input}});
         ASSERT_TRUE(r.ok()) << r.text;
         expense = r.json["id"].get<std::string>();
         // Saving again with the id and revision just returned updates the same expense. Its
         // amount with tax goes from 1890 + 113 = 2003 to 2100 + 113 = 2213, and the kept sum must
         // hold 2213, not the two added together.
         input["id"] = expense;
         input["revision"] = r.json["revision"];
         input["amountMinor"] = 2100;
         r = h.call("expense_save", {{"input", input}});
         ASSERT_TRUE(r.ok()) << r.text;
         // Kept for the next step, which archives the expense and has to name its latest revision.
         expense_revision = r.json["revision"].get<std::int64_t>();
         // Inserts two rows in one statement, each outside the active company's own figures: one
         // in another currency, one in the other company and in a currency that is not that
         // company's own.
         sql_run(h,
                 "INSERT INTO expenses (id, company_id, expense_date, description, amount_minor, tax_minor, "
                 "currency_code, created_at, updated_at) VALUES ('X-USD', ?, ?, 'Travel', 5000, 10, 'USD', 't', 't'), "
                 "('X-OTHER', ?, ?, 'Rent', 700, 0, 'MYR', 't', 't')",
                 company, today, other, today);
       }},
      {"expenses moved, archived and removed",
       [&] {
         auto r = h.call("expense_archive",
                         {{"companyId", company}, {"expenseId", expense}, {"revision", expense_revision}});
         ASSERT_TRUE(r.ok()) << r.text;
         // The expense changes company and currency in one update, so its 700 has to leave one
         // kept row and enter another.
         sql_run(h, "UPDATE expenses SET company_id = ?, currency_code = 'USD' WHERE id = 'X-OTHER'", company);
         // The row is removed outright and not marked as deleted, so its 5010 has to be taken off
         // on deletion of the row.
         sql_run(h, "DELETE FROM expenses WHERE id = 'X-USD'");
       }},
      {"rows deleted and brought back in the database",
       [&] {
         // Clearing the mark on all marked invoices makes their amounts count again, the opposite
         // of a deletion.
         sql_run(h, "UPDATE invoices SET deleted_at = NULL WHERE deleted_at IS NOT NULL");
         const auto d = draft_of(300, today);
         // The items go before their invoice, so that none is left referring to a row that no
         // longer exists.
         sql_run(h, "DELETE FROM invoice_items WHERE invoice_id = ?", documents::id_of(d));
         sql_run(h, "DELETE FROM invoices WHERE id = ?", documents::id_of(d));
         // A reversed payment has a kept row of its own status, so marking it as deleted must
         // change that row even where the collected figure does not move.
         sql_run(h, "UPDATE payments SET deleted_at = '2025-01-01' WHERE status = 'reversed'");
       }},
  };
  // Checked once before any step, so that a mismatch left by the set-up is not blamed on the first
  // step.
  expect_sums();
  // The largest figure each metric and month reached along the steps.
  std::vector<std::int64_t> figures;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.write();
    // A step that failed may not have set the ids the later ones use, so the run ends here.
    if (::testing::Test::HasFatalFailure()) return;
    expect_sums();
    auto r = h.call("bootstrap_get");
    ASSERT_TRUE(r.ok());
    const auto now = payload_dashboard(r.json);
    figures.resize(now.size(), 0);
    // The highest value is kept because later steps lower some figures again, for example by
    // archiving the expense or moving an invoice to another company. The final values alone could
    // be zero for a figure that did move.
    for (std::size_t i = 0; i < now.size(); ++i) figures[i] = std::max(figures[i], now[i]);
  }
  // The steps moved money: the comparisons above are not between zeros.
  ASSERT_GE(figures.size(), 16u);
  EXPECT_GT(figures[0], 0);
  EXPECT_GT(figures[1], 0);
  EXPECT_GT(figures[2], 0);
  EXPECT_GT(figures[3], 0);
  EXPECT_GT(figures[14], 0) << "last month";
  EXPECT_GT(figures[15], 0) << "this month";
}

TEST_F(DashboardSums, ASumBeyondTheIntegerRangeIsAnsweredFromTheRows) {
  // One such amount fits in 64 bits, but two make 10^19, above the limit of about 9.22 * 10^18.
  // Both invoices share company, currency, month and status, so they meet in one kept row.
  constexpr std::int64_t huge = 5'000'000'000'000'000'000;
  for (const char* id : {"big-1", "big-2"})
    sql_run(h,
            "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
            "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, "
            "balance_minor, paid_minor, created_at, updated_at) VALUES (?, ?, ?, ?, 'paid', ?, ?, 'MYR', 'Buyer', "
            "'Acme', ?, ?, 0, ?, 't', 't')",
            id, company, customer, id, today, today, huge, huge, huge);
  // SQLite turns an integer addition that overflows into a floating-point value, so the type of
  // the stored amount shows that the sum is no longer exact.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT typeof(amount) FROM dashboard_sums WHERE company_id = ? "
                                   "AND kind = 'invoice' AND status = 'paid'",
                                   company),
            "real");
  auto r = h.call("bootstrap_get");
  ASSERT_TRUE(r.ok()) << r.text;
  // The true total does not fit the answer either, so the figure stops at the largest amount the
  // money type allows. The month at position 11, the current one, is held to the same limit.
  EXPECT_EQ(r.json["dashboard"]["metrics"][0]["value"]["minorUnits"], money::kLargestExactMinor);
  EXPECT_EQ(r.json["dashboard"]["monthlyRevenue"][11], money::kLargestExactMinor);

  // Back within range, the kept sum stays inexact and the rows still answer.
  sql_run(h, "DELETE FROM invoices WHERE id IN ('big-1', 'big-2')");
  // Its status differs from that of the two removed rows, so it is counted in another kept row.
  // The inexact one remains beside it and still decides that the rows are read.
  issued_on(4200, today);
  r = h.call("bootstrap_get");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["dashboard"]["metrics"][0]["value"]["minorUnits"], 4200);
  EXPECT_EQ(r.json["dashboard"]["monthlyRevenue"][11], 4200);
  // Taking both amounts off again leaves a floating-point zero, as subtracting from a REAL gives a
  // REAL. The type therefore does not return to integer by itself.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT typeof(amount) FROM dashboard_sums WHERE company_id = ? "
                                   "AND kind = 'invoice' AND status = 'paid'",
                                   company),
            "real");
  auto conn = h.pool().acquire();
  ASSERT_TRUE(conn);
  // Compares all sixteen figures, since the checks above look at only two of them.
  EXPECT_EQ(payload_dashboard(r.json), rows_dashboard(**conn, {company, "MYR"}));
}

// Rows of two companies written before the step: every status, live and
// deleted, in and out of the company's currency, over several months.
constexpr const char* rows_before_the_step = R"(
INSERT INTO companies (id, name, currency_code, created_at, updated_at)
VALUES ('co-a', 'Acme', 'MYR', 't', 't'), ('co-b', 'Beta', 'USD', 't', 't');
INSERT INTO app_settings (key, value, updated_at) VALUES ('active_company_id', 'co-a', 't');
INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, updated_at)
VALUES ('k-a', 'co-a', 'company', 'Buyer', 'MYR', 't', 't'), ('k-b', 'co-b', 'company', 'Other', 'USD', 't', 't');
CREATE TEMP TABLE spec (id TEXT, company TEXT, status TEXT, issue TEXT, currency TEXT, total INTEGER,
                        balance INTEGER, deleted TEXT);
INSERT INTO spec VALUES
  ('A', 'co-a', 'issued', date('now', 'localtime'), 'MYR', 10000, 10000, NULL),
  ('B', 'co-a', 'partially_paid', date('now', 'localtime'), 'MYR', 5000, 2000, NULL),
  ('C', 'co-a', 'overdue', date('now', 'localtime', 'start of month', '-1 month'), 'MYR', 3000, 3000, NULL),
  ('D', 'co-a', 'paid', date('now', 'localtime', 'start of month', '-1 month'), 'MYR', 7000, 0, NULL),
  ('E', 'co-a', 'draft', date('now', 'localtime'), 'MYR', 999, 999, NULL),
  ('F', 'co-a', 'void', date('now', 'localtime'), 'MYR', 888, 0, NULL),
  ('G', 'co-a', 'issued', date('now', 'localtime'), 'USD', 4000, 4000, NULL),
  ('H', 'co-a', 'issued', date('now', 'localtime'), 'MYR', 50000, 50000, 'gone'),
  ('I', 'co-a', 'paid', date('now', 'localtime', '-3 years'), 'MYR', 600, 0, NULL),
  ('O', 'co-b', 'issued', date('now', 'localtime'), 'USD', 77777, 77777, NULL);
INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, currency_code,
                      customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor,
                      paid_minor, created_at, updated_at, deleted_at)
SELECT id, company, CASE company WHEN 'co-a' THEN 'k-a' ELSE 'k-b' END, CASE WHEN status <> 'draft' THEN id END,
       status, issue, date('now'), currency, 'Buyer', 'Acme', total, total, balance, total - balance, 't', 't',
       deleted
FROM spec;
DROP TABLE spec;
INSERT INTO payments (id, company_id, customer_id, payment_date, method, amount_minor, currency_code, status,
                      created_at, updated_at, deleted_at)
VALUES ('P1', 'co-a', 'k-a', '2025-01-05', 'cash', 2500, 'MYR', 'posted', 't', 't', NULL),
       ('P2', 'co-a', 'k-a', '2025-01-06', 'cash', 500, 'MYR', 'posted', 't', 't', NULL),
       ('P3', 'co-a', 'k-a', '2025-01-07', 'cash', 1000, 'MYR', 'reversed', 't', 't', NULL),
       ('P4', 'co-a', 'k-a', '2025-01-08', 'cash', 700, 'USD', 'posted', 't', 't', NULL),
       ('P5', 'co-a', 'k-a', '2025-01-09', 'cash', 300, 'MYR', 'posted', 't', 't', 'gone'),
       ('P6', 'co-b', 'k-b', '2025-01-10', 'cash', 999, 'USD', 'posted', 't', 't', NULL);
INSERT INTO expenses (id, company_id, expense_date, description, amount_minor, tax_minor, currency_code,
                      created_at, updated_at, deleted_at)
VALUES ('X1', 'co-a', '2025-01-06', 'Rent', 1000, 60, 'MYR', 't', 't', NULL),
       ('X2', 'co-a', '2025-01-07', 'Paper', 200, 0, 'MYR', 't', 't', NULL),
       ('X3', 'co-a', '2025-01-08', 'Travel', 5000, 10, 'USD', 't', 't', NULL),
       ('X4', 'co-a', '2025-01-09', 'Old', 100, 0, 'MYR', 't', 't', 'gone'),
       ('X5', 'co-b', '2025-01-10', 'Other', 400, 0, 'USD', 't', 't', NULL);
)";

// Builds a database at the step before the sums exist, writes rows into it and then migrates, so
// the kept sums can only come from the migration's own filling.
TEST(DashboardSumsStep, FillsTheSumsOfTheRowsWrittenBeforeIt) {
  using db::schema_test::latest_step;
  using db::schema_test::steps_up_to;
  // Tied to the number of the schema step that adds the sums. The database is first built up to
  // step 51.
  constexpr std::int64_t step_with_sums = 52;
  ASSERT_GE(latest_step(), step_with_sums);
  // Each SQLite connection to ":memory:" normally has a database of its own, so the pool is held
  // to one connection and the rows, the migration and the checks all meet in the same one.
  auto pool = db::initialize_database(":memory:", steps_up_to(step_with_sums - 1), {.max_connections = 1});
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  auto conn = (*pool)->acquire();
  ASSERT_TRUE(conn);
  db::schema_test::exec(**conn, rows_before_the_step);
  // Runs the remaining steps up to the latest, so the filled sums also have to survive the steps
  // that follow.
  ASSERT_TRUE(db::run_migrations(**conn, db::schema_migrations()));

  expect_kept_sums_are_the_rows_sums(**conn);
  // Invoiced: A, B, C, D, I; outstanding: A, B's balance, C; collected: P1,
  // P2; expenses: X1, X2. Last month: C, D; this month: A, B.
  auto payload = bootstrap::load_bootstrap_payload(**conn);
  ASSERT_TRUE(payload) << payload.error().diagnostic();
  // The rows written above name 'co-a' as the active company, which is the company these figures
  // belong to.
  ASSERT_TRUE(payload->dashboard);
  std::vector<std::int64_t> metrics;
  for (const auto& m : payload->dashboard->metrics) metrics.push_back(m.value.minor_units);
  // Invoiced is 10000 + 5000 + 3000 + 7000 + 600, outstanding 10000 + 2000 + 3000, collected 2500
  // + 500 and expenses 1060 + 200. Left out are the draft E, the void F, the rows in USD, the
  // deleted ones and those of 'co-b'.
  EXPECT_EQ(metrics, (std::vector<std::int64_t>{25600, 15000, 3000, 1260}));
  // Last month is 3000 + 7000 and this month 10000 + 5000. Invoice I, three years old, counts
  // among the invoiced total but lies outside the twelve months.
  EXPECT_EQ(payload->dashboard->monthly_revenue,
            (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10000, 15000}));

  // The triggers go on from the filled sums.
  db::schema_test::exec(**conn,
                        "UPDATE invoices SET status = 'paid', balance_minor = 0 WHERE id = 'A'; "
                        "UPDATE invoices SET deleted_at = NULL WHERE id = 'H'; "
                        "DELETE FROM expenses WHERE id = 'X1'; "
                        "UPDATE payments SET status = 'reversed' WHERE id = 'P6';");
  // For 'co-a' in MYR the writes bring the invoiced sum to 75600, the outstanding sum to 15000 -
  // 10000 + 50000 = 55000 and expenses to 200. The reversed payment belongs to 'co-b', so the
  // other company's sums are exercised too.
  expect_kept_sums_are_the_rows_sums(**conn);
}

}  // namespace
}  // namespace tallowen::testing::dashboard_sums
