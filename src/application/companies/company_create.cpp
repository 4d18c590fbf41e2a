/*
 * Creates a company together with its starting records, and switches which company is active.
 * Creation validates the input, then in one transaction writes the company, its settings, an
 * optional default tax and its number sequences, and stores the new id as the active one. Both
 * functions build the bootstrap payload on their own connection before committing, so the answer
 * reflects their own writes, and a failed load returns before the commit.
 */
#include "application/companies/companies.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/preferences/preferences.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::companies {

Result<bootstrap::BootstrapPayload> create_company(db::Pool& pool, CreateCompanyInput input) {
  // Validation runs before a connection is taken, so refused input touches no database. It also
  // fills the unset template ids, show flags and rounding that the settings insert binds below.
  const CreateCompanyInput in = TRY(validate_new_company(std::move(input)));
  const std::string company_id = crypto::uuid_v7();
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  TRY(db::execute(*conn,
                  "INSERT INTO companies (id, name, logo_path, registration_number, tax_number, email, "
                  "phone, business_address, currency_code, locale, revision, created_at, updated_at) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                  company_id, in.name, in.logo_data_url, in.registration_number, in.tax_number, in.email, in.phone,
                  in.address, in.currency_code, in.locale));
  // The settings row must exist for each company: the profile query joins companies to
  // company_settings with an inner join, so a company without one would read as not found.
  TRY(db::execute(*conn,
                  "INSERT INTO company_settings (company_id, date_format, number_format, currency_format, "
                  "default_invoice_template_id, default_quote_template_id, default_receipt_template_id, "
                  "default_credit_note_template_id, default_show_line_discount, default_show_document_discount, "
                  "default_show_shipping, default_show_tax, default_rounding_minor, created_at, updated_at) "
                  "VALUES (?, 'dd MMM yyyy', '1,234.56', 'code', ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, "
                  "CURRENT_TIMESTAMP)",
                  company_id, in.default_invoice_template_id, in.default_quote_template_id,
                  in.default_receipt_template_id, in.default_credit_note_template_id, in.default_show_line_discount,
                  in.default_show_document_discount, in.default_show_shipping, in.default_show_tax,
                  in.default_rounding_minor));
  // Validation has already cleared default_tax when documents do not show tax, so with
  // default_show_tax false this block is skipped and no tax row is written.
  if (const auto& tax = in.default_tax) {
    const std::string tax_id = crypto::uuid_v7();
    TRY(db::execute(*conn,
                    "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, "
                    "tax_category, is_default, is_active, revision, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, 'standard', TRUE, TRUE, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                    tax_id, company_id, tax->name, tax->rate_basis_points, tax->calculation_type));
    TRY(financial_common::insert_audit_log(*conn, company_id, "tax", tax_id, "created",
                                           "Default tax created during onboarding"));
  }
  static constexpr std::pair<const char*, const char*> sequences[] = {
      {"invoice", "INV"}, {"quote", "QUO"}, {"credit_note", "CN"}, {"receipt", "REC"}};
  // Each document type gets its own row and its own counter, starting at 1 with padding 5 and a
  // yearly reset. The unset suffix and current_year are left to the table.
  for (const auto& [type, prefix] : sequences) {
    TRY(db::execute(*conn,
                    "INSERT INTO company_number_sequences (id, company_id, document_type, prefix, padding, "
                    "next_value, reset_yearly, revision, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, 5, 1, TRUE, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                    crypto::uuid_v7(), company_id, type, prefix));
  }
  TRY(preferences::upsert_app_setting(*conn, "active_company_id", company_id));
  TRY(financial_common::insert_audit_log(*conn, company_id, "company", company_id, "created",
                                         "Company profile created"));
  auto payload = TRY(bootstrap::load_bootstrap_payload(*conn));
  TRY(tx.commit());
  return payload;
}

Result<bootstrap::BootstrapPayload> set_active_company(db::Pool& pool, std::string_view company_id) {
  const std::string id = TRY(validate_company_id(company_id));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // The existence check comes before the setting is written, so an unknown company returns an
  // error and the previously active id stays in place.
  TRY(financial_common::ensure_company_exists(*conn, id));
  TRY(preferences::upsert_app_setting(*conn, "active_company_id", id));
  auto payload = TRY(bootstrap::load_bootstrap_payload(*conn));
  TRY(tx.commit());
  return payload;
}

}  // namespace tallowen::companies
