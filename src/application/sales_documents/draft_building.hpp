#pragma once
// Draft building: a SaveDocumentDraftInput becomes a DocumentDraft in which
// every field is validated and normalised, the customer and company are
// copied as snapshots, the template is chosen and its HTML and CSS copied,
// every line's tax and item are resolved, the money is worked out by the
// invoice calculator and the identity (ids, verification code) is fixed.
// The draft writer stores a DocumentDraft without checking it again.
//
// Building only reads, on the connection the caller passes, before the
// caller opens its write transaction; it answers the draft or the first
// failure, in this order (fields and sentences as listed):
//  1-8  each text by the rule declared beside it: companyId (64);
//       issueDate, dueDate: entered dates (validate_entry_date); a due date
//       before the issue date "The due or expiry date cannot be before the
//       issue date." (dueDate); currencyCode: required_text (3), then three
//       ASCII letters, upper-cased ("Use a three-letter ISO currency
//       code."); customerReference (120); customerNotes, internalNotes
//       (4000), terms (8000): several lines; customerId, when present:
//       required_id; customerName (160), customerEmail (254), customerPhone
//       (50): single lines; customerAddress (1000): several lines;
//       customerTaxNumber (80);
//  9    neither customer id nor name: "Enter a customer name or choose a saved
//       customer." (customerName);
//  10   a new customer (no customerId) passes the customer field rules: the
//       name as a first name (customerName), the e-mail address
//       (customerEmail, lower-cased) and the phone (customerPhone, cleaned),
//       with the customer rules' sentences;
//  11   a saved customer must be a live, unarchived customer of the company
//       (not found), typed values replacing its saved ones in the snapshot;
//  12   the company with its settings (not found);
//  13   the template: the input's invoiceTemplateId when present (blank: no
//       template), else the company's default for the kind; optional_text
//       (160); a built-in design is taken as is; any other id must be a live
//       template of the company and kind (not found);
//  14   the installation identity becomes the origin device;
//  15   the company's active taxes;
//  16   every distinct itemId, as sent, must be a live item of the company
//       (not found);
//  17   each line in order, the rules declared beside its fields:
//       description (4000, several lines) required, subDescription (4000,
//       several lines), itemId (64), unit (80), taxId (64) optional;
//  18   a line's tax must be an active tax of the company (not found);
//  19   a line id sent twice: "Each line item can appear only once." (lines);
//  20   the calculator's own refusals, unchanged;
//  21   chop label trimmed, at most 40 characters ("Use a chop label up to
//       40 characters.", chopLabel);
//  22   chop style one of none, bold, round, classic, minimal, company
//       ("Choose a supported chop design."); "company" needs the company's
//       chop image ("Upload a company chop before selecting Company Chop.");
//  24   with id: required_id on id, and the revision is required
//       ("An existing draft requires its current revision.", revision); the
//       stored verification code is kept.
// A failing query is the database error. Nothing is ever written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/sales_documents/document_inputs.hpp"
#include "application/sales_documents/document_record.hpp"
#include "domain/invoice/calculator.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::sales_documents {

struct CustomerSnapshot {
  std::string name;
  std::optional<std::string> tax_number;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> address;

  using S = CustomerSnapshot;
  static constexpr auto fields =
      std::make_tuple(db::field("display_name", &S::name), db::field("tax_number", &S::tax_number),
                      db::field("email", &S::email), db::field("phone", &S::phone), db::field("address", &S::address));
};

struct CompanySnapshot {
  std::string name;
  std::optional<std::string> tax_number;
  std::optional<std::string> business_address;
  std::optional<std::string> business_address_html;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> website;
  std::optional<std::string> registration_number;
  std::optional<std::string> logo;
  std::optional<std::string> invoice_footer_html;
  std::optional<std::string> terms_and_conditions_html;
  std::optional<std::string> bank_details_html;
  std::optional<std::string> signature_data_url;
  std::optional<std::string> company_chop_data_url;
  bool show_invoice_qr = false;
  std::string custom_fields_json;
  std::optional<std::string> default_invoice_template_id;
  std::optional<std::string> default_quote_template_id;

