// The invoices open for payment and a customer's credit on account.

#include <cstdint>
#include <string>
#include <vector>

#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::payments {
namespace {

// Exercises two read commands against rows that the tests build partly through commands and partly
// with direct SQL. The SQL sets states such as a void status, a deleted row or a missing number on
// rows that already exist. The first fixture asks for the invoices that still have a balance and
// compares ids in order, so a wrong sort fails as well as a wrong selection. The second adds
// credit notes and checks one customer's credit in one currency. Refusals are compared as the
// field name followed by its message.
class OpenInvoicesTest : public PaymentsTest {
 protected:
  Reply open(const Json& customer_id) {
    return h.call("payment_open_invoices", {{"companyId", company}, {"customerId", customer_id}});
  }
  std::vector<std::string> ids_of(const Reply& r) {
    std::vector<std::string> ids;
    for (const auto& row : r.json) ids.push_back(row["id"].get<std::string>());
    return ids;
  }
};

TEST_F(OpenInvoicesTest, ListsOpenBalancesByDueDateIssueDateAndId) {
  const std::string other = add_customer("Other Buyer");
  const std::string late = invoice(900, customer, "MYR", "2025-05-31");
  const std::string overdue = invoice(5, customer, "MYR", "2025-03-01");
  sql_run(h, "UPDATE invoices SET status = 'overdue' WHERE id = ?", overdue);
  // Shares its due date with same_due but gets a later issue date, so it must come second although
  // it was created first.
  const std::string same_due_later_issue = invoice(700, other, "SGD", "2025-03-31");
  sql_run(h, "UPDATE invoices SET issue_date = '2025-03-05' WHERE id = ?", same_due_later_issue);
  const std::string same_due = invoice(800);
  const std::string no_number = invoice(600, customer, "MYR", "2025-06-30");
  sql_run(h, "UPDATE invoices SET invoice_number = NULL WHERE id = ?", no_number);
  const std::string archived = invoice(650, customer, "MYR", "2025-07-31");
  sql_run(h, "UPDATE invoices SET archived_at = CURRENT_TIMESTAMP WHERE id = ?", archived);
  // Not listed: paid, draft, void, deleted, issued with nothing owed.
  const std::string paid = invoice(300);
  // Allocating the full 300 pays the invoice off, which takes it out of the list without any SQL.
  recorded(300, Json::array({allocation(paid, 300)}));
  saved(draft());
  const std::string voided = invoice(300);
  sql_run(h, "UPDATE invoices SET status = 'void' WHERE id = ?", voided);
  const std::string deleted = invoice(300);
  sql_run(h, "UPDATE invoices SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", deleted);
  const std::string zero = invoice(300);
  // The status stays as it was, so only the zero balance can keep this invoice out. The 300 moves
  // to credit_minor, so the total of 300 is still accounted for.
  sql_run(h, "UPDATE invoices SET balance_minor = 0, credit_minor = 300 WHERE id = ?", zero);

  // A null customer means every customer of the company, so the invoice of Other Buyer appears
  // among the others.
  auto all = open(nullptr);
  ASSERT_TRUE(all.ok()) << all.text;
  EXPECT_EQ(ids_of(all), (std::vector<std::string>{overdue, same_due, same_due_later_issue, late, no_number, archived}));
  EXPECT_EQ(keys_of(all.json[0]), (std::vector<std::string>{"id", "invoiceNumber", "customerId", "customerName",
                                                            "issueDate", "dueDate", "currencyCode", "totalMinor",
                                                            "balanceMinor"}));
  EXPECT_EQ(all.json[0]["balanceMinor"], 5);
  EXPECT_EQ(all.json[0]["customerName"], "Bright Buyer");
  // Index 4 is no_number, whose SQL NULL is answered as an empty string and not as null.
  EXPECT_EQ(all.json[4]["invoiceNumber"], "");
  EXPECT_EQ(ids_of(open(other)), (std::vector<std::string>{same_due_later_issue}));
  // A customer of blanks counts as no customer, giving the same six invoices as null. Leaving the
  // key out is accepted too.
  EXPECT_EQ(ids_of(open("  ")).size(), 6u);
  EXPECT_TRUE(h.call("payment_open_invoices", {{"companyId", company}}).ok());
  EXPECT_EQ(failure_of(open(std::string(65, 'c'))), "customerId: " + length_sentence(64));
  EXPECT_EQ(failure_of(h.call("payment_open_invoices", {{"companyId", " "}, {"customerId", nullptr}})),
            "companyId: " + required_sentence);
}

class CustomerCreditTest : public PaymentsTest {
 protected:
  Reply credit(const std::string& customer_id, const std::string& currency) {
    return h.call("customer_credit_get", {{"companyId", company}, {"customerId", customer_id}, {"currencyCode", currency}});
  }
  // Inserts a note whose subtotal, total and available amounts are all the same figure, so a test
  // states only what should count.
  void add_credit_note(const std::string& status, std::int64_t available, const std::string& currency = "MYR",
                       bool deleted = false) {
    // Static, so the ids cn-1, cn-2 and so on never repeat within a run, whichever test asks.
    static int made = 0;
    sql_run(h,
            "INSERT INTO credit_notes (id, company_id, customer_id, status, issue_date, currency_code, "
            "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at, "
            "deleted_at) VALUES (?, ?, ?, ?, '2025-03-01', ?, 'Bright Buyer', ?, ?, ?, 'now', 'now', ?)",
            "cn-" + std::to_string(++made), company, customer, status, currency, available, available, available,
            deleted ? std::optional<std::string>("now") : std::nullopt);
  }
};

TEST_F(CustomerCreditTest, SumsUnallocatedPostedPaymentsAndAvailableCreditNotes) {
  const std::string a = invoice(10000);
  // 100 received less 60 allocated leaves 40 on account.
  recorded(100, Json::array({allocation(a, 60)}));
  add_credit_note("issued", 25);
  // Not counted: reversed payments, draft, applied and void notes, deleted
  // rows, other currencies.
  auto reversed = recorded(500);
  ASSERT_TRUE(reverse(reversed["id"], 1).ok());
  add_credit_note("draft", 1000);
  add_credit_note("void", 1000);
  add_credit_note("applied", 0);
  add_credit_note("partially_applied", 7, "SGD");
  add_credit_note("issued", 1000, "MYR", true);
  // An archived payment still counts: its 10 and the 40 above make the 50 expected below.
  auto archived = recorded(10);
  sql_run(h, "UPDATE payments SET archived_at = CURRENT_TIMESTAMP WHERE id = ?", archived["id"].get<std::string>());

  // The customer id is trimmed, and the currency is matched and answered in upper case.
  auto r = credit(" " + customer + " ", "myr");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, (OJson{{"unallocatedPaymentMinor", 50},
                           {"availableCreditNoteMinor", 25},
                           {"totalCreditMinor", 75},
                           {"currencyCode", "MYR"}}));
  EXPECT_EQ(credit(customer, "sgd").json["totalCreditMinor"], 7);
  // Three characters is an upper limit only: M1 is accepted, finds nothing and comes back with
  // zeros.
  EXPECT_EQ(credit(customer, "M1").json, (OJson{{"unallocatedPaymentMinor", 0},
                                                {"availableCreditNoteMinor", 0},
                                                {"totalCreditMinor", 0},
                                                {"currencyCode", "M1"}}));
  // An unknown customer has zero credit and is not refused.
  EXPECT_EQ(credit("nobody", "MYR").json["totalCreditMinor"], 0);
  EXPECT_EQ(failure_of(credit(customer, "MYRR")), "currencyCode: " + length_sentence(3));
  EXPECT_EQ(failure_of(credit(customer, " ")), "currencyCode: " + required_sentence);
  EXPECT_EQ(failure_of(credit("", "MYR")), "customerId: " + required_sentence);
}

}  // namespace
}  // namespace tallowen::testing::payments
