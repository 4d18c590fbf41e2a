#pragma once
// document_pdf_generate: the back end's own PDF of a quote, an invoice, a
// payment receipt or a credit note, in one of the five built-in styles, on A4
// or Letter, with the labels of one document locale, answered as Base64 text
// with its file name (the document, receipt or credit-note number; a draft's
// kind and id).
//
// Input (`input`, every key required): companyId, sourceKind ("quote",
// "invoice", "payment_receipt" or "credit_note"), sourceId, template
// ("modern", "minimal", "corporate", "classic", "compact"), pageSize ("a4",
// "letter"), locale ("en", "zh-CN", "ms-MY"). A missing key or a value of the
// wrong type or outside its list is the shell's plain-text argument error,
// and nothing runs.
//
// Failures, checked in this order:
// - companyId, then sourceId, empty after trimming ("This field is
//   required.") or longer than 64 characters: the validation error on that
//   field;
// - a locale other than the three: the validation error on `locale`,
//   "Use a supported document locale.";
// - no live record of that kind with that id in that company (another
//   company's, a quote's id sent as an invoice, a payment or a credit note, a
//   deleted one): the not-found error; a failing read: the database error;
// - the PDF cannot be written: the internal error.
// Reads only: no row, audit entry or file is written, so a failure leaves
// nothing behind. Archived records are printed.
//
// Threads: an asynchronous command; it reads through the pool without a
// transaction and builds the file on its own thread. Calls for the same
// record may run at once.

#include <cstdint>
#include <string>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/pdf/pdf_layout.hpp"

namespace tallowen::document_output {

using fields::field;

// The kinds of record this command prints, named as in the shared
// SourceKind (delivery.hpp).
enum class PrintableKind { Quote, Invoice, PaymentReceipt, CreditNote };

struct GeneratePdfInput {
  std::string company_id;
  PrintableKind source_kind = PrintableKind::Invoice;
  std::string source_id;
  pdf::TemplateStyle style = pdf::TemplateStyle::Modern;
  pdf::PaperSize page_size = pdf::PaperSize::A4;
  std::string locale;

  using I = GeneratePdfInput;
  static constexpr std::string_view record_name = "GeneratePdfInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id), field("source_kind", &I::source_kind), field("source_id", &I::source_id),
      field("template", &I::style), field("page_size", &I::page_size), field("locale", &I::locale));
};

// A finished PDF as the page handles it: keys in this order.
struct PdfArtifact {
  std::string file_name;
  std::string media_type = "application/pdf";
  std::string data_base64;  // standard Base64 with padding
  std::int64_t page_count = 0;
  pdf::TemplateStyle style = pdf::TemplateStyle::Modern;
  pdf::PaperSize page_size = pdf::PaperSize::A4;

  using A = PdfArtifact;
  static constexpr auto fields = std::make_tuple(
      field("file_name", &A::file_name), field("media_type", &A::media_type), field("data_base64", &A::data_base64),
      field("page_count", &A::page_count), field("template", &A::style), field("page_size", &A::page_size));
};

Result<PdfArtifact> document_pdf_generate(db::Pool& pool, GeneratePdfInput input);

}  // namespace tallowen::document_output

template <>
struct tallowen::fields::EnumTexts<tallowen::document_output::PrintableKind> {
  using K = tallowen::document_output::PrintableKind;
  static constexpr std::array<std::pair<std::string_view, K>, 4> values = {{{"quote", K::Quote},
                                                                             {"invoice", K::Invoice},
                                                                             {"payment_receipt", K::PaymentReceipt},
                                                                             {"credit_note", K::CreditNote}}};
};
