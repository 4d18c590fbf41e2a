#pragma once
// The input records of the quote and invoice commands, keys in declared
// order (the order of the array form). Reading only checks JSON types and
// presence; each text's kind and limit is declared beside its field and
// applied by the commands (validation::apply_rules_of) in the order of their
// checks, with the rest of what the values mean.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/sales_documents/document_record.hpp"
#include "domain/invoice/calculator.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"

namespace tallowen::sales_documents {

using fields::field;

// One line of a draft (and of a stored recurring template).
struct SaveDocumentLineInput {
  std::optional<std::string> id;
  std::optional<std::string> item_id;
  std::string description;
  std::optional<std::string> sub_description;
  std::optional<std::string> unit;
  std::int64_t quantity_scaled = 0;
  std::int64_t quantity_scale = 0;
  std::int64_t unit_price_minor = 0;
  std::int64_t discount_basis_points = 0;
  std::optional<std::string> tax_id;

  using L = SaveDocumentLineInput;
  static constexpr std::string_view record_name = "SaveDocumentLineInput";
  static constexpr auto fields = std::make_tuple(
      field("id", &L::id), field("item_id", &L::item_id).as(fields::id()),
      field("description", &L::description).as(fields::line_description_rule),
      field("sub_description", &L::sub_description).as(fields::line_description_rule),
      field("unit", &L::unit).as(fields::unit_rule),
      field("quantity_scaled", &L::quantity_scaled), field("quantity_scale", &L::quantity_scale),
      field("unit_price_minor", &L::unit_price_minor), field("discount_basis_points", &L::discount_basis_points),
      field("tax_id", &L::tax_id).as(fields::id()));
};

// A quote or invoice draft, new (no id) or existing (id and revision).
struct SaveDocumentDraftInput {
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;
  std::string company_id;
  DocumentKind kind = DocumentKind::Invoice;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_email;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_address;
  std::optional<std::string> customer_tax_number;
  std::string issue_date;
  std::string due_date;
  std::optional<std::string> customer_reference;
  std::string currency_code;
  invoice::DiscountType document_discount_type = invoice::DiscountType::None;
  std::int64_t document_discount_value = 0;
  std::int64_t shipping_minor = 0;
  std::int64_t rounding_minor = 0;
  std::optional<std::string> customer_notes;
  std::optional<std::string> internal_notes;
  std::optional<std::string> terms;
  std::optional<std::string> invoice_template_id;
  DocumentPresentation presentation;
  std::vector<SaveDocumentLineInput> lines;

  using I = SaveDocumentDraftInput;
  static constexpr std::string_view record_name = "SaveDocumentDraftInput";
  static constexpr auto fields = std::make_tuple(
      field("id", &I::id), field("revision", &I::revision),
      field("company_id", &I::company_id).as(fields::id()), field("kind", &I::kind),
      field("customer_id", &I::customer_id),
      field("customer_name", &I::customer_name).as(fields::single_line(160)),
      field("customer_email", &I::customer_email).as(fields::email_rule),
      field("customer_phone", &I::customer_phone).as(fields::phone_rule),
      field("customer_address", &I::customer_address).as(fields::address_rule),
      field("customer_tax_number", &I::customer_tax_number).as(fields::tax_number_rule),
      field("issue_date", &I::issue_date).as(fields::date()), field("due_date", &I::due_date).as(fields::date()),
      field("customer_reference", &I::customer_reference).as(fields::single_line(120)),
      field("currency_code", &I::currency_code), field("document_discount_type", &I::document_discount_type),
      field("document_discount_value", &I::document_discount_value),
      field("shipping_minor", &I::shipping_minor), field("rounding_minor", &I::rounding_minor),
      field("customer_notes", &I::customer_notes).as(fields::notes_rule),
      field("internal_notes", &I::internal_notes).as(fields::notes_rule),
      field("terms", &I::terms).as(fields::multi_line(8000)), field("invoice_template_id", &I::invoice_template_id),
      field("presentation", &I::presentation), field("lines", &I::lines));
};

// One action on one existing document, made against the revision the
// caller last saw. Each key at most once.
struct DocumentActionInput {
  std::string company_id;
  DocumentKind kind = DocumentKind::Invoice;
  std::string document_id;
  std::int64_t revision = 0;

  using I = DocumentActionInput;
  static constexpr std::string_view record_name = "DocumentActionInput";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id), field("kind", &I::kind),
                      field("document_id", &I::document_id), field("revision", &I::revision));
};

}  // namespace tallowen::sales_documents
