// The rules declared beside the fields of the company inputs, as
// validation::apply_field_rules applies them (the extra fields and the
// first tax under the names the page gives them).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "application/companies/companies.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::companies {
namespace {

using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Builds an acceptable input for each kind of company request, then checks that the declared rules
// clean it in place and refuse one spoiled field under its own key. The builders return a fresh
// value on each call, so a case can change a member without affecting the next. Written-out cases
// pin limits and messages, while a template walks the tuple of declared fields to show that the
// full creation and profile checks reach those rules too. The last tests cover the profile logo,
// which the rules leave alone, and nested records, whose keys carry the record's name.
const std::string image = "Use a PNG, JPEG, or WebP image.";
const std::string rich = "Rich text contains an unsupported or unsafe element.";

// The baseline has to pass as it stands, because a refusal case changes one member and expects
// that member's key back. The padding serves the cleaning test: outer spaces go, the line break
// inside the address stays, and the template id of two spaces becomes an absent value.
CreateCompanyInput good_company() {
  CreateCompanyInput input;
  input.name = " Acme ";
  input.email = " accounts@acme.example ";
  input.address = " 1 Jalan Satu\n50450 ";
  input.currency_code = " myr ";
  input.locale = "en";
  input.default_quote_template_id = "  ";
  return input;
}

UpdateCompanyProfileInput good_profile() {
  UpdateCompanyProfileInput input;
  input.company_id = " company ";
  input.name = "Acme";
  input.currency_code = "MYR";
  input.locale = " en-MY ";
  input.invoice_footer_html = "<p>Thanks</p>";
  input.template_content_scope = " new_only ";
  input.default_document_discount_type = "none";
  input.default_chop_style = "none";
  // One custom field is needed because the blank label case writes to custom_fields[0], which
  // would be out of bounds on an empty list. The rules reach into the list: label and value are
  // trimmed, and a refusal there carries the bare key "label".
  input.custom_fields = {{" SST No ", " W10 "}};
  return input;
}

UpdateNumberSequenceInput good_sequence() {
  UpdateNumberSequenceInput input;
  input.company_id = "company";
  input.sequence_id = " sequence ";
  input.prefix = " INV- ";
  return input;
}

TEST(CompanyInputRules, CleanEveryField) {
  auto company = good_company();
  ASSERT_TRUE(validation::apply_field_rules(company).has_value());
  EXPECT_EQ(company.name, "Acme");
  EXPECT_EQ(company.email, "accounts@acme.example");
  EXPECT_EQ(company.address, "1 Jalan Satu\n50450");
  EXPECT_EQ(company.currency_code, "myr");  // its letters are read after the rules
  EXPECT_EQ(company.default_quote_template_id, std::nullopt);

  auto profile = good_profile();
  ASSERT_TRUE(validation::apply_field_rules(profile).has_value());
  EXPECT_EQ(profile.company_id, "company");
  EXPECT_EQ(profile.locale, "en-MY");
  EXPECT_EQ(profile.template_content_scope, "new_only");
  EXPECT_EQ(profile.custom_fields[0].label, "SST No");
  EXPECT_EQ(profile.custom_fields[0].value, "W10");

  auto sequence = good_sequence();
  // The suffix, which may be blank, is checked with the numbers by validate_sequence_update.
  ASSERT_TRUE(validation::apply_field_rules(sequence, UpdateNumberSequenceInput::ruled_fields).has_value());
  EXPECT_EQ(sequence.sequence_id, "sequence");
  EXPECT_EQ(sequence.prefix, "INV-");
}

TEST(CompanyInputRules, RefuseEachCreationFieldByItsKey) {
  // The too-long texts sit one past the limit, so text(161) fails a limit of 160 and the message
  // must quote 160. Moving a limit therefore means changing both numbers of its case.
  expect_refusals<CreateCompanyInput>(
      good_company,
      {
          {"blank name", [](auto& i) { i.name = " "; }, "name", required},
          {"long name", [](auto& i) { i.name = text(161); }, "name", longer(160)},
          {"not an image", [](auto& i) { i.logo_data_url = "data:image/gif;base64,R0lG"; }, "logoDataUrl", image},
          {"long registration", [](auto& i) { i.registration_number = text(81); }, "registrationNumber", longer(80)},
          {"tax number on two lines", [](auto& i) { i.tax_number = "W10\n1808"; }, "taxNumber", control},
          {"long email", [](auto& i) { i.email = text(255); }, "email", longer(254)},
          {"long phone", [](auto& i) { i.phone = text(51); }, "phone", longer(50)},
          {"long address", [](auto& i) { i.address = text(1001); }, "address", longer(1000)},
          {"long currency", [](auto& i) { i.currency_code = "MYRR"; }, "currencyCode", longer(3)},
          {"blank locale", [](auto& i) { i.locale = ""; }, "locale", required},
          {"long template", [](auto& i) { i.default_receipt_template_id = text(161); }, "defaultReceiptTemplateId",
           longer(160)},
      });
}

TEST(CompanyInputRules, RefuseEachProfileFieldByItsKey) {
  expect_refusals<UpdateCompanyProfileInput>(
      good_profile,
      {
          {"long company", [](auto& i) { i.company_id = text(65); }, "companyId", longer(64)},
          {"blank name", [](auto& i) { i.name = ""; }, "name", required},
          {"long address", [](auto& i) { i.business_address = text(1001); }, "businessAddress", longer(1000)},
          {"unsafe address", [](auto& i) { i.business_address_html = "<SCRIPT>"; }, "businessAddressHtml", rich},
          {"long website", [](auto& i) { i.website = text(501); }, "website", longer(500)},
          {"blank locale", [](auto& i) { i.locale = " "; }, "locale", required},
          {"long footer", [](auto& i) { i.invoice_footer = text(4001); }, "invoiceFooter", longer(4000)},
          {"long terms", [](auto& i) { i.terms_and_conditions_html = text(32001); }, "termsAndConditionsHtml",
           longer(32000)},
          {"long bank details", [](auto& i) { i.bank_details = text(4001); }, "bankDetails", longer(4000)},
          {"signature not an image", [](auto& i) { i.signature_data_url = "svg"; }, "signatureDataUrl", image},
          {"blank scope", [](auto& i) { i.template_content_scope = ""; }, "templateContentScope", required},
          {"long discount type", [](auto& i) { i.default_document_discount_type = text(17); },
           "defaultDocumentDiscountType", longer(16)},
          {"long chop style", [](auto& i) { i.default_chop_style = text(17); }, "defaultChopStyle", longer(16)},
          {"blank label", [](auto& i) { i.custom_fields[0].label = " "; }, "label", required},
      });
  expect_refusals<UpdateNumberSequenceInput>(
      good_sequence, {
                         {"blank sequence", [](auto& i) { i.sequence_id = ""; }, "sequenceId", required},
                         {"long prefix", [](auto& i) { i.prefix = text(41); }, "prefix", longer(40)},
                     });
}

// Every text rule declared beside a field of the creation and profile
// inputs is applied by their checks, whatever order those checks take: a
// text longer than any limit is refused on that field alone.
template <class Input, class Check>
void expect_every_declared_rule_applied(Input (*good)(), Check check) {
  // std::apply spreads the tuple of field descriptors into a parameter pack, and the comma fold at
  // the end calls the lambda on them one by one in declared order.
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          using Member = std::remove_cvref_t<decltype(std::declval<Input&>().*(f.member))>;
          // Members of other types are dropped at compile time, since the text assignment below
          // need not compile for them. Plain and optional strings both accept it.
          if constexpr (std::is_same_v<Member, std::string> || std::is_same_v<Member, std::optional<std::string>>) {
            // This leaves the lambda only, so the fold goes on with the next field. The fatal
            // assertion below behaves the same way: a field that is wrongly accepted does not hide
            // the ones after it.
            if (f.rule.kind == fields::FieldKind::Unchecked || f.apart) return;
            SCOPED_TRACE(std::string(f.key()));
            // A fresh input for each field keeps the overlong text alone in it, so the error
            // cannot come from a field spoiled earlier.
            Input input = good();
            input.*(f.member) = text(validation::image_data_url_limit + 1);
            const auto checked = check(std::move(input));
            ASSERT_FALSE(checked.has_value());
            // An image rule is measured against the shared image limit instead of its own max. An
            // overlong image text must answer with the length message, not with the one about
            // image types.
            const std::size_t limit =
                f.rule.kind == fields::FieldKind::Image ? validation::image_data_url_limit : f.rule.max;
            EXPECT_EQ(checked.error(), AppError::validation(f.key(), longer(limit)));
          }
        };
        (one(field), ...);
      },
      Input::fields);
}

