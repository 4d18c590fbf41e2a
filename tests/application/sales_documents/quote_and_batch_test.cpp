// Quote decisions and conversion; archive, restore and delete, one at a time
// and in batches; duplication.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/sales_documents/document_test_support.hpp"

namespace tallowen::testing::documents {
namespace {

// Drives quotes, invoices and batches through the application's commands and compares the JSON
// replies, stored rows and audit entries with exact expectations. Control runs on revisions: a
// saved document has revision 1 and a successful issue, answer, conversion, void, archive or
// restore adds one, so each call must name the number left by the step before. A quote therefore
// goes from 1 to issued at 2, accepted at 3 and converted at 4. Direct SQL sets up states the
// commands would not produce and leaves the revision alone, so the next command still passes its
// revision check. The batch fixture does the same for lists, archive states and copies.
class QuoteTest : public DocumentsTest {
 protected:
  // An issued quote expiring on `expiry`, answered at its current revision.
  OJson issued_quote(const std::string& expiry, Json input = {}) {
    // A defaulted Json argument is null, so callers that don't care about the content get the
    // standard quote draft.
    if (input.is_null()) input = draft("quote");
    // The issue date lies far in the past so that an expiry of yesterday still falls after it and
    // the quote can be issued.
    input["issueDate"] = "2020-01-01";
    input["dueDate"] = expiry;
    auto q = saved(input);
    // Saving leaves revision 1 and issuing makes it 2, which is why callers answer the returned
    // quote at revision 2.
    auto r = act("document_issue", "quote", id_of(q), 1);
    return must_succeed(r);
  }
  OJson accepted_quote(Json input = {}) {
    // The expiry is the current date, the last day on which the quote can still be accepted.
    auto q = issued_quote(sql_date(h), std::move(input));
    auto r = act("quote_accept", "quote", id_of(q), 2);
    return must_succeed(r);
  }
  // The default due date is later than the 2020-01-01 issue date that the invoice takes over from
  // the quote, so tests that don't look at dates pass that check.
  Reply convert(const std::string& quote_id, std::int64_t revision, const std::string& due = "2030-01-01") {
    return h.call("quote_convert",
                  {{"input", {{"companyId", company}, {"quoteId", quote_id}, {"revision", revision}, {"dueDate", due}}}});
  }
};

TEST_F(QuoteTest, AQuoteCanBeAnsweredThroughItsExpiryDate) {
  auto today = issued_quote(sql_date(h));
  auto r = act("quote_accept", "quote", id_of(today), 2);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["status"], "accepted");
  EXPECT_EQ(r.json["revision"], 3);
  // Revision 3 is the current one here, so the conflict comes from the accepted status and not
  // from a stale number.
  EXPECT_EQ(act("quote_reject", "quote", id_of(today), 3).json, conflict_error());  // only issued quotes

  // One day past expiry both answers are refused although status and revision are right. The first
  // refusal leaves the revision at 2, so the second call also fails for the date alone.
  auto expired = issued_quote(sql_date(h, "'-1 day'"));
  EXPECT_EQ(act("quote_accept", "quote", id_of(expired), 2).json, conflict_error());
  EXPECT_EQ(act("quote_reject", "quote", id_of(expired), 2).json, conflict_error());

  auto rejected = issued_quote(sql_date(h, "'+3 days'"));
  auto rr = act("quote_reject", "quote", id_of(rejected), 2);
  ASSERT_TRUE(rr.ok()) << rr.text;
  EXPECT_EQ(rr.json["status"], "rejected");
  EXPECT_EQ(act("quote_accept", "quote", id_of(rejected), 2).json, conflict_error());  // stale
  // Two rows for the two quotes show that the refused second answers wrote nothing to the audit
  // log.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(action || ':' || summary, ' ') FROM audit_logs WHERE "
                                      "entity_id IN (?, ?) AND action IN ('accepted', 'rejected')",
                                   id_of(today), id_of(rejected)),
            "accepted:Quote accepted rejected:Quote rejected");

  // A document of the wrong kind gets a field error on status, not a conflict, even though its
  // revision is current.
  auto invoice = saved(draft());
  EXPECT_EQ(act("quote_accept", "invoice", id_of(invoice), 1).json,
            validation_error("status", "Choose accepted or rejected."));
  // A company id of one space counts as blank, and this is reported before the unknown document id
  // matters.
  EXPECT_EQ(h.call("quote_reject", {{"input", {{"companyId", " "}, {"kind", "quote"}, {"documentId", "x"}, {"revision", 1}}}})
                .json,
            validation_error("companyId", required_sentence));
}

