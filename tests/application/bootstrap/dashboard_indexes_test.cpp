// The dashboard's indexes: the dashboard's statements over the rows answer
// the same, to the minor unit, on a database before and after the schema step
// that adds them, the payload then gives the fixture's figures, and each of
// the payload's statements reads the indexes as intended (the sums from
// covering indexes, the monthly series from its first month on, the lists
// through an index in their order, the kept sums through their key).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/bootstrap/payload.hpp"
#include "infrastructure/database/database.hpp"
#include "infrastructure/database/schema_test_support.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::bootstrap {
namespace {

using db::schema_test::exec;
using db::schema_test::latest_step;
using db::schema_test::steps_up_to;

constexpr std::int64_t step_with_indexes = 36;

// Two companies; the active one (MYR) has invoices of every status, in and
// out of the twelve months, due before, on and after today, in its own and
// another currency, deleted ones, payments and expenses of every kind. The
// other company's rows must count nowhere. Dates are relative to today, as
// the payload's are.
constexpr const char* fixture = R"(
INSERT INTO companies (id, name, currency_code, created_at, updated_at)
VALUES ('co-a', 'Acme', 'MYR', 't', 't'), ('co-b', 'Beta', 'MYR', 't', 't');
INSERT INTO app_settings (key, value, updated_at) VALUES ('active_company_id', 'co-a', 't');
INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, updated_at)
VALUES ('k-a', 'co-a', 'company', 'Buyer', 'MYR', 't', 't'), ('k-b', 'co-b', 'company', 'Other', 'MYR', 't', 't');
CREATE TEMP TABLE spec (id TEXT, company TEXT, number TEXT, status TEXT, issue TEXT, due TEXT, currency TEXT,
                        total INTEGER, balance INTEGER, updated TEXT, deleted INTEGER);
INSERT INTO spec VALUES
  ('A', 'co-a', 'INV-A', 'issued', date('now', 'localtime'), date('now'), 'MYR', 10000, 10000, 'u09', 0),
  ('B', 'co-a', 'INV-B', 'partially_paid', date('now', 'localtime', 'start of month', '-11 months'),
   date('now', '+10 days'), 'MYR', 5000, 2000, 'u08', 0),
  ('C', 'co-a', 'INV-C', 'overdue', date('now', 'localtime', 'start of month', '-11 months', '-1 day'),
   date('now', '-1 day'), 'MYR', 3000, 3000, 'u07', 0),
  ('D', 'co-a', 'INV-D', 'paid', date('now', 'localtime', 'start of month', '-3 months', '+14 days'),
   date('now', '+5 days'), 'MYR', 7000, 0, 'u06', 0),
  ('E', 'co-a', NULL, 'draft', date('now', 'localtime'), date('now', '+30 days'), 'MYR', 999, 999, 'u05', 0),
  ('F', 'co-a', 'INV-F', 'void', date('now', 'localtime'), date('now', '+5 days'), 'MYR', 888, 0, 'u04', 0),
  ('G', 'co-a', 'INV-G', 'issued', date('now', 'localtime', '-40 days'), date('now', '+3 days'), 'USD', 4000,
   4000, 'u03', 0),
  ('I', 'co-a', 'INV-I', 'paid', date('now', 'localtime', 'start of month', '+1 month'), date('now', '+40 days'),
   'MYR', 600, 0, 'u02', 0),
  ('J', 'co-a', 'INV-J', 'issued', date('now', 'localtime', 'start of month', '-6 months', '+3 days'),
   date('now', '+2 days'), 'MYR', 1234, 1234, 'u01', 0),
  ('K', 'co-a', 'INV-K', 'partially_paid', date('now', 'localtime', '-2 years'), date('now', '+7 days'), 'MYR',
   2500, 1500, 'u10', 0),
  ('L', 'co-a', 'INV-L', 'issued', date('now', 'localtime', 'start of month', '-1 month'),
   date('now', '+1 day'), 'MYR', 800, 800, 'u11', 0),
  ('M', 'co-a', 'INV-M', 'issued', date('now', 'localtime', 'start of month', '-1 month', '+1 day'),
   date('now', '+20 days'), 'MYR', 850, 850, 'u12', 0),
  ('N', 'co-a', 'INV-N', 'paid', date('now', 'localtime', 'start of month', '-1 month', '+2 days'),
   date('now', '+4 days'), 'MYR', 870, 0, 'u13', 0),
  ('H', 'co-a', 'INV-H', 'issued', date('now', 'localtime'), date('now', '+1 day'), 'MYR', 50000, 50000, 'u99', 1),
  ('O', 'co-b', 'INV-O', 'issued', date('now', 'localtime'), date('now', '+2 days'), 'MYR', 77777, 77777, 'u98', 0);
INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, currency_code,
                      customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor,
                      paid_minor, created_at, updated_at, deleted_at)
SELECT id, company, CASE company WHEN 'co-a' THEN 'k-a' ELSE 'k-b' END, number, status, issue, due, currency,
       'Buyer ' || id, 'Acme', total, total, balance, total - balance, 't', updated,
       CASE WHEN deleted THEN 'gone' END
FROM spec;
INSERT INTO payments (id, company_id, customer_id, payment_date, method, amount_minor, currency_code, status,
                      created_at, updated_at, deleted_at)
VALUES ('P1', 'co-a', 'k-a', '2025-01-05', 'cash', 2500, 'MYR', 'posted', 't', 't', NULL),
       ('P2', 'co-a', 'k-a', '2025-01-06', 'cash', 500, 'MYR', 'posted', 't', 't', NULL),
       ('P3', 'co-a', 'k-a', '2025-01-07', 'cash', 1000, 'MYR', 'reversed', 't', 't', NULL),
       ('P4', 'co-a', 'k-a', '2025-01-08', 'cash', 700, 'USD', 'posted', 't', 't', NULL),
       ('P5', 'co-a', 'k-a', '2025-01-09', 'cash', 300, 'MYR', 'posted', 't', 't', 'gone'),
       ('P6', 'co-b', 'k-b', '2025-01-10', 'cash', 999, 'MYR', 'posted', 't', 't', NULL);
INSERT INTO expenses (id, company_id, expense_date, description, amount_minor, tax_minor, currency_code,
                      created_at, updated_at, deleted_at)
VALUES ('X1', 'co-a', '2025-01-06', 'Rent', 1000, 60, 'MYR', 't', 't', NULL),
       ('X2', 'co-a', '2025-01-07', 'Paper', 200, 0, 'MYR', 't', 't', NULL),
       ('X3', 'co-a', '2025-01-08', 'Travel', 5000, 10, 'USD', 't', 't', NULL),
       ('X4', 'co-a', '2025-01-09', 'Old', 100, 0, 'MYR', 't', 't', 'gone'),
       ('X5', 'co-b', '2025-01-10', 'Other', 400, 0, 'MYR', 't', 't', NULL);
DROP TABLE spec;
)";

// What the dashboard's statements over the rows answer for the active
// company: every row of each, in order.
std::string statement_answers(db::Connection& conn) {
  std::string text;
  const std::string since =
      db::schema_test::text_of(conn, "SELECT date('now', 'localtime', 'start of month', '-11 months')");
  struct Statement {
    std::string_view sql;
    std::vector<std::string> args;
  };
  const std::vector<Statement> statements = {{payload_sql::invoiced, {"co-a", "MYR"}},
                                             {payload_sql::outstanding, {"co-a", "MYR"}},
                                             {payload_sql::collected, {"co-a", "MYR"}},
                                             {payload_sql::expenses, {"co-a", "MYR"}},
                                             {payload_sql::recent_invoices, {"co-a"}},
                                             {payload_sql::upcoming_invoices, {"co-a"}},
                                             {payload_sql::monthly_revenue, {"co-a", "MYR", since}}};
  for (const auto& s : statements) {
    auto stmt = conn.prepare(s.sql);
    if (!stmt) {
      ADD_FAILURE() << stmt.error().diagnostic();
      return {};
    }
    int index = 0;
    for (const auto& a : s.args) EXPECT_TRUE(stmt->bind(++index, a));
    for (;;) {
      auto row = stmt->step();
      EXPECT_TRUE(row);
      if (!row || !*row) break;
      for (int c = 0; c < stmt->column_count(); ++c) {
        text += stmt->column_text(c);
        text += '|';
      }
      text += "\n";
    }
    text += "--\n";
  }
  return text;
}

