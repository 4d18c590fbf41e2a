// Credit-note drafts, issue, void and the detail record, through the commands.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "application/credit_notes/credit_note_test_support.hpp"

namespace tallowen::testing::credit_notes {

// Follows a credit note from draft to issue and void, through the commands and with real invoices
// behind it. A draft is made from an invoice or saved as free lines, may be saved again, and is
// then issued, which draws its number and uses up part of what the invoice can still be credited.
// Voiding gives that amount back, along with any stock the credit returned. Saving and issuing
// move the revision, so each step passes on the record that the step before it answered.
struct FullCreditCase {
  const char* name;
  std::function<void(Json&)> invoice;
};

// The amounts are picked so that discounts and rounding do not divide evenly. The credit has to
// match the invoice to the last minor unit, both in its total and in the sum of its lines.
TEST_F(CreditNotesTest, AFullCreditOfAnyInvoiceMatchesItsTotalSavesUnchangedAndIssues) {
  const std::vector<FullCreditCase> cases = {
      {"taxed lines", {}},
      {"fixed discount, shipping, negative rounding",
       [](Json& d) {
         d["documentDiscountType"] = "fixed";
         d["documentDiscountValue"] = 1234;
         d["shippingMinor"] = 2500;
         d["roundingMinor"] = -3;
       }},
      {"percentage discount, inclusive tax, positive rounding",
       [](Json& d) {
         d["documentDiscountType"] = "percentage";
         // Percentages are in hundredths of a percent: 1250 is 12.5%, and the line's 333 below is
         // 3.33%.
         d["documentDiscountValue"] = 1250;
         d["lines"][0]["taxId"] = "tax-incl";
         d["lines"][1]["discountBasisPoints"] = 333;
         d["roundingMinor"] = 2;
       }},
      {"line discount only, shipping", [](Json& d) {
         // 10000 is a discount of 100%, so this line is free and the credit must still add up.
         d["lines"][0]["discountBasisPoints"] = 10000;
         d["shippingMinor"] = 999;
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string invoice = issued_invoice(c.invoice);
    const auto note = created(invoice);
    EXPECT_EQ(note["status"], "draft");
    EXPECT_EQ(note["totalMinor"].get<std::int64_t>(), invoice_total(invoice));
    EXPECT_EQ(note["availableMinor"], note["totalMinor"]);
    EXPECT_EQ(line_sum(note), invoice_total(invoice));
    EXPECT_TRUE(note["creditNoteNumber"].is_null());
    // Saved back unchanged, the draft keeps the invoice's amounts ...
    auto saved_back = save_note(save_input(note));
    ASSERT_TRUE(saved_back.ok()) << saved_back.text;
    EXPECT_EQ(saved_back.json["totalMinor"].get<std::int64_t>(), invoice_total(invoice));
    // Making the draft gave revision 1 and saving it once gives 2, even though nothing in it
    // changed.
    EXPECT_EQ(saved_back.json["revision"], 2);
    // ... and issues in full without touching the invoice's money.
    const auto before = invoice_state(invoice);
    auto issued = issue(saved_back.json);
    ASSERT_TRUE(issued.ok()) << issued.text;
    EXPECT_EQ(issued.json["status"], "issued");
    EXPECT_FALSE(issued.json["creditNoteNumber"].get<std::string>().empty());
    // Issuing makes the credit available but does not apply it, so the invoice's state stays the
    // same until someone uses the credit.
    EXPECT_EQ(invoice_state(invoice), before);
  }
}

TEST_F(CreditNotesTest, PartialCreditsAreAtThePricesTheInvoiceCharged) {
  // 12.5% off everything: the first line (2 x 150.00) was charged 262.50.
  const std::string invoice = issued_invoice([](Json& d) {
    d["documentDiscountType"] = "percentage";
    d["documentDiscountValue"] = 1250;
  });
  auto input = save_input(created(invoice));
  // Without its revision and id, the input saves a new draft instead of changing the one it was
  // copied from. The line's id goes for the same reason.
  input.erase("revision");
  input.erase("id");
  input["lines"] = Json::array({input["lines"][0]});
  input["lines"][0].erase("id");
  // Quantities are in thousandths, so 1000 is one of the two units invoiced.
  input["lines"][0]["quantityScaled"] = 1000;
  auto r = save_note(input);
  ASSERT_TRUE(r.ok()) << r.text;
  // One unit at 15000 less 12.5%, which is 1875, leaves 13125, half of the 26250 charged for two.
  EXPECT_EQ(r.json["totalMinor"], 13125);
  EXPECT_EQ(r.json["lines"][0]["subtotalMinor"], 15000);
  EXPECT_EQ(r.json["lines"][0]["discountMinor"], 1875);
  EXPECT_EQ(r.json["reason"], "Returned goods");
  EXPECT_EQ(r.json["revision"], 1);
}

TEST_F(CreditNotesTest, DraftRulesAnswerTheirFieldAndSentence) {
  const std::string invoice = issued_invoice();
  const auto note = created(invoice);
  const std::int64_t total = invoice_total(invoice);
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string expected;
  };
  // The NUL case gives its length because a plain literal would end at the NUL. The quantity
  // 9'007'199'254'740'991 is 2^53 - 1; it passes the quantity check and fails on the total
  // instead, while 2^62 is refused as a quantity. Cases that name just a field compare no
  // sentence.
  const std::vector<Case> cases = {
      {"blank company", [](Json& i) { i["companyId"] = " "; }, "companyId: This field is required."},
      {"bad date", [](Json& i) { i["issueDate"] = "2025-02-30"; }, "issueDate"},
      {"long reason", [](Json& i) { i["reason"] = std::string(501, 'r'); }, "reason"},
      {"reason with a line break", [](Json& i) { i["reason"] = "Returned\ngoods"; },
       "reason: Remove control characters from this field."},
      {"notes with NUL", [](Json& i) { i["notes"] = std::string("Sorry\0", 6); },
       "notes: Remove control characters from this field."},
      {"no lines", [](Json& i) { i["lines"] = Json::array(); }, "lines: Add at least one credit-note line."},
      {"blank description", [](Json& i) { i["lines"][0]["description"] = ""; },
       "description: This field is required."},
      {"zero quantity", [](Json& i) { i["lines"] = Json::array({documents::line_input("x", 0, 100)}); }, "quantity"},
      {"whole line discounted",
       [](Json& i) {
         auto l = documents::line_input("x", 1000, 100);
         // A fully discounted line comes to 0, and a credit has to be positive.
         l["discountBasisPoints"] = 10000;
         i["lines"] = Json::array({l});
       },
       "total: The credit total must be positive and cannot exceed the source invoice total."},
      {"one unit over the invoice",
       [total](Json& i) { i["lines"] = Json::array({documents::line_input("x", 1000, total + 1)}); },
       "total: The credit total must be positive and cannot exceed the source invoice total."},
      {"exactly the invoice, notes on two lines",
       [total](Json& i) {
         // One unit priced at the invoice's total meets the upper limit exactly; the case before
         // it, one minor unit higher, is refused.
         i["lines"] = Json::array({documents::line_input("x\nfull refund", 1000, total)});
         i["notes"] = "Returned in full.\nThank you.";
       },
       "ok"},
      {"quantity of an invoice line at 2^62", [](Json& i) { i["lines"][0]["quantityScaled"] = std::int64_t{1} << 62; },
       "quantity: This quantity is too large."},
      {"quantity of a free line at 2^62",
       [](Json& i) { i["lines"] = Json::array({documents::line_input("x", std::int64_t{1} << 62, 100)}); },
       "quantity: This quantity is too large."},
      {"invoice line credited at the largest quantity",
       [](Json& i) { i["lines"][0]["quantityScaled"] = 9'007'199'254'740'991; },
       "total: The credit total must be positive and cannot exceed the source invoice total."},
      {"unknown invoice line", [](Json& i) { i["lines"][0]["invoiceItemId"] = "nope"; }, "not_found"},
      {"unknown tax", [](Json& i) { i["lines"][0]["taxId"] = "nope"; }, "not_found"},
      {"stale revision", [](Json& i) { i["revision"] = 7; }, "conflict"},
      {"another invoice", [](Json& i) { i["invoiceId"] = "nope"; }, "not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each input starts from the first record, at revision 1. Once the accepted case has saved
    // revision 2, the later ones are stale too, yet they still answer about quantity, total or a
    // missing row, so those checks come before the one on the revision.
    Json input = save_input(note);
    c.change(input);
    auto r = save_note(input);
    const std::string answer = failure_of(r);
    // Compares just as many characters as the case expects, so a bare field name matches whatever
    // sentence follows it.
    EXPECT_EQ(answer.substr(0, c.expected.size()), c.expected) << answer;
  }
  // Only the accepted save changed the draft.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM credit_notes WHERE id = ?",
                                    note["id"].get<std::string>()),
            2);
}

TEST_F(CreditNotesTest, DraftAndVoidInvoicesCannotBeCredited) {
  const auto d = saved(draft());
  EXPECT_EQ(failure_of(create(documents::id_of(d))), "conflict");
  EXPECT_EQ(failure_of(create("missing")), "not_found");
  // The same draft invoice answered with a conflict above; with a bad date it answers about the
  // date, so the fields are checked before the invoice's state.
  EXPECT_EQ(failure_of(create(documents::id_of(d), "2025-13-01")).substr(0, 9), "issueDate");
  EXPECT_EQ(failure_of(create(documents::id_of(d), "1899-03-01")), "issueDate: Use a date between 1900 and 2999.");
  EXPECT_EQ(count_rows(h, "credit_notes"), 0);
}

TEST_F(CreditNotesTest, ADraftFromAnInvoiceHoldsAtMostAThousandLinesWithItsAdjustment) {
  struct Case {
    const char* name;
    std::size_t lines;
    std::int64_t shipping;
    bool accepted;
  };
  // The limit counts the line added for charges: 999 lines plus shipping make 1000 and pass, while
  // 1000 plus shipping make 1001 and are refused.
  for (const Case c : {Case{"999 lines and the charges line", 999, 500, true},
                       Case{"1000 lines without charges", 1000, 0, true},
                       Case{"1000 lines and the charges line", 1000, 500, false}}) {
    SCOPED_TRACE(c.name);
    const std::string invoice = issued_invoice([&](Json& d) {
      d["lines"] = Json::array();
      for (std::size_t i = 0; i < c.lines; ++i) d["lines"].push_back(documents::line_input("Part", 1000, 100));
      d["shippingMinor"] = c.shipping;
    });
    // Earlier rounds leave their notes behind, so the refusal is checked against the count before
    // the call and not against zero.
    const auto before = count_rows(h, "credit_notes");
    auto r = create(invoice);
    if (c.accepted) {
      ASSERT_TRUE(r.ok()) << r.text;
      EXPECT_EQ(r.json["lines"].size(), c.shipping == 0 ? c.lines : c.lines + 1);
      // A draft made at the limit must also get through a save, which checks the lines it is sent.
      EXPECT_TRUE(save_note(save_input(r.json)).ok());
    } else {
      EXPECT_EQ(failure_of(r), "lines: A document cannot contain more than 1000 line items.");
      EXPECT_EQ(count_rows(h, "credit_notes"), before);
    }
  }
}

TEST_F(CreditNotesTest, IssueStopsAtTheInvoicesRemainingCreditableAmount) {
  // The local variable hides the fixture's method of the same name, so the call needs this-> to
  // reach it.
  const std::string invoice = this->invoice(10000);
  auto first = free_draft(invoice, 6000);
  ASSERT_TRUE(first.ok()) << first.text;
  ASSERT_TRUE(free_draft(invoice, 9000).ok());  // another draft does not count
  auto issued_first = issue(first.json);
  ASSERT_TRUE(issued_first.ok()) << issued_first.text;
  EXPECT_EQ(issued_first.json["creditNoteNumber"], "CN-2025-00001");

  // With 6000 issued out of 10000, 4000 remains. A draft of 4001 can still be saved, and the limit
  // stops it when it is issued.
  auto too_much = free_draft(invoice, 4001);
  EXPECT_EQ(failure_of(issue(too_much.json)),
            "total: This credit would exceed the source invoice's remaining creditable amount.");
  auto rest = free_draft(invoice, 4000);
  auto issued_rest = issue(rest.json);
  ASSERT_TRUE(issued_rest.ok()) << issued_rest.text;
  // The number follows straight on from the first, so the refused issue in between used none up.
  EXPECT_EQ(issued_rest.json["creditNoteNumber"], "CN-2025-00002");

  // Voiding the first gives its amount back to the invoice.
  auto voided = action("credit_note_void", issued_first.json["id"].get<std::string>(),
                       issued_first.json["revision"].get<std::int64_t>());
  ASSERT_TRUE(voided.ok()) << voided.text;
  EXPECT_EQ(voided.json["status"], "void");
  EXPECT_EQ(voided.json["availableMinor"], 0);
  EXPECT_FALSE(voided.json["voidedAt"].is_null());
  // The 4000 issued second still counts, so 6000 fits exactly, and fits only because the voided
  // note no longer counts.
  EXPECT_TRUE(issue(free_draft(invoice, 6000).json).ok());
  EXPECT_EQ(audit_count(issued_first.json["id"].get<std::string>(), "voided"), 1);
}

TEST_F(CreditNotesTest, StaleOrRepeatedActionsConflictAndGiveTheNumberBack) {
  const std::string invoice = this->invoice(10000);
  auto note = free_draft(invoice, 500).json;
  EXPECT_EQ(failure_of(action("credit_note_issue", note["id"].get<std::string>(), 9)), "conflict");
  // Set by SQL so that the revision stays as it was, and the conflict can only come from the note
  // being archived.
  sql_run(h, "UPDATE credit_notes SET archived_at = 'now' WHERE id = ?", note["id"].get<std::string>());
  EXPECT_EQ(failure_of(issue(note)), "conflict");
  sql_run(h, "UPDATE credit_notes SET archived_at = NULL WHERE id = ?", note["id"].get<std::string>());
  auto issued = issue(note);
  ASSERT_TRUE(issued.ok()) << issued.text;
  EXPECT_EQ(issued.json["creditNoteNumber"], "CN-2025-00001");  // the failed attempts drew nothing
  // The record still carries the draft's revision, and the note is no longer a draft, so sending
  // the issue twice cannot draw a second number.
  EXPECT_EQ(failure_of(issue(note)), "conflict");
  EXPECT_EQ(failure_of(action("credit_note_void", note["id"].get<std::string>(), 1)), "conflict");
  EXPECT_EQ(failure_of(action("credit_note_void", " ", 1)), "creditNoteId: This field is required.");
}

TEST_F(CreditNotesTest, IssueReturnsCreditedStockAndVoidTakesItBack) {
  add_item("boxed", {}, true);
  sql_run(h,
          "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, reference_type, "
          "notes, created_at) VALUES ('m-1', ?, 'boxed', 'adjustment', 5000, 'manual', 'count', 'now')",
          company);
  // The stock level is the sum of the item's movements, so a return or its reversal shows up as a
  // change in the sum.
  const auto level = [&] {
    return sql_value<std::int64_t>(h, "SELECT SUM(quantity_scaled) FROM inventory_movements WHERE item_id = 'boxed'");
  };
  const std::string invoice = issued_invoice([](Json& d) { d["lines"][1]["itemId"] = "boxed"; });
  // Issuing the invoice took 1500 from the 5000 counted in; crediting it in full puts that 1500
  // back, and voiding the credit takes it out again.
  EXPECT_EQ(level(), 3500);
  auto issued = issue(created(invoice));
  ASSERT_TRUE(issued.ok()) << issued.text;
  EXPECT_EQ(level(), 5000);
  auto voided = action("credit_note_void", issued.json["id"].get<std::string>(),
                       issued.json["revision"].get<std::int64_t>());
  ASSERT_TRUE(voided.ok()) << voided.text;
  EXPECT_EQ(level(), 3500);
}

TEST_F(CreditNotesTest, GetAnswersTheRecordTrimmedAndHidesDeletedNotes) {
  const std::string invoice = this->invoice(10000);
  const auto note = free_draft(invoice, 700).json;
  const std::string id = note["id"].get<std::string>();
  auto r = h.call("credit_note_get", {{"companyId", " " + company + " "}, {"creditNoteId", " " + id + " "}});
  ASSERT_TRUE(r.ok()) << r.text;
  // The whole record has to equal the answer given when the draft was saved, so both commands must
  // describe a note in the same way.
  EXPECT_EQ(r.json, note);
  EXPECT_EQ(r.json["allocations"], Json::array());
  EXPECT_EQ(r.json["refunds"], Json::array());
  EXPECT_EQ(r.json["companyName"], "Acme Trading");
  EXPECT_EQ(r.json["isArchived"], false);
  std::vector<std::string> keys;
  for (const auto& [key, value] : r.json.items()) keys.push_back(key);
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys.back(), "refunds");
  // The row still exists, but a note marked as deleted answers exactly like one that was not
  // there.
  sql_run(h, "UPDATE credit_notes SET deleted_at = 'now' WHERE id = ?", id);
  EXPECT_EQ(failure_of(h.call("credit_note_get", {{"companyId", company}, {"creditNoteId", id}})), "not_found");
  EXPECT_EQ(failure_of(h.call("credit_note_get", {{"companyId", ""}, {"creditNoteId", id}})),
            "companyId: This field is required.");
}

}  // namespace tallowen::testing::credit_notes
