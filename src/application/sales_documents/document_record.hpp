#pragma once
// The sales document record: one quote (tables quotes, quote_items) or one
// invoice (invoices, invoice_items) as every document command answers it and
// as document output, payments, credit notes and recurring billing read it.
//
// The head carries the customer and company snapshots, the presentation
// text, the amounts and the status; "overdue" (an issued or partly paid
// invoice with a balance, due before today) and "expired" (an issued quote
// whose expiry date is before today) are derived from the database's UTC
// date when read and never stored. The lines follow in position order, then
// id order, with their stored amounts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/financial_common/document_status.hpp"
#include "domain/app_error.hpp"
#include "domain/invoice/calculator.hpp"
#include "domain/printing/chop_style.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

enum class DocumentKind { Quote, Invoice };

// "quote" or "invoice": the audit entity type, the number sequence's
// document type and the JSON text of the kind.
std::string_view kind_text(DocumentKind kind);

}  // namespace tallowen::sales_documents

template <>
struct tallowen::fields::EnumTexts<tallowen::sales_documents::DocumentKind> {
  static constexpr std::array<std::pair<std::string_view, tallowen::sales_documents::DocumentKind>, 2> values = {
      {{"quote", tallowen::sales_documents::DocumentKind::Quote},
       {"invoice", tallowen::sales_documents::DocumentKind::Invoice}}};
};

namespace tallowen::sales_documents {

// What a document shows and how its company chop is drawn. Read from an
// input or from stored text key by key (any order, unknown keys skipped, a
// key given twice refused, a missing key taking its default) or as an array
// of the seven values in this order.
struct DocumentPresentation {
  bool show_line_discount = true;
  bool show_document_discount = true;
  bool show_shipping = true;
  bool show_tax = true;
  bool show_signature = true;
  std::string chop_label;
  std::string chop_style = "classic";

  bool operator==(const DocumentPresentation&) const = default;

  using P = DocumentPresentation;
  static constexpr std::string_view record_name = "DocumentPresentation";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(
      fields::field("show_line_discount", &P::show_line_discount).or_default(),
      fields::field("show_document_discount", &P::show_document_discount).or_default(),
      fields::field("show_shipping", &P::show_shipping).or_default(),
      fields::field("show_tax", &P::show_tax).or_default(),
      fields::field("show_signature", &P::show_signature).or_default(),
      // May be blank; refused past its limit with a sentence of its own.
      fields::field("chop_label", &P::chop_label).or_default().as(fields::single_line(40)).checked_apart(),
      fields::field("chop_style", &P::chop_style).or_default().texts_of<printing::ChopStyle>());
};

// The stored text: compact JSON, keys in the order above.
std::string serialize_document_presentation(const DocumentPresentation& presentation);

// A stored presentation text, or absent when it cannot be read at all (not
// JSON, a wrong type, a repeated key, more than seven values).
std::optional<DocumentPresentation> read_document_presentation(std::string_view stored_text);

// One line with its stored amounts.
struct DocumentLineRecord {
  std::string id;
  std::optional<std::string> item_id;
  std::string description;
  std::optional<std::string> sub_description;
  std::optional<std::string> unit;
  std::int64_t quantity_scaled = 0;
  std::int64_t quantity_scale = 0;
  std::int64_t unit_price_minor = 0;
  std::int64_t discount_basis_points = 0;
  std::optional<std::string> tax_id;
  std::optional<std::string> tax_name;
  std::int64_t tax_rate_basis_points = 0;
  invoice::TaxCalculationType tax_calculation_type{};
  std::int64_t subtotal_minor = 0;
  std::int64_t line_discount_minor = 0;
  std::int64_t document_discount_minor = 0;
  std::int64_t taxable_minor = 0;
  std::int64_t tax_minor = 0;
  std::int64_t total_minor = 0;

  bool operator==(const DocumentLineRecord&) const = default;

