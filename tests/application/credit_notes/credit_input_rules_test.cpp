// The rules declared beside the fields of the credit-note inputs, as
// validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

#include "application/credit_notes/credit_notes.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::credit_notes {
namespace {

using testing::Case;
using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Checks how the credit-note inputs are cleaned and refused by the rules on their fields. Small
// builders return inputs that pass those rules, several with padded text or blank optional fields.
// The cleaning tests run the rules over a built input and read the same object afterwards, because
// the cleaned text is written back into it. The refusal tests pass the builder itself with a table
// of edits, each spoiling one field and giving the key and sentence expected. A builder that
// stopped passing the rules would upset both kinds of test.
SaveCreditDraftInput good_draft() {
  SaveCreditDraftInput input;
  input.company_id = " company ";
  input.invoice_id = "invoice";
  input.issue_date = "2026-03-01";
  input.reason = " Returned ";
  input.notes = " Two\nlines ";
  input.internal_notes = "";
  SaveCreditLineInput line;
  line.invoice_item_id = " line ";
  line.description = "Widget\nblue";
  line.unit = " box ";
  line.tax_id = "";
  input.lines = {line};
  return input;
}

// The padded note id and method, the empty reference and the two-line notes each feed an assertion
// in CleanEveryField, so changing a value here means changing the expected text there.
RecordRefundInput good_refund() {
  RecordRefundInput input;
  input.company_id = "company";
  input.credit_note_id = " note ";
  input.refund_date = "2026-03-02";
  input.amount_minor = 100;
  input.method = " Bank transfer ";
  input.reference = "";
  input.notes = "Sent\nback";
  return input;
}

// Filled by position, so this and the other brace-built inputs depend on the order in which the
// struct declares its members.
ApplyCreditInput good_application() { return {"company", "note", " invoice ", 100, 1}; }
CreditActionInput good_action() { return {" company ", " note ", 1}; }
// The first id keeps its blanks on purpose: the cleaning test uses it to show that the rules of
// the whole request leave the ids of its selections alone.
BulkCreditArchiveInput good_selection() { return {" company ", {{" one ", 1}, {"two", 2}}}; }
CreditSelectionInput good_credit() { return {" one ", 1}; }

// A selection's id, which the command checks at the selection's turn.
Status credit_rule(CreditSelectionInput& selection) {
  // Naming the member applies the rules of that one field. The selection is taken by non-const
  // reference because the trimmed id is written back into it.
  return validation::apply_rules_of<&CreditSelectionInput::credit_note_id>(selection);
}
ListCreditNotesInput good_list() {
  ListCreditNotesInput input;
  input.company_id = "company";
  input.search = "  ";
  return input;
}
RefundActionInput good_reversal() { return {"company", " refund ", 1}; }

TEST(CreditInputRules, CleanEveryField) {
  auto draft = good_draft();
  ASSERT_TRUE(validation::apply_field_rules(draft).has_value());
  EXPECT_EQ(draft.company_id, "company");
  EXPECT_EQ(draft.reason, "Returned");
  // Trimming works on the two ends of the text; the line break inside survives, because notes may
  // run over several lines.
  EXPECT_EQ(draft.notes, "Two\nlines");
  // An optional field sent as empty text ends up absent, not as an empty string.
  EXPECT_EQ(draft.internal_notes, std::nullopt);
  // The rules reach into the nested lines too, so one call on the draft cleans its line fields as
  // well.
  EXPECT_EQ(draft.lines[0].invoice_item_id, "line");
  EXPECT_EQ(draft.lines[0].description, "Widget\nblue");
  EXPECT_EQ(draft.lines[0].unit, "box");
  EXPECT_EQ(draft.lines[0].tax_id, std::nullopt);

  auto refund = good_refund();
  ASSERT_TRUE(validation::apply_field_rules(refund).has_value());
  EXPECT_EQ(refund.credit_note_id, "note");
  EXPECT_EQ(refund.method, "Bank transfer");
  EXPECT_EQ(refund.reference, std::nullopt);
  EXPECT_EQ(refund.notes, "Sent\nback");

  auto application = good_application();
  ASSERT_TRUE(validation::apply_field_rules(application).has_value());
  EXPECT_EQ(application.invoice_id, "invoice");
  auto reversal = good_reversal();
  ASSERT_TRUE(validation::apply_field_rules(reversal).has_value());
  EXPECT_EQ(reversal.refund_id, "refund");
}

TEST(CreditInputRules, CleanTheActionsSelectionsAndListFields) {
  auto action = good_action();
  ASSERT_TRUE(validation::apply_field_rules(action).has_value());
  EXPECT_EQ(action.company_id, "company");
  EXPECT_EQ(action.credit_note_id, "note");
  auto selection = good_selection();
  ASSERT_TRUE(validation::apply_field_rules(selection).has_value());
  EXPECT_EQ(selection.company_id, "company");
  // Each selection's id is left to its turn.
  EXPECT_EQ(selection.credits[0].credit_note_id, " one ");
  // The same id that the previous call left padded is trimmed now, which shows that the work is
  // split between the two calls.
  ASSERT_TRUE(credit_rule(selection.credits[0]).has_value());
  EXPECT_EQ(selection.credits[0].credit_note_id, "one");
  auto list = good_list();
  ASSERT_TRUE(validation::apply_field_rules(list).has_value());
  // The search was two blanks, so it is trimmed to nothing and then counts as no search.
  EXPECT_EQ(list.search, std::nullopt);
}

TEST(CreditInputRules, RefuseEachActionSelectionAndListFieldByItsKey) {
  // The builder goes in as a function, so a case can start from a fresh good input and its edit
  // need not be undone. The 65-character id is one past the limit of 64.
  expect_refusals<CreditActionInput>(
      good_action, {
                       {"blank company", [](auto& i) { i.company_id = " "; }, "companyId", required},
                       {"blank note", [](auto& i) { i.credit_note_id = " "; }, "creditNoteId", required},
                       {"long note", [](auto& i) { i.credit_note_id = text(65); }, "creditNoteId", longer(64)},
                   });
  // Just the company is spoiled here; a bad selection id would pass this call, and is covered by
  // the next table.
  expect_refusals<BulkCreditArchiveInput>(
      good_selection,
      {
          {"long company", [](auto& i) { i.company_id = text(65); }, "companyId", longer(64)},
      });
  // This variant is told which rule function to run and which kind of error to expect, since the
  // selection's id is checked through credit_rule and not by the rules of a whole input.
  testing::expect_refusals_by<CreditSelectionInput>(
      credit_rule, AppError::Kind::Validation, good_credit,
      {
          {"a blank note", [](auto& i) { i.credit_note_id = " "; }, "creditNoteId", required},
          {"a long note", [](auto& i) { i.credit_note_id = text(65); }, "creditNoteId", longer(64)},
      });
  expect_refusals<ListCreditNotesInput>(
      good_list, {
                     {"blank company", [](auto& i) { i.company_id = ""; }, "companyId", required},
                     {"long search", [](auto& i) { i.search = text(161); }, "search", longer(160)},
                     {"search on two lines", [](auto& i) { i.search = "a\nb"; }, "search", control},
                 });
}

TEST(CreditInputRules, RefuseEachDraftFieldByItsKey) {
  // Over-long texts are one character past their limit, such as 501 for a reason of 500. The
  // reason and the unit refuse a line break that the notes and the description accept. A date has
  // two sentences: month 13 is no date at all, while 1899-03-14 is a real one outside the allowed
  // years. Keys of line fields carry no line index.
  expect_refusals<SaveCreditDraftInput>(
      good_draft,
      {
          {"blank company", [](auto& i) { i.company_id = ""; }, "companyId", required},
          {"long invoice", [](auto& i) { i.invoice_id = text(65); }, "invoiceId", longer(64)},
          {"no such date", [](auto& i) { i.issue_date = "2026-13-01"; }, "issueDate", "Use a valid ISO date."},
          {"year typed short", [](auto& i) { i.issue_date = "1899-03-14"; }, "issueDate", "Use a date between 1900 and 2999."},
          {"long reason", [](auto& i) { i.reason = text(501); }, "reason", longer(500)},
          {"reason on two lines", [](auto& i) { i.reason = "a\nb"; }, "reason", control},
          {"long notes", [](auto& i) { i.notes = text(4001); }, "notes", longer(4000)},
          {"long internal notes", [](auto& i) { i.internal_notes = text(4001); }, "internalNotes", longer(4000)},
          {"blank description", [](auto& i) { i.lines[0].description = "  "; }, "description", required},
          {"long description", [](auto& i) { i.lines[0].description = text(4001); }, "description", longer(4000)},
          {"long invoice line", [](auto& i) { i.lines[0].invoice_item_id = text(65); }, "invoiceItemId", longer(64)},
          {"unit on two lines", [](auto& i) { i.lines[0].unit = "a\nb"; }, "unit", control},
          {"long unit", [](auto& i) { i.lines[0].unit = text(81); }, "unit", longer(80)},
          {"long tax id", [](auto& i) { i.lines[0].tax_id = text(65); }, "taxId", longer(64)},
      });
}

TEST(CreditInputRules, RefuseEachUseFieldByItsKey) {
  // An empty refund date answers that the field is required, not that the date is invalid, so the
  // blank check comes before the date check.
  expect_refusals<RecordRefundInput>(
      good_refund,
      {
          {"long company", [](auto& i) { i.company_id = text(65); }, "companyId", longer(64)},
          {"blank note", [](auto& i) { i.credit_note_id = " "; }, "creditNoteId", required},
          {"blank date", [](auto& i) { i.refund_date = ""; }, "refundDate", required},
          {"blank method", [](auto& i) { i.method = "  "; }, "method", required},
          {"long method", [](auto& i) { i.method = text(81); }, "method", longer(80)},
          {"method on two lines", [](auto& i) { i.method = "a\nb"; }, "method", control},
          {"long reference", [](auto& i) { i.reference = text(161); }, "reference", longer(160)},
          {"long notes", [](auto& i) { i.notes = text(4001); }, "notes", longer(4000)},
      });
  // Identifiers are single-line text as well, so a line break inside the invoice id is refused as
  // a control character.
  expect_refusals<ApplyCreditInput>(good_application,
                                    {
                                        {"blank note", [](auto& i) { i.credit_note_id = ""; }, "creditNoteId", required},
                                        {"invoice on two lines", [](auto& i) { i.invoice_id = "a\nb"; }, "invoiceId",
                                         control},
                                    });
  expect_refusals<RefundActionInput>(good_reversal,
                                     {{"long refund", [](auto& i) { i.refund_id = text(65); }, "refundId", longer(64)}});
}

}  // namespace
}  // namespace tallowen::credit_notes
