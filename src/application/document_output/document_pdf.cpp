/*
 * Turns one stored record into a PDF held as Base64 text. The command checks both ids and resolves
 * the labels before any database read; a helper then loads the record by its kind and pairs its
 * layout with a file stem, and the writer renders that layout. Each of these steps sits in TRY, so
 * the first failure is returned and the later steps do not run.
 */
#include "application/document_output/document_pdf.hpp"

#include <utility>

#include "application/credit_notes/credit_notes.hpp"
#include "application/document_output/document_layouts.hpp"
#include "application/payments/payments.hpp"
#include "application/sales_documents/document_record.hpp"
#include "domain/printing/document_labels.hpp"
#include "domain/printing/document_text.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/pdf/pdf_writer.hpp"

namespace tallowen::document_output {

namespace {

// The layout and file stem of the record.
struct PrintedRecord {
  pdf::PdfLayout layout;
  std::string stem;
};

Result<PrintedRecord> load_printed_record(db::Pool& pool, PrintableKind kind, std::string_view company_id,
                                          std::string_view source_id, const printing::DocumentLabels& labels) {
  switch (kind) {
    case PrintableKind::Quote:
    case PrintableKind::Invoice: {
      // Both kinds share one loader, so the kind goes with the id to say which of the two is
      // wanted.
      const auto document_kind =
          kind == PrintableKind::Quote ? sales_documents::DocumentKind::Quote : sales_documents::DocumentKind::Invoice;
      const auto document = TRY(sales_documents::load_sales_document(pool, company_id, document_kind, source_id));
      return PrintedRecord{build_sales_document_layout(document, labels), sales_document_file_stem(document)};
    }
    case PrintableKind::PaymentReceipt: {
      const auto payment = TRY(payments::load_payment_detail(pool, company_id, source_id));
      // The payment number is the stem as it stands; the other kinds have a draft stem to fall
      // back on.
      return PrintedRecord{build_receipt_layout(payment, labels), payment.payment_number};
    }
    case PrintableKind::CreditNote: {
      const auto credit_note = TRY(credit_notes::credit_note_get(pool, company_id, source_id));
      return PrintedRecord{build_credit_note_layout(credit_note, labels), credit_note_file_stem(credit_note)};
    }
  }
  // Reached only when kind holds a value outside the four enumerators, since each case returns.
  return fail(AppError::internal());
}

}  // namespace

Result<PdfArtifact> document_pdf_generate(db::Pool& pool, GeneratePdfInput input) {
  // Pass on these returned ids, not the raw input fields, which may still carry surrounding
  // spaces.
  const std::string company_id = TRY(validation::required_id("companyId", input.company_id));
  const std::string source_id = TRY(validation::required_id("sourceId", input.source_id));
  const printing::DocumentLabels labels = TRY(printing::document_labels(input.locale));
  PrintedRecord record = TRY(load_printed_record(pool, input.source_kind, company_id, source_id, labels));
  const pdf::PdfOutput output = TRY(pdf::write_pdf_document(record.layout, input.page_size, input.style));
  // media_type keeps its default, application/pdf.
  PdfArtifact artifact;
  artifact.file_name = printing::pdf_file_name(record.stem);
  artifact.data_base64 = crypto::base64_encode(output.bytes);
  artifact.page_count = static_cast<std::int64_t>(output.page_count);
  artifact.style = input.style;
  artifact.page_size = input.page_size;
  return artifact;
}

}  // namespace tallowen::document_output
