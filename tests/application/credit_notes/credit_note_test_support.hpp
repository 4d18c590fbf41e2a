#pragma once
// Shared fixture of the credit-note command tests: the payment fixture's
// company, customer and invoices, credit notes drafted, issued, applied and
// refunded through the commands, and a check of the credit rules over every
// credit note, allocation, refund and invoice of the database.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "application/payments/payment_test_support.hpp"

namespace tallowen::testing::credit_notes {

using namespace tallowen::testing::companies;
using payments::failure_of;

class CreditNotesTest : public payments::PaymentsTest {
 protected:
  // An issued invoice built from the fixture's draft with `change` applied.
  std::string issued_invoice(const std::function<void(Json&)>& change = {}) {
    Json input = draft();
    if (change) change(input);
    const auto d = saved(input);
    auto r = act("document_issue", "invoice", documents::id_of(d), d["revision"].get<std::int64_t>());
    EXPECT_TRUE(r.ok()) << r.text;
    return documents::id_of(d);
  }
  std::int64_t invoice_total(const std::string& id) {
    return sql_value<std::int64_t>(h, "SELECT total_minor FROM invoices WHERE id = ?", id);
  }
  Reply create(const std::string& invoice_id, const std::string& date = "2025-04-01") {
    return h.call("credit_note_create_from_invoice",
                  {{"companyId", company}, {"invoiceId", invoice_id}, {"issueDate", date}});
  }
  OJson created(const std::string& invoice_id) {
    auto r = create(invoice_id);
    return must_succeed(r);
  }
  // The save input that repeats a stored draft as it stands.
  Json save_input(const OJson& note) const {
    Json lines = Json::array();
    for (const auto& l : note["lines"]) {
      Json line = {{"id", l["id"]},
                   {"description", l["description"]},
                   {"quantityScaled", l["quantityScaled"]},
                   {"quantityScale", l["quantityScale"]},
                   {"unitPriceMinor", l["unitPriceMinor"]},
                   {"discountBasisPoints", l["discountBasisPoints"]}};
      if (!l["invoiceItemId"].is_null()) line["invoiceItemId"] = l["invoiceItemId"];
      if (!l["taxId"].is_null()) line["taxId"] = l["taxId"];
      lines.push_back(line);
    }
    return {{"id", note["id"]},
            {"revision", note["revision"]},
            {"companyId", company},
            {"invoiceId", note["invoiceId"]},
            {"issueDate", note["issueDate"]},
            {"reason", "Returned goods"},
            {"lines", lines}};
  }
  Reply save_note(const Json& input) { return h.call("credit_note_save_draft", {{"input", input}}); }
  Reply action(const std::string& command, const std::string& id, std::int64_t revision) {
    return h.call(command, {{"input", {{"companyId", company}, {"creditNoteId", id}, {"revision", revision}}}});
  }
  Reply issue(const OJson& note) {
    return action("credit_note_issue", note["id"].get<std::string>(), note["revision"].get<std::int64_t>());
  }
  static std::int64_t line_sum(const OJson& note) {
    std::int64_t sum = 0;
    for (const auto& l : note["lines"]) sum += l["totalMinor"].get<std::int64_t>();
    return sum;
  }
  // A draft of one free untaxed line of `amount` on the invoice.
  Reply free_draft(const std::string& invoice_id, std::int64_t amount) {
    return save_note({{"companyId", company},
                      {"invoiceId", invoice_id},
                      {"issueDate", "2025-04-02"},
                      {"lines", Json::array({documents::line_input("Refund", 1000, amount)})}});
  }
  // An issued credit note of one free untaxed line of `amount` on the
  // invoice (a refusal fails the test).
  OJson issued_note(const std::string& invoice_id, std::int64_t amount) {
    auto draft = free_draft(invoice_id, amount);
    EXPECT_TRUE(draft.ok()) << draft.text;
    auto r = issue(draft.json);
    return must_succeed(r);
  }
  Reply get_note(const std::string& id) {
    return h.call("credit_note_get", {{"companyId", company}, {"creditNoteId", id}});
  }
  Json apply_input(const std::string& id, std::int64_t revision, const std::string& invoice_id,
                   std::int64_t amount) const {
    return {{"companyId", company},
            {"creditNoteId", id},
            {"invoiceId", invoice_id},
            {"amountMinor", amount},
            {"revision", revision}};
  }
  Reply apply(const Json& input) { return h.call("credit_note_apply", {{"input", input}}); }
  // Applies `amount` of the note, at the revision it carries, to the invoice.
  Reply apply(const OJson& note, const std::string& invoice_id, std::int64_t amount) {
    return apply(apply_input(note["id"].get<std::string>(), note["revision"].get<std::int64_t>(), invoice_id, amount));
  }
  Json refund_input(const std::string& id, std::int64_t revision, std::int64_t amount) const {
    return {{"companyId", company},  {"creditNoteId", id}, {"refundDate", "2025-04-10"}, {"amountMinor", amount},
            {"method", "cash"},      {"reference", nullptr}, {"notes", nullptr},         {"revision", revision}};
  }
  Reply refund(const Json& input) { return h.call("credit_note_refund", {{"input", input}}); }
  // Refunds `amount` of the note, at the revision it carries.
  Reply refund(const OJson& note, std::int64_t amount) {
    return refund(refund_input(note["id"].get<std::string>(), note["revision"].get<std::int64_t>(), amount));
  }
  Reply reverse_refund(const std::string& refund_id, std::int64_t revision) {
    return h.call("credit_note_refund_reverse",
                  {{"input", {{"companyId", company}, {"refundId", refund_id}, {"revision", revision}}}});
  }
  std::int64_t invoice_credit(const std::string& invoice_id) {
    return sql_value<std::int64_t>(h, "SELECT credit_minor FROM invoices WHERE id = ?", invoice_id);
  }

