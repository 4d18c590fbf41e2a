#include <algorithm>
#include <array>

#include "application/companies/companies.hpp"
#include "application/financial_common/audit_log.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::companies {

namespace {

// The stored profile: the content, with the extra fields as stored JSON.
struct ProfileRow : CompanyProfileContent {
  std::string id;
  std::string custom_fields_json;
  std::int64_t revision = 0;
  using R = ProfileRow;
  static constexpr auto fields = std::tuple_cat(
      std::make_tuple(db::field("id", &R::id)), CompanyProfileContent::fields,
      std::make_tuple(db::field("custom_fields_json", &R::custom_fields_json), db::field("revision", &R::revision)));
};

constexpr const char* profile_sql =
    "SELECT c.id, c.name, c.logo_path, c.registration_number, c.tax_number, c.business_address, "
    "c.business_address_html, c.phone, c.email, c.website, c.currency_code, c.locale, c.fiscal_year_start_month, "
    "s.invoice_footer, s.invoice_footer_html, s.terms_and_conditions, s.terms_and_conditions_html, s.bank_details, "
    "s.bank_details_html, s.signature_data_url, s.company_chop_data_url, "
    "CAST(s.show_invoice_qr AS BOOLEAN) AS show_invoice_qr, s.template_content_scope, "
    "s.default_payment_terms_days, s.default_invoice_template_id, s.default_quote_template_id, "
    "s.default_receipt_template_id, s.default_credit_note_template_id, "
    "CAST(s.default_show_line_discount AS BOOLEAN) AS default_show_line_discount, "
    "CAST(s.default_show_document_discount AS BOOLEAN) AS default_show_document_discount, "
    "CAST(s.default_show_shipping AS BOOLEAN) AS default_show_shipping, "
    "CAST(s.default_show_tax AS BOOLEAN) AS default_show_tax, "
    "CAST(s.default_show_signature AS BOOLEAN) AS default_show_signature, s.default_document_discount_type, "
    "s.default_shipping_minor, s.default_rounding_minor, s.default_chop_style, s.custom_fields_json, c.revision "
    "FROM companies c JOIN company_settings s ON s.company_id = c.id WHERE c.id = ? AND c.deleted_at IS NULL";

constexpr std::array<std::string_view, 11> unsafe_rich_text = {
    "<script", "<iframe", "<object", "<embed", "<form", "javascript:", "data:text/html",
    " onload=", " onclick=", " onerror=", "@import"};

}  // namespace

Result<std::optional<std::string>> validate_rich_text(std::string_view field, std::optional<std::string> value,
                                                      std::size_t limit) {
  auto text = validation::optional_text(field, std::move(value), limit);
  if (!text || !*text) return text;
  std::string lowered = **text;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (auto unsafe : unsafe_rich_text)
    if (lowered.find(unsafe) != std::string::npos)
      return fail(AppError::validation(field, "Rich text contains an unsupported or unsafe element."));
  return text;
}

Result<std::optional<std::string>> validate_company_image_data_url(std::string_view field,
                                                                   std::optional<std::string> value) {
  auto text = validation::optional_text(field, std::move(value), 2'000'000);
  if (!text || !*text) return text;
  for (std::string_view prefix : {"data:image/png;base64,", "data:image/jpeg;base64,", "data:image/webp;base64,"})
    if ((*text)->starts_with(prefix)) return text;
  return fail(AppError::validation(field, "Use a PNG, JPEG, or WebP image."));
}

Result<CompanyProfile> load_company_profile(db::Pool& pool, std::string_view company_id) {
  auto id = validation::required_text("companyId", company_id, 64);
  if (!id) return fail(id.error());
  auto conn = pool.acquire();
  if (!conn) return fail(conn.error());
  auto row = db::query_optional<ProfileRow>(**conn, profile_sql, *id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found());
  ProfileRow& stored = **row;
  CompanyProfile profile;
  static_cast<CompanyProfileContent&>(profile) = std::move(stored);
  profile.id = std::move(stored.id);
  // The extra fields are read leniently: a stored list that cannot be read
  // is the empty list.
  using CustomFields = std::vector<CompanyCustomField>;
  profile.custom_fields = json::read_text<CustomFields>(stored.custom_fields_json).value_or(CustomFields{});
  profile.revision = stored.revision;
  return profile;
}