TEST_F(QuoteTest, ConversionMakesAnInvoiceDraftFromTheAcceptedQuote) {
  Json input = draft("quote");
  input["customerNotes"] = "Thanks";
  input["internalNotes"] = "Inside";
  input["terms"] = "Net 30";
  input["customerReference"] = "PO-9";
  // The draft already holds two lines; a third makes the order and count of the copied lines worth
  // checking.
  input["lines"].push_back(line_input("Third"));
  auto quote = accepted_quote(input);
  // Written by SQL, so the quote stays at revision 3 and accepted while its expiry moves into the
  // past.
  sql_run(h, "UPDATE quotes SET expiry_date = '2020-01-02' WHERE id = ?", id_of(quote));  // expired: still converts

  // The due date is measured against the quote's issue date, 2020-01-01, so the day before it is
  // the nearest refused value.
  EXPECT_EQ(convert(id_of(quote), 3, "2019-12-31").json,
            validation_error("dueDate", "Due date cannot be before issue date."));
  EXPECT_EQ(convert(id_of(quote), 3, "2020-13-01").json, validation_error("dueDate", "Use a valid ISO date."));
  // A year of five digits gets the range message and not the format message that month 13 gets.
  EXPECT_EQ(convert(id_of(quote), 3, "20200-01-02").json,
            validation_error("dueDate", "Use a date between 1900 and 2999."));
  // The dates are fine in this call, so only the old revision can cause the conflict.
  EXPECT_EQ(convert(id_of(quote), 2).json, conflict_error());
  // Due on the issue date itself is allowed. That revision 3 still works shows the four refusals
  // above changed nothing on the quote.
  auto r = convert(id_of(quote), 3, "2020-01-01");
  ASSERT_TRUE(r.ok()) << r.text;
  const OJson& inv = r.json;
  EXPECT_EQ(inv["kind"], "invoice");
  EXPECT_EQ(inv["status"], "draft");
  EXPECT_EQ(inv["revision"], 1);
  EXPECT_TRUE(inv["number"].is_null());
  EXPECT_EQ(inv["sourceQuoteId"], quote["id"]);
  EXPECT_EQ(inv["issueDate"], "2020-01-01");
  EXPECT_EQ(inv["dueDate"], "2020-01-01");
  // The invoice gets a verification code of its own; sharing the quote's would make the two
  // documents indistinguishable by code.
  EXPECT_NE(inv["verificationCode"], quote["verificationCode"]);
  // These fields must come over unchanged, including the snapshots of customer and company and the
  // computed totals.
  for (const char* key : {"customerId", "customerName", "customerAddress", "customerReference", "currencyCode",
                          "companyName", "presentationJson", "invoiceTemplateId", "subtotalMinor", "taxMinor",
                          "totalMinor", "internalNotes", "terms", "customerNotes"})
    EXPECT_EQ(inv[key], quote[key]) << key;
  // Nothing has been paid or credited on a new draft, so its balance is the full total of the
  // quote.
  EXPECT_EQ(inv["balanceMinor"], quote["totalMinor"]);
  ASSERT_EQ(inv["lines"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Lines are compared on copies: the ids must differ, and once they are erased the rest must
    // match field for field, so a line field added later is covered too.
    OJson mine = inv["lines"][i];
    OJson theirs = quote["lines"][i];
    EXPECT_NE(mine["id"], theirs["id"]);
    mine.erase("id");
    theirs.erase("id");
    EXPECT_EQ(mine, theirs);
  }
  // Positions start at 0 and have no gaps. The inner query sorts first so that the joined text
  // shows them in order.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(position, ',') FROM (SELECT position FROM invoice_items "
                                      "WHERE invoice_id = ? ORDER BY position)",
                                   id_of(inv)),
            "0,1,2");
  auto q = get("quote", id_of(quote));
  EXPECT_EQ(q.json["status"], "converted");
  EXPECT_EQ(q.json["convertedInvoiceId"], inv["id"]);
  EXPECT_EQ(q.json["revision"], 4);
  EXPECT_EQ(q.json["number"], quote["number"]);
  // Revision 4 is current, so it is the converted status that stops a second invoice from being
  // made out of the same quote.
  EXPECT_EQ(convert(id_of(quote), 4).json, conflict_error());
  // The filter is by action only, so a refused conversion that had left an entry would show up
  // here. Ordering by id also fixes the sequence: the quote's entry comes before the invoice's.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(entity_type || ':' || action || ':' || summary, ' / ') FROM "
                                   "(SELECT * FROM audit_logs WHERE action IN ('converted', 'created_from_quote') "
                                   "ORDER BY id)"),
            "quote:converted:Quote converted to invoice / invoice:created_from_quote:Invoice draft created from quote");
  // The new draft saves and issues like any other.
  Json again = resave_of(draft(), inv);
  again["lines"] = Json::array({line_input()});
  EXPECT_TRUE(save(again).ok());
}

