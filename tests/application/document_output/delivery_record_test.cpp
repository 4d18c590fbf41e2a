// Delivery records: one audit row per export, print, share or e-mail of a
// quote, invoice, payment receipt or credit note of the company, and nothing
// for a document that is not there.

#include <gtest/gtest.h>

#include <string>

#include "application/customers/customer_test_support.hpp"

namespace tallowen::testing::document_output {
namespace {

using companies::create_company;
using companies::Json;
using companies::not_found_error;
using companies::sql_run;
using companies::sql_value;
using customers::create_customer_id;
using customers::failure_of;

// One live document of each source kind: its table and an insert binding
// the row id, the company id and the customer id.
struct Source {
  const char* kind;
  const char* table;
  // The entity type expected in the audit row. It can differ from the kind in the request: a
  // payment_receipt is recorded under "payment".
  const char* entity_type;
  const char* insert;
};
// Tests pick entries by position, sources[1] as the invoice and sources[2] as the payment, so a
// new kind belongs at the end.
const Source sources[] = {
    {"quote", "quotes", "quote",
     "INSERT INTO quotes (id, company_id, customer_id, status, issue_date, expiry_date, currency_code, "
     "customer_name_snapshot, subtotal_minor, total_minor, created_at, updated_at) VALUES (?, ?, ?, 'issued', "
     "'2026-01-01', '2026-01-31', 'MYR', 'x', 0, 0, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
    {"invoice", "invoices", "invoice",
     "INSERT INTO invoices (id, company_id, customer_id, status, issue_date, due_date, currency_code, "
     "customer_name_snapshot, company_name_snapshot, subtotal_minor, total_minor, balance_minor, created_at, "
     "updated_at) VALUES (?, ?, ?, 'issued', '2026-01-01', '2026-01-31', 'MYR', 'x', 'x', 0, 0, 0, "
     "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
    {"payment_receipt", "payments", "payment",
     "INSERT INTO payments (id, company_id, customer_id, payment_date, method, currency_code, amount_minor, "
     "status, created_at, updated_at) VALUES (?, ?, ?, '2026-01-01', 'cash', 'MYR', 100, 'posted', "
     "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
    {"credit_note", "credit_notes", "credit_note",
     "INSERT INTO credit_notes (id, company_id, customer_id, status, issue_date, currency_code, "
     "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at) VALUES (?, ?, "
     "?, 'issued', '2026-01-01', 'MYR', 'x', 0, 0, 0, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"},
};

// Ties the action text of a request to the two texts its audit row must hold: the verb, compared
// with audit_logs.action, and the summary.
struct ActionCase {
  const char* action;
  const char* verb;
  const char* summary;
};
const ActionCase actions[] = {
    {"export", "pdf_exported", "PDF exported to a user-selected location"},
    {"print", "pdf_opened_for_print", "PDF opened for local printing"},
    {"share", "pdf_shared", "PDF handed to the operating-system share surface"},
    {"email", "pdf_emailed", "PDF sent to the contact email address through Postlark"},
};

class DeliveryRecord : public ::testing::Test {
 protected:
  // Members initialise in this order: the company needs the harness, and the customer needs both.
  CommandHarness h;
  std::string company = create_company(h);
  std::string customer = create_customer_id(h, company);

  // Returns the id it was given, so that a test can insert and name the row in one statement. The
  // insert must take its three values in the order id, company, customer.
  std::string add(const Source& source, const std::string& id) {
    sql_run(h, source.insert, id, company, customer);
    return id;
  }
  // Kind and action are Json rather than strings so that tests can also send objects in their
  // place.
  Reply record(const Json& kind, const std::string& id, const Json& action, const std::string& company_id) {
    return h.call("document_delivery_record",
                  {{"input", {{"companyId", company_id}, {"sourceKind", kind}, {"sourceId", id}, {"action", action}}}});
  }
  // The short form acts for the fixture's own company; passing a fourth argument selects the
  // overload above.
  Reply record(const Json& kind, const std::string& id, const Json& action = "export") {
    return record(kind, id, action, company);
  }
  // Counts the whole table, not one document's rows, so tests compare it with a count taken after
  // their setup.
  std::int64_t audit_rows() { return sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs"); }
};

TEST_F(DeliveryRecord, EachKindAndActionWritesOneAuditRow) {
  for (const auto& source : sources) {
    const std::string id = add(source, std::string("doc-") + source.kind);
    for (const auto& action : actions) {
      SCOPED_TRACE(std::string(source.kind) + " " + action.action);
      // Taken anew for each action, so a call that wrote two rows could not be hidden by another
      // that wrote none.
      const auto before = audit_rows();
      auto r = record(source.kind, id, action.action);
      ASSERT_TRUE(r.ok()) << r.text;
      EXPECT_EQ(r.text, "null");
      EXPECT_EQ(audit_rows(), before + 1);
      // Id and verb together pick out a single row, because each kind has its own document and
      // each action its own verb.
      EXPECT_EQ(sql_value<std::string>(h,
                                       "SELECT company_id || '|' || entity_type || '|' || summary FROM audit_logs "
                                       "WHERE entity_id = ? AND action = ?",
                                       id, action.verb),
                company + "|" + source.entity_type + "|" + action.summary);
    }
  }
}

TEST_F(DeliveryRecord, ArchivedDocumentsCountAndIdsAreTrimmed) {
  const std::string id = add(sources[1], "inv-1");
  sql_run(h, "UPDATE invoices SET archived_at = CURRENT_TIMESTAMP WHERE id = ?", id);
  auto r = record("invoice", "  inv-1 \n", "print");
  ASSERT_TRUE(r.ok()) << r.text;
  // Looks for the id without blanks, so the row must have been stored under the trimmed id and not
  // under the text that was sent.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_id = 'inv-1'"), 1);
  r = record("invoice", id, "export", " " + company + " ");
  EXPECT_TRUE(r.ok()) << r.text;
}

TEST_F(DeliveryRecord, DocumentsThatAreNotThereWriteNothing) {
  const std::string invoice = add(sources[1], "inv-1");
  const std::string payment = add(sources[2], "pay-1");
  // Created before the count is taken, so nothing that creating a company may write can disturb
  // the final comparison.
  const auto other = create_company(h, companies::company_input("Other"));
  const auto before = audit_rows();
  // The invoice exists but belongs to the first company; the answer is the same as for an id that
  // does not exist.
  EXPECT_EQ(record("invoice", invoice, "export", other).json, not_found_error());
  EXPECT_EQ(record("quote", invoice).json, not_found_error());            // an invoice id is no quote
  EXPECT_EQ(record("credit_note", payment).json, not_found_error());
  EXPECT_EQ(record("invoice", "missing").json, not_found_error());
  // A deleted payment counts as not there, whereas an archived invoice in the test above can still
  // be recorded.
  sql_run(h, "UPDATE payments SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", payment);
  EXPECT_EQ(record("payment_receipt", payment).json, not_found_error());
  // A lone blank is trimmed to nothing and so reported as a missing field, not as an unknown
  // company.
  EXPECT_EQ(failure_of(record("invoice", invoice, "export", " ")), "companyId: This field is required.");
  EXPECT_EQ(failure_of(record("invoice", " ")), "sourceId: This field is required.");
  // 65 characters is one over the limit, the shortest id that must fail on length.
  EXPECT_EQ(failure_of(record("invoice", std::string(65, 'i'))), "sourceId: Use 64 characters or fewer.");
  EXPECT_EQ(audit_rows(), before);
}

TEST_F(DeliveryRecord, KindsAndActionsAreReadOnlyInTheirExactTexts) {
  const std::string payment = add(sources[2], "pay-1");
  const auto before = audit_rows();
  // The payment is real, so only the kind can be at fault: a shortened name, a capital letter and
  // a hyphen for the underscore are all refused.
  for (const Json& kind : {Json("receipt"), Json("Invoice"), Json("payment-receipt")}) {
    SCOPED_TRACE(kind.dump());
    EXPECT_TRUE(record(kind, payment).rejected());
  }
  for (const Json& action : {Json("e-mail"), Json("Email"), Json("save"), Json({{"email", "x"}})}) {
    SCOPED_TRACE(action.dump());
    EXPECT_TRUE(record("payment_receipt", payment, action).rejected());
  }
  EXPECT_EQ(audit_rows(), before);
  // An object whose single key is the name and whose value is null is accepted as well; with the
  // value "x" it was refused above. The call comes after the count because it succeeds.
  EXPECT_TRUE(record({{"payment_receipt", nullptr}}, payment, {{"email", nullptr}}).ok());
}

}  // namespace
}  // namespace tallowen::testing::document_output
