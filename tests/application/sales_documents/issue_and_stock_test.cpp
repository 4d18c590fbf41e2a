// Numbering, issuing, voiding and the stock the two take out and put back.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "application/operations/stock_movements.hpp"
#include "application/sales_documents/document_test_support.hpp"

namespace tallowen::testing::documents {
namespace {

// Fixture whose helpers read and write the tables directly, so a test can arrange stock or check
// stored state without relying on the commands it is testing.
class IssueTest : public DocumentsTest {
 protected:
  // Packs the sequence row into "next value|year|revision", with '-' for a year not set yet. A
  // fresh sequence reads "1|-|1", and one issue dated 2025 turns it into "2|2025|2".
  std::string sequence(const std::string& type = "invoice") {
    return sql_value<std::string>(h,
                                  "SELECT next_value || '|' || ifnull(current_year, '-') || '|' || revision FROM "
                                  "company_number_sequences WHERE company_id = ? AND document_type = ?",
                                  company, type);
  }
  // A tracked physical product holding `thousandths` on hand.
  void stock_item(const std::string& id, std::int64_t thousandths) {
    add_item(id, {}, true);
    // Zero writes no movement row, which matters to the test that expects exactly one row in the
    // whole table.
    if (thousandths != 0) add_movement(id, thousandths);
  }
  // Inserts the movement by SQL with no check on the resulting level; a negative amount takes
  // stock out. The counter in the id keeps several movements in one test from colliding.
  void add_movement(const std::string& item, std::int64_t thousandths) {
    sql_run(h,
            "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, "
            "reference_type, notes, created_at) VALUES (?, ?, ?, 'adjustment', ?, 'manual', 'count', 'now')",
            "move-" + std::to_string(++movements), company, item, thousandths);
  }
  // Stock is not read from a stored total: it is the sum of signed movements, and COALESCE turns
  // an item without movements into 0.
  std::int64_t level(const std::string& item) {
    return sql_value<std::int64_t>(
        h, "SELECT COALESCE(SUM(quantity_scaled), 0) FROM inventory_movements WHERE company_id = ? AND item_id = ?",
        company, item);
  }
  // An invoice draft selling `quantities` (thousandths) of `item`, one line each.
  OJson selling(const std::string& item, const std::vector<std::int64_t>& quantities) {
    // Replaces the lines of the standard draft, so nothing but `item` is sold. Two quantities give
    // two separate lines of the same item, which lets a test exceed the stock by their sum alone.
    Json input = draft();
    input["lines"] = Json::array();
    for (auto q : quantities) {
      Json line = line_input("Goods", q, 1000);
      line["itemId"] = item;
      input["lines"].push_back(line);
    }
    return saved(input);
  }
  int movements = 0;
};

// ---------------------------------------------------------------- numbering

TEST_F(IssueTest, IssuingTakesTheNextNumberAndMarksTheDocumentIssued) {
  auto d = saved(draft());
  // Previewed before the issue: the issue below still gets this same number, so a preview does not
  // use it up.
  auto preview = h.call("document_number_preview", {{"companyId", company}, {"kind", "invoice"}, {"issueDate", "2025-03-01"}});
  ASSERT_TRUE(preview.ok()) << preview.text;
  EXPECT_EQ(preview.text, R"({"kind":"invoice","value":"INV-2025-00001"})");

  auto r = act("document_issue", "invoice", id_of(d), 1);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["status"], "overdue");  // due 2025-03-31 with a balance: derived at once
  // The table keeps 'issued'; overdue exists only in the reply, worked out from the due date and
  // the balance.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status FROM invoices WHERE id = ?", id_of(d)), "issued");
  EXPECT_EQ(r.json["number"], "INV-2025-00001");
  EXPECT_EQ(r.json["revision"], 2);
  EXPECT_FALSE(r.json["issuedAt"].is_null());
  EXPECT_EQ(r.json["totalMinor"], d["totalMinor"]);
  EXPECT_EQ(r.json["lines"], d["lines"]);
  // The reply to the issue must match a later read of the document character for character.
  EXPECT_EQ(get("invoice", id_of(d)).text, r.text);
  EXPECT_EQ(sequence(), "2|2025|2");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT action || ':' || summary FROM audit_logs WHERE entity_id = ? AND "
                                      "action = 'issued'",
                                   id_of(d)),
            "issued:Document issued");
  // Another date in the same year continues the count, so the next number is 2.
  EXPECT_EQ(h.call("document_number_preview", {{"companyId", company}, {"kind", "invoice"}, {"issueDate", "2025-12-31"}})
                .json["value"],
            "INV-2025-00002");

  // Quotes count on their own sequence and start at 1 although an invoice has already been issued.
  auto q = saved(draft("quote"));
  auto issued_quote = act("document_issue", "quote", id_of(q), 1);
  ASSERT_TRUE(issued_quote.ok()) << issued_quote.text;
  EXPECT_EQ(issued_quote.json["number"], "QUO-2025-00001");
}