  // The credit rules, over every credit note, allocation, refund and invoice
  // (with the payment fixture's money rules): each query counts the rows
  // that break one rule.
  void expect_sound_credits() {
    expect_sound_ledger();
    const auto broken = [&](const char* sql) { return sql_value<std::int64_t>(h, sql); };
    EXPECT_EQ(0, broken("SELECT COUNT(*) FROM credit_notes WHERE status <> 'void' AND (available_minor <> "
                        "total_minor - applied_minor - refunded_minor OR available_minor < 0)"))
        << "available differs from total - applied - refunded";
    EXPECT_EQ(0, broken("SELECT COUNT(*) FROM credit_notes cn WHERE applied_minor <> (SELECT "
                        "COALESCE(SUM(amount_minor), 0) FROM credit_allocations WHERE credit_note_id = cn.id)"))
        << "applied differs from the allocation rows";
    EXPECT_EQ(0, broken("SELECT COUNT(*) FROM credit_notes cn WHERE refunded_minor <> (SELECT "
                        "COALESCE(SUM(amount_minor), 0) FROM refunds WHERE credit_note_id = cn.id AND status = "
                        "'posted')"))
        << "refunded differs from the posted refunds";
    EXPECT_EQ(0, broken("SELECT COUNT(*) FROM invoices i WHERE credit_minor <> (SELECT COALESCE(SUM(amount_minor), "
                        "0) FROM credit_allocations WHERE invoice_id = i.id)"))
        << "an invoice's credit differs from the applications to it";
    EXPECT_EQ(0, broken("SELECT COUNT(*) FROM credit_notes WHERE status = 'void' AND (applied_minor <> 0 OR "
                        "refunded_minor <> 0 OR available_minor <> 0)"))
        << "a void note was used or still offers credit";
    EXPECT_EQ(0, broken("SELECT COUNT(*) FROM credit_notes WHERE (status IN ('draft', 'issued') AND (applied_minor "
                        "<> 0 OR refunded_minor <> 0)) OR (status = 'applied' AND available_minor <> 0) OR (status "
                        "= 'partially_applied' AND (available_minor = 0 OR applied_minor + refunded_minor = 0))"))
        << "a status does not follow the amounts";
    EXPECT_EQ(0, broken("SELECT COUNT(*) FROM invoices i WHERE (SELECT COALESCE(SUM(total_minor), 0) FROM "
                        "credit_notes WHERE invoice_id = i.id AND status IN ('issued', 'partially_applied', "
                        "'applied') AND deleted_at IS NULL) > i.total_minor"))
        << "an invoice is credited beyond its total";
  }
};

}  // namespace tallowen::testing::credit_notes
