// The rules declared beside the fields of the template inputs, as
// validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

#include "application/invoice_templates/invoice_templates.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::invoice_templates {
namespace {

using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Checks the field rules directly on the input structs, with no command or store involved. Two
// builders return inputs that pass but are padded with spaces, so one test can watch the rules
// clean them, and the other can spoil a single field and expect the refusal under that field's
// JSON key. The builders must stay valid, or a refusal could come from a field that the case did
// not touch.
SaveInvoiceTemplateInput good_template() {
  SaveInvoiceTemplateInput input;
  input.company_id = " company ";
  input.document_type = "invoice";
  input.name = " Proposal ";
  input.description = " ";
  input.html_content = " <main>\n{{invoice.number}}</main> ";
  return input;
}

ArchiveInvoiceTemplateInput good_archive() { return {" company ", " template ", 1}; }

TEST(TemplateInputRules, CleanEveryField) {
  // The rules work in place: the struct handed in is the one that holds the trimmed texts
  // afterwards. A blank optional description turns into nullopt instead of an empty string, and
  // the line break inside the HTML survives.
  auto saved = good_template();
  ASSERT_TRUE(validation::apply_field_rules(saved).has_value());
  EXPECT_EQ(saved.company_id, "company");
  EXPECT_EQ(saved.name, "Proposal");
  EXPECT_EQ(saved.description, std::nullopt);
  EXPECT_EQ(saved.html_content, "<main>\n{{invoice.number}}</main>");
  auto archived = good_archive();
  ASSERT_TRUE(validation::apply_field_rules(archived).has_value());
  EXPECT_EQ(archived.template_id, "template");
}

TEST(TemplateInputRules, RefuseEachFieldByItsKey) {
  expect_refusals<SaveInvoiceTemplateInput>(
      good_template,
      {
          {"long company", [](auto& i) { i.company_id = text(65); }, "companyId", longer(64)},
          {"blank type", [](auto& i) { i.document_type = " "; }, "documentType", required},
          {"long type", [](auto& i) { i.document_type = text(33); }, "documentType", longer(32)},
          {"blank name", [](auto& i) { i.name = "\t"; }, "name", required},
          {"long name", [](auto& i) { i.name = text(121); }, "name", longer(120)},
          {"name with a tab", [](auto& i) { i.name = "Pro\tposal"; }, "name", control},
          {"long description", [](auto& i) { i.description = text(501); }, "description", longer(500)},
          {"blank html", [](auto& i) { i.html_content = "  "; }, "htmlContent", required},
          {"html with NUL", [](auto& i) { i.html_content = std::string("<p>\0</p>", 8); }, "htmlContent", control},
      });
  // A list names its type as a plain argument, checked by the same rule.
  EXPECT_EQ(fields::rule_of<&SaveInvoiceTemplateInput::document_type>, templates::document_type_rule);
  // One above the rule's own maximum, so the check follows the limit if it changes.
  const auto long_type = templates::validate_document_type(text(templates::document_type_rule.max + 1));
  // Has to stop the test here, because the next line reads an error that exists only when
  // validation failed.
  ASSERT_FALSE(long_type.has_value());
  EXPECT_EQ(long_type.error().message, longer(templates::document_type_rule.max));
  expect_refusals<ArchiveInvoiceTemplateInput>(
      good_archive, {{"blank template", [](auto& i) { i.template_id = " "; }, "templateId", required}});
}

}  // namespace
}  // namespace tallowen::invoice_templates
