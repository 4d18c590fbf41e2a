// Applying credit to invoices, refunds and their reversal, and how they sit
// with voiding, through the commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "application/credit_notes/credit_note_test_support.hpp"

namespace tallowen::testing::credit_notes {

namespace {

// One step of a sequence on one credit note of 8000 issued on invoice A
// (10000); invoice B (5000) belongs to the same customer.
struct Step {
  // Apart from IssueAnotherOnA, the steps act on the sequence's own note. ReverseAgain sends the
  // same request as Reverse and is named apart because it is expected to be refused.
  enum Op { ApplyA, ApplyB, Refund, Reverse, ReverseAgain, Void, IssueAnotherOnA } op;
  // An amount in minor units for ApplyA, ApplyB, Refund and IssueAnotherOnA, and an index for
  // ReverseAgain as well; Void ignores it.
  std::int64_t amount = 0;  // Reverse: the index of the refund recorded in this sequence
  std::string outcome;      // failure_of of the answer
  std::string status;       // the note's status afterwards
};

// Steps run in order on one note, so a step's outcome depends on what the earlier ones left
// available.
struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

}  // namespace

// Runs the table below step by step and, after every step, compares the answer, the stored note
// and both invoices with totals the test keeps itself, then checks the credit rules over the whole
// database.
TEST_F(CreditNotesTest, EverySequenceOfApplyRefundReverseAndVoidKeepsTheCreditRules) {
  // The answer when the note has enough credit but the target invoice cannot take it; asking for
  // more than the note has left is a plain conflict instead.
  const std::string bad_invoice = "invoiceId: Choose an open invoice for the same customer and currency.";
  // The limits sequence separates the two ceilings. After 1000 + 500 on A and 2000 on B, the note
  // has 8000 - 3500 = 4500 left and B owes 5000 - 2000 = 3000. So 3001 to B fails on the invoice
  // although the note could cover it, and 4501 to A fails on the note although A still owes 8500.
  // In the last sequence A can be credited for 10000 - 8000 = 2000 more, so 2001 is refused and
  // 2000 passes; voiding the note frees its 8000 for another one.
  const std::vector<Sequence> sequences = {
      {"apply everything",
       {{Step::ApplyA, 8000, "ok", "applied"},
        {Step::Refund, 1, "conflict", "applied"},
        {Step::ApplyB, 1, "conflict", "applied"},
        {Step::Void, 0, "conflict", "applied"}}},
      {"apply part, refund the rest, reverse",
       {{Step::ApplyA, 3000, "ok", "partially_applied"},
        {Step::Refund, 5000, "ok", "applied"},
        {Step::Reverse, 0, "ok", "partially_applied"},
        {Step::ReverseAgain, 0, "conflict", "partially_applied"},
        {Step::Void, 0, "conflict", "partially_applied"}}},
      {"refund, reverse, then void",
       {{Step::Refund, 2000, "ok", "partially_applied"},
        {Step::Refund, 6000, "ok", "applied"},
        {Step::Void, 0, "conflict", "applied"},
        {Step::Reverse, 1, "ok", "partially_applied"},
        {Step::Reverse, 0, "ok", "issued"},
        {Step::Void, 0, "ok", "void"},
        {Step::ApplyA, 1, "conflict", "void"},
        {Step::Refund, 1, "conflict", "void"},
        {Step::Void, 0, "conflict", "void"},
        {Step::IssueAnotherOnA, 10000, "ok", "void"}}},
      {"two invoices, merged applications, limits",
       {{Step::ApplyA, 1000, "ok", "partially_applied"},
        {Step::ApplyA, 500, "ok", "partially_applied"},
        {Step::ApplyB, 2000, "ok", "partially_applied"},
        {Step::ApplyB, 3001, bad_invoice, "partially_applied"},
        {Step::ApplyA, 4501, "conflict", "partially_applied"},
        {Step::ApplyB, 3000, "ok", "partially_applied"},
        {Step::Refund, 1501, "conflict", "partially_applied"},
        {Step::Refund, 1500, "ok", "applied"},
        {Step::Reverse, 0, "ok", "partially_applied"}}},
      {"the invoice's remaining creditable amount",
       {{Step::IssueAnotherOnA, 2001, "total: This credit would exceed the source invoice's remaining creditable "
                                      "amount.",
         "issued"},
        {Step::IssueAnotherOnA, 2000, "ok", "issued"},
        {Step::IssueAnotherOnA, 1, "total: This credit would exceed the source invoice's remaining creditable "
                                   "amount.",
         "issued"},
        {Step::Void, 0, "ok", "void"},
        {Step::IssueAnotherOnA, 8000, "ok", "void"}}},
  };

  // Each sequence gets new invoices and a new note, but the database is shared, so the closing
  // rule check also covers the rows earlier sequences left behind.
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    const std::string a = invoice(10000);
    const std::string b = invoice(5000);
    // Taken before the note is issued, so that a later void can be compared with an invoice that
    // had no credit note at all.
    const auto before_a = invoice_state(a);
    const auto before_b = invoice_state(b);
    OJson note = issued_note(a, 8000);
    const std::string id = note["id"].get<std::string>();
    std::vector<std::string> refunds;  // in the order recorded
    // Expected credit on each invoice, added up from the accepted steps alone and independent of
    // what the commands report.
    std::int64_t applied_a = 0, applied_b = 0;
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
      const Step& step = sequence.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      Reply r{};
      switch (step.op) {
        case Step::ApplyA:
        case Step::ApplyB:
          r = apply(note, step.op == Step::ApplyA ? a : b, step.amount);
          // The conditional picks which of the two totals to increase; a refused application must
          // leave both as they were.
          if (r.ok()) (step.op == Step::ApplyA ? applied_a : applied_b) += step.amount;
          break;
        // The braces keep the local variable in its own scope, since a jump to a later case label
        // may not pass its initialization.
        case Step::Refund: {
          const auto before = refunds.size();
          r = refund(note, step.amount);
          if (r.ok()) {
            // Reversed refunds stay in the list, so an accepted refund adds exactly one row
            // whatever happened before.
            EXPECT_EQ(r.json["refunds"].size(), before + 1);
            // The new refund is the id not seen before, so the test does not depend on the order
            // in which the answer lists refunds. Reverse steps then pick from this vector by
            // recording order: in the third sequence index 1 is the refund of 6000 and index 0 the
            // one of 2000.
            for (const auto& row : r.json["refunds"])
              if (std::find(refunds.begin(), refunds.end(), row["id"].get<std::string>()) == refunds.end())
                refunds.push_back(row["id"].get<std::string>());
          }
          break;
        }
        case Step::Reverse:
        case Step::ReverseAgain: {
          // The refund's revision as this sequence last saw it: 1 before a
          // reversal; a second reversal names that old revision again.
          const std::string refund_id = refunds.at(static_cast<std::size_t>(step.amount));
          // A reversal is checked against the refund's own revision and not the note's, which is
          // why the note's current revision is not sent here.
          r = reverse_refund(refund_id, 1);
          break;
        }
        case Step::Void:
          // Sends the current revision, so a conflict here comes from the note's state and not
          // from a stale number.
          r = action("credit_note_void", id, note["revision"].get<std::int64_t>());
          break;
        case Step::IssueAnotherOnA: {
          // Saving the draft must succeed even for an amount that is too large, because the
          // creditable limit is tested when the note is issued. A refused draft stays in the
          // database without using up any of the limit: after the void, 2000 + 8000 fits A's 10000
          // although the drafts of 2001 and 1 are still there.
          auto draft = free_draft(a, step.amount);
          ASSERT_TRUE(draft.ok()) << draft.text;
          r = issue(draft.json);
          break;
        }
      }
      EXPECT_EQ(failure_of(r), step.outcome);
      auto now = get_note(id);
      ASSERT_TRUE(now.ok()) << now.text;
      // An accepted step on this note must return exactly what a fresh read returns and raise the
      // revision by one. IssueAnotherOnA answers with a different note, so it is grouped with the
      // refusals, where this note's revision must stand still.
      if (r.ok() && step.op != Step::IssueAnotherOnA) {
        EXPECT_EQ(r.json, now.json) << "the answer is the stored note";
        EXPECT_EQ(now.json["revision"].get<std::int64_t>(), note["revision"].get<std::int64_t>() + 1);
      } else {
        EXPECT_EQ(now.json["revision"], note["revision"]) << "a refusal or another note changed nothing";
      }
      // The next step sends the revision held here; without this refresh, every apply, refund or
      // void after an accepted step would be refused as stale.
      note = now.json;
      EXPECT_EQ(note["status"], step.status);
      EXPECT_EQ(invoice_credit(a), applied_a);
      EXPECT_EQ(invoice_credit(b), applied_b);
      // This holds on every later step too, including the one that issues another note on A:
      // issuing by itself does not change the invoice's state, applying does.
      if (note["status"] == "void") {
        EXPECT_EQ(invoice_state(a), before_a) << "a void leaves the invoice as before the note";
        EXPECT_EQ(invoice_state(b), before_b);
      }
      // Checked inside the loop, so a broken rule is reported with the sequence and step that
      // caused it.
      expect_sound_credits();
    }
  }
}

