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

// Applied symmetrically and inclusively: -100,000,000 and 100,000,000 pass, 100,000,001 does not.
// New companies and profile updates share both the limit and the message.
constexpr std::int64_t rounding_limit = 100'000'000;
constexpr const char* rounding_message = "Default rounding adjustment is outside the supported range.";

// A built-in design chosen during first-time setup (its rule already
// applied): blank takes the default; otherwise the id must begin with one of
// its kind's prefixes.
struct BuiltinChoice {
  // The input name reported with the error, so it must match what the caller sent.
  const char* field;
  // Up to two accepted prefixes; an empty slot is unused and is skipped by the check.
  std::array<std::string_view, 2> prefixes;
  const char* fallback;
};

// The fallback goes through the same prefix check as a supplied id, so it has to begin with one of
// the prefixes listed beside it. For quotes, "quote:modern" is accepted and an unset value becomes
// "builtin:default"; the same "quote:modern" given for invoices is refused.
Result<std::string> builtin_template_choice(const BuiltinChoice& choice, const std::optional<std::string>& value) {
  std::string id = value.value_or(choice.fallback);
  // Without the empty test, an unused slot would match any id, since every string starts with the
  // empty string.
  for (auto prefix : choice.prefixes)
    if (!prefix.empty() && id.starts_with(prefix)) return id;
  return fail(AppError::validation(choice.field, "Choose a built-in template during first-time setup."));
}

}  // namespace

// The rule runs on an owned copy, and that copy is what is returned. Callers should go on with the
// result rather than with the argument.
Result<std::string> validate_company_id(std::string_view company_id) {
  std::string id(company_id);
  TRY(validation::apply_text_rule(fields::id(), "companyId", id));
  return id;
}

// Works on its own copy and returns it with the defaults filled in. The first failing check
// returns at once, so the order of the calls decides which error a caller sees when several fields
// are wrong; moving a line changes that.
Result<CreateCompanyInput> validate_new_company(CreateCompanyInput in) {
  using I = CreateCompanyInput;
  TRY(validation::apply_rules_of<&I::name, &I::currency_code>(in));
  // Runs after the currency field's own rule and stores the normalized code back, so the
  // normalized form is what create_company inserts.
  in.currency_code = TRY(validation::normalize_currency_code(in.currency_code));
  TRY(validation::apply_rules_of<&I::locale, &I::logo_data_url, &I::registration_number, &I::tax_number, &I::email>(in));
  TRY(validation::check_email_address("email", in.email));
  TRY(validation::apply_rules_of<&I::phone, &I::address>(in));

  // Each choice whole (its rule, then its prefix) before the next.
  static constexpr BuiltinChoice choices[] = {
      {"defaultInvoiceTemplateId", {"builtin:", ""}, "builtin:default"},
      {"defaultQuoteTemplateId", {"builtin:", "quote:"}, "builtin:default"},
      {"defaultReceiptTemplateId", {"receipt:", ""}, "receipt:classic"},
      {"defaultCreditNoteTemplateId", {"credit:", ""}, "credit:classic"},
  };
  TRY(validation::apply_rules_of<&I::default_invoice_template_id>(in));
  in.default_invoice_template_id = TRY(builtin_template_choice(choices[0], in.default_invoice_template_id));
  TRY(validation::apply_rules_of<&I::default_quote_template_id>(in));
  in.default_quote_template_id = TRY(builtin_template_choice(choices[1], in.default_quote_template_id));
  TRY(validation::apply_rules_of<&I::default_receipt_template_id>(in));
  in.default_receipt_template_id = TRY(builtin_template_choice(choices[2], in.default_receipt_template_id));
  TRY(validation::apply_rules_of<&I::default_credit_note_template_id>(in));
  in.default_credit_note_template_id = TRY(builtin_template_choice(choices[3], in.default_credit_note_template_id));

  // Looping over pointers lets the defaults be written back into the input. An unset flag becomes
  // true, while an explicit false is kept.
  for (auto* shown : {&in.default_show_line_discount, &in.default_show_document_discount, &in.default_show_shipping,
                      &in.default_show_tax})
    *shown = shown->value_or(true);
  // The default is set before the range check, so the optional holds a value when it is
  // dereferenced there and later in create_company's insert.
  in.default_rounding_minor = in.default_rounding_minor.value_or(0);
  if (*in.default_rounding_minor < -rounding_limit || *in.default_rounding_minor > rounding_limit)
    return fail(AppError::validation("defaultRoundingMinor", rounding_message));

  // A default tax is made only when documents show tax.
  if (!*in.default_show_tax) in.default_tax.reset();
  // The flag already has its default by now. Leaving default_show_tax unset therefore keeps a
  // supplied tax, while setting it to false drops the tax and skips these checks, even if its
  // values were invalid.
  if (in.default_tax) {
    CreateDefaultTaxInput& tax = *in.default_tax;
    TRY(validation::apply_field_rules_within("defaultTax", tax));
    // The rate is in basis points, 100 to one percent, so the 1000% named in the message
    // corresponds to 100,000.
    TRY(catalog::check_tax_rate("defaultTaxRate", tax.rate_basis_points, "Use a tax rate between 0% and 1000%."));
    TRY(catalog::check_tax_calculation_type("defaultTaxCalculationType", tax.calculation_type));
  }
  return in;
}

