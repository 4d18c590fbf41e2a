#pragma once
// Shared fixture of the payment command tests: the document fixture's company
// (MYR, receipt sequence "REC") and customer with a billing address, issued
// invoices of any amount, payments recorded through the commands, and a
// check of the money rules over every invoice and payment of the database.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "application/sales_documents/document_test_support.hpp"

namespace tallowen::testing::payments {

using documents::DocumentsTest;
using namespace tallowen::testing::companies;

// Issues a saved invoice draft through document_issue (a refusal fails the
// test).
inline void issue_invoice(CommandHarness& h, const std::string& company_id, const std::string& invoice_id,
                          std::int64_t revision) {
  auto r = h.call("document_issue", {{"input",
                                      {{"companyId", company_id},
                                       {"kind", "invoice"},
                                       {"documentId", invoice_id},
                                       {"revision", revision}}}});
  ASSERT_TRUE(r.ok()) << r.text;
}

// "field: message" of a failed answer, "code" for errors without a field,
// or the answer's text.
inline std::string failure_of(const Reply& r) {
  if (!r.failed()) return r.ok() ? "ok" : r.text;
  if (r.json.contains("field")) return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
  return r.json["code"].get<std::string>();
}

class PaymentsTest : public DocumentsTest {
 protected:
  // An issued invoice of one untaxed line, so that its total is `total`. An
  // invoice in another currency than its customer's is one issued while the
  // customer paid in that currency (an invoice issues only in its customer's
  // currency); the customer's currency is put back afterwards.
  std::string invoice(std::int64_t total, const std::string& customer_id = {}, const std::string& currency = "MYR",
                      const std::string& due_date = "2025-03-31") {
    const std::string owner = customer_id.empty() ? customer : customer_id;
    Json input = draft();
    input["customerId"] = owner;
    input["currencyCode"] = currency;
    input["dueDate"] = due_date;
    input["lines"] = Json::array({documents::line_input("Service", 1000, total)});
    auto saved_draft = saved(input);
    const std::string id = saved_draft["id"].get<std::string>();
    const auto paid_in = sql_value<std::string>(h, "SELECT currency_code FROM customers WHERE id = ?", owner);
    sql_run(h, "UPDATE customers SET currency_code = ? WHERE id = ?", currency, owner);
    issue_invoice(h, company, id, saved_draft["revision"].get<std::int64_t>());
    sql_run(h, "UPDATE customers SET currency_code = ? WHERE id = ?", paid_in, owner);
    return id;
  }

  std::string add_customer_in(const std::string& name, const std::string& currency) {
    const std::string id = add_customer(name);
    sql_run(h, "UPDATE customers SET currency_code = ? WHERE id = ?", currency, id);
    return id;
  }

  static Json allocation(const std::string& invoice_id, std::int64_t amount) {
    return {{"invoiceId", invoice_id}, {"amountMinor", amount}};
  }

  Json record_input(std::int64_t amount, Json allocations = Json::array(), const std::string& customer_id = {}) const {
    return {{"companyId", company},
            {"customerId", customer_id.empty() ? customer : customer_id},
            {"paymentDate", "2025-03-10"},
            {"method", "bank_transfer"},
            {"amountMinor", amount},
            {"currencyCode", "MYR"},
            {"reference", "TT-1"},
            {"notes", nullptr},
            {"allocations", std::move(allocations)}};
  }

  Reply record(const Json& input) { return h.call("payment_record", {{"input", input}}); }

  // Records and answers the payment (a refusal fails the test).
  OJson recorded(std::int64_t amount, Json allocations = Json::array(), const std::string& customer_id = {}) {
    auto r = record(record_input(amount, std::move(allocations), customer_id));
    return must_succeed(r);
  }

  Reply allocate(const OJson& payment, Json allocations) {
    return h.call("payment_allocate", {{"input",
                                        {{"companyId", company},
                                         {"paymentId", payment["id"]},
                                         {"revision", payment["revision"]},
                                         {"allocations", std::move(allocations)}}}});
  }

  Reply reverse(const std::string& payment_id, std::int64_t revision) {
    return h.call("payment_reverse",
                  {{"input", {{"companyId", company}, {"paymentId", payment_id}, {"revision", revision}}}});
  }

  Reply get_payment(const std::string& payment_id) {
    return h.call("payment_get", {{"companyId", company}, {"paymentId", payment_id}});
  }

  std::int64_t revision_of(const std::string& payment_id) {
    return sql_value<std::int64_t>(h, "SELECT revision FROM payments WHERE id = ?", payment_id);
  }

  struct InvoiceState {
    std::string status;
    std::int64_t paid = 0;
    std::int64_t balance = 0;
    bool operator==(const InvoiceState&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const InvoiceState& s) {
      return os << s.status << " paid " << s.paid << " balance " << s.balance;
    }
  };

  InvoiceState invoice_state(const std::string& invoice_id) {
    return {sql_value<std::string>(h, "SELECT status FROM invoices WHERE id = ?", invoice_id),
            sql_value<std::int64_t>(h, "SELECT paid_minor FROM invoices WHERE id = ?", invoice_id),
            sql_value<std::int64_t>(h, "SELECT balance_minor FROM invoices WHERE id = ?", invoice_id)};
  }

  std::int64_t audit_count(const std::string& entity_id, const std::string& action) {
    return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id = ? AND action = ?",
                                   entity_id, action);
  }

  // The money rules, over every invoice and payment: the number of rows
  // that break each (all zero when the ledger is sound).
  void expect_sound_ledger() {
    // paid = the sum of the allocations of posted payments
    EXPECT_EQ(0, sql_value<std::int64_t>(
                     h, "SELECT COUNT(*) FROM invoices i WHERE i.paid_minor <> (SELECT COALESCE(SUM(pa.amount_minor), "
                        "0) FROM payment_allocations pa JOIN payments p ON p.id = pa.payment_id WHERE pa.invoice_id "
                        "= i.id AND p.status = 'posted')"))
        << "paid differs from the live allocations";
    // balance = total - paid - credit, never below zero
    EXPECT_EQ(0, sql_value<std::int64_t>(h,
                                         "SELECT COUNT(*) FROM invoices WHERE balance_minor <> total_minor - "
                                         "paid_minor - credit_minor OR balance_minor < 0"))
        << "balance differs from total - paid - credit";
    // the status follows the amounts once money moved
    EXPECT_EQ(0, sql_value<std::int64_t>(
                     h, "SELECT COUNT(*) FROM invoices WHERE status IN ('issued', 'partially_paid', 'paid') AND status "
                        "<> CASE WHEN balance_minor = 0 THEN 'paid' WHEN paid_minor + credit_minor > 0 THEN "
                        "'partially_paid' ELSE 'issued' END"))
        << "status does not follow the amounts";
    // allocated = the sum of the payment's rows, never above the amount
    EXPECT_EQ(0, sql_value<std::int64_t>(
                     h, "SELECT COUNT(*) FROM payments p WHERE p.allocated_minor <> (SELECT "
                        "COALESCE(SUM(amount_minor), 0) FROM payment_allocations WHERE payment_id = p.id) OR "
                        "p.allocated_minor > p.amount_minor"))
        << "allocated differs from the allocation rows";
  }
};

}  // namespace tallowen::testing::payments