// Spends a note of 9000 as 2500 + 3500 on one invoice and 3000 on the invoice it was issued from,
// following the allocation rows, invoice states and audit entries.
TEST_F(CreditNotesTest, ApplyingMovesCreditOntoTheInvoiceAndMergesRepeatedApplications) {
  const std::string due = invoice(6000);
  // Set directly in the table to show that an overdue invoice accepts credit and that its status
  // is then replaced by partially_paid.
  sql_run(h, "UPDATE invoices SET status = 'overdue' WHERE id = ?", due);
  const std::string other = invoice(9000);
  const OJson note = issued_note(other, 9000);
  // Read after the direct update and just before the first application, so that the rise of one
  // checked below belongs to the application.
  const std::int64_t invoice_revision = sql_value<std::int64_t>(h, "SELECT revision FROM invoices WHERE id = ?", due);

  // Identifiers with blanks around them are trimmed.
  auto first = apply(apply_input(" " + note["id"].get<std::string>() + " ", note["revision"].get<std::int64_t>(),
                                 " " + due + " ", 2500));
  ASSERT_TRUE(first.ok()) << first.text;
  EXPECT_EQ(first.json["status"], "partially_applied");
  EXPECT_EQ(first.json["appliedMinor"], 2500);
  EXPECT_EQ(first.json["availableMinor"], 6500);
  EXPECT_EQ(first.json["revision"], note["revision"].get<std::int64_t>() + 1);
  ASSERT_EQ(first.json["allocations"].size(), 1u);
  EXPECT_EQ(first.json["allocations"][0]["invoiceId"], due);
  // 6000 - 2500 leaves 3500 owing.
  EXPECT_EQ(invoice_state(due), (InvoiceState{"partially_paid", 0, 3500}));
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM invoices WHERE id = ?", due), invoice_revision + 1);

  // Gives the one existing allocation an old creation time. Without it, a merge that replaced the
  // row or stamped it again could carry the same time and go unnoticed.
  sql_run(h, "UPDATE credit_allocations SET created_at = '2025-01-01 00:00:00'");
  // Passes the previous answer because it carries the new revision; the original note's revision
  // is stale by now.
  auto second = apply(first.json, due, 3500);
  ASSERT_TRUE(second.ok()) << second.text;
  EXPECT_EQ(second.json["status"], "partially_applied");
  ASSERT_EQ(second.json["allocations"].size(), 1u);
  // The second application to the same invoice raises the existing row from 2500 to 6000 and keeps
  // its id and creation time, so links to the allocation stay valid.
  EXPECT_EQ(second.json["allocations"][0]["id"], first.json["allocations"][0]["id"]);
  EXPECT_EQ(second.json["allocations"][0]["amountMinor"], 6000);
  EXPECT_EQ(second.json["allocations"][0]["createdAt"], "2025-01-01 00:00:00");
  EXPECT_EQ(invoice_state(due), (InvoiceState{"paid", 0, 0}));

  auto rest = apply(second.json, other, 3000);
  ASSERT_TRUE(rest.ok()) << rest.text;
  EXPECT_EQ(rest.json["status"], "applied");
  EXPECT_EQ(rest.json["availableMinor"], 0);
  // Three applications leave two rows, one for each invoice.
  EXPECT_EQ(rest.json["allocations"].size(), 2u);
  EXPECT_EQ(invoice_state(other), (InvoiceState{"partially_paid", 0, 6000}));

  const std::string id = note["id"].get<std::string>();
  // The audit trail counts applications and not rows, so the merged application has its own entry
  // on both the note and the invoice.
  EXPECT_EQ(audit_count(id, "applied"), 3);
  EXPECT_EQ(audit_count(due, "credit_applied"), 2);
  EXPECT_EQ(audit_count(other, "credit_applied"), 1);
  expect_sound_credits();
}