TEST_F(IssueTest, IssueRefusalsChangeNothing) {
  auto d = saved(draft());
  const std::string id = id_of(d);
  const std::string other_company = create_company(h, company_input("Other Co"));
  struct Case {
    const char* name;
    Json input;
    OJson error;
  };
  // Blank ids are validation errors naming their field. A wrong revision, kind, company or id
  // gives the same conflict error in each case, so the caller cannot tell an unknown document from
  // one of another company.
  const std::vector<Case> cases = {
      {"stale revision", {{"companyId", company}, {"kind", "invoice"}, {"documentId", id}, {"revision", 7}},
       conflict_error()},
      {"other kind", {{"companyId", company}, {"kind", "quote"}, {"documentId", id}, {"revision", 1}},
       conflict_error()},
      {"other company", {{"companyId", other_company}, {"kind", "invoice"}, {"documentId", id}, {"revision", 1}},
       conflict_error()},
      {"unknown id", {{"companyId", company}, {"kind", "invoice"}, {"documentId", "nope"}, {"revision", 1}},
       conflict_error()},
      {"blank company", {{"companyId", " "}, {"kind", "invoice"}, {"documentId", id}, {"revision", 1}},
       validation_error("companyId", required_sentence)},
      {"blank document", {{"companyId", company}, {"kind", "invoice"}, {"documentId", ""}, {"revision", 1}},
       validation_error("documentId", required_sentence)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = h.call("document_issue", {{"input", c.input}});
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, c.error);
  }
  // None of the six refusals may use up a number or touch the sequence's revision.
  EXPECT_EQ(sequence(), "1|-|1");
  ASSERT_TRUE(act("document_issue", "invoice", id, 1).ok());
  // Revision 2 is the current one after the issue, so the status is what causes this refusal.
  EXPECT_EQ(act("document_issue", "invoice", id, 2).json, conflict_error());  // no longer a draft
  // Back to draft with the revision still at 2, leaving the deletion mark as the reason to refuse.
  sql_run(h, "UPDATE invoices SET status = 'draft', deleted_at = 'x' WHERE id = ?", id);
  EXPECT_EQ(act("document_issue", "invoice", id, 2).json, conflict_error());
  EXPECT_EQ(sequence(), "2|2025|2");

  // The input as an array of its four values; three values are refused.
  auto second = saved(draft());
  // The order is company, kind, document id, revision.
  auto array = h.call("document_issue", {{"input", Json::array({company, "invoice", id_of(second), 1})}});
  EXPECT_TRUE(array.ok()) << array.text;
  EXPECT_TRUE(h.call("document_issue", {{"input", Json::array({company, "invoice", id_of(second)})}}).rejected());
}

