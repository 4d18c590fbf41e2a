#pragma once
// Companies: creation, the company profile, number sequences and the active
// company. Each use case first runs its input through its pure checks (the
// validate_* functions below, in validation.cpp: no database), then reads
// and stores.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "application/bootstrap/payload.hpp"
#include "application/catalog/catalog.hpp"
#include "application/financial_common/document_numbers.hpp"
#include "domain/invoice/calculator.hpp"
#include "domain/printing/chop_style.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::companies {

using fields::field;

// The rules of the company's own texts, the same at creation and in the
// profile.
inline constexpr fields::FieldRule company_name_rule = fields::single_line(160);
inline constexpr fields::FieldRule registration_number_rule = fields::single_line(80);
inline constexpr fields::FieldRule locale_rule = fields::single_line(35);
// A default template: a built-in design's id or one of the company's own.
inline constexpr fields::FieldRule template_choice_rule = fields::single_line(160);
// A choice among a few fixed words (content scope, discount type, chop style).
inline constexpr fields::FieldRule choice_rule(std::size_t max) { return fields::single_line(max); }

// Which templates a change of the company's document texts reaches.
enum class TemplateContentScope { NewOnly, AllTemplates };

}  // namespace tallowen::companies

template <>
struct tallowen::fields::EnumTexts<tallowen::companies::TemplateContentScope> {
  using S = tallowen::companies::TemplateContentScope;
  static constexpr std::array<std::pair<std::string_view, S>, 2> values = {
      {{"new_only", S::NewOnly}, {"all_templates", S::AllTemplates}}};
};

namespace tallowen::companies {

struct CreateDefaultTaxInput {
  std::string name;
  std::int64_t rate_basis_points = 0;
  std::string calculation_type;
  using T = CreateDefaultTaxInput;
  static constexpr std::string_view record_name = "CreateDefaultTaxInput";
  static constexpr auto fields =
      std::make_tuple(field("name", &T::name).as(catalog::lookup_name_rule), field("rate_basis_points", &T::rate_basis_points),
                      field("calculation_type", &T::calculation_type).texts_of<invoice::TaxCalculationType>());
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
  using I = CreateCompanyInput;
  static constexpr std::string_view record_name = "CreateCompanyInput";
  static constexpr auto fields = std::make_tuple(
      field("name", &I::name).as(company_name_rule), field("logo_data_url", &I::logo_data_url).as(fields::image()),
      field("registration_number", &I::registration_number).as(registration_number_rule),
      field("tax_number", &I::tax_number).as(fields::tax_number_rule), field("email", &I::email).as(fields::email_rule),
      field("phone", &I::phone).as(fields::phone_rule), field("address", &I::address).as(fields::address_rule),
      field("currency_code", &I::currency_code).as(fields::currency_code_rule),
      field("locale", &I::locale).as(locale_rule),
      field("default_invoice_template_id", &I::default_invoice_template_id).as(template_choice_rule),
      field("default_quote_template_id", &I::default_quote_template_id).as(template_choice_rule),
      field("default_receipt_template_id", &I::default_receipt_template_id).as(template_choice_rule),
      field("default_credit_note_template_id", &I::default_credit_note_template_id).as(template_choice_rule),
      field("default_show_line_discount", &I::default_show_line_discount),
      field("default_show_document_discount", &I::default_show_document_discount),
      field("default_show_shipping", &I::default_show_shipping), field("default_show_tax", &I::default_show_tax),
      field("default_rounding_minor", &I::default_rounding_minor), field("default_tax", &I::default_tax));
};

// The checks of company_create, in this order, each field by the rule
// declared beside it: the name, the currency code (its length, then its
// three letters), the locale, the logo, the registration and tax numbers,
// the e-mail address (its length, then its form), the phone and the
// address; the four built-in template choices, each whole before the next
// (blank takes the default design); the rounding adjustment (-100,000,000
// to 100,000,000); and, when documents show tax, the default tax (its
// name's rule on defaultTaxName, the rate, exclusive or inclusive). Answers the
// input cleaned, with every default filled in (show flags true, rounding 0,
// no tax when tax is not shown).
Result<CreateCompanyInput> validate_new_company(CreateCompanyInput input);

Result<bootstrap::BootstrapPayload> create_company(db::Pool& pool, CreateCompanyInput input);

// --- profile ---

struct CompanyCustomField {
  std::string label;
  std::string value;
  static constexpr std::string_view record_name = "CompanyCustomField";
  static constexpr auto fields =
      std::make_tuple(field("label", &CompanyCustomField::label).as(fields::single_line(80)),
                      // A value may run over several lines (an address, bank details).
                      field("value", &CompanyCustomField::value).as(fields::multi_line(500)));
};

// What the company prints and what its new documents start from: the
// profile without its identity, extra fields and revision, shared by the
// profile, its stored row and its update. The names are the columns of
// companies and company_settings.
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