// Each refused input must give its exact error, and together they must leave no allocation,
// revision change or audit entry.
TEST_F(CreditNotesTest, ApplyRefusalsAnswerTheirErrorAndWriteNothing) {
  const std::string source = invoice(10000);
  const OJson note = issued_note(source, 4000);
  const std::string id = note["id"].get<std::string>();
  const std::int64_t revision = note["revision"].get<std::int64_t>();
  const std::string other_customer = invoice(5000, add_customer("Other Buyer"));
  const std::string other_currency = invoice(5000, customer, "SGD");
  const std::string small = invoice(1000);
  const std::string paid = invoice(1000);
  // A payment for the full 1000 leaves this invoice with nothing to credit.
  recorded(1000, Json::array({allocation(paid, 1000)}));
  const std::string draft_invoice = documents::id_of(saved(draft()));
  const std::string draft_note = free_draft(source, 100).json["id"].get<std::string>();
  const std::string bad_invoice = "invoiceId: Choose an open invoice for the same customer and currency.";

  // Holds the complete input, because most cases differ in the note, revision, invoice or amount
  // passed to the builder.
  struct Case {
    const char* name;
    Json input;
    std::string expected;
  };
  // Inputs with two faults fix the order of the checks: a blank invoice with amount 0 answers for
  // the invoice, and an unknown invoice with -5 answers for the amount before any lookup. An
  // unknown note is a conflict while an unknown invoice is not_found. The limits are tested one
  // unit over: 4001 against 4000 available, and 1001 against a balance of 1000.
  const std::vector<Case> cases = {
      {"blank company", [&] { auto i = apply_input(id, revision, source, 1); i["companyId"] = " "; return i; }(),
       "companyId: This field is required."},
      {"blank credit note", apply_input("", revision, source, 1), "creditNoteId: This field is required."},
      {"blank invoice", apply_input(id, revision, " ", 0), "invoiceId: This field is required."},
      {"long invoice id", apply_input(id, revision, std::string(65, 'i'), 1),
       "invoiceId: Use 64 characters or fewer."},
      {"zero amount", apply_input(id, revision, source, 0), "amount: Enter an amount greater than zero."},
      {"negative amount", apply_input(id, revision, "missing", -5), "amount: Enter an amount greater than zero."},
      {"stale revision", apply_input(id, revision - 1, source, 1), "conflict"},
      {"unknown note", apply_input("missing", revision, source, 1), "conflict"},
      {"a draft note", apply_input(draft_note, 1, source, 1), "conflict"},
      {"more than available", apply_input(id, revision, source, 4001), "conflict"},
      {"unknown invoice", apply_input(id, revision, "missing", 1), "not_found"},
      {"another customer's invoice", apply_input(id, revision, other_customer, 1), bad_invoice},
      {"an invoice in another currency", apply_input(id, revision, other_currency, 1), bad_invoice},
      {"above the invoice balance", apply_input(id, revision, small, 1001), bad_invoice},
      {"a paid invoice", apply_input(id, revision, paid, 1), bad_invoice},
      {"a draft invoice", apply_input(id, revision, draft_invoice, 1), bad_invoice},
  };
  // The cases share one note and revision, which works because a refusal changes neither. If one
  // were accepted by mistake, the revision would move and later cases would fail with a conflict
  // too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(apply(c.input)), c.expected);
  }
  // An archived note passes the first read and is refused by its update.
  sql_run(h, "UPDATE credit_notes SET archived_at = 'now' WHERE id = ?", id);
  // The revision is current and both the note and the invoice have room for 1, so the archiving is
  // the one thing left to refuse it.
  EXPECT_EQ(failure_of(apply(apply_input(id, revision, source, 1))), "conflict");

  EXPECT_EQ(count_rows(h, "credit_allocations"), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM credit_notes WHERE id = ?", id), revision);
  EXPECT_EQ(audit_count(id, "applied"), 0);
  EXPECT_EQ(invoice_state(small), (InvoiceState{"issued", 0, 1000}));
  expect_sound_credits();
}