  using S = CompanySnapshot;
  static constexpr auto fields = std::make_tuple(
      db::field("name", &S::name), db::field("tax_number", &S::tax_number),
      db::field("business_address", &S::business_address),
      db::field("business_address_html", &S::business_address_html), db::field("email", &S::email),
      db::field("phone", &S::phone), db::field("website", &S::website),
      db::field("registration_number", &S::registration_number), db::field("logo", &S::logo),
      db::field("invoice_footer_html", &S::invoice_footer_html),
      db::field("terms_and_conditions_html", &S::terms_and_conditions_html),
      db::field("bank_details_html", &S::bank_details_html), db::field("signature_data_url", &S::signature_data_url),
      db::field("company_chop_data_url", &S::company_chop_data_url),
      db::field("show_invoice_qr", &S::show_invoice_qr), db::field("custom_fields_json", &S::custom_fields_json),
      db::field("default_invoice_template_id", &S::default_invoice_template_id),
      db::field("default_quote_template_id", &S::default_quote_template_id));
};

// One tax as lines carry it.
struct TaxRateRecord {
  std::string id;
  std::string name;
  std::int64_t rate_basis_points = 0;
  invoice::TaxCalculationType calculation_type{};

  using T = TaxRateRecord;
  static constexpr auto fields =
      std::make_tuple(db::field("id", &T::id), db::field("name", &T::name),
                      db::field("rate_basis_points", &T::rate_basis_points),
                      db::field("calculation_type", &T::calculation_type));
};

struct DraftLine {
  std::string id;
  bool id_sent = false;  // the id came from the input (else it is new)
  std::string description;
  std::optional<std::string> item_id;
  std::optional<std::string> sub_description;
  std::optional<std::string> unit;
  std::optional<TaxRateRecord> tax;
  std::int64_t tax_rate_basis_points = 0;
  std::int64_t quantity_scaled = 0;
  std::int64_t quantity_scale = 0;
  std::int64_t unit_price_minor = 0;
  std::int64_t discount_basis_points = 0;
};

struct DocumentDraft {
  std::string id;
  std::optional<std::int64_t> revision;  // absent: a new document
  std::string company_id;
  DocumentKind kind = DocumentKind::Invoice;
  std::string customer_id;
  bool new_customer = false;
  CustomerSnapshot customer;
  CompanySnapshot company;
  std::string issue_date;
  std::string due_date;
  std::string currency_code;
  std::optional<std::string> customer_reference;
  std::optional<std::string> customer_notes;
  std::optional<std::string> internal_notes;
  std::optional<std::string> terms;
  std::optional<std::string> template_id;
  std::optional<std::string> template_html;
  std::optional<std::string> template_css;
  invoice::DiscountType document_discount_type = invoice::DiscountType::None;
  std::int64_t document_discount_value = 0;
  std::int64_t shipping_minor = 0;
  std::int64_t rounding_minor = 0;
  invoice::DocumentCalculation calculation;
  std::vector<DraftLine> lines;
  DocumentPresentation presentation;
  std::string presentation_json;
  std::string verification_code;
  std::optional<std::string> origin_device_id;
};

// The installation identity (app_settings 'installation_id'), stamped on
// new documents and customers as their origin device; absent when unset.
Result<std::optional<std::string>> load_installation_id(db::Connection& conn);

// The HTML and CSS of a live custom template of the company for the kind;
// absent when there is none.
struct TemplateCopy {
  std::string html_content;
  std::string css_content;
  static constexpr auto fields = std::make_tuple(db::field("html_content", &TemplateCopy::html_content),
                                                 db::field("css_content", &TemplateCopy::css_content));
};
Result<std::optional<TemplateCopy>> load_template_copy(db::Connection& conn, std::string_view template_id,
                                                       std::string_view company_id, DocumentKind kind);

// Whether a template id names a built-in design of the kind, which is used
// without a lookup: "builtin:" + design for both kinds, and "quote:" +
// design for quotes.
bool is_builtin_template(std::string_view template_id, DocumentKind kind);

// validation::validate_entry_date: an ISO date in the years a person may enter.
Status validate_document_date(std::string_view field, std::string_view date);

// The input's template id when given (even blank), else the company's
// default for the kind.
std::optional<std::string> choose_document_template_id(const std::optional<std::string>& input_template_id,
                                                       DocumentKind kind, const CompanySnapshot& company);

Result<DocumentDraft> build_document_draft(db::Connection& conn, SaveDocumentDraftInput input);

}  // namespace tallowen::sales_documents