// An invoice keeps the quote's template if invoices can use it, else takes the company default,
// and that default may be the built-in one.
TEST_F(QuoteTest, AQuoteTemplateNoInvoiceCanUseGivesWayToTheDefaultInvoiceTemplate) {
  // One stored template is for quotes and one for invoices; the document_type column is what makes
  // the first unusable after conversion.
  sql_run(h,
          "INSERT INTO invoice_templates (id, company_id, name, html_content, css_content, document_type, created_at, "
          "updated_at) VALUES ('tpl-quote', ?, 'Quote look', '<q/>', '', 'quote', 'now', 'now'), ('tpl-invoice', ?, "
          "'Invoice look', '<i/>', 'i{}', 'invoice', 'now', 'now')",
          company, company);
  struct Case {
    const char* quote_template;
    std::optional<std::string> company_default;
    OJson expected_id;
    // Built-in templates carry no stored HTML, so null is expected for them, while 'tpl-invoice'
    // must bring its own '<i/>'.
    OJson expected_html;
  };
  // The third and fourth cases share the default 'tpl-invoice': 'tpl-quote' gives way to it, but
  // 'builtin:default' is valid for an invoice and stays, so the company default only fills a gap.
  for (const auto& c : std::vector<Case>{{"tpl-quote", std::nullopt, "builtin:default", nullptr},
                                         {"quote:modern", std::nullopt, "builtin:default", nullptr},
                                         {"tpl-quote", "tpl-invoice", "tpl-invoice", "<i/>"},
                                         {"builtin:default", "tpl-invoice", "builtin:default", nullptr}}) {
    SCOPED_TRACE(std::string(c.quote_template) + " " + c.company_default.value_or("-"));
    // A case without a company default stores 'builtin:default', which is then also the expected
    // result.
    sql_run(h, "UPDATE company_settings SET default_invoice_template_id = ? WHERE company_id = ?",
            c.company_default.value_or("builtin:default"), company);
    Json input = draft("quote");
    input["invoiceTemplateId"] = c.quote_template;
    auto quote = accepted_quote(input);
    auto r = convert(id_of(quote), 3);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["invoiceTemplateId"], c.expected_id);
    EXPECT_EQ(r.json["invoiceTemplateHtml"], c.expected_html);
    Json again = resave_of(draft(), r.json);
    again.erase("invoiceTemplateId");
    // The draft is sent back with the very template the conversion chose, so a choice that saving
    // would refuse fails here.
    again["invoiceTemplateId"] = r.json["invoiceTemplateId"];
    EXPECT_TRUE(save(again).ok());  // its first save does not fail
  }
}

TEST_F(QuoteTest, AQuoteWithoutLinesConvertsToAnInvoiceWithoutLines) {
  auto quote = accepted_quote();
  // The lines are removed behind the commands' back; the quote remains accepted at revision 3.
  sql_run(h, "DELETE FROM quote_items WHERE quote_id = ?", id_of(quote));
  auto r = convert(id_of(quote), 3);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_TRUE(r.json["lines"].empty());
  // With no lines to add up, the discount must still be the number 0 and not null.
  EXPECT_EQ(r.json["lineDiscountMinor"], 0);
}

// ---------------------------------------------------------------- archive, restore, delete

class BatchTest : public DocumentsTest {
 protected:
  // The list is passed on as given, so tests can send empty, oversized or repeated selections as
  // well as proper ones.
  Reply batch(const std::string& command, const std::string& kind, const Json& documents) {
    return h.call(command, {{"input", {{"companyId", company}, {"kind", kind}, {"documents", documents}}}});
  }
  // The entry carries the revision the document had when it was read, so it goes stale as soon as
  // a command changes the document.
  static Json entry(const OJson& d) { return {{"documentId", d["id"]}, {"revision", d["revision"]}}; }
  // Reads the stored row and not a reply, so it also shows the effect of commands that answer
  // null. The table name is joined into the SQL because a name cannot be a bound parameter; tests
  // on quotes pass "quotes".
  std::int64_t revision_of(const OJson& d, const std::string& table = "invoices") {
    return sql_value<std::int64_t>(h, "SELECT revision FROM " + table + " WHERE id = ?", id_of(d));
  }
};

