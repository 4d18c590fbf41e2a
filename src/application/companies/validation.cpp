// The checks of the company use cases: pure functions of their input, run
// before anything is read or stored.

#include <algorithm>
#include <array>
#include <limits>

#include "application/catalog/catalog.hpp"
#include "application/companies/companies.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::companies {

namespace {

constexpr std::int64_t rounding_limit = 100'000'000;
constexpr const char* rounding_message = "Default rounding adjustment is outside the supported range.";

// A built-in design chosen during first-time setup (its rule already
// applied): blank takes the default; otherwise the id must begin with one of
// its kind's prefixes.
struct BuiltinChoice {
  const char* field;
  std::array<std::string_view, 2> prefixes;
  const char* fallback;
};

Result<std::string> builtin_template_choice(const BuiltinChoice& choice, const std::optional<std::string>& value) {
  std::string id = value.value_or(choice.fallback);
  for (auto prefix : choice.prefixes)
    if (!prefix.empty() && id.starts_with(prefix)) return id;
  return fail(AppError::validation(choice.field, "Choose a built-in template during first-time setup."));
}

}  // namespace

Result<std::string> validate_company_id(std::string_view company_id) {
  std::string id(company_id);
  TRY(validation::apply_text_rule(fields::id(), "companyId", id));
  return id;
}

Result<CreateCompanyInput> validate_new_company(CreateCompanyInput in) {
  TRY(validation::apply_field_rules(in));
  TRY(validation::check_email_address("email", in.email));
  in.currency_code = TRY(validation::normalize_currency_code(in.currency_code));

  static constexpr BuiltinChoice choices[] = {
      {"defaultInvoiceTemplateId", {"builtin:", ""}, "builtin:default"},
      {"defaultQuoteTemplateId", {"builtin:", "quote:"}, "builtin:default"},
      {"defaultReceiptTemplateId", {"receipt:", ""}, "receipt:classic"},
      {"defaultCreditNoteTemplateId", {"credit:", ""}, "credit:classic"},
  };
  std::optional<std::string>* chosen[] = {&in.default_invoice_template_id, &in.default_quote_template_id,
                                          &in.default_receipt_template_id, &in.default_credit_note_template_id};
  for (std::size_t i = 0; i < 4; ++i) *chosen[i] = TRY(builtin_template_choice(choices[i], *chosen[i]));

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
    TRY(validation::apply_field_rules_within("defaultTax", tax));
    TRY(catalog::check_tax_rate("defaultTaxRate", tax.rate_basis_points, "Use a tax rate between 0% and 1000%."));
    TRY(catalog::check_tax_calculation_type("defaultTaxCalculationType", tax.calculation_type));
  }
  return in;
}

Result<UpdateCompanyProfileInput> validate_profile_update(UpdateCompanyProfileInput in) {
  if (in.fiscal_year_start_month < 1 || in.fiscal_year_start_month > 12)
    return fail(AppError::validation("fiscalYearStartMonth", "Choose a month from 1 to 12."));
  if (in.default_payment_terms_days < 0 || in.default_payment_terms_days > 3650)
    return fail(AppError::validation("defaultPaymentTermsDays", "Payment terms must be between 0 and 3650 days."));
  if (in.custom_fields.size() > max_company_custom_fields)
    return fail(AppError::validation("customFields", "Add no more than 20 custom company fields."));
  for (auto& f : in.custom_fields) TRY(validation::apply_field_rules_within("customField", f));
  // The extra fields, already clean, pass their rules again here.
  TRY(validation::apply_field_rules(in));
  TRY(validation::check_email_address("email", in.email));
  in.currency_code = TRY(validation::normalize_currency_code(in.currency_code));

  if (!fields::enum_from_text<TemplateContentScope>(in.template_content_scope))
    return fail(AppError::validation("templateContentScope", "Choose new templates only or all templates."));
  if (!fields::enum_from_text<invoice::DiscountType>(in.default_document_discount_type))
    return fail(
        AppError::validation("defaultDocumentDiscountType", "Choose no discount, fixed amount, or percentage."));
  if (in.default_shipping_minor < 0 || in.default_shipping_minor > money::kMaxAmountMinor)
    return fail(AppError::validation("defaultShippingMinor",
                                     "Default shipping or charges must be a valid non-negative amount."));
  if (in.default_rounding_minor < -rounding_limit || in.default_rounding_minor > rounding_limit)
    return fail(AppError::validation("defaultRoundingMinor", rounding_message));
  const auto chop_style = fields::enum_from_text<printing::ChopStyle>(in.default_chop_style);
  if (!chop_style) return fail(AppError::validation("defaultChopStyle", "Choose a supported chop design."));
  if (*chop_style == printing::ChopStyle::Company && !in.company_chop_data_url)
    return fail(AppError::validation("defaultChopStyle", "Upload a company chop before selecting Company Chop."));
  // The logo declares no rule: the profile refuses it on "logo", after the
  // other images.
  in.logo_data_url = TRY(validation::validate_image_data_url("logo", std::move(in.logo_data_url)));
  return in;
}

Result<UpdateNumberSequenceInput> validate_sequence_update(UpdateNumberSequenceInput in) {
  TRY(validation::apply_field_rules(in, UpdateNumberSequenceInput::ruled_fields));
  // The suffix may be blank; the shared sentence covers its length and the
  // numbers.
  auto suffix = TRY(validation::optional_text("suffix", in.suffix, std::numeric_limits<std::size_t>::max()));
  in.suffix = suffix.value_or(std::string());
  if (validation::count_characters(in.suffix) > fields::rule_of<&UpdateNumberSequenceInput::suffix>.max ||
      in.padding < 1 || in.padding > 12 || in.next_value < 1 ||
      in.next_value > 999'999'999)
    return fail(AppError::validation(
        "numberSequence",
        "Use a padding from 1 to 12, a next value from 1 to 999999999, and a suffix up to 40 characters."));
  return in;
}

}  // namespace tallowen::companies
