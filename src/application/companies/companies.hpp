#pragma once
// Companies: creation, the company profile, number sequences and the active
// company.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/bootstrap/payload.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::companies {

using fields::defaulted;
using fields::optional;
using fields::out;
using fields::required;

struct CreateDefaultTaxInput {
  std::string name;
  std::int64_t rate_basis_points = 0;
  std::string calculation_type;
  static constexpr std::string_view record_name = "CreateDefaultTaxInput";
  static constexpr auto input_fields =
      std::make_tuple(required("name", &CreateDefaultTaxInput::name),
                      required("rateBasisPoints", &CreateDefaultTaxInput::rate_basis_points),
                      required("calculationType", &CreateDefaultTaxInput::calculation_type));
};

struct CreateCompanyInput {
  std::string name;
  std::optional<std::string> logo_data_url;
  std::optional<std::string> registration_number;
  std::optional<std::string> tax_number;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  std::string currency_code;
  std::string locale;
  std::optional<std::string> default_invoice_template_id;
  std::optional<std::string> default_quote_template_id;
  std::optional<std::string> default_receipt_template_id;
  std::optional<std::string> default_credit_note_template_id;
  std::optional<bool> default_show_line_discount;
  std::optional<bool> default_show_document_discount;
  std::optional<bool> default_show_shipping;
  std::optional<bool> default_show_tax;
  std::optional<std::int64_t> default_rounding_minor;
  std::optional<CreateDefaultTaxInput> default_tax;
  static constexpr std::string_view record_name = "CreateCompanyInput";
  static constexpr auto input_fields = std::make_tuple(
      required("name", &CreateCompanyInput::name), optional("logoDataUrl", &CreateCompanyInput::logo_data_url),
      optional("registrationNumber", &CreateCompanyInput::registration_number),
      optional("taxNumber", &CreateCompanyInput::tax_number), optional("email", &CreateCompanyInput::email),
      optional("phone", &CreateCompanyInput::phone), optional("address", &CreateCompanyInput::address),
      required("currencyCode", &CreateCompanyInput::currency_code), required("locale", &CreateCompanyInput::locale),
      optional("defaultInvoiceTemplateId", &CreateCompanyInput::default_invoice_template_id),
      optional("defaultQuoteTemplateId", &CreateCompanyInput::default_quote_template_id),
      optional("defaultReceiptTemplateId", &CreateCompanyInput::default_receipt_template_id),
      optional("defaultCreditNoteTemplateId", &CreateCompanyInput::default_credit_note_template_id),
      optional("defaultShowLineDiscount", &CreateCompanyInput::default_show_line_discount),
      optional("defaultShowDocumentDiscount", &CreateCompanyInput::default_show_document_discount),
      optional("defaultShowShipping", &CreateCompanyInput::default_show_shipping),
      optional("defaultShowTax", &CreateCompanyInput::default_show_tax),
      optional("defaultRoundingMinor", &CreateCompanyInput::default_rounding_minor),
      optional("defaultTax", &CreateCompanyInput::default_tax));
};

Result<bootstrap::BootstrapPayload> create_company(db::Pool& pool, CreateCompanyInput input);

// --- profile ---

struct CompanyCustomField {
  std::string label;
  std::string value;
  static constexpr std::string_view record_name = "CompanyCustomField";
  static constexpr auto input_fields =
      std::make_tuple(required("label", &CompanyCustomField::label), required("value", &CompanyCustomField::value));
  static constexpr auto json_fields =
      std::make_tuple(out("label", &CompanyCustomField::label), out("value", &CompanyCustomField::value));
};

// What the company prints and what its new documents start from: the
// profile without its identity and revision, shared by the profile and its
// update.
struct CompanyProfileContent {
  std::string name;
  std::optional<std::string> logo_data_url;
  std::optional<std::string> registration_number;
  std::optional<std::string> tax_number;
  std::optional<std::string> business_address;
  std::optional<std::string> business_address_html;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> website;
  std::string currency_code;
  std::string locale;
  std::int64_t fiscal_year_start_month = 1;
  std::optional<std::string> invoice_footer;
  std::optional<std::string> invoice_footer_html;
  std::optional<std::string> terms_and_conditions;
  std::optional<std::string> terms_and_conditions_html;
  std::optional<std::string> bank_details;
  std::optional<std::string> bank_details_html;
  std::optional<std::string> signature_data_url;
  std::optional<std::string> company_chop_data_url;
  bool show_invoice_qr = false;
  std::string template_content_scope;
  std::int64_t default_payment_terms_days = 0;
  std::optional<std::string> default_invoice_template_id;
  std::optional<std::string> default_quote_template_id;
  std::optional<std::string> default_receipt_template_id;
  std::optional<std::string> default_credit_note_template_id;
  bool default_show_line_discount = false;
  bool default_show_document_discount = false;
  bool default_show_shipping = false;
  bool default_show_tax = false;
  bool default_show_signature = false;
  std::string default_document_discount_type;
  std::int64_t default_shipping_minor = 0;
  std::int64_t default_rounding_minor = 0;
  std::string default_chop_style;
  std::vector<CompanyCustomField> custom_fields;
};