// Refunds a whole note, reverses the refund, then refunds part of it again to show that archiving
// the note blocks a reversal.
TEST_F(CreditNotesTest, RefundsAreRecordedAsGivenAndReversedThroughTheirOwnRevision) {
  const std::string source = invoice(10000);
  const OJson note = issued_note(source, 6000);
  const std::string id = note["id"].get<std::string>();

  Json input = refund_input(id, note["revision"].get<std::int64_t>(), 6000);
  input["method"] = " Courier cheque ";  // not one of the screen's methods: stored as given, trimmed
  // Blank optional text is stored as null, not as an empty string.
  input["reference"] = "  ";
  // The line break must survive: it is accepted in notes, unlike the NUL in the refusal test.
  input["notes"] = "Paid back in full.\nSigned for.";
  auto whole = refund(input);
  ASSERT_TRUE(whole.ok()) << whole.text;
  // Nothing was applied to an invoice here; the status says that no credit is left, however it was
  // used.
  EXPECT_EQ(whole.json["status"], "applied");
  EXPECT_EQ(whole.json["refundedMinor"], 6000);
  EXPECT_EQ(whole.json["availableMinor"], 0);
  ASSERT_EQ(whole.json["refunds"].size(), 1u);
  const auto& row = whole.json["refunds"][0];
  EXPECT_EQ(row["status"], "posted");
  EXPECT_EQ(row["revision"], 1);
  EXPECT_EQ(row["method"], "Courier cheque");
  EXPECT_TRUE(row["reference"].is_null());
  EXPECT_EQ(row["notes"], "Paid back in full.\nSigned for.");
  EXPECT_EQ(row["refundDate"], "2025-04-10");
  EXPECT_TRUE(row["reversedAt"].is_null());
  // Copied out because the later steps need the refund's id, which is separate from the note's.
  const std::string refund_id = row["id"].get<std::string>();
  EXPECT_EQ(sql_value<std::string>(h, "SELECT company_id FROM refunds WHERE id = ?", refund_id), company);
  EXPECT_EQ(invoice_state(source), (InvoiceState{"issued", 0, 10000})) << "refunds touch no invoice";

  auto reversed = reverse_refund(" " + refund_id + " ", 1);
  ASSERT_TRUE(reversed.ok()) << reversed.text;
  EXPECT_EQ(reversed.json["id"], id) << "the refund's note, found through the refund";
  // With nothing applied and nothing refunded, the note goes back to issued and not to
  // partially_applied.
  EXPECT_EQ(reversed.json["status"], "issued");
  EXPECT_EQ(reversed.json["availableMinor"], 6000);
  EXPECT_EQ(reversed.json["refundedMinor"], 0);
  // The refund row is kept and marked, and its revision rises from 1 to 2.
  EXPECT_EQ(reversed.json["refunds"][0]["status"], "reversed");
  EXPECT_EQ(reversed.json["refunds"][0]["revision"], 2);
  EXPECT_FALSE(reversed.json["refunds"][0]["reversedAt"].is_null());
  EXPECT_EQ(failure_of(reverse_refund(refund_id, 1)), "conflict");
  // Here the revision is the current one, so the refusal comes from the refund's status; the line
  // before covers the stale revision.
  EXPECT_EQ(failure_of(reverse_refund(refund_id, 2)), "conflict") << "a reversed refund is final";
  EXPECT_EQ(audit_count(id, "refunded"), 1);
  EXPECT_EQ(audit_count(id, "refund_reversed"), 1);

  // Reversal does not look at the note's revision, but an archived note
  // keeps its refund.
  auto again = refund(reversed.json, 1000);
  ASSERT_TRUE(again.ok()) << again.text;
  // The answer lists the reversed refund as well, so the new one is found by its posted status and
  // not by position.
  std::string second_id;
  for (const auto& r : again.json["refunds"])
    if (r["status"] == "posted") second_id = r["id"].get<std::string>();
  sql_run(h, "UPDATE credit_notes SET archived_at = 'now' WHERE id = ?", id);
  // Revision 1 is right for this refund, so the archived note is what stops the reversal.
  EXPECT_EQ(failure_of(reverse_refund(second_id, 1)), "conflict");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT status FROM refunds WHERE id = ?", second_id), "posted");
  expect_sound_credits();
}

