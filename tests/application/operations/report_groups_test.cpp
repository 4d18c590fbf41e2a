// report_run over many records in few groups: the groups by tax, customer,
// item, discount, credit note and payment method are the ones a plain GROUP
// BY over the same records gives, in the same order, the profit's figures
// are the plain sums, and each report holds its groups while it reads, not
// every record it adds up.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "application/operations/report_test_support.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::testing::reports {
namespace {

constexpr int records = 3'000;

class ReportGroupsTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // Invoices of March in two currencies, five customer names and three
    // statuses (one in three paid, the others open), each with two lines
    // whose taxes repeat within the invoice for some; then as many payments
    // and credit notes. The invoices' ids follow neither the order in which
    // they were written nor their dates, and every invoice's first line is
    // written before any second line.
    sql_run(h,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
            "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
            "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, discount_minor, "
            "total_minor, paid_minor, balance_minor, created_at, updated_at) SELECT printf('big-%05d', (i * 7919) % "
            "?2), ?1, 'cust-bright', printf('B-%05d', i), CASE i % 3 WHEN 0 THEN 'issued' WHEN 1 THEN 'paid' ELSE "
            "'overdue' END, date('2025-03-01', printf('+%d days', i % 28)), date('2024-11-01', printf('+%d days', i "
            "% 150)), CASE WHEN i % 10 = 0 THEN 'USD' ELSE 'MYR' END, printf('Customer %d', i % 5), 'Acme Trading', "
            "1000 + i % 977, i % 7, 1000 + i % 977, CASE i % 3 WHEN 1 THEN 1000 + i % 977 ELSE 0 END, CASE i % 3 "
            "WHEN 1 THEN 0 ELSE 1000 + i % 977 END, 'now', 'now' FROM n",
            company, std::int64_t{records});
    sql_run(h,
            "INSERT INTO invoice_items (id, invoice_id, position, description_snapshot, quantity_scaled, "
            "unit_price_minor, tax_name_snapshot, line_subtotal_minor, line_discount_minor, line_tax_minor, "
            "line_total_minor) SELECT i.id || '-' || k.k, i.id, k.k, printf('Item %d', (i.rowid * 3 + k.k) % 4), "
            "1000, 100, CASE WHEN k.k = 0 THEN 'SST' ELSE CASE i.rowid % 3 WHEN 0 THEN 'SST' WHEN 1 THEN 'GST' END "
            "END, 100, (i.rowid + k.k) % 4, (i.rowid * (k.k + 1)) % 13, 100 + i.rowid % 31 FROM invoices i, "
            "(SELECT 0 AS k UNION ALL SELECT 1) k WHERE i.id LIKE 'big-%' ORDER BY k.k, i.rowid");
    sql_run(h,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
            "INSERT INTO payments (id, company_id, customer_id, payment_date, method, amount_minor, currency_code, "
            "status, created_at, updated_at) SELECT printf('bigpay-%05d', i), ?1, 'cust-bright', date('2025-03-01', "
            "printf('+%d days', i % 28)), CASE i % 3 WHEN 0 THEN 'cash' WHEN 1 THEN 'card' ELSE 'bank_transfer' END, "
            "100 + i % 101, CASE WHEN i % 9 = 0 THEN 'USD' ELSE 'MYR' END, 'posted', 'now', 'now' FROM n",
            company, std::int64_t{records});
    sql_run(h,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
            "INSERT INTO credit_notes (id, company_id, customer_id, status, issue_date, currency_code, "
            "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at) SELECT "
            "printf('bigcn-%05d', i), ?1, 'cust-bright', 'issued', date('2025-03-01', printf('+%d days', i % 28)), "
            "'MYR', printf('Customer %d', i % 4), 50 + i % 61, 50 + i % 61, 0, 'now', 'now' FROM n",
            company, std::int64_t{records});
  }
};

#define SALES_DOCUMENTS                                                                                  \
  " i.company_id = ?1 AND i.deleted_at IS NULL AND i.status NOT IN ('draft', 'void') AND i.issue_date " \
  "BETWEEN ?2 AND ?3 "
#define BY_AMOUNT " ORDER BY 1 <> 'MYR', 1, 4 DESC, 2"

struct GroupCase {
  std::string kind;
  // (currency, label, count, amount) by a plain GROUP BY, in the report's
  // order; binds ?1 company, ?2 start, ?3 end.
  std::string sql;
};