struct CompanyProfile : CompanyProfileContent {
  std::string id;
  std::int64_t revision = 0;

  static constexpr auto json_fields = std::make_tuple(
      out("id", &CompanyProfile::id), out("name", &CompanyProfile::name),
      out("logoDataUrl", &CompanyProfile::logo_data_url),
      out("registrationNumber", &CompanyProfile::registration_number),
      out("taxNumber", &CompanyProfile::tax_number), out("businessAddress", &CompanyProfile::business_address),
      out("businessAddressHtml", &CompanyProfile::business_address_html), out("phone", &CompanyProfile::phone),
      out("email", &CompanyProfile::email), out("website", &CompanyProfile::website),
      out("currencyCode", &CompanyProfile::currency_code), out("locale", &CompanyProfile::locale),
      out("fiscalYearStartMonth", &CompanyProfile::fiscal_year_start_month),
      out("invoiceFooter", &CompanyProfile::invoice_footer),
      out("invoiceFooterHtml", &CompanyProfile::invoice_footer_html),
      out("termsAndConditions", &CompanyProfile::terms_and_conditions),
      out("termsAndConditionsHtml", &CompanyProfile::terms_and_conditions_html),
      out("bankDetails", &CompanyProfile::bank_details), out("bankDetailsHtml", &CompanyProfile::bank_details_html),
      out("signatureDataUrl", &CompanyProfile::signature_data_url),
      out("companyChopDataUrl", &CompanyProfile::company_chop_data_url),
      out("showInvoiceQr", &CompanyProfile::show_invoice_qr),
      out("templateContentScope", &CompanyProfile::template_content_scope),
      out("defaultPaymentTermsDays", &CompanyProfile::default_payment_terms_days),
      out("defaultInvoiceTemplateId", &CompanyProfile::default_invoice_template_id),
      out("defaultQuoteTemplateId", &CompanyProfile::default_quote_template_id),
      out("defaultReceiptTemplateId", &CompanyProfile::default_receipt_template_id),
      out("defaultCreditNoteTemplateId", &CompanyProfile::default_credit_note_template_id),
      out("defaultShowLineDiscount", &CompanyProfile::default_show_line_discount),
      out("defaultShowDocumentDiscount", &CompanyProfile::default_show_document_discount),
      out("defaultShowShipping", &CompanyProfile::default_show_shipping),
      out("defaultShowTax", &CompanyProfile::default_show_tax),
      out("defaultShowSignature", &CompanyProfile::default_show_signature),
      out("defaultDocumentDiscountType", &CompanyProfile::default_document_discount_type),
      out("defaultShippingMinor", &CompanyProfile::default_shipping_minor),
      out("defaultRoundingMinor", &CompanyProfile::default_rounding_minor),
      out("defaultChopStyle", &CompanyProfile::default_chop_style),
      out("customFields", &CompanyProfile::custom_fields), out("revision", &CompanyProfile::revision));
};

struct UpdateCompanyProfileInput : CompanyProfileContent {
  std::string company_id;
  std::int64_t revision = 0;

