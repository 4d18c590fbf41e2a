// The reminder history lists one company's reminders only.

#include <gtest/gtest.h>

#include <set>

#include "application/reminders/reminder_test_support.hpp"

namespace tallowen::testing::reminders {
namespace {

using ReminderHistoryCompanies = RemindersTest;

// Collects the invoice ids of one company's history list. A set drops row order and repeats, so
// the test counts the table's rows separately. A refused call records a failure and gives an empty
// set.
std::set<std::string> listed_invoices(CommandHarness& h, const std::string& company_id) {
  const auto list = h.call("reminder_history_list", {{"companyId", company_id}});
  EXPECT_TRUE(list.ok()) << list.text;
  std::set<std::string> invoices;
  if (list.ok())
    for (const auto& row : list.json) invoices.insert(row["invoiceId"].get<std::string>());
  return invoices;
}

TEST_F(ReminderHistoryCompanies, EachCompanyListsItsOwnRemindersAndNoOther) {
  // Offset 0 puts the reminder on the due date itself, so evaluating through 2025-03-10 reaches an
  // invoice due that day.
  rule(0);
  const std::string own = open_invoice("2025-03-10");

  const std::string other = create_company(h, company_input("Other Co", "MYR"));
  Json input = draft();
  input["companyId"] = other;
  input["customerId"] = add_customer("Other Buyer", other);
  input["lines"] = Json::array({documents::line_input()});
  const OJson other_draft = saved(input);
  ASSERT_TRUE(h.call("document_issue", {{"input",
                                         {{"companyId", other},
                                          {"kind", "invoice"},
                                          {"documentId", other_draft["id"]},
                                          {"revision", other_draft["revision"]}}}})
                  .ok());
  const std::string other_invoice = other_draft["id"].get<std::string>();
  // Both companies' invoices now fall due on the same day, so the date cannot tell their reminders
  // apart.
  sql_run(h, "UPDATE invoices SET due_date = '2025-03-10' WHERE id = ?", other_invoice);
  Json other_rule = rule_input("Other rule", 0);
  other_rule["companyId"] = other;
  ASSERT_TRUE(save_rule(other_rule).ok());

  ASSERT_TRUE(evaluate("2025-03-10").ok());
  ASSERT_TRUE(evaluate("2025-03-10", other).ok());
  // One row per company must exist first; otherwise the separate lists below would prove nothing.
  ASSERT_EQ(count_rows(h, "reminder_history"), 2);

  EXPECT_EQ(listed_invoices(h, company), (std::set<std::string>{own}));
  EXPECT_EQ(listed_invoices(h, other), (std::set<std::string>{other_invoice}));
  // An unknown company gets a successful empty list, since listed_invoices would fail the test on
  // a refusal.
  EXPECT_TRUE(listed_invoices(h, "no-such-company").empty());
}

}  // namespace
}  // namespace tallowen::testing::reminders
