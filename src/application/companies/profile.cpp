/*
 * Reads and updates a company's profile, which is spread over the companies and company_settings
 * tables. Loading and updating share one reader, which turns a joined row into the profile and
 * decodes the custom fields from JSON. An update validates its input, checks the chosen templates,
 * writes both tables and an audit entry, then rereads the profile, all in one transaction. The
 * revision kept on the companies row guards both tables, so that row has to be written first.
 */
#include "application/companies/companies.hpp"
#include "application/financial_common/audit_log.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::companies {

namespace {

// The stored profile: the content, with the extra fields as stored JSON.
struct ProfileRow : CompanyProfileContent {
  std::string id;
  // Kept as raw text here and parsed in read_profile, because the profile itself holds a list
  // rather than a string.
  std::string custom_fields_json;
  std::int64_t revision = 0;
  using R = ProfileRow;
  // The row's field list is the inherited content fields with this struct's own three added around
  // them, so a field added to CompanyProfileContent::fields joins this mapping too and needs a
  // matching column in profile_sql.
  static constexpr auto fields = std::tuple_cat(
      std::make_tuple(db::field("id", &R::id)), CompanyProfileContent::fields,
      std::make_tuple(db::field("custom_fields_json", &R::custom_fields_json), db::field("revision", &R::revision)));
};

// Columns that are cast get an alias equal to their plain name, so they still carry the name the
// field mapping uses. The join is an inner one: both a deleted company and one without a settings
// row give no row.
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

// The live company's profile, on the caller's connection.
Result<CompanyProfile> read_profile(db::Connection& conn, const std::string& id) {
  auto row = TRY(db::query_optional<ProfileRow>(conn, profile_sql, id));
  if (!row) return fail(AppError::not_found());
  ProfileRow& stored = *row;
  CompanyProfile profile;
  // Assigning through the base reference moves just the CompanyProfileContent part. The id,
  // custom_fields_json and revision belong to ProfileRow itself, so they are still intact in
  // stored and are taken over one by one below.
  static_cast<CompanyProfileContent&>(profile) = std::move(stored);
  profile.id = std::move(stored.id);
  // The extra fields are read leniently: a stored list that cannot be read
  // is the empty list.
  using CustomFields = std::vector<CompanyCustomField>;
  profile.custom_fields = json::read_text<CustomFields>(stored.custom_fields_json).value_or(CustomFields{});
  profile.revision = stored.revision;
  return profile;
}

}  // namespace

Result<CompanyProfile> load_company_profile(db::Pool& pool, std::string_view company_id) {
  const std::string id = TRY(validate_company_id(company_id));
  auto conn = TRY(pool.acquire());
  // One SELECT reads both tables, so no transaction is opened here to keep them consistent with
  // each other.
  return read_profile(*conn, id);
}

Result<CompanyProfile> update_company_profile(db::Pool& pool, UpdateCompanyProfileInput input) {
  const UpdateCompanyProfileInput in = TRY(validate_profile_update(std::move(input)));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));

  // A built-in design is accepted by its prefix; anything else must be
  // one of the company's own live templates of that kind.
  struct Choice {
    // A reference into the validated input, not a copy, so a Choice must not outlive in.
    const std::optional<std::string>& id;
    const char* document_type;
    std::string_view own_prefix;
  };
  // The invoice entry has no prefix of its own, so an invoice template is either a built-in design
  // or a stored one. A receipt id such as "receipt:classic" passes by prefix, while
  // "quote:classic" in the receipt slot goes on to the database lookup as a receipt template.
  const Choice choices[] = {{in.default_invoice_template_id, "invoice", ""},
                            {in.default_quote_template_id, "quote", "quote:"},
                            {in.default_receipt_template_id, "receipt", "receipt:"},
                            {in.default_credit_note_template_id, "credit_note", "credit:"}};
  for (const auto& choice : choices) {
    if (!choice.id || choice.id->starts_with("builtin:")) continue;
    // The empty check is needed because every string starts with the empty string; without it, any
    // invoice template id would be accepted unchecked.
    if (!choice.own_prefix.empty() && choice.id->starts_with(choice.own_prefix)) continue;
    const auto exists = TRY(db::query_value<bool>(
        *conn,
        "SELECT EXISTS(SELECT 1 FROM invoice_templates WHERE id = ? AND company_id = ? AND document_type = ? "
        "AND deleted_at IS NULL)",
        *choice.id, in.company_id, choice.document_type));
    // A template of another company, of another document type or already deleted counts as not
    // found, and the update stops before anything is written.
    if (!exists.value_or(false)) return fail(AppError::not_found());
  }

  const auto changed = TRY(db::execute(
      *conn,
      "UPDATE companies SET name = ?, logo_path = ?, registration_number = ?, tax_number = ?, "
      "business_address = ?, business_address_html = ?, phone = ?, email = ?, website = ?, currency_code = ?, "
      "locale = ?, fiscal_year_start_month = ?, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
      "WHERE id = ? AND revision = ? AND deleted_at IS NULL",
      in.name, in.logo_data_url, in.registration_number, in.tax_number, in.business_address,
      in.business_address_html, in.phone, in.email, in.website, in.currency_code, in.locale,
      in.fiscal_year_start_month, in.company_id, in.revision));
  // Zero changed rows means a stale revision, a deleted company or an unknown id, and all of them
  // answer conflict. Returning here also protects the settings, whose own update below carries no
  // revision condition.
  if (changed != 1) return fail(AppError::conflict());

  // The row count is not looked at here. If the settings row were absent, the read_profile call
  // below would find nothing through its join and return not found before the commit.
  TRY(db::execute(
      *conn,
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
      in.bank_details, in.bank_details_html, in.signature_data_url, in.company_chop_data_url, in.show_invoice_qr,
      in.template_content_scope, in.default_payment_terms_days, in.default_invoice_template_id,
      in.default_quote_template_id, in.default_receipt_template_id, in.default_credit_note_template_id,
      in.default_show_line_discount, in.default_show_document_discount, in.default_show_shipping,
      in.default_show_tax, in.default_show_signature, in.default_document_discount_type, in.default_shipping_minor,
      in.default_rounding_minor, in.default_chop_style, json::write_text(in.custom_fields), in.company_id));
  TRY(financial_common::insert_audit_log(*conn, in.company_id, "company", in.company_id, "updated",
                                         "Company profile updated"));
  // The answer is what this transaction wrote, whatever commits after it.
  auto saved = TRY(read_profile(*conn, in.company_id));
  TRY(tx.commit());
  return saved;
}

}  // namespace tallowen::companies