// The accepted steps take the invoice from revision 1 to archived at 2, restored at 3 and archived
// again at 4, from where it is deleted.
TEST_F(BatchTest, ArchiveRestoreAndDeleteMoveDocumentsBetweenTheLists) {
  auto d = saved(draft());
  auto r = act("document_archive", "invoice", id_of(d), 1);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(revision_of(d), 2);
  EXPECT_EQ(act("document_archive", "invoice", id_of(d), 1).json, conflict_error());  // old revision
  // The revision is right this time, so archiving twice is refused by the state itself.
  EXPECT_EQ(act("document_archive", "invoice", id_of(d), 2).json, conflict_error());  // already archived
  // An archived document can still be opened by its id; only deletion hides it.
  EXPECT_TRUE(get("invoice", id_of(d)).ok());
  ASSERT_TRUE(act("document_restore", "invoice", id_of(d), 2).ok());
  EXPECT_EQ(act("document_restore", "invoice", id_of(d), 3).json, conflict_error());  // live
  ASSERT_TRUE(act("document_archive", "invoice", id_of(d), 3).ok());
  ASSERT_TRUE(act("document_delete", "invoice", id_of(d), 4).ok());  // archived: deleted without a restore
  EXPECT_EQ(get("invoice", id_of(d)).json, not_found_error());
  // On a deleted document the three commands answer with a conflict, whereas reading it says not
  // found.
  for (const char* command : {"document_archive", "document_restore", "document_delete"})
    EXPECT_EQ(act(command, "invoice", id_of(d), 5).json, conflict_error()) << command;
  // Exactly four entries follow the creation, in order, so none of the refused calls was logged.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(action || ':' || summary, ' / ') FROM (SELECT * FROM "
                                   "audit_logs WHERE entity_id = ? AND action <> 'created' ORDER BY id)",
                                   id_of(d)),
            "archived:Document archived / restored:Document restored / archived:Document archived / "
            "deleted:Document deleted");
}