TEST_F(IssueTest, AnInvoiceIssuesOnlyInItsCustomersCurrency) {
  // The customer pays in MYR; payments are recorded in that currency only.
  Json in_dollars = draft();
  in_dollars["currencyCode"] = "USD";
  for (auto& line : in_dollars["lines"]) line.erase("itemId");
  auto invoice = saved(in_dollars);
  // The lambda changes a copy, so the quote differs from the invoice input in its kind alone.
  auto quote = saved([&] {
    Json q = in_dollars;
    q["kind"] = "quote";
    return q;
  }());

  auto refused = act("document_issue", "invoice", id_of(invoice), 1);
  ASSERT_TRUE(refused.failed()) << refused.text;
  EXPECT_EQ(refused.json,
            validation_error("currencyCode",
                             "The invoice is in USD but Bright Buyer pays in MYR, and payments are recorded in the "
                             "customer's currency. Change the invoice's currency to MYR before issuing it."));
  // The refusal must leave the row a draft at revision 1, or the retry below with revision 1 would
  // be a conflict.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status || '|' || revision FROM invoices WHERE id = ?", id_of(invoice)),
            "draft|1");
  EXPECT_EQ(sequence(), "1|-|1");
  // A stored invoice of another currency still reads as it was written.
  EXPECT_EQ(get("invoice", id_of(invoice)).json["currencyCode"], "USD");

  // A quote is never paid; a customer whose currency follows the invoice takes it.
  EXPECT_TRUE(act("document_issue", "quote", id_of(quote), 1).ok());
  // The invoice itself is not saved again. That it now issues shows the currency is compared with
  // the customer as stored at the time of issuing, and number 00001 shows the earlier refusal used
  // none up.
  sql_run(h, "UPDATE customers SET currency_code = 'USD' WHERE id = ?", customer);
  auto issued = act("document_issue", "invoice", id_of(invoice), 1);
  ASSERT_TRUE(issued.ok()) << issued.text;
  EXPECT_EQ(issued.json["number"], "INV-2025-00001");
}

TEST_F(IssueTest, ArchivedDraftsIssueAndPastDatesDeriveTheirStatusAtOnce) {
  Json input = draft();
  input["issueDate"] = "2020-01-01";
  input["dueDate"] = "2020-01-31";
  auto d = saved(input);
  sql_run(h, "UPDATE invoices SET archived_at = 'x' WHERE id = ?", id_of(d));
  auto r = act("document_issue", "invoice", id_of(d), 2);  // archiving is not a save: revision 1 still
  EXPECT_EQ(r.json, conflict_error());
  r = act("document_issue", "invoice", id_of(d), 1);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["status"], "overdue");
  // The year in the number comes from the document's issue date, not from the day it is issued.
  EXPECT_EQ(r.json["number"], "INV-2020-00001");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT archived_at FROM invoices WHERE id = ?", id_of(d)), "x");

  // The same past dates on a quote derive expired instead of overdue.
  Json quote = draft("quote");
  quote["issueDate"] = "2020-01-01";
  quote["dueDate"] = "2020-01-31";
  auto q = saved(quote);
  EXPECT_EQ(act("document_issue", "quote", id_of(q), 1).json["status"], "expired");
}

