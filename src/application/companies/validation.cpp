// The checks of the company use cases: pure functions of their input, run
// before anything is read or stored.

#include <algorithm>
#include <array>
#include <limits>

#include "application/companies/companies.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::companies {

namespace {

using validation::optional_multiline_text;
using validation::optional_text;
using validation::required_text;
using validation::validate_image_data_url;
using validation::validate_rich_text;

constexpr std::int64_t rounding_limit = 100'000'000;
constexpr const char* rounding_message = "Default rounding adjustment is outside the supported range.";

// A built-in design chosen during first-time setup: blank takes the default;
// otherwise the id must begin with one of its kind's prefixes.
struct BuiltinChoice {
  const char* field;
  std::array<std::string_view, 2> prefixes;
  const char* fallback;
};

Result<std::string> builtin_template_choice(const BuiltinChoice& choice, std::optional<std::string> value) {
  std::string id = TRY(optional_text(choice.field, std::move(value), 160)).value_or(choice.fallback);
  for (auto prefix : choice.prefixes)
    if (!prefix.empty() && id.starts_with(prefix)) return id;
  return fail(AppError::validation(choice.field, "Choose a built-in template during first-time setup."));
}

}  // namespace

Result<std::string> validate_company_id(std::string_view company_id) {
  return required_text("companyId", company_id, 64);
}

Result<CreateCompanyInput> validate_new_company(CreateCompanyInput in) {
  in.name = TRY(required_text("name", in.name, 160));
  in.currency_code = TRY(validation::require_currency_code(in.currency_code));
  in.locale = TRY(required_text("locale", in.locale, 35));
  in.logo_data_url = TRY(validate_image_data_url("logoDataUrl", std::move(in.logo_data_url)));
  in.registration_number = TRY(optional_text("registrationNumber", std::move(in.registration_number), 80));
  in.tax_number = TRY(optional_text("taxNumber", std::move(in.tax_number), 80));
  in.email = TRY(validation::optional_email("email", std::move(in.email)));
  in.phone = TRY(optional_text("phone", std::move(in.phone), 50));
  in.address = TRY(optional_multiline_text("address", std::move(in.address), 1000));

  static constexpr BuiltinChoice choices[] = {
      {"defaultInvoiceTemplateId", {"builtin:", ""}, "builtin:default"},
      {"defaultQuoteTemplateId", {"builtin:", "quote:"}, "builtin:default"},
      {"defaultReceiptTemplateId", {"receipt:", ""}, "receipt:classic"},
      {"defaultCreditNoteTemplateId", {"credit:", ""}, "credit:classic"},
  };
  std::optional<std::string>* chosen[] = {&in.default_invoice_template_id, &in.default_quote_template_id,
                                          &in.default_receipt_template_id, &in.default_credit_note_template_id};
  for (std::size_t i = 0; i < 4; ++i) *chosen[i] = TRY(builtin_template_choice(choices[i], std::move(*chosen[i])));

  for (auto* shown : {&in.default_show_line_discount, &in.default_show_document_discount, &in.default_show_shipping,
                      &in.default_show_tax})
    *shown = shown->value_or(true);
  in.default_rounding_minor = in.default_rounding_minor.value_or(0);
  if (*in.default_rounding_minor < -rounding_limit || *in.default_rounding_minor > rounding_limit)
    return fail(AppError::validation("defaultRoundingMinor", rounding_message));

  // A default tax is made only when documents show tax.
  if (!*in.default_show_tax) in.default_tax.reset();
  if (in.default_tax) {
    CreateDefaultTaxInput& tax = *in.default_tax;
    tax.name = TRY(required_text("defaultTaxName", tax.name, 80));
    if (tax.rate_basis_points < 0 || tax.rate_basis_points > 100000)
      return fail(AppError::validation("defaultTaxRate", "Use a tax rate between 0% and 1000%."));
    if (tax.calculation_type != "exclusive" && tax.calculation_type != "inclusive")
      return fail(AppError::validation("defaultTaxCalculationType", "Choose exclusive or inclusive tax."));
  }
  return in;
}

