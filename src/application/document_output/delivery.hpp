#pragma once
// Delivery records: every time a document leaves the program (saved to a
// place the user chose, opened for printing, handed to the system's share
// surface, sent by e-mail) one audit row of the document's company records
// it. There is no delivery table; the audit log is the record.
//
// record_document_delivery checks companyId and sourceId (required, 64
// characters, used trimmed), then in one BEGIN IMMEDIATE transaction checks
// that the document exists in the company and is not deleted (archived ones
// count), and writes the audit row. Failures: validation, not found (no such
// document, another company's, deleted), the database error; nothing is
// written on failure. Takes a pool connection; any thread.

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::document_output {

// Which kind of business document is rendered, delivered or sent; the
// source id beside it is the quote, invoice, payment (for its receipt) or
// credit note.
enum class SourceKind { Quote, Invoice, PaymentReceipt, CreditNote };

// How a document left the program.
enum class DeliveryAction { Export, Print, Share, Email };

struct RecordDeliveryInput {
  std::string company_id;
  SourceKind source_kind = SourceKind::Invoice;
  std::string source_id;
  DeliveryAction action = DeliveryAction::Export;

  using I = RecordDeliveryInput;
  static constexpr std::string_view record_name = "RecordDeliveryInput";
  static constexpr auto fields =
      std::make_tuple(fields::field("company_id", &I::company_id), fields::field("source_kind", &I::source_kind),
                      fields::field("source_id", &I::source_id), fields::field("action", &I::action));
};

// The body shared by the command and the e-mail bridge.
Status record_document_delivery(db::Pool& pool, std::string_view company_id, SourceKind source_kind,
                                std::string_view source_id, DeliveryAction action);

// The document_delivery_record command.
Status record_delivery(db::Pool& pool, RecordDeliveryInput input);

}  // namespace tallowen::document_output

template <>
struct tallowen::fields::EnumTexts<tallowen::document_output::SourceKind> {
  using K = tallowen::document_output::SourceKind;
  static constexpr std::array<std::pair<std::string_view, K>, 4> values = {{{"quote", K::Quote},
                                                                             {"invoice", K::Invoice},
                                                                             {"payment_receipt", K::PaymentReceipt},
                                                                             {"credit_note", K::CreditNote}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::document_output::DeliveryAction> {
  using A = tallowen::document_output::DeliveryAction;
  static constexpr std::array<std::pair<std::string_view, A>, 4> values = {
      {{"export", A::Export}, {"print", A::Print}, {"share", A::Share}, {"email", A::Email}}};
};
