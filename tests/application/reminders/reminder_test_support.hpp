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

namespace tallowen::testing::reminders {

using namespace tallowen::testing::companies;
using payments::failure_of;

class RemindersTest : public payments::PaymentsTest {
 protected:
  void SetUp() override {
    PaymentsTest::SetUp();
    h.state().notifier = &notifier;
  }

  // An issued invoice of 100.00 due on `due_date` (set after issue).
  std::string open_invoice(const std::string& due_date, std::int64_t total = 10000) {
    const std::string id = invoice(total);
    sql_run(h, "UPDATE invoices SET due_date = ? WHERE id = ?", due_date, id);
    return id;
  }

  std::string number_of(const std::string& invoice_id) {
    return sql_value<std::string>(h, "SELECT invoice_number FROM invoices WHERE id = ?", invoice_id);
  }

  Json rule_input(std::string name, std::int64_t offset, std::string message = "Please pay {invoice}.",
                  bool active = true) const {
    return {{"companyId", company},
            {"name", std::move(name)},
            {"offsetDays", offset},
            {"isActive", active},
            {"messageTemplate", std::move(message)}};
  }

  Reply save_rule(const Json& input) { return h.call("reminder_rule_save", {{"input", input}}); }

  // Saves a new rule and answers its id (a refusal fails the test).
  std::string rule(std::int64_t offset, std::string message = "Please pay {invoice}.", std::string name = "Rule") {
    auto r = save_rule(rule_input(std::move(name), offset, std::move(message)));
    EXPECT_TRUE(r.ok()) << r.text;
    return r.ok() ? r.json["id"].get<std::string>() : std::string();
  }

  Reply evaluate(const std::string& through, const std::string& company_id = {}) {
    return h.call("reminder_evaluate",
                  {{"companyId", company_id.empty() ? company : company_id}, {"throughDate", through}});
  }

  FakeNotifier notifier;
};

}  // namespace tallowen::testing::reminders
