/*
 * Creates two companies, fills their books with raw SQL rows and runs reports over them through
 * the command harness. SetUp makes the companies and customers that the later rows point to, so it
 * must come first. The row writers then insert one record each, and seed_march calls them to lay
 * down the whole month. SetUp does not call seed_march, so a test that wants the month seeds it
 * before run sends the report command. Because the writers bypass the commands that would normally
 * work out totals, whoever edits an amount must keep the invoice, line and payment figures in step
 * by hand.
 */
#pragma once
// The fixture of the business-report tests: a MYR company whose March 2025
// holds invoices with lines, payments, credit notes and expenses in MYR,
// USD and JPY, next to records that no report may count (drafts, voids,
// deleted rows, reversed payments, other months, another company). Rows are
// written straight into the database so that every figure is known by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "application/companies/company_test_support.hpp"

namespace tallowen::testing::reports {

using namespace tallowen::testing::companies;

// The default range of run. Records sit on its edges: inv-1 is issued on the first day and due on
// the last, while pay-5 falls one day after the end.
inline constexpr const char* march_start = "2025-03-01";
inline constexpr const char* march_end = "2025-03-31";

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both ids are asserted because every later row is keyed by them. A fatal failure in SetUp
    // makes GoogleTest skip the test body, so no report runs on a half-built fixture.
    company = create_company(h, company_input("Acme Trading", "MYR"));
    ASSERT_FALSE(company.empty());
    other_company = create_company(h, company_input("Other Books", "MYR"));
    ASSERT_FALSE(other_company.empty());
    customer("cust-bright", company, "Bright Buyer");
    customer("cust-cedar", company, "Cedar Co");
    customer("cust-other", other_company, "Elsewhere Ltd");
  }

  void customer(const std::string& id, const std::string& company_id, const std::string& name) {
    sql_run(h,
            "INSERT INTO customers (id, company_id, customer_type, display_name, currency_code, created_at, "
            "updated_at) VALUES (?, ?, 'company', ?, 'MYR', 'now', 'now')",
            id, company_id, name);
  }

  // Filled by position in seed_march, so reordering or inserting a field silently shifts the
  // values of every invoice there. A draft has no number, which is why that field is optional.
  struct Invoice {
    std::string id;
    std::optional<std::string> number;
    std::string customer_id;
    std::string customer_name;
    std::string status;
    std::string issue_date;
    std::string due_date;
    std::string currency = "MYR";
    std::int64_t discount = 0;
    std::int64_t total = 0;
    std::int64_t balance = 0;
    bool archived = false;
    bool deleted = false;
    std::string company_id = {};  // empty: the fixture's company
  };

  // Paid is derived as total minus balance: inv-3 with total 5000 and balance 3000 is stored with
  // 2000 paid. The subtotal column gets the total as it is, whatever the discount, so inv-2 holds
  // subtotal 20000, discount 500 and total 20000.
  void invoice(const Invoice& v) {
    sql_run(h,
            "INSERT INTO invoices (id, company_id, customer_id, invoice_number, status, issue_date, due_date, "
            "currency_code, customer_name_snapshot, company_name_snapshot, subtotal_minor, discount_minor, "
            "total_minor, paid_minor, balance_minor, archived_at, deleted_at, created_at, updated_at) VALUES (?, ?, ?, "
            "?, ?, ?, ?, ?, ?, 'Acme Trading', ?, ?, ?, ?, ?, ?, ?, 'now', 'now')",
            v.id, v.company_id.empty() ? company : v.company_id, v.customer_id, v.number, v.status, v.issue_date,
            v.due_date, v.currency, v.customer_name, v.total, v.discount, v.total, v.total - v.balance, v.balance,
            v.archived ? std::optional<std::string>("2025-04-01") : std::nullopt,
            v.deleted ? std::optional<std::string>("2025-04-01") : std::nullopt);
  }

  // Works backwards from the line total to the price before discount and tax. For the Widget line
  // of inv-2, 14840 - 840 + 1000 gives 15000. The quantity is fixed at 1000 thousandths, one unit,
  // so unit price and line subtotal are the same number.
  void line(const std::string& invoice_id, const std::string& description, std::optional<std::string> tax_name,
            std::int64_t line_discount, std::int64_t tax, std::int64_t total) {
    // The counter runs over the whole fixture and does not restart for each invoice, so the first
    // line of inv-2 gets position 3. Line ids stay unique through it.
    const int position = ++lines_made;
    sql_run(h,
            "INSERT INTO invoice_items (id, invoice_id, position, description_snapshot, quantity_scaled, "
            "unit_price_minor, tax_name_snapshot, line_subtotal_minor, line_discount_minor, line_tax_minor, "
            "line_total_minor) VALUES (?, ?, ?, ?, 1000, ?, ?, ?, ?, ?, ?)",
            invoice_id + "-line-" + std::to_string(position), invoice_id, position, description,
            total - tax + line_discount, tax_name, total - tax + line_discount, line_discount, tax, total);
  }

  // Every payment belongs to cust-bright and the main company, and none is linked to an invoice
  // here. The paid amounts of the invoices come from their own rows.
  void payment(const std::string& id, const std::string& date, const std::string& method, std::int64_t amount,
               const std::string& currency = "MYR", const std::string& status = "posted", bool deleted = false) {
    sql_run(h,
            "INSERT INTO payments (id, company_id, customer_id, payment_date, method, amount_minor, currency_code, "
            "status, deleted_at, created_at, updated_at) VALUES (?, ?, 'cust-bright', ?, ?, ?, ?, ?, ?, 'now', "
            "'now')",
            id, company, date, method, amount, currency, status,
            deleted ? std::optional<std::string>("2025-04-01") : std::nullopt);
  }

  // Only the snapshot name varies; the customer id is cust-bright for each note, so cn-3 carries
  // that id under the name Cedar Co. Nothing is left available on any of them.
  void credit_note(const std::string& id, const std::string& customer_name, const std::string& status,
                   const std::string& date, std::int64_t total, const std::string& currency = "MYR") {
    sql_run(h,
            "INSERT INTO credit_notes (id, company_id, customer_id, status, issue_date, currency_code, "
            "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at) VALUES "
            "(?, ?, 'cust-bright', ?, ?, ?, ?, ?, ?, 0, 'now', 'now')",
            id, company, status, date, currency, customer_name, total, total);
  }

  void expense(const std::string& id, const std::string& date, std::int64_t amount, std::int64_t tax,
               const std::string& currency = "MYR", bool deleted = false) {
    sql_run(h,
            "INSERT INTO expenses (id, company_id, expense_date, description, amount_minor, tax_minor, currency_code, "
            "deleted_at, created_at, updated_at) VALUES (?, ?, ?, 'Supplies', ?, ?, ?, ?, 'now', 'now')",
            id, company, date, amount, tax, currency,
            deleted ? std::optional<std::string>("2025-04-01") : std::nullopt);
  }

  // The March 2025 records (the expected figures of each report are
  // written out by hand in the tests).
  void seed_march() {
    invoice({"inv-1", "INV-1", "cust-bright", "Bright Buyer", "issued", "2025-03-01", "2025-03-31", "MYR", 0, 10600,
             10600});
    line("inv-1", "Widget", "SST", 0, 300, 5300);
    line("inv-1", "Gadget", "SST", 0, 300, 5300);
    // The two lines add up to the invoice total: 14840 + 5160 = 20000.
    invoice({"inv-2", "INV-2", "cust-cedar", "Cedar Co", "paid", "2025-03-01", "2025-03-15", "MYR", 500, 20000, 0});
    line("inv-2", "Widget", "SST", 1000, 840, 14840);
    // No tax name at all, while the Consulting line of inv-3 has an empty one. The two spellings
    // of an untaxed line are kept apart on purpose of coverage, so do not merge them.
    line("inv-2", "Consulting", std::nullopt, 0, 0, 5160);
    invoice({"inv-3", "INV-3", "cust-bright", "Bright Buyer", "partially_paid", "2025-03-10", "2025-03-20", "MYR", 0,
             5000, 3000, /*archived=*/true});
    line("inv-3", "Consulting", "", 200, 0, 5000);
    invoice({"inv-4", "INV-4", "cust-cedar", "Cedar Co", "overdue", "2025-03-12", "2025-03-12", "USD", 250, 8000,
             8000});
    line("inv-4", "Widget", "SST", 0, 480, 8000);
    // Never counted: a draft, a void, a deleted invoice, another company's.
    invoice({"inv-5", std::nullopt, "cust-bright", "Bright Buyer", "draft", "2025-03-05", "2025-03-31", "MYR", 0,
             99900, 99900});
    line("inv-5", "Widget", "SST", 0, 999, 99900);
    invoice({"inv-6", "INV-6", "cust-bright", "Bright Buyer", "void", "2025-03-05", "2025-03-31", "MYR", 0, 77700,
             77700});
    line("inv-6", "Widget", "SST", 0, 777, 77700);
    invoice({"inv-7", "INV-7", "cust-bright", "Bright Buyer", "issued", "2025-03-05", "2025-03-31", "MYR", 0, 55500,
             55500, false, /*deleted=*/true});
    line("inv-7", "Widget", "SST", 0, 555, 55500);
    invoice({"inv-9", "INV-9", "cust-other", "Elsewhere Ltd", "issued", "2025-03-05", "2025-03-05", "MYR", 0, 12345,
             12345, false, false, other_company});
    line("inv-9", "Widget", "SST", 0, 123, 12345);
    // Issued before March, still open and far past due.
    invoice({"inv-8", "INV-8", "cust-bright", "Bright Buyer", "issued", "2025-02-27", "2024-12-30", "MYR", 0, 4000,
             4000});
    // A named tax with a zero amount, unlike the lines that have no tax name.
    line("inv-8", "Widget", "SST", 0, 0, 4000);

    // The posted MYR payments of March, 20000 and 2000, match the paid amounts of inv-2 and inv-3.
    payment("pay-1", "2025-03-05", "bank_transfer", 20000);
    payment("pay-2", "2025-03-15", "cash", 2000);
    payment("pay-3", "2025-03-15", "cash", 7000, "MYR", "reversed");
    payment("pay-4", "2025-03-15", "card", 1500, "USD");
    payment("pay-5", "2025-04-01", "cash", 9999);
    payment("pay-6", "2025-03-05", "cash", 3333, "MYR", "posted", /*deleted=*/true);

    // The first three notes make 4000 in MYR: 1500 under Bright Buyer and 2500 under Cedar Co.
    credit_note("cn-1", "Bright Buyer", "issued", "2025-03-08", 1000);
    credit_note("cn-2", "Bright Buyer", "applied", "2025-03-09", 500);
    credit_note("cn-3", "Cedar Co", "partially_applied", "2025-03-09", 2500);
    credit_note("cn-4", "Cedar Co", "draft", "2025-03-09", 9999);
    credit_note("cn-5", "Cedar Co", "void", "2025-03-09", 8888);
    credit_note("cn-6", "Cedar Co", "issued", "2025-03-25", 700, "USD");

    // The live MYR expenses of March share one day and come to 12000, with 600 tax.
    expense("exp-1", "2025-03-05", 10000, 600);
    expense("exp-2", "2025-03-05", 2000, 0);
    expense("exp-3", "2025-03-20", 3000, 0, "USD");
    expense("exp-4", "2025-03-05", 5000, 0, "MYR", /*deleted=*/true);
    expense("exp-5", "2025-04-02", 4444, 0);
    // The only JPY record in the month, so JPY has an expense with no income beside it.
    expense("exp-6", "2025-03-20", 1500, 0, "JPY");
  }

  static Json report_input(const std::string& company_id, const std::string& kind, const std::string& start,
                           const std::string& end) {
    return {{"companyId", company_id}, {"kind", kind}, {"startDate", start}, {"endDate", end}};
  }

  // Asks for the main company only. For another company's figures, pass report_input to the
  // harness directly.
  Reply run(const std::string& kind, const std::string& start = march_start, const std::string& end = march_end) {
    return h.call("report_run", {{"input", report_input(company, kind, start, end)}});
  }

  CommandHarness h;
  std::string company;
  std::string other_company;
  int lines_made = 0;
};

}  // namespace tallowen::testing::reports
