#pragma once
// The printed page of a stored record: every text of a document's PDF, built
// from the record and the labels of one document locale. Only what the
// record stores is printed: the issuer and customer snapshots, the lines and
// the amounts kept on it (nothing of the current company profile, and none
// of the document's presentation options, pictures, footer, bank details,
// custom fields or QR code). Pure functions; cannot fail; any thread.

#include <string>

#include "application/credit_notes/credit_notes.hpp"
#include "application/payments/payments.hpp"
#include "application/sales_documents/document_record.hpp"
#include "domain/printing/document_labels.hpp"
#include "infrastructure/pdf/pdf_layout.hpp"

namespace tallowen::document_output {

// A quote or an invoice, in its currency:
// - header: "QUOTE" or "INVOICE", the number (the label "DRAFT" without
//   one), the status as loaded (overdue and expired included), the company
//   name, its address, phone, e-mail and website, its tax-number line;
// - "BILL TO" the customer's name, address, phone and e-mail, tax-number line;
// - meta rows: issue date, expiry date (quote) or due date (invoice), the
//   currency, and the customer reference when there is one; dates as stored;
// - one row per line in line order (description; sub-description, unit,
//   tax and the line's discount rate as the detail; quantity with unit; unit
//   price; the line amount: quantity times price less the line discount);
// - totals, reading down to the total: Subtotal (the sum of the line
//   amounts); Document discount (negative), when not 0; one row per added
//   (exclusive) tax that is not 0 ("Tax" when the document has one tax,
//   else the tax's name and rate: "SST 6%", "Service tax 8%"); Shipping /
//   charges and Rounding, each when not 0; Total (emphasised); then the taxes
//   the prices include, one row each ("SST 6% inclusive"), which add nothing;
//   for an invoice Paid and Credit (negative) when not 0, and Balance due
//   (emphasised) when it differs from the total;
// - the customer notes and the terms.
pdf::PdfLayout build_sales_document_layout(const sales_documents::SalesDocument& document,
                                           const printing::DocumentLabels& labels);

// The file stem of a quote or invoice: its number, or "quote-draft-" /
// "invoice-draft-" and the first eight characters of its id.
std::string sales_document_file_stem(const sales_documents::SalesDocument& document);

// A payment receipt, in the payment's currency:
// - header: "PAYMENT RECEIPT", the payment number, the status, the company
//   name and its address as stored, its tax-number line;
// - "RECEIVED FROM" the customer's name and address as stored, tax-number line;
// - meta rows: payment date, payment method, currency, and the reference when
//   there is one;
// - headings "Description", "Qty", "Amount", "Amount";
// - one row per allocation ("INVOICE <number>", "Invoice allocation", 1, the
//   amount twice), then, when money is left unallocated or nothing is
//   allocated, one row "Unallocated customer credit" of that amount;
// - totals: Allocated, Unallocated, Amount received (emphasised);
// - the payment notes; no terms.
pdf::PdfLayout build_receipt_layout(const payments::PaymentDetail& payment, const printing::DocumentLabels& labels);

// A credit note, in its currency:
// - header: "CREDIT NOTE", the number (the label "DRAFT" without one), the
//   status, the company name and its address as stored, its tax-number line;
// - "CREDIT TO" the customer's name and address as stored, tax-number line;
// - meta rows: issue date, currency, and the source invoice's number and the
//   reason when there are such;
// - one row per line in line order (description; unit, tax and discount rate
//   as the detail; quantity with unit; unit price; the line amount before
//   tax);
// - totals, zeros included: Subtotal (the sum of the line amounts), the added
//   taxes as for a quote (one "Tax" row of 0 when there is none), Total
//   credit (emphasised), the included taxes, Applied and Refunded
//   (negative), Available credit (emphasised);
// - the notes (never the internal notes); no terms.
pdf::PdfLayout build_credit_note_layout(const credit_notes::CreditNoteDetail& credit_note,
                                        const printing::DocumentLabels& labels);

// The file stem of a credit note: its number, or "credit-note-draft-" and the
// first eight characters of its id.
std::string credit_note_file_stem(const credit_notes::CreditNoteDetail& credit_note);

}  // namespace tallowen::document_output