  using I = UpdateCompanyProfileInput;
  static constexpr std::string_view record_name = "UpdateCompanyProfileInput";
  static constexpr auto input_fields = std::make_tuple(
      required("companyId", &I::company_id), required("revision", &I::revision), required("name", &I::name),
      optional("logoDataUrl", &I::logo_data_url), optional("registrationNumber", &I::registration_number),
      optional("taxNumber", &I::tax_number), optional("businessAddress", &I::business_address),
      optional("businessAddressHtml", &I::business_address_html), optional("phone", &I::phone),
      optional("email", &I::email), optional("website", &I::website), required("currencyCode", &I::currency_code),
      required("locale", &I::locale), required("fiscalYearStartMonth", &I::fiscal_year_start_month),
      optional("invoiceFooter", &I::invoice_footer), optional("invoiceFooterHtml", &I::invoice_footer_html),
      optional("termsAndConditions", &I::terms_and_conditions),
      optional("termsAndConditionsHtml", &I::terms_and_conditions_html), optional("bankDetails", &I::bank_details),
      optional("bankDetailsHtml", &I::bank_details_html), optional("signatureDataUrl", &I::signature_data_url),
      optional("companyChopDataUrl", &I::company_chop_data_url), required("showInvoiceQr", &I::show_invoice_qr),
      required("templateContentScope", &I::template_content_scope),
      required("defaultPaymentTermsDays", &I::default_payment_terms_days),
      optional("defaultInvoiceTemplateId", &I::default_invoice_template_id),
      optional("defaultQuoteTemplateId", &I::default_quote_template_id),
      optional("defaultReceiptTemplateId", &I::default_receipt_template_id),
      optional("defaultCreditNoteTemplateId", &I::default_credit_note_template_id),
      required("defaultShowLineDiscount", &I::default_show_line_discount),
      required("defaultShowDocumentDiscount", &I::default_show_document_discount),
      required("defaultShowShipping", &I::default_show_shipping), required("defaultShowTax", &I::default_show_tax),
      required("defaultShowSignature", &I::default_show_signature),
      required("defaultDocumentDiscountType", &I::default_document_discount_type),
      required("defaultShippingMinor", &I::default_shipping_minor),
      required("defaultRoundingMinor", &I::default_rounding_minor),
      required("defaultChopStyle", &I::default_chop_style), required("customFields", &I::custom_fields));
};

Result<CompanyProfile> load_company_profile(db::Pool& pool, std::string_view company_id);
Result<CompanyProfile> update_company_profile(db::Pool& pool, UpdateCompanyProfileInput input);

// Absent, or the trimmed rich text; refused when it holds an unsafe element.
Result<std::optional<std::string>> validate_rich_text(std::string_view field, std::optional<std::string> value,
                                                      std::size_t limit);
// Absent, or the trimmed data URL of a PNG, JPEG or WebP image.
Result<std::optional<std::string>> validate_company_image_data_url(std::string_view field,
                                                                   std::optional<std::string> value);
// The stored list of extra fields; anything unreadable is the empty list.
std::vector<CompanyCustomField> parse_custom_fields(std::string_view json_text);

// --- number sequences ---

struct NumberSequenceRecord {
  std::string id;
  std::string document_type;
  std::string prefix;
  std::string suffix;
  std::int64_t padding = 0;
  std::int64_t next_value = 0;
  bool randomize_value = false;
  bool reset_yearly = false;
  std::optional<std::int64_t> current_year;
  std::int64_t revision = 0;
  using R = NumberSequenceRecord;
  static constexpr auto fields = std::make_tuple(
      db::field("id", &R::id), db::field("document_type", &R::document_type), db::field("prefix", &R::prefix),
      db::field("suffix", &R::suffix), db::field("padding", &R::padding), db::field("next_value", &R::next_value),
      db::field("randomize_value", &R::randomize_value), db::field("reset_yearly", &R::reset_yearly),
      db::field("current_year", &R::current_year), db::field("revision", &R::revision));
};

struct UpdateNumberSequenceInput {
  std::string company_id;
  std::string sequence_id;
  std::string prefix;
  std::string suffix;
  std::int64_t padding = 0;
  std::int64_t next_value = 0;
  bool randomize_value = false;
  bool reset_yearly = false;
  std::int64_t revision = 0;
  using I = UpdateNumberSequenceInput;
  static constexpr std::string_view record_name = "UpdateNumberSequenceInput";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto input_fields = std::make_tuple(
      required("companyId", &I::company_id), required("sequenceId", &I::sequence_id), required("prefix", &I::prefix),
      required("suffix", &I::suffix), required("padding", &I::padding), required("nextValue", &I::next_value),
      required("randomizeValue", &I::randomize_value), required("resetYearly", &I::reset_yearly),
      required("revision", &I::revision));
};

Result<std::vector<NumberSequenceRecord>> list_number_sequences(db::Pool& pool, std::string_view company_id);
Result<NumberSequenceRecord> update_number_sequence(db::Pool& pool, UpdateNumberSequenceInput input);

// --- active company ---

Result<bootstrap::BootstrapPayload> set_active_company(db::Pool& pool, std::string_view company_id);

}  // namespace tallowen::companies