  using C = CompanyProfileContent;
  static constexpr auto fields = std::make_tuple(
      field("name", &C::name).as(company_name_rule), field("logo_path", &C::logo_data_url).key("logoDataUrl"),
      field("registration_number", &C::registration_number).as(registration_number_rule),
      field("tax_number", &C::tax_number).as(fields::tax_number_rule),
      field("business_address", &C::business_address).as(fields::address_rule),
      field("business_address_html", &C::business_address_html).as(fields::rich_text(16000)),
      field("phone", &C::phone).as(fields::phone_rule), field("email", &C::email).as(fields::email_rule),
      field("website", &C::website).as(fields::single_line(500)),
      field("currency_code", &C::currency_code).as(fields::currency_code_rule),
      field("locale", &C::locale).as(locale_rule), field("fiscal_year_start_month", &C::fiscal_year_start_month),
      field("invoice_footer", &C::invoice_footer).as(fields::multi_line(4000)),
      field("invoice_footer_html", &C::invoice_footer_html).as(fields::rich_text(16000)),
      field("terms_and_conditions", &C::terms_and_conditions).as(fields::multi_line(8000)),
      field("terms_and_conditions_html", &C::terms_and_conditions_html).as(fields::rich_text(32000)),
      field("bank_details", &C::bank_details).as(fields::multi_line(4000)),
      field("bank_details_html", &C::bank_details_html).as(fields::rich_text(16000)),
      field("signature_data_url", &C::signature_data_url).as(fields::image()),
      field("company_chop_data_url", &C::company_chop_data_url).as(fields::image()),
      field("show_invoice_qr", &C::show_invoice_qr),
      field("template_content_scope", &C::template_content_scope).as(choice_rule(20)).texts_of<TemplateContentScope>(),
      field("default_payment_terms_days", &C::default_payment_terms_days),
      field("default_invoice_template_id", &C::default_invoice_template_id).as(template_choice_rule),
      field("default_quote_template_id", &C::default_quote_template_id).as(template_choice_rule),
      field("default_receipt_template_id", &C::default_receipt_template_id).as(template_choice_rule),
      field("default_credit_note_template_id", &C::default_credit_note_template_id).as(template_choice_rule),
      field("default_show_line_discount", &C::default_show_line_discount),
      field("default_show_document_discount", &C::default_show_document_discount),
      field("default_show_shipping", &C::default_show_shipping), field("default_show_tax", &C::default_show_tax),
      field("default_show_signature", &C::default_show_signature),
      field("default_document_discount_type", &C::default_document_discount_type)
          .as(choice_rule(16))
          .texts_of<invoice::DiscountType>(),
      field("default_shipping_minor", &C::default_shipping_minor),
      field("default_rounding_minor", &C::default_rounding_minor),
      field("default_chop_style", &C::default_chop_style).as(choice_rule(16)).texts_of<printing::ChopStyle>());
};

struct CompanyProfile : CompanyProfileContent {
  std::string id;
  std::vector<CompanyCustomField> custom_fields;
  std::int64_t revision = 0;