TEST_F(BatchTest, ABatchChangesAllOrNothing) {
  std::vector<OJson> docs;
  for (int i = 0; i < 5; ++i) docs.push_back(saved(draft("quote")));
  Json five = Json::array();
  // The entries take revision 1 from the saved replies; the archive moves the stored quotes to 2
  // while docs keeps the old numbers.
  for (const auto& d : docs) five.push_back(entry(d));
  auto r = batch("document_archive_many", "quote", five);
  ASSERT_TRUE(r.ok()) << r.text;
  // A batch answers with the number of documents it changed.
  EXPECT_EQ(r.text, "5");

  Json three = Json::array({entry(docs[0]), entry(docs[1]), entry(docs[2])});
  // Two entries are brought up to the archived revision and the third is left at 1, so the batch
  // fails only at its last document.
  three[0]["revision"] = 2;
  three[1]["revision"] = 2;  // the third names its old revision
  auto stale = batch("document_restore_many", "quote", three);
  EXPECT_EQ(stale.json, conflict_error());
  // The first entry was valid, yet its quote stays at revision 2 and no restore is logged: work on
  // earlier entries must not outlast a later failure.
  EXPECT_EQ(revision_of(docs[0], "quotes"), 2);
  EXPECT_EQ(count_rows(h, "audit_logs WHERE action = 'restored'"), 0);

  struct Case {
    const char* name;
    Json documents;
    OJson error;
  };
  // The second entry is the same id with a space on either side, so ids have to be trimmed before
  // duplicates are looked for.
  Json twice = Json::array({{{"documentId", docs[0]["id"]}, {"revision", 2}},
                            {{"documentId", " " + id_of(docs[0]) + " "}, {"revision", 2}}});
  Json too_many = Json::array();
  // One more than the limit. None of these ids exists, but the size message must win over the
  // unknown documents.
  for (int i = 0; i < 101; ++i) too_many.push_back({{"documentId", "x" + std::to_string(i)}, {"revision", 1}});
  for (const auto& c : std::vector<Case>{
           {"none", Json::array(), validation_error("documents", "Choose between 1 and 100 documents.")},
           {"101", too_many, validation_error("documents", "Choose between 1 and 100 documents.")},
           {"twice", twice, validation_error("documents", "A document was selected more than once.")},
           {"blank id", Json::array({{{"documentId", ""}, {"revision", 1}}}),
            validation_error("documentId", required_sentence)}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(batch("document_delete_many", "quote", c.documents).json, c.error);
  }
  Json hundred = Json::array();
  for (int i = 0; i < 100; ++i) hundred.push_back({{"documentId", "x" + std::to_string(i)}, {"revision", 1}});
  EXPECT_EQ(batch("document_delete_many", "quote", hundred).json, conflict_error());  // accepted, then unknown
  // Leaving the list out is rejected while the input is being read; an empty list gets as far as
  // the field error above.
  EXPECT_TRUE(h.call("document_delete_many", {{"input", {{"companyId", company}, {"kind", "quote"}}}}).rejected());
}

TEST_F(BatchTest, IssuedInvoicesStillTiedToMoneyOrStockAreNotDeleted) {
  add_item("widget", {}, true);
  // Stock is recorded before an invoice with this item is issued, so there is a quantity for the
  // issue to draw on.
  sql_run(h, "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, created_at) "
             "VALUES ('m0', ?, 'widget', 'adjustment', 9000, 'now')",
          company);
  // Each invoice built here comes back issued at revision 2, the number used in the delete calls
  // below.
  auto issue = [&](Json input) {
    auto d = saved(input);
    auto r = act("document_issue", "invoice", id_of(d), 1);
    return must_succeed(r);
  };
  auto paid = issue(draft());
  // Payment and credit are set directly on the columns, with no payment or credit note rows, so
  // each refusal can be traced to one figure.
  sql_run(h, "UPDATE invoices SET paid_minor = total_minor, balance_minor = 0, status = 'paid' WHERE id = ?",
          id_of(paid));
  auto credited = issue(draft());
  sql_run(h, "UPDATE invoices SET credit_minor = 100, balance_minor = balance_minor - 100 WHERE id = ?",
          id_of(credited));
  auto with_note = issue(draft());
  // Here the invoice's own credit figure is untouched; a credit note that is still a draft is
  // enough to block the deletion.
  sql_run(h,
          "INSERT INTO credit_notes (id, company_id, customer_id, invoice_id, status, issue_date, currency_code, "
          "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at) VALUES "
          "('cn-1', ?, ?, ?, 'draft', '2025-03-02', 'MYR', 'Buyer', 1, 1, 1, 'now', 'now')",
          company, customer, id_of(with_note));
  Json stocked = draft();
  stocked["lines"][1]["itemId"] = "widget";
  auto with_stock = issue(stocked);
  auto plain = issue(draft());
  // It has the same stock line as with_stock and differs only in being voided, which takes it to
  // revision 3.
  auto voided = issue(stocked);
  ASSERT_TRUE(act("invoice_void", "invoice", id_of(voided), 2).ok());

  // Each reason has its own sentence telling the user what to undo first. Both credit cases share
  // one.
  const std::string pay = "Reverse the payments recorded against this invoice before deleting it.";
  const std::string credit = "Void the credit notes of this invoice before deleting it.";
  const std::string stock = "Void this invoice before deleting it, so that its stock is put back.";
  EXPECT_EQ(act("document_delete", "invoice", id_of(paid), 2).json, validation_error("documentId", pay));
  EXPECT_EQ(act("document_delete", "invoice", id_of(credited), 2).json, validation_error("documentId", credit));
  EXPECT_EQ(act("document_delete", "invoice", id_of(with_note), 2).json, validation_error("documentId", credit));
  EXPECT_EQ(act("document_delete", "invoice", id_of(with_stock), 2).json, validation_error("documentId", stock));
  // A batch holding one of them changes nothing.
  auto mixed = batch("document_delete_many", "invoice",
                     Json::array({{{"documentId", id_of(plain)}, {"revision", 2}},
                                  {{"documentId", id_of(with_stock)}, {"revision", 2}}}));
  EXPECT_EQ(mixed.json, validation_error("documentId", stock));
  // The plain invoice came first in the batch and could be deleted alone, so finding it proves
  // that the whole batch was undone.
  EXPECT_TRUE(get("invoice", id_of(plain)).ok());

  EXPECT_TRUE(act("document_delete", "invoice", id_of(plain), 2).ok());
  // After the void its stock line no longer stands in the way, unlike the same line on with_stock.
  EXPECT_TRUE(act("document_delete", "invoice", id_of(voided), 3).ok());
  EXPECT_TRUE(act("document_archive", "invoice", id_of(paid), 2).ok());  // archiving is never refused
}

// ---------------------------------------------------------------- duplicate

TEST_F(BatchTest, DuplicationMakesAFreshDraftFromAnyDocument) {
  Json input = draft();
  input["documentDiscountType"] = "percentage";
  input["documentDiscountValue"] = 500;
  input["shippingMinor"] = 700;
  input["roundingMinor"] = -3;
  input["customerNotes"] = "Thanks";
  input["terms"] = "Net 30";
  input["customerReference"] = "PO-1";
  input["presentation"] = {{"showTax", false}, {"chopLabel", "Paid"}};
  auto source = saved(input);
  // Issue, void and archive take the source from 1 to 4, so the copy is made from a voided and
  // archived invoice.
  ASSERT_TRUE(act("document_issue", "invoice", id_of(source), 1).ok());
  ASSERT_TRUE(act("invoice_void", "invoice", id_of(source), 2).ok());
  ASSERT_TRUE(act("document_archive", "invoice", id_of(source), 3).ok());
  // The rate changes after the source was saved, so a copied tax line and a recalculated one give
  // different numbers.
  sql_run(h, "UPDATE taxes SET rate_basis_points = 800 WHERE id = 'tax-sst'");

  EXPECT_EQ(act("document_duplicate", "invoice", id_of(source), 3).json, conflict_error());
  auto r = act("document_duplicate", "invoice", id_of(source), 4);
  ASSERT_TRUE(r.ok()) << r.text;
  const OJson& copy = r.json;
  EXPECT_NE(copy["id"], source["id"]);
  EXPECT_EQ(copy["status"], "draft");
  EXPECT_EQ(copy["revision"], 1);
  EXPECT_TRUE(copy["number"].is_null());
  EXPECT_NE(copy["verificationCode"], source["verificationCode"]);
  // What the user entered is kept, dates included, while identity, number, status and verification
  // code start anew.
  for (const char* key : {"customerId", "customerName", "issueDate", "dueDate", "currencyCode",
                          "documentDiscountType", "documentDiscountValue", "shippingMinor", "roundingMinor",
                          "customerNotes", "terms", "customerReference", "invoiceTemplateId", "presentationJson"})
    EXPECT_EQ(copy[key], source[key]) << key;
  EXPECT_EQ(copy["lines"][1]["taxRateBasisPoints"], 800);  // worked out again
  EXPECT_NE(copy["lines"][0]["id"], source["lines"][0]["id"]);
  // The archive state is not inherited: the source is archived but its copy is live.
  EXPECT_TRUE(sql_value<std::optional<std::string>>(h, "SELECT archived_at FROM invoices WHERE id = ?", id_of(copy)) ==
              std::nullopt);

  // Unreadable or older presentation texts: the defaults.
  for (const char* stored : {"not json", R"({"showTax":false,"showTax":true})", R"({"chopStyle":"round"})"}) {
    SCOPED_TRACE(stored);
    sql_run(h, "UPDATE invoices SET presentation_json = ? WHERE id = ?", stored, id_of(copy));
    // Revision 1 holds in all three rounds because neither the SQL update nor being duplicated
    // changes the source's revision.
    auto again = act("document_duplicate", "invoice", id_of(copy), 1);
    ASSERT_TRUE(again.ok()) << again.text;
    const std::string expected_style = std::string(stored).find("round") != std::string::npos ? "round" : "classic";
    // The value is compared as text, so the order of its keys matters as well as their values.
    EXPECT_EQ(again.json["presentationJson"],
              R"({"showLineDiscount":true,"showDocumentDiscount":true,"showShipping":true,"showTax":true,)"
              R"("showSignature":true,"chopLabel":"","chopStyle":")" +
                  expected_style + "\"}");
  }
  sql_run(h, "UPDATE invoices SET deleted_at = 'x' WHERE id = ?", id_of(copy));
  EXPECT_EQ(act("document_duplicate", "invoice", id_of(copy), 1).json, not_found_error());
  // The id and revision are those of a real invoice, but the lookup stays within the named kind,
  // so as a quote it is not found.
  EXPECT_EQ(act("document_duplicate", "quote", id_of(source), 4).json, not_found_error());
}

}  // namespace
}  // namespace tallowen::testing::documents