TEST_F(IssueTest, NumbersAreNeverIssuedTwiceWithBackDatesAndLoweredSequences) {
  // Saves and issues one invoice dated `date` and returns its number. must_succeed stands between
  // the reply and the number, so a failed issue is not read as one.
  auto issue_dated = [&](const std::string& date) {
    Json input = draft();
    input["issueDate"] = date;
    input["dueDate"] = date;
    auto d = saved(input);
    auto r = act("document_issue", "invoice", id_of(d), 1);
    return must_succeed(r).at("number").get<std::string>();
  };
  EXPECT_EQ(issue_dated("2026-01-05"), "INV-2026-00001");
  // A back-dated invoice continues the count under its own year.
  EXPECT_EQ(h.call("document_number_preview", {{"companyId", company}, {"kind", "invoice"}, {"issueDate", "2025-12-30"}})
                .json["value"],
            "INV-2025-00002");
  EXPECT_EQ(issue_dated("2025-12-30"), "INV-2025-00002");
  EXPECT_EQ(issue_dated("2026-01-06"), "INV-2026-00003");
  // A next value set below issued numbers moves on to the next free one.
  sql_run(h, "UPDATE company_number_sequences SET next_value = 1 WHERE company_id = ? AND document_type = 'invoice'",
          company);
  // Value 1 is taken by INV-2026-00001, so the preview moves to 2. That is free for 2026 because
  // the earlier 2 was issued as INV-2025-00002: the whole number has to be unique, not the counter
  // value alone.
  EXPECT_EQ(h.call("document_number_preview", {{"companyId", company}, {"kind", "invoice"}, {"issueDate", "2026-02-01"}})
                .json["value"],
            "INV-2026-00002");
  EXPECT_EQ(issue_dated("2026-02-01"), "INV-2026-00002");
  // The sequence would give 3 next, but INV-2026-00003 exists, so it moves on to 4.
  EXPECT_EQ(issue_dated("2026-02-02"), "INV-2026-00004");
  // Five invoices were issued, so five distinct numbers means none was shared.
  EXPECT_EQ(count_rows(h, "(SELECT DISTINCT invoice_number FROM invoices)"), 5);
}

// Fifty issues at once on one sequence. On a saturated machine a writer may
// give up waiting for a connection or the write lock (the database error,
// nothing of it kept); every issue that went through holds its own number,
// the numbers run 1..N without a gap, and the sequence moved N times.
TEST_F(IssueTest, FiftyParallelIssuesOnOneSequenceNeverShareANumber) {
  // The drafts are saved one after another beforehand, so the threads compete in issuing and
  // nothing else.
  std::vector<std::string> ids;
  for (int i = 0; i < 50; ++i) ids.push_back(id_of(saved(draft())));
  // Sized before the threads start: each thread assigns its own element, so the vector needs no
  // lock and must not grow while they run.
  std::vector<Reply> replies(ids.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ids.size(); ++i)
    threads.emplace_back([&, i] { replies[i] = act("document_issue", "invoice", ids[i], 1); });
  // The replies may be read only after the joins; before that a thread could still be writing one.
  for (auto& t : threads) t.join();
  std::set<std::string> numbers;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    const auto& r = replies[i];
    if (r.ok()) {
      // insert reports false in `second` when the number is already in the set, which is how a
      // duplicate shows up.
      EXPECT_TRUE(numbers.insert(r.json["number"].get<std::string>()).second) << r.text;
    } else {
      EXPECT_EQ(r.json["code"], "database") << r.text;
      // "draft1-" is status draft, revision 1 and no number: a failed issue must have been rolled
      // back completely.
      EXPECT_EQ(sql_value<std::string>(h, "SELECT status || revision || ifnull(invoice_number, '-') FROM invoices "
                                          "WHERE id = ?", ids[i]),
                "draft1-");
    }
  }
  // If each issue had failed, both sets below would be empty and compare equal, so at least one
  // success is required.
  ASSERT_FALSE(numbers.empty());
  std::set<std::string> expected;
  for (std::size_t v = 1; v <= numbers.size(); ++v) expected.insert(fmt::format("INV-2025-{:05}", v));
  EXPECT_EQ(numbers, expected);
  const std::size_t n = numbers.size();
  // Next value and revision both start at 1 and rise by one for each issue, so 50 successes read
  // "51|2025|51".
  EXPECT_EQ(sequence(), fmt::format("{}|2025|{}", n + 1, n + 1));
  EXPECT_EQ(count_rows(h, "(SELECT 1 FROM invoices WHERE status = 'issued')"), static_cast<std::int64_t>(n));
}

