/*
 * Builds on the payment fixture to give reminder tests short calls for the steps they share: an
 * open invoice with a chosen due date, a saved rule, and an evaluation through a given day. Data
 * goes through the application's commands, except that due dates are written by SQL after the
 * invoice exists. A test usually makes its invoice and rule first and then evaluates, and the
 * fixture's notifier receives what is posted. The planner statistics stand apart from the fixture,
 * as a constant table for tests that need the query plans of a large database.
 */
#pragma once
// Shared fixture of the reminder and notification tests: the payment
// fixture's company and customer, open invoices due on any day, reminder
// rules saved through the command, and a notification service that notes
// what it was asked to post.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "application/notifications/fake_notifier.hpp"
#include "application/payments/payment_test_support.hpp"
#include "infrastructure/database/schema_test_support.hpp"

namespace tallowen::testing::reminders {

// The planner's statistics of a company with 100,000 invoices, 100,000 time
// entries and 200,000 reminders, as the program's own ANALYZE left them.
inline const std::vector<db::schema_test::StatisticsRow>& long_history_statistics() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Each row names a table, an index and the text SQLite's ANALYZE stores for it: the
  // index's row count, then the average number of rows that share each longer run of leading
  // columns.
  static const std::vector<db::schema_test::StatisticsRow> rows = {
      {"invoices", "idx_invoices_company_due", "97014 401 18"},
      {"invoices", "idx_invoices_company_status_date", "89700 401 201 13"},
      {"invoices", "idx_invoices_company_updated", "95108 401 1"},
      {"invoices", "idx_invoices_customer", "94316 81 1"},
      {"invoices", "idx_invoices_dashboard_invoiced", "93960 401 401 2 2 1 1"},
      {"invoices", "idx_invoices_dashboard_outstanding", "8184 401 134 45 1 1"},
      {"invoices", "idx_invoices_dashboard_upcoming", "5032 401 3"},
      {"invoices", "idx_invoices_list_balance", "96922 401 401 401 1"},
      {"invoices", "idx_invoices_list_due_date", "75768 401 401 18 1"},
      {"invoices", "idx_invoices_list_issue_date", "75768 401 401 51 1"},
      {"invoices", "idx_invoices_list_past_due", "4891 401 401 3"},
      {"invoices", "idx_invoices_list_total", "95175 401 401 2 1"},
      {"invoices", "idx_invoices_list_updated", "57760 401 401 1 1"},
      {"invoices", "idx_invoices_open_due", "8904 401 401 5 3 1 1"},
      {"invoices", "idx_invoices_report_open", "10200 401 6 4 2 1 1 1 1 1 1"},
      {"invoices", "idx_invoices_report_sales", "83700 401 51 11 1 1 1 1 1 1"},
      {"invoices", "sqlite_autoindex_invoices_1", "99600 1"},
      {"invoices", "sqlite_autoindex_invoices_2", "145376 401 2"},
      {"reminder_history", "idx_reminder_history_latest", "195520 101 1"},
      {"reminder_history", "idx_reminder_history_pending", "203962 401 22"},
      {"reminder_history", "sqlite_autoindex_reminder_history_1", "205425 1"},
      {"reminder_history", "sqlite_autoindex_reminder_history_2", "164502 401 1 1"},
      {"reminder_rules", "sqlite_autoindex_reminder_rules_1", "3 1"},
      {"time_entries", "idx_time_entries_company_instant", "79464 401 6 1"},
      {"time_entries", "idx_time_entries_invoice", "60424 14"},
      {"time_entries", "idx_time_entries_one_running", "1 1"},
      {"time_entries", "idx_time_entries_project_date", "92512 134 1"},
      {"time_entries", "idx_time_entries_project_instant", "81356 134 1 1"},
      {"time_entries", "idx_time_entries_project_running", "1 1"},
      {"time_entries", "idx_time_entries_project_unbilled", "13430 29 2"},
      {"time_entries", "sqlite_autoindex_time_entries_1", "99600 1"},
  };
  return rows;
}

using namespace tallowen::testing::companies;
using payments::failure_of;

class RemindersTest : public payments::PaymentsTest {
 protected:
  void SetUp() override {
    // The base fixture sets up first, and the notifier is put into the harness state afterwards.
    // The state holds the address of a member, and as GoogleTest builds a new fixture for each
    // test, notes do not carry over.
    PaymentsTest::SetUp();
    h.state().notifier = &notifier;
  }

  // An issued invoice of 100.00 due on `due_date` (set after issue).
  std::string open_invoice(const std::string& due_date, std::int64_t total = 10000) {
    // Amounts are in minor units, so the default of 10000 is 100.00.
    const std::string id = invoice(total);
    sql_run(h, "UPDATE invoices SET due_date = ? WHERE id = ?", due_date, id);
    return id;
  }

  std::string number_of(const std::string& invoice_id) {
    return sql_value<std::string>(h, "SELECT invoice_number FROM invoices WHERE id = ?", invoice_id);
  }

  // Describes a new rule, with no id or revision; a test that updates a rule adds both. The
  // company is the fixture's, and a test for another one overwrites `companyId`.
  Json rule_input(std::string name, std::int64_t offset, std::string message = "Please pay {invoice}.",
                  bool active = true) const {
    return {{"companyId", company},
            {"name", std::move(name)},
            {"offsetDays", offset},
            {"isActive", active},
            {"messageTemplate", std::move(message)}};
  }

  // Returns the reply unchecked, so tests can look at refusals as well as saved rules.
  Reply save_rule(const Json& input) { return h.call("reminder_rule_save", {{"input", input}}); }

  // Saves a new rule and answers its id (a refusal fails the test).
  std::string rule(std::int64_t offset, std::string message = "Please pay {invoice}.", std::string name = "Rule") {
    auto r = save_rule(rule_input(std::move(name), offset, std::move(message)));
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value. A refusal is
    // therefore recorded here and an empty id returned, and the test runs on.
    EXPECT_TRUE(r.ok()) << r.text;
    return r.ok() ? r.json["id"].get<std::string>() : std::string();
  }

  // An empty `company_id` stands for the fixture's company, so a blank company cannot be sent to
  // the command through this helper.
  Reply evaluate(const std::string& through, const std::string& company_id = {}) {
    return h.call("reminder_evaluate",
                  {{"companyId", company_id.empty() ? company : company_id}, {"throughDate", through}});
  }

  FakeNotifier notifier;
};

}  // namespace tallowen::testing::reminders