TEST(DashboardIndexes, TheDashboardStatementsAnswerTheSameBeforeAndAfterTheStepThatAddsThem) {
  ASSERT_GE(latest_step(), step_with_indexes);
  // One private in-memory database: the pool holds its one connection.
  auto pool = db::initialize_database(":memory:", steps_up_to(step_with_indexes - 1), {.max_connections = 1});
  ASSERT_TRUE(pool) << pool.error().diagnostic();
  std::string before;
  {
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    exec(**conn, fixture);
    before = statement_answers(**conn);
  }
  ASSERT_FALSE(before.empty());

  {
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(db::run_migrations(**conn, db::schema_migrations()));
    EXPECT_EQ(db::schema_test::int_of(
                  **conn, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%_dashboard_%'"),
              5);
    EXPECT_EQ(statement_answers(**conn), before);
  }

  // The figures are the fixture's, so the comparison above is not between
  // two empty answers. Invoiced: A, B, C, D, I, J, K, L, M, N; outstanding:
  // A, B, C, J, K, L, M; collected: P1, P2; expenses: X1, X2.
  auto payload = load_bootstrap_payload(**pool);
  ASSERT_TRUE(payload);
  ASSERT_TRUE(payload->dashboard);
  const auto& d = *payload->dashboard;
  std::vector<std::int64_t> metrics;
  for (const auto& m : d.metrics) metrics.push_back(m.value.minor_units);
  EXPECT_EQ(metrics, (std::vector<std::int64_t>{31854, 19384, 3000, 1260}));
  // Oldest month B; six months ago J; three months ago D; last month L, M, N;
  // this month A. C (the day before the oldest month), K (two years ago) and
  // I (next month) count in no month.
  EXPECT_EQ(d.monthly_revenue, (std::vector<std::int64_t>{5000, 0, 0, 0, 0, 1234, 0, 0, 7000, 0, 2520, 10000}));
  EXPECT_EQ(d.recent_invoices.size(), 8u);
  EXPECT_EQ(d.recent_invoices.front().id, "N");
  std::vector<std::string> upcoming;
  for (const auto& u : d.upcoming_invoices) upcoming.push_back(u.id);
  EXPECT_EQ(upcoming, (std::vector<std::string>{"A", "L", "J", "G", "K"}));
}

// The query plan of one statement, one line per step.
std::vector<std::string> plan_of(db::Connection& conn, std::string_view sql, const std::vector<const char*>& args) {
  auto stmt = conn.prepare("EXPLAIN QUERY PLAN " + std::string(sql));
  if (!stmt) {
    ADD_FAILURE() << stmt.error().diagnostic();
    return {};
  }
  int index = 0;
  for (const char* a : args) EXPECT_TRUE(stmt->bind(++index, a));
  std::vector<std::string> lines;
  for (;;) {
    auto row = stmt->step();
    if (!row || !*row) break;
    lines.emplace_back(stmt->column_text(3));
  }
  return lines;
}

struct PlanCase {
  const char* name;
  std::string_view sql;
  std::vector<const char*> args;
  std::vector<std::string> plan;
};

TEST(DashboardIndexes, EachStatementReadsOnlyTheIndexEntriesItNeeds) {
  auto conn = db::schema_test::new_database();
  ASSERT_TRUE(conn);
  const std::vector<PlanCase> cases = {
      {"invoiced", payload_sql::invoiced, {"co-a", "MYR"},
       {"SEARCH invoices USING COVERING INDEX idx_invoices_dashboard_invoiced (company_id=? AND currency_code=?)"}},
      {"outstanding", payload_sql::outstanding, {"co-a", "MYR"},
       {"SEARCH invoices USING COVERING INDEX idx_invoices_dashboard_outstanding "
        "(company_id=? AND currency_code=? AND status=?)"}},
      {"collected", payload_sql::collected, {"co-a", "MYR"},
       {"SEARCH payments USING COVERING INDEX idx_payments_dashboard_collected "
        "(company_id=? AND currency_code=? AND status=?)"}},
      {"expenses", payload_sql::expenses, {"co-a", "MYR"},
       {"SEARCH expenses USING COVERING INDEX idx_expenses_dashboard_total (company_id=? AND currency_code=?)"}},
      {"kept figures", payload_sql::kept_figures, {"co-a", "MYR"},
       {"SEARCH dashboard_sums USING PRIMARY KEY (company_id=? AND currency_code=?)"}},
      // The kept months in the order of the key: no temporary tree.
      {"kept monthly", payload_sql::kept_monthly_revenue, {"co-a", "MYR", "2025-01"},
       {"SEARCH dashboard_sums USING PRIMARY KEY (company_id=? AND currency_code=? AND kind=? AND month>?)"}},
      {"recent", payload_sql::recent_invoices, {"co-a"},
       {"SEARCH invoices USING INDEX idx_invoices_company_updated (company_id=?)"}},
      {"upcoming", payload_sql::upcoming_invoices, {"co-a"},
       {"SEARCH invoices USING INDEX idx_invoices_dashboard_upcoming (company_id=? AND due_date>?)"}},
      // Only the daily sums are grouped into months: the one temporary tree.
      {"monthly", payload_sql::monthly_revenue, {"co-a", "MYR", "2025-01-01"},
       {"CO-ROUTINE (subquery-1)",
        "SEARCH invoices USING COVERING INDEX idx_invoices_dashboard_invoiced "
        "(company_id=? AND currency_code=? AND issue_date>?)",
        "SCAN (subquery-1)", "USE TEMP B-TREE FOR GROUP BY"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_of(*conn, c.sql, c.args), c.plan);
  }
}

}  // namespace
}  // namespace tallowen::bootstrap