TEST_F(IssueTest, NumberPreviewChecksItsArguments) {
  auto call = [&](const std::string& company_id, const std::string& date) {
    return h.call("document_number_preview", {{"companyId", company_id}, {"kind", "quote"}, {"issueDate", date}});
  };
  EXPECT_EQ(call(" ", "2025-01-01").json, validation_error("companyId", required_sentence));
  // Written in the right form but not a day in the calendar, so checking the pattern alone would
  // let it through.
  EXPECT_EQ(call(company, "2025-02-30").json, validation_error("issueDate", "Use a valid ISO date."));
  EXPECT_EQ(call("no-such-company", "2025-01-01").json, not_found_error());
  // Padding 3 and no yearly reset shorten the number to prefix, dash and three digits, with no
  // year part.
  sql_run(h,
          "UPDATE company_number_sequences SET randomize_value = 1, padding = 3, prefix = 'Q', reset_yearly = 0 "
          "WHERE company_id = ? AND document_type = 'quote'",
          company);
  auto r = call(company, "2025-01-01");
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string value = r.json["value"];
  // The digits are random, so only the shape can be checked: "Q-" and three digits make 5
  // characters, and zero must not be drawn.
  EXPECT_TRUE(value.size() == 5 && value.starts_with("Q-") && value != "Q-000") << value;
}

// ---------------------------------------------------------------- stock

TEST_F(IssueTest, IssuingTakesTrackedStockOutAndRefusesToGoBelowZero) {
  stock_item("widget", 5000);
  // Each line fits the 5000 on hand, but together they need 6000. The check has to add up the
  // lines of an item instead of testing them one by one.
  auto over = selling("widget", {3000, 3000});
  auto r = act("document_issue", "invoice", id_of(over), 1);
  ASSERT_TRUE(r.failed());
  EXPECT_EQ(r.json, validation_error("inventory", "Issuing this invoice would make tracked stock negative."));
  // After the refusal the document, the number sequence and the stock must all be as before, so
  // the issue is undone as a whole.
  EXPECT_EQ(get("invoice", id_of(over)).json["status"], "draft");
  EXPECT_EQ(get("invoice", id_of(over)).json["revision"], 1);
  EXPECT_EQ(sequence(), "1|-|1");
  EXPECT_EQ(level("widget"), 5000);

  // One thousandth more than the stock is already too much, while the exact 5000 below is accepted
  // and leaves 0.
  auto one_more = selling("widget", {5001});
  EXPECT_EQ(act("document_issue", "invoice", id_of(one_more), 1).json["code"], "validation");
  auto exact = selling("widget", {2000, 3000});
  ASSERT_TRUE(act("document_issue", "invoice", id_of(exact), 1).ok());
  EXPECT_EQ(level("widget"), 0);
  // Stock goes out as one negative movement per invoice line, not one per item. Sorting by
  // quantity puts -3000 before -2000 and makes the joined text predictable.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT group_concat(movement_type || ':' || quantity_scaled || ':' || quantity_scale "
                                   "|| ':' || reference_type || ':' || notes, ' / ') FROM (SELECT * FROM "
                                   "inventory_movements WHERE reference_id = ? ORDER BY quantity_scaled)",
                                   id_of(exact)),
            "invoice:-3000:1000:invoice:Stock reduced when invoice issued / "
            "invoice:-2000:1000:invoice:Stock reduced when invoice issued");
}