TEST_F(CreditNotesTest, RefundRefusalsAnswerTheirFieldInOrderAndWriteNothing) {
  const std::string source = invoice(10000);
  const OJson note = issued_note(source, 3000);
  const std::string id = note["id"].get<std::string>();
  const std::int64_t revision = note["revision"].get<std::int64_t>();
  const std::string draft_note = free_draft(source, 100).json["id"].get<std::string>();
  // Holds an edit to a valid input, so that a case shows just the fields it spoils.
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string expected;
  };
  // Where two fields are wrong, the earlier one is named: the note before the date, and the amount
  // before the method. The two overlong dates both have 11 characters but get different answers,
  // one for its length and one for its year. The NUL case passes the length 3 explicitly, as the
  // string would otherwise end at the first NUL.
  const std::vector<Case> cases = {
      {"blank company", [](Json& i) { i["companyId"] = ""; }, "companyId: This field is required."},
      {"blank note and date", [](Json& i) { i["creditNoteId"] = " "; i["refundDate"] = ""; },
       "creditNoteId: This field is required."},
      {"thirtieth of February", [](Json& i) { i["refundDate"] = "2025-02-30"; },
       "refundDate: Use a valid ISO date."},
      {"long date", [](Json& i) { i["refundDate"] = "2025-02-010"; }, "refundDate: Use 10 characters or fewer."},
      {"five-digit year", [](Json& i) { i["refundDate"] = "20255-02-10"; }, "refundDate: Use a date between 1900 and 2999."},
      {"zero amount and blank method", [](Json& i) { i["amountMinor"] = 0; i["method"] = ""; },
       "amount: Enter a refund amount greater than zero."},
      {"blank method", [](Json& i) { i["method"] = " "; }, "method: This field is required."},
      {"method of 81 characters", [](Json& i) { i["method"] = std::string(81, 'm'); },
       "method: Use 80 characters or fewer."},
      {"reference of 161 characters", [](Json& i) { i["reference"] = std::string(161, 'r'); },
       "reference: Use 160 characters or fewer."},
      {"notes with NUL", [](Json& i) { i["notes"] = std::string("a\0b", 3); },
       "notes: Remove control characters from this field."},
      {"more than available", [](Json& i) { i["amountMinor"] = 3001; }, "conflict"},
      {"stale revision", [revision](Json& i) { i["revision"] = revision - 1; }, "conflict"},
      {"unknown note", [](Json& i) { i["creditNoteId"] = "missing"; }, "conflict"},
      {"a draft", [&](Json& i) { i["creditNoteId"] = draft_note; i["revision"] = 1; }, "conflict"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built again for each case so that edits do not pile up; 100 is well within the 3000
    // available, which leaves the edit as the cause of the refusal.
    Json input = refund_input(id, revision, 100);
    c.change(input);
    EXPECT_EQ(failure_of(refund(input)), c.expected);
  }
  sql_run(h, "UPDATE credit_notes SET archived_at = 'now' WHERE id = ?", id);
  EXPECT_EQ(failure_of(refund(refund_input(id, revision, 100))), "conflict");
  // Counted over the whole table, so a refund recorded against any note would show up here.
  EXPECT_EQ(count_rows(h, "refunds"), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM credit_notes WHERE id = ?", id), revision);
  EXPECT_EQ(failure_of(reverse_refund(" ", 1)), "refundId: This field is required.");
  expect_sound_credits();
}

// A note created from the invoice must repeat its total to the minor unit, document adjustments
// included; otherwise applying it would leave a small balance or be refused.
TEST_F(CreditNotesTest, AFullCreditOfAnInvoiceWithDiscountShippingAndNegativeRoundingBalancesItToZero) {
  const std::string source = issued_invoice([](Json& d) {
    d["documentDiscountType"] = "fixed";
    d["documentDiscountValue"] = 1234;
    d["shippingMinor"] = 2500;
    // A credit note that dropped the negative rounding would come out 3 above the invoice.
    d["roundingMinor"] = -3;
  });
  // Read from the stored invoice, so the test does not repeat the discount and tax arithmetic.
  const std::int64_t total = invoice_total(source);
  auto issued = issue(created(source));
  ASSERT_TRUE(issued.ok()) << issued.text;
  EXPECT_EQ(issued.json["totalMinor"], total);
  // One amount has to use up the note and settle the invoice together, so both end at zero.
  auto applied = apply(issued.json, source, total);
  ASSERT_TRUE(applied.ok()) << applied.text;
  EXPECT_EQ(applied.json["status"], "applied");
  EXPECT_EQ(applied.json["availableMinor"], 0);
  EXPECT_EQ(applied.json["allocations"][0]["amountMinor"], total);
  EXPECT_EQ(invoice_state(source), (InvoiceState{"paid", 0, 0}));
  EXPECT_EQ(invoice_credit(source), total);
  expect_sound_credits();
}

}  // namespace tallowen::testing::credit_notes