TEST(CompanyInputRules, TheCreationAndProfileChecksApplyEveryDeclaredRule) {
  expect_every_declared_rule_applied(good_company, validate_new_company);
  expect_every_declared_rule_applied(good_profile, validate_profile_update);
}

// The profile's logo declares no rule: it is refused on "logo" after the
// other images.
TEST(CompanyInputRules, LeaveTheProfileLogoToItsOwnCheck) {
  auto profile = good_profile();
  profile.logo_data_url = "not an image";
  // The rules accept a logo that is no image and leave its text as it was, so passing them says
  // nothing about the logo.
  ASSERT_TRUE(validation::apply_field_rules(profile).has_value());
  EXPECT_EQ(profile.logo_data_url, "not an image");
}

TEST(CompanyInputRules, NameTheFirstTaxAndExtraFieldsAfterTheirRecord) {
  struct Named {
    const char* name;
    Status status;
    std::string field;
    std::string message;
  };
  CreateDefaultTaxInput tax{" ", 600, "exclusive"};
  CompanyCustomField extra{"SST", text(501)};
  // The key joins the record's name to the field's key with a capital: "defaultTax" and "name"
  // give "defaultTaxName". Both statuses are computed while the array is built, before the loop
  // sets its trace.
  const Named cases[] = {
      {"tax name", validation::apply_field_rules_within("defaultTax", tax), "defaultTaxName", required},
      {"extra value", validation::apply_field_rules_within("customField", extra), "customFieldValue", longer(500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.status.has_value());
    EXPECT_EQ(c.status.error(), AppError::validation(c.field, c.message));
  }
  // With a usable name the same call succeeds and trims the record in place, so the refusal above
  // came from the blank name and not from the rate or the mode.
  CreateDefaultTaxInput good_tax{" SST ", 600, "exclusive"};
  ASSERT_TRUE(validation::apply_field_rules_within("defaultTax", good_tax).has_value());
  EXPECT_EQ(good_tax.name, "SST");
}

}  // namespace
}  // namespace tallowen::companies