Result<UpdateCompanyProfileInput> validate_profile_update(UpdateCompanyProfileInput in) {
  in.company_id = TRY(validate_company_id(in.company_id));
  in.name = TRY(required_text("name", in.name, 160));
  in.currency_code = TRY(validation::require_currency_code(in.currency_code));
  if (in.fiscal_year_start_month < 1 || in.fiscal_year_start_month > 12)
    return fail(AppError::validation("fiscalYearStartMonth", "Choose a month from 1 to 12."));
  if (in.default_payment_terms_days < 0 || in.default_payment_terms_days > 3650)
    return fail(AppError::validation("defaultPaymentTermsDays", "Payment terms must be between 0 and 3650 days."));
  in.locale = TRY(required_text("locale", in.locale, 35));

  // Optional texts, rich texts and images, in the order they are checked.
  enum class Kind { Line, Email, Lines, Rich, Image };
  struct Check {
    Kind kind;
    const char* field;
    std::optional<std::string>* value;
    std::size_t limit;
  };
  const Check checks[] = {
      {Kind::Line, "registrationNumber", &in.registration_number, 80},
      {Kind::Line, "taxNumber", &in.tax_number, 80},
      {Kind::Lines, "businessAddress", &in.business_address, 1000},
      {Kind::Rich, "businessAddressHtml", &in.business_address_html, 16000},
      {Kind::Line, "phone", &in.phone, 50},
      {Kind::Email, "email", &in.email, 254},
      {Kind::Line, "website", &in.website, 500},
      {Kind::Lines, "invoiceFooter", &in.invoice_footer, 4000},
      {Kind::Rich, "invoiceFooterHtml", &in.invoice_footer_html, 16000},
      {Kind::Lines, "termsAndConditions", &in.terms_and_conditions, 8000},
      {Kind::Rich, "termsAndConditionsHtml", &in.terms_and_conditions_html, 32000},
      {Kind::Lines, "bankDetails", &in.bank_details, 4000},
      {Kind::Rich, "bankDetailsHtml", &in.bank_details_html, 16000},
      {Kind::Image, "signatureDataUrl", &in.signature_data_url, 0},
      {Kind::Image, "companyChopDataUrl", &in.company_chop_data_url, 0},
  };
  for (const auto& c : checks) {
    switch (c.kind) {
      case Kind::Line: *c.value = TRY(optional_text(c.field, std::move(*c.value), c.limit)); break;
      case Kind::Email: *c.value = TRY(validation::optional_email(c.field, std::move(*c.value))); break;
      case Kind::Lines: *c.value = TRY(optional_multiline_text(c.field, std::move(*c.value), c.limit)); break;
      case Kind::Rich: *c.value = TRY(validate_rich_text(c.field, std::move(*c.value), c.limit)); break;
      case Kind::Image: *c.value = TRY(validate_image_data_url(c.field, std::move(*c.value))); break;
    }
  }

  in.template_content_scope = TRY(required_text("templateContentScope", in.template_content_scope, 20));
  if (in.template_content_scope != "new_only" && in.template_content_scope != "all_templates")
    return fail(AppError::validation("templateContentScope", "Choose new templates only or all templates."));

  struct TemplateChoice {
    const char* field;
    std::optional<std::string>* value;
  };
  const TemplateChoice templates[] = {{"defaultInvoiceTemplateId", &in.default_invoice_template_id},
                                      {"defaultQuoteTemplateId", &in.default_quote_template_id},
                                      {"defaultReceiptTemplateId", &in.default_receipt_template_id},
                                      {"defaultCreditNoteTemplateId", &in.default_credit_note_template_id}};
  for (const auto& t : templates) *t.value = TRY(optional_text(t.field, std::move(*t.value), 160));

  in.default_document_discount_type =
      TRY(required_text("defaultDocumentDiscountType", in.default_document_discount_type, 16));
  static constexpr std::array<std::string_view, 3> discount_types = {"none", "fixed", "percentage"};
  if (std::ranges::find(discount_types, in.default_document_discount_type) == discount_types.end())
    return fail(
        AppError::validation("defaultDocumentDiscountType", "Choose no discount, fixed amount, or percentage."));
  if (in.default_shipping_minor < 0 || in.default_shipping_minor > money::kMaxAmountMinor)
    return fail(AppError::validation("defaultShippingMinor",
                                     "Default shipping or charges must be a valid non-negative amount."));
  if (in.default_rounding_minor < -rounding_limit || in.default_rounding_minor > rounding_limit)
    return fail(AppError::validation("defaultRoundingMinor", rounding_message));
  in.default_chop_style = TRY(required_text("defaultChopStyle", in.default_chop_style, 16));
  static constexpr std::array<std::string_view, 6> chop_styles = {"none",    "classic", "round",
                                                                  "minimal", "bold",    "company"};
  if (std::ranges::find(chop_styles, in.default_chop_style) == chop_styles.end())
    return fail(AppError::validation("defaultChopStyle", "Choose a supported chop design."));
  if (in.default_chop_style == "company" && !in.company_chop_data_url)
    return fail(AppError::validation("defaultChopStyle", "Upload a company chop before selecting Company Chop."));
  in.logo_data_url = TRY(validate_image_data_url("logo", std::move(in.logo_data_url)));

  if (in.custom_fields.size() > 20)
    return fail(AppError::validation("customFields", "Add no more than 20 custom company fields."));
  for (auto& f : in.custom_fields) {
    f.label = TRY(required_text("customFieldLabel", f.label, 80));
    f.value = TRY(required_text("customFieldValue", f.value, 500));
  }
  return in;
}

Result<UpdateNumberSequenceInput> validate_sequence_update(UpdateNumberSequenceInput in) {
  in.company_id = TRY(validate_company_id(in.company_id));
  in.sequence_id = TRY(required_text("sequenceId", in.sequence_id, 64));
  in.prefix = TRY(required_text("prefix", in.prefix, 40));
  // The suffix may be blank; the shared sentence covers its length and the
  // numbers.
  auto suffix = TRY(optional_text("suffix", in.suffix, std::numeric_limits<std::size_t>::max()));
  in.suffix = suffix.value_or(std::string());
  if (validation::count_characters(in.suffix) > 40 || in.padding < 1 || in.padding > 12 || in.next_value < 1 ||
      in.next_value > 999'999'999)
    return fail(AppError::validation(
        "numberSequence",
        "Use a padding from 1 to 12, a next value from 1 to 999999999, and a suffix up to 40 characters."));
  return in;
}

}  // namespace tallowen::companies