TEST_F(IssueTest, OnlyTrackedLiveStockItemsMoveAndOwnedItemsMayGoNegative) {
  stock_item("tracked", 0);
  add_item("untracked");
  add_item("service", {}, true, "service");
  add_item("digital", {}, true);
  // Tracking is on for this item, so its product type is what keeps it from moving.
  sql_run(h, "UPDATE items SET product_type = 'digital' WHERE id = 'digital'");
  add_item("owned", {}, true, "service");
  // The owner row is the difference between this item and "service", which is also tracked but
  // does not move.
  sql_run(h, "INSERT INTO product_stock_owners (company_id, product_id, owner, item_id) VALUES (?, 'owned', 'peer', "
             "'owned')",
          company);
  Json input = draft();
  input["lines"] = Json::array();
  for (const char* item : {"untracked", "service", "digital", "owned"}) {
    Json line = line_input("Goods", 2000, 1000);
    line["itemId"] = item;
    input["lines"].push_back(line);
  }
  // A line without an item id has no stock to take and must not stop the issue.
  input["lines"].push_back(line_input("Free text", 1000, 1000));
  auto d = saved(input);
  auto r = act("document_issue", "invoice", id_of(d), 1);
  ASSERT_TRUE(r.ok()) << r.text;
  // Nothing was on hand, so selling 2000 ends at -2000; for an ordinary tracked product this would
  // be refused.
  EXPECT_EQ(level("owned"), -2000);
  // The one movement belongs to "owned"; the other four lines wrote none.
  EXPECT_EQ(count_rows(h, "inventory_movements"), 1);
  // The change to an owned item is also recorded as a stock event with the same signed amount.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT delta_scaled FROM product_stock_events WHERE product_id = 'owned'"),
            -2000);

  // Scaled quantities are truncated to thousandths.
  stock_item("fine", 5000);
  Json fine = draft();
  // 10005 at scale 10000 is 1.0005 units, or 1000.5 thousandths. Dropping the half takes out 1000
  // and leaves 4000; rounding up would leave 3999.
  fine["lines"] = Json::array({line_input("Fine goods", 10005, 1000)});
  fine["lines"][0]["quantityScale"] = 10000;
  fine["lines"][0]["itemId"] = "fine";
  auto f = saved(fine);
  ASSERT_TRUE(act("document_issue", "invoice", id_of(f), 1).ok());
  EXPECT_EQ(level("fine"), 4000);
}

TEST_F(IssueTest, VoidingPutsBackWhatTheIssueTookOut) {
  stock_item("widget", 10000);
  stock_item("later", 10000);
  Json input = draft();
  input["lines"] = Json::array();
  for (const char* item : {"widget", "later"}) {
    Json line = line_input("Goods", 4000, 1000);
    line["itemId"] = item;
    input["lines"].push_back(line);
  }
  // Untracked at the time of issue, so "later" has no movement that a void could reverse.
  sql_run(h, "UPDATE items SET track_inventory = 0 WHERE id = 'later'");
  auto d = saved(input);
  auto issued = act("document_issue", "invoice", id_of(d), 1);
  ASSERT_TRUE(issued.ok()) << issued.text;
  EXPECT_EQ(level("widget"), 6000);
  EXPECT_EQ(level("later"), 10000);

  // Tracking switched off after the issue does not keep the stock from coming back.
  sql_run(h, "UPDATE items SET track_inventory = 0 WHERE id = 'widget'");
  // Now tracked, but its stock never went out. A void that went by the current setting would add
  // 4000 and end at 14000.
  sql_run(h, "UPDATE items SET track_inventory = 1 WHERE id = 'later'");
  auto voided = act("invoice_void", "invoice", id_of(d), 2);
  ASSERT_TRUE(voided.ok()) << voided.text;
  EXPECT_EQ(voided.json["status"], "void");
  EXPECT_EQ(voided.json["revision"], 3);
  EXPECT_FALSE(voided.json["voidedAt"].is_null());
  EXPECT_EQ(voided.json["number"], issued.json["number"]);
  EXPECT_EQ(level("widget"), 10000);
  EXPECT_EQ(level("later"), 10000);
  // The restored stock is a new positive movement with its own reference type; the movement from
  // the issue is not removed.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT movement_type || ':' || quantity_scaled || ':' || reference_type || ':' || "
                                   "notes FROM inventory_movements WHERE reference_type = 'invoice_void'"),
            "credit_return:4000:invoice_void:Stock restored when invoice voided");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT action || ':' || summary FROM audit_logs WHERE entity_id = ? AND "
                                      "action = 'voided'",
                                   id_of(d)),
            "voided:Invoice voided");
}