  using L = DocumentLineRecord;
  static constexpr auto fields = std::make_tuple(
      db::field("id", &L::id), db::field("item_id", &L::item_id), db::field("description", &L::description),
      db::field("sub_description", &L::sub_description), db::field("unit", &L::unit),
      db::field("quantity_scaled", &L::quantity_scaled), db::field("quantity_scale", &L::quantity_scale),
      db::field("unit_price_minor", &L::unit_price_minor),
      db::field("discount_basis_points", &L::discount_basis_points), db::field("tax_id", &L::tax_id),
      db::field("tax_name", &L::tax_name), db::field("tax_rate_basis_points", &L::tax_rate_basis_points),
      db::field("tax_calculation_type", &L::tax_calculation_type), db::field("subtotal_minor", &L::subtotal_minor),
      db::field("line_discount_minor", &L::line_discount_minor),
      db::field("document_discount_minor", &L::document_discount_minor),
      db::field("taxable_minor", &L::taxable_minor), db::field("tax_minor", &L::tax_minor),
      db::field("total_minor", &L::total_minor));
};

// The 58 head values, each read from the column (or alias) of its name.
struct SalesDocumentHead {
  std::string id;
  DocumentKind kind = DocumentKind::Invoice;
  std::optional<std::string> number;
  financial_common::DocumentStatus status{};
  std::string company_id;
  std::string customer_id;
  std::optional<std::string> source_quote_id;
  std::optional<std::string> converted_invoice_id;
  std::string issue_date;
  std::string due_date;
  std::optional<std::string> customer_reference;
  std::string currency_code;
  std::string customer_name;
  std::optional<std::string> customer_address;
  std::optional<std::string> customer_tax_number;
  std::optional<std::string> customer_email;
  std::optional<std::string> customer_phone;
  std::string company_name;
  std::optional<std::string> company_address;
  std::optional<std::string> company_address_html;
  std::optional<std::string> company_tax_number;
  std::optional<std::string> company_email;
  std::optional<std::string> company_phone;
  std::optional<std::string> company_website;
  std::optional<std::string> company_registration_number;
  std::optional<std::string> company_logo;
  std::optional<std::string> company_invoice_footer_html;
  std::optional<std::string> company_terms_html;
  std::optional<std::string> company_bank_details_html;
  std::optional<std::string> company_signature;
  std::optional<std::string> company_chop;
  bool show_invoice_qr = false;
  std::string presentation_json;
  std::optional<std::string> verification_code;
  std::string company_custom_fields_json;
  std::optional<std::string> invoice_template_id;
  std::optional<std::string> invoice_template_html;
  std::optional<std::string> invoice_template_css;
  invoice::DiscountType document_discount_type = invoice::DiscountType::None;
  std::int64_t document_discount_value = 0;
  std::int64_t subtotal_minor = 0;
  std::int64_t line_discount_minor = 0;
  std::int64_t document_discount_minor = 0;
  std::int64_t tax_minor = 0;
  std::int64_t shipping_minor = 0;
  std::int64_t rounding_minor = 0;
  std::int64_t total_minor = 0;
  std::int64_t paid_minor = 0;
  std::int64_t credit_minor = 0;
  std::int64_t balance_minor = 0;
  std::optional<std::string> customer_notes;
  std::optional<std::string> internal_notes;
  std::optional<std::string> terms;
  std::int64_t revision = 0;
  std::optional<std::string> issued_at;
  std::optional<std::string> voided_at;
  std::string created_at;
  std::string updated_at;

  bool operator==(const SalesDocumentHead&) const = default;

