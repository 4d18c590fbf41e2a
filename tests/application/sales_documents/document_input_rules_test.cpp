// The rules declared beside the fields of a quote or invoice draft and its
// lines, as validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

#include "application/sales_documents/document_inputs.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::sales_documents {
namespace {

using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Makes a draft that satisfies every rule, with spaces around many values so that cleaning has
// something to do. The refusal test passes this function itself, so that each case can begin with
// a new draft and spoil one field.
SaveDocumentDraftInput good_draft() {
  SaveDocumentDraftInput input;
  input.company_id = " company ";
  input.customer_name = " Ada ";
  input.customer_email = "ada@example.com";
  input.customer_phone = "";
  // An empty text here and a text of spaces in `internal_notes` cover the two forms of a blank
  // optional field; both must end as nullopt.
  input.customer_address = "1 Road\nTown";
  input.issue_date = " 2026-01-01 ";
  input.due_date = "2026-01-31";
  input.customer_reference = " PO-1 ";
  input.customer_notes = " Thank you\nfor your order ";
  input.internal_notes = "  ";
  input.terms = "Net 30";
  input.currency_code = "USD";
  SaveDocumentLineInput line;
  line.item_id = " item ";
  line.description = " Widget\nblue ";
  line.sub_description = "";
  line.unit = " box ";
  line.tax_id = " tax ";
  // Two equal lines show that the rules reach past the first one, and let the refusal cases spoil
  // either index 0 or index 1.
  input.lines = {line, line};
  return input;
}

TEST(DocumentInputRules, CleanTheDraftAndEveryLine) {
  auto input = good_draft();
  // The rules rewrite `input` in place, so the checks below read the same object that was passed
  // in.
  ASSERT_TRUE(validation::apply_field_rules(input).has_value());
  EXPECT_EQ(input.company_id, "company");
  EXPECT_EQ(input.customer_name, "Ada");
  EXPECT_EQ(input.customer_phone, std::nullopt);
  // Trimming works on the ends of a text. The line break inside an address, notes or a description
  // stays, while a name, reference, unit or tax id with one is refused in the next test.
  EXPECT_EQ(input.customer_address, "1 Road\nTown");
  EXPECT_EQ(input.issue_date, "2026-01-01");
  EXPECT_EQ(input.customer_reference, "PO-1");
  EXPECT_EQ(input.customer_notes, "Thank you\nfor your order");
  EXPECT_EQ(input.internal_notes, std::nullopt);
  for (const auto& line : input.lines) {
    EXPECT_EQ(line.item_id, "item");
    EXPECT_EQ(line.description, "Widget\nblue");
    EXPECT_EQ(line.sub_description, std::nullopt);
    EXPECT_EQ(line.unit, "box");
    EXPECT_EQ(line.tax_id, "tax");
  }
}

TEST(DocumentInputRules, RefuseEachFieldByItsKey) {
  // Each case gives a label, a change to a good draft, the key expected in the refusal and its
  // message. The long texts are one over the limit, such as text(65) against longer(64). A line's
  // fault is reported under the plain field key, "description" for either line, with no index.
  // "2026-02-30" has the right shape but names a day February does not have, so the date check
  // must know the calendar.
  expect_refusals<SaveDocumentDraftInput>(good_draft, {
      {"blank company", [](auto& i) { i.company_id = " "; }, "companyId", required},
      {"long company", [&](auto& i) { i.company_id = text(65); }, "companyId", longer(64)},
      {"long name", [&](auto& i) { i.customer_name = text(161); }, "customerName", longer(160)},
      {"name on two lines", [](auto& i) { i.customer_name = "Ada\nLovelace"; }, "customerName", control},
      {"long e-mail", [&](auto& i) { i.customer_email = text(255); }, "customerEmail", longer(254)},
      {"long phone", [&](auto& i) { i.customer_phone = text(51); }, "customerPhone", longer(50)},
      {"long address", [&](auto& i) { i.customer_address = text(1001); }, "customerAddress", longer(1000)},
      {"long tax number", [&](auto& i) { i.customer_tax_number = text(81); }, "customerTaxNumber", longer(80)},
      {"blank issue date", [](auto& i) { i.issue_date = ""; }, "issueDate", required},
      {"no such due date", [](auto& i) { i.due_date = "2026-02-30"; }, "dueDate", "Use a valid ISO date."},
      {"long reference", [&](auto& i) { i.customer_reference = text(121); }, "customerReference", longer(120)},
      {"reference on two lines", [](auto& i) { i.customer_reference = "a\nb"; }, "customerReference", control},
      {"long customer notes", [&](auto& i) { i.customer_notes = text(4001); }, "customerNotes", longer(4000)},
      {"long internal notes", [&](auto& i) { i.internal_notes = text(4001); }, "internalNotes", longer(4000)},
      {"long terms", [&](auto& i) { i.terms = text(8001); }, "terms", longer(8000)},
      {"blank description", [](auto& i) { i.lines[1].description = "  "; }, "description", required},
      {"long description", [&](auto& i) { i.lines[0].description = text(4001); }, "description", longer(4000)},
      {"long sub-description", [&](auto& i) { i.lines[0].sub_description = text(4001); }, "subDescription",
       longer(4000)},
      {"long item id", [&](auto& i) { i.lines[1].item_id = text(65); }, "itemId", longer(64)},
      {"long unit", [&](auto& i) { i.lines[0].unit = text(81); }, "unit", longer(80)},
      {"unit on two lines", [](auto& i) { i.lines[0].unit = "a\nb"; }, "unit", control},
      {"tax id on two lines", [](auto& i) { i.lines[0].tax_id = "a\nb"; }, "taxId", control},
  });
}

}  // namespace
}  // namespace tallowen::sales_documents