TEST_F(IssueTest, VoidRefusals) {
  auto d = saved(draft());
  const std::string id = id_of(d);
  // The company is blank as well, so this also fixes the order of the checks: the kind is reported
  // first.
  EXPECT_EQ(h.call("invoice_void", {{"input", {{"companyId", ""}, {"kind", "quote"}, {"documentId", id}, {"revision", 1}}}})
                .json,
            validation_error("kind", "Only invoices can be voided."));
  EXPECT_EQ(act("invoice_void", "invoice", id, 1).json, conflict_error());  // a draft
  ASSERT_TRUE(act("document_issue", "invoice", id, 1).ok());
  EXPECT_EQ(act("invoice_void", "invoice", id, 1).json, conflict_error());  // stale
  EXPECT_EQ(act("invoice_void", "invoice", "nope", 2).json, conflict_error());

  // The balance is lowered along with the payment so that the row stays consistent; the revision
  // is still 2, so the payment state is what blocks the void.
  sql_run(h, "UPDATE invoices SET paid_minor = 100, balance_minor = balance_minor - 100, status = 'partially_paid' "
             "WHERE id = ?",
          id);
  EXPECT_EQ(act("invoice_void", "invoice", id, 2).json, conflict_error());
  // Cleared again, otherwise the payment would hide whether a credit note blocks the void.
  sql_run(h, "UPDATE invoices SET paid_minor = 0, balance_minor = total_minor, status = 'issued' WHERE id = ?", id);

  struct CreditCase {
    const char* status;
    bool deleted;
    bool blocks;
  };
  // Draft, void and deleted credit notes leave the invoice free to be voided; a live one that is
  // issued, partly applied or fully applied blocks it.
  for (const auto& c : std::vector<CreditCase>{{"draft", false, false},
                                               {"void", false, false},
                                               {"issued", true, false},
                                               {"issued", false, true},
                                               {"partially_applied", false, true},
                                               {"applied", false, true}}) {
    SCOPED_TRACE(std::string(c.status) + (c.deleted ? " deleted" : ""));
    // One credit note at a time: the id is fixed, and a blocking note left from the previous case
    // would spoil the next.
    sql_run(h, "DELETE FROM credit_notes");
    sql_run(h,
            "INSERT INTO credit_notes (id, company_id, customer_id, invoice_id, status, issue_date, currency_code, "
            "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at, "
            "deleted_at) VALUES ('cn-1', ?, ?, ?, ?, '2025-03-02', 'MYR', 'Buyer', 1, 1, 1, 'now', 'now', ?)",
            company, customer, id, c.status, c.deleted ? std::optional<std::string>("x") : std::nullopt);
    auto r = act("invoice_void", "invoice", id, 2);
    if (c.blocks) {
      EXPECT_EQ(r.json, conflict_error());
    } else {
      EXPECT_TRUE(r.ok()) << r.text;
      // A successful void changed the status and raised the revision, so both are put back for the
      // next case, which sends revision 2 again.
      sql_run(h, "UPDATE invoices SET status = 'issued', voided_at = NULL, revision = 2 WHERE id = ?", id);
    }
  }
  // The last case left an applied note behind, which would block the void below.
  sql_run(h, "DELETE FROM credit_notes");
  sql_run(h, "UPDATE invoices SET archived_at = 'x', due_date = '2020-01-01', issue_date = '2020-01-01' WHERE id = ?", id);
  auto archived = act("invoice_void", "invoice", id, 2);
  ASSERT_TRUE(archived.ok()) << archived.text;
  EXPECT_EQ(sql_value<std::string>(h, "SELECT archived_at FROM invoices WHERE id = ?", id), "x");
  // Revision 3 is current after the void, so the refusal comes from the invoice already being
  // void.
  EXPECT_EQ(act("invoice_void", "invoice", id, 3).json, conflict_error());
}