// As with a new company, the checks stop at the first failure, so their order is part of the
// behaviour. Unlike there, the numbers and flags are plain values that get no default here; they
// are checked as sent.
Result<UpdateCompanyProfileInput> validate_profile_update(UpdateCompanyProfileInput in) {
  using I = UpdateCompanyProfileInput;
  TRY(validation::apply_rules_of<&I::company_id, &I::name, &I::currency_code>(in));
  in.currency_code = TRY(validation::normalize_currency_code(in.currency_code));
  if (in.fiscal_year_start_month < 1 || in.fiscal_year_start_month > 12)
    return fail(AppError::validation("fiscalYearStartMonth", "Choose a month from 1 to 12."));
  if (in.default_payment_terms_days < 0 || in.default_payment_terms_days > 3650)
    return fail(AppError::validation("defaultPaymentTermsDays", "Payment terms must be between 0 and 3650 days."));
  TRY(validation::apply_rules_of<&I::locale, &I::registration_number, &I::tax_number, &I::business_address,
                                 &I::business_address_html, &I::phone, &I::email>(in));
  TRY(validation::check_email_address("email", in.email));
  TRY(validation::apply_rules_of<&I::website, &I::invoice_footer, &I::invoice_footer_html, &I::terms_and_conditions,
                                 &I::terms_and_conditions_html, &I::bank_details, &I::bank_details_html,
                                 &I::signature_data_url, &I::company_chop_data_url, &I::template_content_scope>(in));
  // The conversion serves as a membership test only. The field stays text, and that text is what
  // gets stored.
  if (!fields::enum_from_text<TemplateContentScope>(in.template_content_scope))
    return fail(AppError::validation("templateContentScope", "Choose new templates only or all templates."));
  TRY(validation::apply_rules_of<&I::default_invoice_template_id, &I::default_quote_template_id,
                                 &I::default_receipt_template_id, &I::default_credit_note_template_id,
                                 &I::default_document_discount_type>(in));
  if (!fields::enum_from_text<invoice::DiscountType>(in.default_document_discount_type))
    return fail(
        AppError::validation("defaultDocumentDiscountType", "Choose no discount, fixed amount, or percentage."));
  // Zero and the shared money maximum are both allowed. Unlike the rounding adjustment, this
  // amount cannot be negative.
  if (in.default_shipping_minor < 0 || in.default_shipping_minor > money::kMaxAmountMinor)
    return fail(AppError::validation("defaultShippingMinor",
                                     "Default shipping or charges must be a valid non-negative amount."));
  if (in.default_rounding_minor < -rounding_limit || in.default_rounding_minor > rounding_limit)
    return fail(AppError::validation("defaultRoundingMinor", rounding_message));
  TRY(validation::apply_rules_of<&I::default_chop_style>(in));
  // The parsed style is kept, not just tested, because Company has a further condition: it needs a
  // chop image. That test must follow the company_chop_data_url rule above, so that it sees the
  // image field as the rule left it.
  const auto chop_style = fields::enum_from_text<printing::ChopStyle>(in.default_chop_style);
  if (!chop_style) return fail(AppError::validation("defaultChopStyle", "Choose a supported chop design."));
  if (*chop_style == printing::ChopStyle::Company && !in.company_chop_data_url)
    return fail(AppError::validation("defaultChopStyle", "Upload a company chop before selecting Company Chop."));
  // The logo declares no rule: the profile refuses it on "logo", after the
  // other images.
  in.logo_data_url = TRY(validation::validate_image_data_url("logo", std::move(in.logo_data_url)));
  // The extra fields last, their number before any of them.
  if (in.custom_fields.size() > max_company_custom_fields)
    return fail(AppError::validation("customFields", "Add no more than 20 custom company fields."));
  // Taken by reference, so any change the rules make to a field stays in the list that is later
  // written as JSON. An empty list passes.
  for (auto& f : in.custom_fields) TRY(validation::apply_field_rules_within("customField", f));
  return in;
}

// Checks everything before update_number_sequence opens its transaction. Failures of the suffix
// length, padding or next value all come back under "numberSequence" with one message instead of
// one per field.
Result<UpdateNumberSequenceInput> validate_sequence_update(UpdateNumberSequenceInput in) {
  TRY(validation::apply_field_rules(in, UpdateNumberSequenceInput::ruled_fields));
  // The suffix may be blank; the shared sentence covers its length and the
  // numbers.
  auto suffix = TRY(validation::optional_text("suffix", in.suffix, std::numeric_limits<std::size_t>::max()));
  // The call above is given no length limit, so that a long suffix is refused by the shared
  // message below. An absent suffix is stored as an empty string.
  in.suffix = suffix.value_or(std::string());
  // Length is counted in characters, not bytes. Both ends of each range are allowed: padding 12
  // with next value 999,999,999 passes, while padding 13 or next value 0 fails.
  if (validation::count_characters(in.suffix) > fields::rule_of<&UpdateNumberSequenceInput::suffix>.max ||
      in.padding < 1 || in.padding > 12 || in.next_value < 1 ||
      in.next_value > 999'999'999)
    return fail(AppError::validation(
        "numberSequence",
        "Use a padding from 1 to 12, a next value from 1 to 999999999, and a suffix up to 40 characters."));
  return in;
}

}  // namespace tallowen::companies