const std::vector<GroupCase> group_cases = {
    {"tax",
     "SELECT i.currency_code, coalesce(nullif(l.tax_name_snapshot, ''), 'No tax'), count(DISTINCT i.id), "
     "sum(l.line_tax_minor) FROM invoices i JOIN invoice_items l ON l.invoice_id = i.id WHERE" SALES_DOCUMENTS
     "GROUP BY 1, 2" BY_AMOUNT},
    {"customers",
     "SELECT i.currency_code, i.customer_name_snapshot, count(*), sum(i.total_minor) FROM invoices i "
     "WHERE" SALES_DOCUMENTS "GROUP BY 1, 2" BY_AMOUNT},
    {"items",
     "SELECT i.currency_code, l.description_snapshot, count(*), sum(l.line_total_minor) FROM invoices i JOIN "
     "invoice_items l ON l.invoice_id = i.id WHERE" SALES_DOCUMENTS "GROUP BY 1, 2" BY_AMOUNT},
    {"discounts",
     "SELECT i.currency_code, i.customer_name_snapshot, count(*), sum(i.discount_minor + (SELECT "
     "coalesce(sum(l.line_discount_minor), 0) FROM invoice_items l WHERE l.invoice_id = i.id)) FROM invoices i "
     "WHERE" SALES_DOCUMENTS "GROUP BY 1, 2" BY_AMOUNT},
    {"credit_notes",
     "SELECT currency_code, customer_name_snapshot, count(*), sum(total_minor) FROM credit_notes WHERE company_id "
     "= ?1 AND deleted_at IS NULL AND status NOT IN ('draft', 'void') AND issue_date BETWEEN ?2 AND ?3 GROUP BY 1, "
     "2" BY_AMOUNT},
    {"payment_methods",
     "SELECT currency_code, method, count(*), sum(amount_minor) FROM payments WHERE company_id = ?1 AND deleted_at "
     "IS NULL AND status = 'posted' AND payment_date BETWEEN ?2 AND ?3 GROUP BY 1, 2" BY_AMOUNT},
};

#undef SALES_DOCUMENTS
#undef BY_AMOUNT

// SQLite's memory in use now, and the most it has held since the last call.
struct SqliteMemory {
  sqlite3_int64 current = 0;
  sqlite3_int64 highest = 0;
};
SqliteMemory sqlite_memory_since_last() {
  SqliteMemory m;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &m.current, &m.highest, /*resetFlag=*/1);
  return m;
}

TEST_F(ReportGroupsTest, GroupsAreThoseOfAPlainGroupByAndHeldWithoutEveryRecord) {
  seed_march();
  for (const auto& c : group_cases) {
    SCOPED_TRACE(c.kind);
    std::vector<OJson> expected_rows;
    std::vector<std::int64_t> expected_series;
    {
      auto conn = h.pool().acquire();
      ASSERT_TRUE(conn);
      auto rows = db::run_query(**conn, c.sql, company, std::string(march_start), std::string(march_end));
      ASSERT_TRUE(rows) << rows.error().diagnostic();
      for (;;) {
        auto more = rows->step();
        ASSERT_TRUE(more);
        if (!*more) break;
        expected_rows.push_back(OJson::array({rows->column_text(1), std::to_string(rows->column_int(2))}));
        expected_series.push_back(rows->column_int(3));
      }
    }
    ASSERT_GT(expected_rows.size(), 2u);

    // The first run reads the records into the page cache and prepares the
    // statements; the second shows what reading them takes.
    ASSERT_TRUE(run(c.kind).ok());
    const SqliteMemory before = sqlite_memory_since_last();
    auto r = run(c.kind);
    const SqliteMemory during = sqlite_memory_since_last();
    ASSERT_TRUE(r.ok()) << r.text;

    std::vector<OJson> got_rows;
    for (const auto& row : r.json["rows"]) got_rows.push_back(OJson::array({row[0], row[1]}));
    EXPECT_EQ(got_rows, expected_rows);
    EXPECT_EQ(r.json["series"], OJson(expected_series));
    // Thousands of records in a handful of groups: far less than the
    // records themselves take (100 to 300 KB here).
    if (before.current > 0) {
      EXPECT_LT(during.highest - before.current, 48 * 1024);
    }
  }

  ASSERT_TRUE(run("profit").ok());
  const SqliteMemory before = sqlite_memory_since_last();
  auto r = run("profit");
  const SqliteMemory during = sqlite_memory_since_last();
  ASSERT_TRUE(r.ok()) << r.text;
  const auto sales = sql_value<std::int64_t>(h,
                                             "SELECT sum(total_minor) FROM invoices WHERE company_id = ? AND "
                                             "deleted_at IS NULL AND status NOT IN ('draft', 'void') AND currency_code "
                                             "= 'MYR' AND issue_date BETWEEN ? AND ?",
                                             company, march_start, march_end);
  const auto expenses = sql_value<std::int64_t>(h,
                                                "SELECT sum(amount_minor + tax_minor) FROM expenses WHERE company_id = "
                                                "? AND deleted_at IS NULL AND currency_code = 'MYR' AND expense_date "
                                                "BETWEEN ? AND ?",
                                                company, march_start, march_end);
  EXPECT_EQ(r.json["totalMinor"], sales - expenses);
  EXPECT_EQ(r.json["secondaryTotalMinor"], expenses);
  if (before.current > 0) {
    EXPECT_LT(during.highest - before.current, 48 * 1024);
  }
}

}  // namespace
}  // namespace tallowen::testing::reports