TEST_F(IssueTest, CreditNoteStockComesBackAndIsTakenOutAgainOnVoid) {
  stock_item("widget", 3000);
  auto d = selling("widget", {3000});
  ASSERT_TRUE(act("document_issue", "invoice", id_of(d), 1).ok());
  const std::string line = d["lines"][0]["id"];
  sql_run(h,
          "INSERT INTO credit_notes (id, company_id, customer_id, invoice_id, status, issue_date, currency_code, "
          "customer_name_snapshot, subtotal_minor, total_minor, available_minor, created_at, updated_at) VALUES "
          "('cn-1', ?, ?, ?, 'issued', '2025-03-02', 'MYR', 'Buyer', 1000, 1000, 1000, 'now', 'now')",
          company, customer, id_of(d));
  // The first line points at the invoice line that sold the widget; the second has no invoice line
  // and so no item whose stock could return.
  sql_run(h,
          "INSERT INTO credit_note_items (id, credit_note_id, position, description_snapshot, quantity_scaled, "
          "quantity_scale, unit_price_minor, line_total_minor, invoice_item_id) VALUES ('cni-1', 'cn-1', 0, 'Goods', "
          "1000, 1000, 1000, 1000, ?), ('cni-2', 'cn-1', 1, 'Own line', 1000, 1000, 1000, 1000, NULL)",
          line);
  // Calls the stock operation directly instead of through a command. Direction 1 puts the credited
  // stock back, and -1 takes it out again as voiding the note would.
  auto apply = [&](int direction) -> Status {
    auto conn = h.pool().acquire();
    if (!conn) return fail(conn.error());
    return operations::apply_credit_note_stock_movements(**conn, company, "cn-1", direction);
  };
  ASSERT_TRUE(apply(1));
  // Only the linked line's 1000 returns to the 0 left by the sale.
  EXPECT_EQ(level("widget"), 1000);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT notes FROM inventory_movements WHERE reference_id = 'cn-1'"),
            "Stock restored by issued credit note");
  // With the returned stock gone the level is 0, so taking 1000 out again would reach -1000 and
  // has to be refused.
  add_movement("widget", -1000);  // sold again
  auto refused = apply(-1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            AppError::validation("inventory", "Voiding this credit note would make tracked stock negative."));
  add_movement("widget", 1000);
  ASSERT_TRUE(apply(-1));
  EXPECT_EQ(level("widget"), 0);
}

TEST_F(IssueTest, StockOnHandIsTheSumOfMovementsAfterIssueVoidAndDelete) {
  stock_item("widget", 20000);
  std::int64_t expected = 20000;
  std::vector<OJson> invoices;
  // The extra 250 line makes the invoices take 1250, 2750, 4250 and 750, so a total that missed a
  // second line would not match.
  for (std::int64_t q : {1000, 2500, 4000, 500}) invoices.push_back(selling("widget", {q, 250}));
  for (auto& d : invoices) {
    ASSERT_TRUE(act("document_issue", "invoice", id_of(d), 1).ok());
    expected -= d["lines"][0]["quantityScaled"].get<std::int64_t>() + 250;
  }
  ASSERT_TRUE(act("invoice_void", "invoice", id_of(invoices[1]), 2).ok());
  // Both lines of the voided invoice come back: 2500 and 250.
  expected += 2750;
  ASSERT_TRUE(act("document_delete", "invoice", id_of(invoices[1]), 3).ok());  // void: deletes, stock stays back
  auto kept = act("document_delete", "invoice", id_of(invoices[2]), 2);         // stock still out: refused
  EXPECT_EQ(kept.json, validation_error("documentId", "Void this invoice before deleting it, so that its stock is "
                                                      "put back."));
  // A draft has taken nothing out, so it can be deleted without a void and the level does not
  // change.
  auto draft_only = selling("widget", {1000});
  ASSERT_TRUE(act("document_delete", "invoice", id_of(draft_only), 1).ok());
  EXPECT_EQ(level("widget"), expected);
  // The same level from the three invoices still in force, 13750, as a check on the running total.
  EXPECT_EQ(level("widget"), 20000 - 1250 - 4250 - 750);
  auto conn = h.pool().acquire();
  ASSERT_TRUE(conn);
  // The operation's own stock figure has to agree with the sum the fixture reads by SQL.
  EXPECT_EQ(operations::stock_level(**conn, company, "widget").value(), expected);
}

}  // namespace
}  // namespace tallowen::testing::documents
