#include <array>

#include "application/companies/companies.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/preferences/preferences.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::companies {

namespace {

struct TemplateChoice {
  const char* field;
  std::array<std::string_view, 2> prefixes;
  const char* fallback;
};

// A built-in design chosen during first-time setup: blank takes the default;
// otherwise the id must begin with one of its kind's prefixes.
Result<std::string> builtin_template_choice(const TemplateChoice& choice, std::optional<std::string> value) {
  auto text = validation::optional_text(choice.field, std::move(value), 160);
  if (!text) return fail(text.error());
  std::string id = text->value_or(choice.fallback);
  for (auto prefix : choice.prefixes)
    if (!prefix.empty() && id.starts_with(prefix)) return id;
  return fail(AppError::validation(choice.field, "Choose a built-in template during first-time setup."));
}

constexpr std::int64_t rounding_limit = 100'000'000;

}  // namespace

Result<bootstrap::BootstrapPayload> create_company(db::Pool& pool, CreateCompanyInput input) {
  auto name = validation::required_text("name", input.name, 160);
  if (!name) return fail(name.error());
  auto currency_text = validation::required_text("currencyCode", input.currency_code, 3);
  if (!currency_text) return fail(currency_text.error());
  auto currency = validation::normalize_currency_code(*currency_text);
  if (!currency) return fail(currency.error());
  auto locale = validation::required_text("locale", input.locale, 35);
  if (!locale) return fail(locale.error());
  auto logo = validate_company_image_data_url("logoDataUrl", std::move(input.logo_data_url));
  if (!logo) return fail(logo.error());

  struct OptionalText {
    const char* field;
    std::optional<std::string>* value;
    std::size_t limit;
  };
  const OptionalText texts[] = {{"registrationNumber", &input.registration_number, 80},
                                {"taxNumber", &input.tax_number, 80},
                                {"email", &input.email, 254},
                                {"phone", &input.phone, 50},
                                {"address", &input.address, 1000}};
  for (const auto& t : texts) {
    auto checked = validation::optional_text(t.field, std::move(*t.value), t.limit);
    if (!checked) return fail(checked.error());
    *t.value = std::move(*checked);
  }

  static constexpr TemplateChoice choices[] = {
      {"defaultInvoiceTemplateId", {"builtin:", ""}, "builtin:default"},
      {"defaultQuoteTemplateId", {"builtin:", "quote:"}, "builtin:default"},
      {"defaultReceiptTemplateId", {"receipt:", ""}, "receipt:classic"},
      {"defaultCreditNoteTemplateId", {"credit:", ""}, "credit:classic"},
  };
  std::optional<std::string>* chosen[] = {&input.default_invoice_template_id, &input.default_quote_template_id,
                                          &input.default_receipt_template_id, &input.default_credit_note_template_id};
  std::array<std::string, 4> templates;
  for (std::size_t i = 0; i < 4; ++i) {
    auto id = builtin_template_choice(choices[i], std::move(*chosen[i]));
    if (!id) return fail(id.error());
    templates[i] = std::move(*id);
  }

  const bool show_line_discount = input.default_show_line_discount.value_or(true);
  const bool show_document_discount = input.default_show_document_discount.value_or(true);
  const bool show_shipping = input.default_show_shipping.value_or(true);
  const bool show_tax = input.default_show_tax.value_or(true);
  const std::int64_t rounding = input.default_rounding_minor.value_or(0);
  if (rounding < -rounding_limit || rounding > rounding_limit)
    return fail(AppError::validation("defaultRoundingMinor", "Default rounding adjustment is outside the supported range."));

  std::optional<CreateDefaultTaxInput> tax;
  if (show_tax && input.default_tax) {
    tax = std::move(input.default_tax);
    auto tax_name = validation::required_text("defaultTaxName", tax->name, 80);
    if (!tax_name) return fail(tax_name.error());
    tax->name = std::move(*tax_name);
    if (tax->rate_basis_points < 0 || tax->rate_basis_points > 100000)
      return fail(AppError::validation("defaultTaxRate", "Use a tax rate between 0% and 1000%."));
    if (tax->calculation_type != "exclusive" && tax->calculation_type != "inclusive")
      return fail(AppError::validation("defaultTaxCalculationType", "Choose exclusive or inclusive tax."));
  }

  const std::string company_id = crypto::uuid_v7();
  {
    auto conn = pool.acquire();
    if (!conn) return fail(conn.error());
    auto tx = db::Transaction::begin(**conn);
    if (!tx) return fail(tx.error());
    if (auto r = db::execute(**conn,
                             "INSERT INTO companies (id, name, logo_path, registration_number, tax_number, email, "
                             "phone, business_address, currency_code, locale, revision, created_at, updated_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                             company_id, *name, *logo, input.registration_number, input.tax_number, input.email,
                             input.phone, input.address, *currency, *locale);
        !r)
      return fail(r.error());
    if (auto r = db::execute(
            **conn,
            "INSERT INTO company_settings (company_id, date_format, number_format, currency_format, "
            "default_invoice_template_id, default_quote_template_id, default_receipt_template_id, "
            "default_credit_note_template_id, default_show_line_discount, default_show_document_discount, "
            "default_show_shipping, default_show_tax, default_rounding_minor, created_at, updated_at) "
            "VALUES (?, 'dd MMM yyyy', '1,234.56', 'code', ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, "
            "CURRENT_TIMESTAMP)",
            company_id, templates[0], templates[1], templates[2], templates[3], show_line_discount,
            show_document_discount, show_shipping, show_tax, rounding);
        !r)
      return fail(r.error());
    if (tax) {
      const std::string tax_id = crypto::uuid_v7();
      if (auto r = db::execute(**conn,
                               "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, "
                               "tax_category, is_default, is_active, revision, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, 'standard', TRUE, TRUE, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                               tax_id, company_id, tax->name, tax->rate_basis_points, tax->calculation_type);
          !r)
        return fail(r.error());
      if (auto s = financial_common::insert_audit_log(**conn, company_id, "tax", tax_id, "created",
                                                      "Default tax created during onboarding");
          !s)
        return fail(s.error());
    }
    static constexpr std::pair<const char*, const char*> sequences[] = {
        {"invoice", "INV"}, {"quote", "QUO"}, {"credit_note", "CN"}, {"receipt", "REC"}};
    for (const auto& [type, prefix] : sequences) {
      if (auto r = db::execute(**conn,
                               "INSERT INTO company_number_sequences (id, company_id, document_type, prefix, padding, "
                               "next_value, reset_yearly, revision, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, 5, 1, TRUE, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                               crypto::uuid_v7(), company_id, type, prefix);
          !r)
        return fail(r.error());
    }
    if (auto s = preferences::upsert_app_setting(**conn, "active_company_id", company_id); !s)
      return fail(s.error());
    if (auto s = financial_common::insert_audit_log(**conn, company_id, "company", company_id, "created",
                                                    "Company profile created");
        !s)
      return fail(s.error());
    if (auto s = tx->commit(); !s) return fail(s.error());
  }
  return bootstrap::load_bootstrap_payload(pool);
}

Result<bootstrap::BootstrapPayload> set_active_company(db::Pool& pool, std::string_view company_id) {
  auto id = validation::required_text("companyId", company_id, 64);
  if (!id) return fail(id.error());
  {
    auto conn = pool.acquire();
    if (!conn) return fail(conn.error());
    TRY(financial_common::ensure_company_exists(**conn, *id));
    if (auto s = preferences::upsert_app_setting(**conn, "active_company_id", *id); !s) return fail(s.error());
  }
  return bootstrap::load_bootstrap_payload(pool);
}

}  // namespace tallowen::companies