  using H = SalesDocumentHead;
  static constexpr auto fields = std::make_tuple(
      db::field("id", &H::id), db::field("kind", &H::kind), db::field("number", &H::number),
      db::field("status", &H::status), db::field("company_id", &H::company_id),
      db::field("customer_id", &H::customer_id), db::field("source_quote_id", &H::source_quote_id),
      db::field("converted_invoice_id", &H::converted_invoice_id), db::field("issue_date", &H::issue_date),
      db::field("due_date", &H::due_date), db::field("customer_reference", &H::customer_reference),
      db::field("currency_code", &H::currency_code), db::field("customer_name", &H::customer_name),
      db::field("customer_address", &H::customer_address),
      db::field("customer_tax_number", &H::customer_tax_number), db::field("customer_email", &H::customer_email),
      db::field("customer_phone", &H::customer_phone), db::field("company_name", &H::company_name),
      db::field("company_address", &H::company_address),
      db::field("company_address_html", &H::company_address_html),
      db::field("company_tax_number", &H::company_tax_number), db::field("company_email", &H::company_email),
      db::field("company_phone", &H::company_phone), db::field("company_website", &H::company_website),
      db::field("company_registration_number", &H::company_registration_number),
      db::field("company_logo", &H::company_logo),
      db::field("company_invoice_footer_html", &H::company_invoice_footer_html),
      db::field("company_terms_html", &H::company_terms_html),
      db::field("company_bank_details_html", &H::company_bank_details_html),
      db::field("company_signature", &H::company_signature), db::field("company_chop", &H::company_chop),
      db::field("show_invoice_qr", &H::show_invoice_qr), db::field("presentation_json", &H::presentation_json),
      db::field("verification_code", &H::verification_code),
      db::field("company_custom_fields_json", &H::company_custom_fields_json),
      db::field("invoice_template_id", &H::invoice_template_id),
      db::field("invoice_template_html", &H::invoice_template_html),
      db::field("invoice_template_css", &H::invoice_template_css),
      db::field("document_discount_type", &H::document_discount_type),
      db::field("document_discount_value", &H::document_discount_value),
      db::field("subtotal_minor", &H::subtotal_minor), db::field("line_discount_minor", &H::line_discount_minor),
      db::field("document_discount_minor", &H::document_discount_minor), db::field("tax_minor", &H::tax_minor),
      db::field("shipping_minor", &H::shipping_minor), db::field("rounding_minor", &H::rounding_minor),
      db::field("total_minor", &H::total_minor), db::field("paid_minor", &H::paid_minor),
      db::field("credit_minor", &H::credit_minor), db::field("balance_minor", &H::balance_minor),
      db::field("customer_notes", &H::customer_notes), db::field("internal_notes", &H::internal_notes),
      db::field("terms", &H::terms), db::field("revision", &H::revision), db::field("issued_at", &H::issued_at),
      db::field("voided_at", &H::voided_at), db::field("created_at", &H::created_at),
      db::field("updated_at", &H::updated_at));
};

// The answered document: the head's keys in order, then "lines".
struct SalesDocument : SalesDocumentHead {
  std::vector<DocumentLineRecord> lines;

  bool operator==(const SalesDocument&) const = default;

  static constexpr auto fields =
      std::tuple_cat(SalesDocumentHead::fields, std::make_tuple(db::field("lines", &SalesDocument::lines)));
};

// Loads one live (not soft-deleted) document of the company; archived ones
// are found. Runs on the caller's connection: from the pool, or inside the
// caller's open transaction, where it sees the caller's own writes. The ids
// pass required_id on companyId and documentId.
// No such document of that kind: the not-found error; a failing statement or
// an unreadable column: the database error. Changes nothing.
Result<SalesDocument> load_sales_document(db::Connection& conn, std::string_view company_id, DocumentKind kind,
                                          std::string_view document_id);

// The same through a connection of the pool.
Result<SalesDocument> load_sales_document(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                          std::string_view document_id);

// The lines of one document, in position order, then id order.
Result<std::vector<DocumentLineRecord>> load_document_lines(db::Connection& conn, DocumentKind kind,
                                                            std::string_view document_id);

// Writes one line of a document at `position` with its stored amounts (the
// line's id as given; a calculation type of "exclusive" or "inclusive").
Status insert_document_line(db::Connection& conn, DocumentKind kind, std::string_view document_id,
                            std::int64_t position, const DocumentLineRecord& line);

// The document_get command.
Result<SalesDocument> get_document(db::Pool& pool, DocumentKind kind, std::string_view company_id,
                                   std::string_view document_id);

// The audit row of a change of one document, in the writer's transaction:
// entity type "quote" or "invoice", entity id the document's id.
Status insert_document_audit_log(db::Connection& conn, std::string_view company_id, DocumentKind kind,
                                 std::string_view document_id, std::string_view action, std::string_view summary);

}  // namespace tallowen::sales_documents

