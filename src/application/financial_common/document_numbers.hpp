#pragma once
// Document numbers taken from the company's number sequences
// (company_number_sequences, one row per company and document type).
//
// A number is the sequence's prefix, the value zero-padded to the padding and
// the suffix, with "{YYYY}" and "{YY}" in prefix and suffix standing for the
// document's year. A counted sequence hands out its next value; with the
// yearly reset it starts again at 1 when a document is dated in a year later
// than the last one numbered. A randomised sequence draws a value of at most
// `padding` (1 to 9) digits.
//
// A number is never issued twice. Every candidate is tested against the
// numbers the company's documents of that kind already bear (deleted and
// archived documents included); a counted sequence moves on to the next value
// while its number is taken (a back-dated document after the count restarted,
// a next value set below issued numbers), a randomised one draws again, each
// at most 64 times before answering the conflict error.
//
// Allocation changes the sequence row inside the caller's transaction, so a
// document that is rolled back gives its number back.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::financial_common {

// The kinds of numbered documents. Each names its sequence row and the one
// column where the numbers it issued are kept; nothing else can be tested.
enum class NumberedDocument {
  invoice,      // sequence 'invoice', invoices.invoice_number
  quote,        // sequence 'quote', quotes.quote_number
  credit_note,  // sequence 'credit_note', credit_notes.credit_note_number
  receipt,      // sequence 'receipt', payments.payment_number
};

}  // namespace tallowen::financial_common

// The texts are the document_type keys of the sequence rows.
template <>
struct tallowen::fields::EnumTexts<tallowen::financial_common::NumberedDocument> {
  using D = tallowen::financial_common::NumberedDocument;
  static constexpr std::array<std::pair<std::string_view, D>, 4> values = {
      {{"invoice", D::invoice}, {"quote", D::quote}, {"credit_note", D::credit_note}, {"receipt", D::receipt}}};
};

namespace tallowen::financial_common {

// The document_type key of the kind's sequence row.
std::string_view sequence_document_type(NumberedDocument document);

// Candidates tried by one allocation before it answers the conflict error.
inline constexpr int number_attempts = 64;

// The number text. Year text: the year in decimal; two-digit text: the year
// text from its third character on. Every "{YYYY}" and then every "{YY}" in
// prefix and suffix is replaced. With the yearly reset, a prefix that
// contains neither year text gets "-" (unless empty or ending in "-" or "/")
// and the year appended. A non-empty prefix not ending in "-" or "/" gets a
// "-". Then the value, zero-padded to `padding` digits (never cut), then the
// suffix.
std::string format_document_number(std::string_view prefix, std::string_view suffix, int padding,
                                   std::int64_t value, int year, bool reset_yearly);

// A random sequence value from the system's secure random source: 1 to
// 10^d - 1, d being the padding held between 1 and 9.
std::int64_t draw_random_sequence_value(int padding);

// The year of a document date, after validate_iso_date on `field`.
Result<int> document_year(std::string_view field, std::string_view date);

// Whether a document of that kind of the company already bears the number.
Result<bool> document_number_taken(db::Connection& conn, std::string_view company_id, NumberedDocument document,
                                   std::string_view number);

// Takes the next number of the company's sequence for that kind of document,
// dated in `year`. Runs on the caller's connection; when it is not inside a
// transaction, the allocation gets one of its own. No sequence: the
// not-found error; no free number within the attempts (or a count at the end
// of the 64-bit range): the conflict error; a failed statement: the database
// error.
Result<std::string> allocate_sequence_number(db::Connection& conn, std::string_view company_id,
                                             NumberedDocument document, int year);

// The number the next allocation for that year would take if nothing else
// is numbered first, without changing anything: the counted number as
// allocation picks it (taken numbers skipped), or for a randomised sequence
// a fresh sample that is neither checked nor reserved. No sequence: the
// not-found error; a failed statement: the database error.
Result<std::string> preview_sequence_number(db::Connection& conn, std::string_view company_id,
                                            NumberedDocument document, int year);

// The number of a receipt or credit note dated `document_date`. A date that
// is not a valid ISO date is the validation error on `date`; any other kind
// of document is "Choose a supported number sequence." on `documentType`.
// Otherwise as allocate_sequence_number.
Result<std::string> allocate_document_number(db::Connection& conn, std::string_view company_id,
                                             NumberedDocument document, std::string_view document_date);
// The same for a kind named by its text ("receipt", "credit_note"); a text
// that names no kind is refused as any other kind is.
Result<std::string> allocate_document_number(db::Connection& conn, std::string_view company_id,
                                             std::string_view document_type, std::string_view document_date);

}  // namespace tallowen::financial_common