Result<CompanyProfile> update_company_profile(db::Pool& pool, UpdateCompanyProfileInput in) {
  using validation::optional_text;
  using validation::required_text;
  auto company_id = required_text("companyId", in.company_id, 64);
  if (!company_id) return fail(company_id.error());
  auto name = required_text("name", in.name, 160);
  if (!name) return fail(name.error());
  auto currency_text = required_text("currencyCode", in.currency_code, 3);
  if (!currency_text) return fail(currency_text.error());
  auto currency = validation::normalize_currency_code(*currency_text);
  if (!currency) return fail(currency.error());
  if (in.fiscal_year_start_month < 1 || in.fiscal_year_start_month > 12)
    return fail(AppError::validation("fiscalYearStartMonth", "Choose a month from 1 to 12."));
  if (in.default_payment_terms_days < 0 || in.default_payment_terms_days > 3650)
    return fail(AppError::validation("defaultPaymentTermsDays", "Payment terms must be between 0 and 3650 days."));
  auto locale = required_text("locale", in.locale, 35);
  if (!locale) return fail(locale.error());

  // Optional texts and rich texts, in the order they are checked.
  enum class Kind { Plain, Rich, Image };
  struct Check {
    Kind kind;
    const char* field;
    std::optional<std::string>* value;
    std::size_t limit;
  };
  const Check checks[] = {
      {Kind::Plain, "registrationNumber", &in.registration_number, 80},
      {Kind::Plain, "taxNumber", &in.tax_number, 80},
      {Kind::Plain, "businessAddress", &in.business_address, 1000},
      {Kind::Rich, "businessAddressHtml", &in.business_address_html, 16000},
      {Kind::Plain, "phone", &in.phone, 50},
      {Kind::Plain, "email", &in.email, 254},
      {Kind::Plain, "website", &in.website, 500},
      {Kind::Plain, "invoiceFooter", &in.invoice_footer, 4000},
      {Kind::Rich, "invoiceFooterHtml", &in.invoice_footer_html, 16000},
      {Kind::Plain, "termsAndConditions", &in.terms_and_conditions, 8000},
      {Kind::Rich, "termsAndConditionsHtml", &in.terms_and_conditions_html, 32000},
      {Kind::Plain, "bankDetails", &in.bank_details, 4000},
      {Kind::Rich, "bankDetailsHtml", &in.bank_details_html, 16000},
      {Kind::Image, "signatureDataUrl", &in.signature_data_url, 0},
      {Kind::Image, "companyChopDataUrl", &in.company_chop_data_url, 0},
  };
  for (const auto& c : checks) {
    auto checked = c.kind == Kind::Plain  ? optional_text(c.field, std::move(*c.value), c.limit)
                   : c.kind == Kind::Rich ? validate_rich_text(c.field, std::move(*c.value), c.limit)
                                          : validate_company_image_data_url(c.field, std::move(*c.value));
    if (!checked) return fail(checked.error());
    *c.value = std::move(*checked);
  }

  auto scope = required_text("templateContentScope", in.template_content_scope, 20);
  if (!scope) return fail(scope.error());
  if (*scope != "new_only" && *scope != "all_templates")
    return fail(AppError::validation("templateContentScope", "Choose new templates only or all templates."));

  std::optional<std::string>* template_choices[] = {&in.default_invoice_template_id, &in.default_quote_template_id,
                                                    &in.default_receipt_template_id,
                                                    &in.default_credit_note_template_id};
  static constexpr const char* template_fields[] = {"defaultInvoiceTemplateId", "defaultQuoteTemplateId",
                                                    "defaultReceiptTemplateId", "defaultCreditNoteTemplateId"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto checked = optional_text(template_fields[i], std::move(*template_choices[i]), 160);
    if (!checked) return fail(checked.error());
    *template_choices[i] = std::move(*checked);
  }

  auto discount_type = required_text("defaultDocumentDiscountType", in.default_document_discount_type, 16);
  if (!discount_type) return fail(discount_type.error());
  if (*discount_type != "none" && *discount_type != "fixed" && *discount_type != "percentage")
    return fail(AppError::validation("defaultDocumentDiscountType", "Choose no discount, fixed amount, or percentage."));
  if (in.default_shipping_minor < 0 || in.default_shipping_minor > 9'000'000'000'000)
    return fail(AppError::validation("defaultShippingMinor",
                                     "Default shipping or charges must be a valid non-negative amount."));
  if (in.default_rounding_minor < -100'000'000 || in.default_rounding_minor > 100'000'000)
    return fail(
        AppError::validation("defaultRoundingMinor", "Default rounding adjustment is outside the supported range."));
  auto chop = required_text("defaultChopStyle", in.default_chop_style, 16);
  if (!chop) return fail(chop.error());
  static constexpr std::array<std::string_view, 6> chop_styles = {"none",    "classic", "round",
                                                                  "minimal", "bold",    "company"};
  if (std::find(chop_styles.begin(), chop_styles.end(), *chop) == chop_styles.end())
    return fail(AppError::validation("defaultChopStyle", "Choose a supported chop design."));
  if (*chop == "company" && !in.company_chop_data_url)
    return fail(AppError::validation("defaultChopStyle", "Upload a company chop before selecting Company Chop."));
  auto logo = validate_company_image_data_url("logo", std::move(in.logo_data_url));
  if (!logo) return fail(logo.error());

  if (in.custom_fields.size() > 20)
    return fail(AppError::validation("customFields", "Add no more than 20 custom company fields."));
  std::vector<CompanyCustomField> custom_fields;
  for (const auto& f : in.custom_fields) {
    auto label = required_text("customFieldLabel", f.label, 80);
    if (!label) return fail(label.error());
    auto value = required_text("customFieldValue", f.value, 500);
    if (!value) return fail(value.error());
    custom_fields.push_back({std::move(*label), std::move(*value)});
  }
  const std::string custom_fields_json = json::write_text(custom_fields);

  {
    auto conn = pool.acquire();
    if (!conn) return fail(conn.error());
    auto tx = db::Transaction::begin(**conn);
    if (!tx) return fail(tx.error());

    // A built-in design is accepted by its prefix; anything else must be
    // one of the company's own live templates of that kind.
    struct Kind {
      const char* document_type;
      std::string_view own_prefix;
    };
    static constexpr Kind kinds[] = {{"invoice", ""}, {"quote", "quote:"}, {"receipt", "receipt:"},
                                     {"credit_note", "credit:"}};
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& choice = *template_choices[i];
      if (!choice) continue;
      if (choice->starts_with("builtin:")) continue;
      if (!kinds[i].own_prefix.empty() && choice->starts_with(kinds[i].own_prefix)) continue;
      auto exists = db::query_value<bool>(
          **conn,
          "SELECT EXISTS(SELECT 1 FROM invoice_templates WHERE id = ? AND company_id = ? AND document_type = ? "
          "AND deleted_at IS NULL)",
          *choice, *company_id, kinds[i].document_type);
      if (!exists) return fail(exists.error());
      if (!exists->value_or(false)) return fail(AppError::not_found());
    }

    auto changed = db::execute(
        **conn,
        "UPDATE companies SET name = ?, logo_path = ?, registration_number = ?, tax_number = ?, "
        "business_address = ?, business_address_html = ?, phone = ?, email = ?, website = ?, currency_code = ?, "
        "locale = ?, fiscal_year_start_month = ?, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
        "WHERE id = ? AND revision = ? AND deleted_at IS NULL",
        *name, *logo, in.registration_number, in.tax_number, in.business_address, in.business_address_html, in.phone,
        in.email, in.website, *currency, *locale, in.fiscal_year_start_month, *company_id, in.revision);
    if (!changed) return fail(changed.error());
    if (*changed != 1) return fail(AppError::conflict());

    if (auto r = db::execute(
            **conn,
            "UPDATE company_settings SET invoice_footer = ?, invoice_footer_html = ?, terms_and_conditions = ?, "
            "terms_and_conditions_html = ?, bank_details = ?, bank_details_html = ?, signature_data_url = ?, "
            "company_chop_data_url = ?, show_invoice_qr = ?, template_content_scope = ?, "
            "default_payment_terms_days = ?, default_invoice_template_id = ?, default_quote_template_id = ?, "
            "default_receipt_template_id = ?, default_credit_note_template_id = ?, default_show_line_discount = ?, "
            "default_show_document_discount = ?, default_show_shipping = ?, default_show_tax = ?, "
            "default_show_signature = ?, default_document_discount_type = ?, default_shipping_minor = ?, "
            "default_rounding_minor = ?, default_chop_style = ?, custom_fields_json = ?, "
            "updated_at = CURRENT_TIMESTAMP WHERE company_id = ?",
            in.invoice_footer, in.invoice_footer_html, in.terms_and_conditions, in.terms_and_conditions_html,
            in.bank_details, in.bank_details_html, in.signature_data_url, in.company_chop_data_url,
            in.show_invoice_qr, *scope, in.default_payment_terms_days, in.default_invoice_template_id,
            in.default_quote_template_id, in.default_receipt_template_id, in.default_credit_note_template_id,
            in.default_show_line_discount, in.default_show_document_discount, in.default_show_shipping,
            in.default_show_tax, in.default_show_signature, *discount_type, in.default_shipping_minor,
            in.default_rounding_minor, *chop, custom_fields_json, *company_id);
        !r)
      return fail(r.error());
    if (auto s = financial_common::insert_audit_log(**conn, *company_id, "company", *company_id, "updated",
                                                    "Company profile updated");
        !s)
      return fail(s.error());
    if (auto s = tx->commit(); !s) return fail(s.error());
  }
  return load_company_profile(pool, *company_id);
}

}  // namespace tallowen::companies