  using P = CompanyProfile;
  static constexpr auto fields =
      std::tuple_cat(std::make_tuple(field("id", &P::id)), CompanyProfileContent::fields,
                     std::make_tuple(field("custom_fields", &P::custom_fields), field("revision", &P::revision)));
};

// The most extra fields a company keeps (a count, which no field rule says).
inline constexpr std::size_t max_company_custom_fields = 20;

struct UpdateCompanyProfileInput : CompanyProfileContent {
  std::string company_id;
  std::int64_t revision = 0;
  std::vector<CompanyCustomField> custom_fields;

  using I = UpdateCompanyProfileInput;
  static constexpr std::string_view record_name = "UpdateCompanyProfileInput";
  static constexpr auto fields =
      std::tuple_cat(std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                                     field("revision", &I::revision)),
                     CompanyProfileContent::fields, std::make_tuple(field("custom_fields", &I::custom_fields)));
};

// A company id as a command gives it: trimmed, 1 to 64 characters, one line.
Result<std::string> validate_company_id(std::string_view company_id);

// The checks of company_profile_update, in this order, each field by the
// rule declared beside it: companyId, the name, the currency code (its
// length, then its letters), the fiscal month and payment terms' ranges,
// the locale, the registration and tax numbers, the address and its HTML,
// the phone, the e-mail address (its length, then its form), the website,
// the footer, terms and bank details with their HTML, the signature and
// chop images, the content scope, the four template choices, the discount
// type, the shipping and rounding amounts, the chop style, the logo (its
// image checked here, refused on "logo"), and last the number of extra
// fields and their rules (labels refused on customFieldLabel, values on
// customFieldValue). Answers the
// input cleaned: texts trimmed, blank optional texts absent, the currency
// code upper-cased. Whether a chosen template exists is checked when
// storing.
Result<UpdateCompanyProfileInput> validate_profile_update(UpdateCompanyProfileInput input);

Result<CompanyProfile> load_company_profile(db::Pool& pool, std::string_view company_id);
Result<CompanyProfile> update_company_profile(db::Pool& pool, UpdateCompanyProfileInput input);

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
      field("id", &R::id), field("document_type", &R::document_type).texts_of<financial_common::NumberedDocument>(),
      field("prefix", &R::prefix),
      field("suffix", &R::suffix), field("padding", &R::padding), field("next_value", &R::next_value),
      field("randomize_value", &R::randomize_value), field("reset_yearly", &R::reset_yearly),
      field("current_year", &R::current_year), field("revision", &R::revision));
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
  // The fields checked one by one by their rules; the suffix, which may be
  // blank, is checked with the numbers in one sentence.
  static constexpr auto ruled_fields = std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                                                       field("sequence_id", &I::sequence_id).as(fields::id()),
                                                       field("prefix", &I::prefix).as(fields::single_line(40)));
  static constexpr auto fields = std::tuple_cat(
      ruled_fields,
      std::make_tuple(field("suffix", &I::suffix).as(fields::single_line(40)), field("padding", &I::padding),
                      field("next_value", &I::next_value), field("randomize_value", &I::randomize_value),
                      field("reset_yearly", &I::reset_yearly), field("revision", &I::revision)));
};

// The checks of company_number_sequence_update: the rules declared beside
// the company and sequence ids and the prefix, then padding 1 to 12, next
// value 1 to 999,999,999 and a suffix (which may be blank) of at most 40
// characters, all three in one sentence on numberSequence. Answers the input
// with its texts trimmed.
Result<UpdateNumberSequenceInput> validate_sequence_update(UpdateNumberSequenceInput input);

Result<std::vector<NumberSequenceRecord>> list_number_sequences(db::Pool& pool, std::string_view company_id);
Result<NumberSequenceRecord> update_number_sequence(db::Pool& pool, UpdateNumberSequenceInput input);

// --- active company ---

Result<bootstrap::BootstrapPayload> set_active_company(db::Pool& pool, std::string_view company_id);

}  // namespace tallowen::companies
