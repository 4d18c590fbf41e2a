#pragma once
// What happens to a quote or invoice after its drafts: numbering and issuing,
// the customer's answer to a quote and its conversion into an invoice,
// voiding an invoice, archiving, restoring and deleting (one document or a
// batch), and duplicating.
//
// Every change names the revision the caller last saw and runs as one
// transaction whose guarded statements carry every precondition; a guarded
// statement that does not change exactly one row is the conflict error and
// nothing of the change remains. Each writes its audit row in the same
// transaction, and a command that answers the document reads it inside that
// transaction: an answered failure changed nothing, and a committed change
// is never answered as a failure.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/sales_documents/document_inputs.hpp"
#include "application/sales_documents/document_record.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::sales_documents {

// --- numbering and issuing ----------------------------------------------

struct DocumentNumberPreview {
  DocumentKind kind = DocumentKind::Invoice;
  std::string value;
  static constexpr auto fields =
      std::make_tuple(db::field("kind", &DocumentNumberPreview::kind), db::field("value", &DocumentNumberPreview::value));
};

// The number the next issue of that kind dated `issue_date` would take if
// nothing else is issued first (a randomised sequence shows a fresh sample).
// companyId: required_id; the date: "Use a valid ISO date." on
// issueDate; no sequence: not found. Changes nothing.
Result<DocumentNumberPreview> document_number_preview(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                                      std::string_view issue_date);

// Issues a draft: its number from the company's sequence (by the year of its
// stored issue date), status "issued", issued_at, revision + 1; an invoice
// takes its tracked stock out; audit "issued"/"Document issued". Used by the
// document_issue command and by recurring billing for profiles that issue
// automatically.
// companyId, documentId: required_id. No live draft of that id,
// company, kind and revision (archived drafts count): conflict. An invoice in
// another currency than its customer's (it could never be paid): validation
// on currencyCode naming both currencies. No sequence: not found; no free number: conflict; stock of an item that is not owned
// going below zero: "Issuing this invoice would make tracked stock
// negative." on inventory. Lines, amounts, snapshots and dates are issued as
// the draft stored them.
Result<SalesDocument> issue_draft_document(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                           std::string_view document_id, std::int64_t revision);

Result<SalesDocument> document_issue(db::Pool& pool, DocumentActionInput input);

// The issuing itself, inside the caller's open write transaction (it neither
// opens nor commits one; on failure the caller drops it): the same steps and
// failures as issue_draft_document after its two id checks, with
// `audit_summary` on the "issued" audit row. Used by issue_draft_document
// and by the issued contact-group batch.
Status issue_stored_draft(db::Connection& conn, std::string_view company_id, DocumentKind kind,
                          std::string_view document_id, std::int64_t revision, std::string_view audit_summary);

// --- quotes ---------------------------------------------------------------

// Records the customer's answer to an issued quote that has not expired
// (expiry date today or later, UTC): status "accepted" or "rejected",
// revision + 1, audit row. A kind other than quote or a status other than
// those two: "Choose accepted or rejected." on status; companyId,
// documentId: required_id; anything else about the quote (state,
// expiry, revision, deletion, company): conflict.
Result<SalesDocument> set_quote_decision(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                         std::string_view document_id, std::int64_t revision,
                                         std::string_view status);

Result<SalesDocument> quote_accept(db::Pool& pool, DocumentActionInput input);
Result<SalesDocument> quote_reject(db::Pool& pool, DocumentActionInput input);

// Turn an accepted quote into an invoice draft.
struct ConvertQuoteInput {
  std::string company_id;
  std::string quote_id;
  std::int64_t revision = 0;
  std::string due_date;

  using I = ConvertQuoteInput;
  static constexpr std::string_view record_name = "ConvertQuoteInput";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(db::field("company_id", &I::company_id),
                                                 db::field("quote_id", &I::quote_id),
                                                 db::field("revision", &I::revision), db::field("due_date", &I::due_date));
};

// An accepted quote not yet converted (whatever its expiry date) becomes a
// new invoice draft: the quote's customer, snapshots, template, presentation,
// amounts and lines (positions from 0, fresh line ids, nothing
// recalculated), the quote's issue date and the given due date, a balance
// equal to the total, a new verification code; the quote becomes
// "converted" and points to the invoice. A quote template that no invoice
// can use (a custom quote template or a built-in quote design) gives way to
// the company's default invoice template. Answers the new invoice.
// companyId, quoteId: required_id; dueDate: an entered date (validate_entry_date);
// a due date before the quote's issue date: "Due date cannot be before issue
// date." (dueDate); anything else about the quote: conflict.
Result<SalesDocument> quote_convert(db::Pool& pool, ConvertQuoteInput input);

// --- void -----------------------------------------------------------------

// Voids an issued invoice with nothing paid or credited and no issued,
// partially applied or applied credit note against it: status "void",
// voided_at, revision + 1; the stock its issue took out is put back; audit
// "voided"/"Invoice voided". Kind quote: "Only invoices can be voided." on
// kind (before anything else); companyId, documentId: required_id;
// any other unmet condition: conflict.
Result<SalesDocument> invoice_void(db::Pool& pool, DocumentActionInput input);

// --- archive, restore, delete ---------------------------------------------

enum class DocumentBatchAction { Archive, Restore, Delete };

struct DocumentRevisionInput {
  std::string document_id;
  std::int64_t revision = 0;
  static constexpr std::string_view record_name = "DocumentRevisionInput";
  static constexpr auto fields = std::make_tuple(db::field("document_id", &DocumentRevisionInput::document_id),
                                                 db::field("revision", &DocumentRevisionInput::revision));
};

struct BulkDocumentActionInput {
  std::string company_id;
  DocumentKind kind = DocumentKind::Invoice;
  std::vector<DocumentRevisionInput> documents;
  static constexpr std::string_view record_name = "BulkDocumentActionInput";
  static constexpr auto fields = std::make_tuple(db::field("company_id", &BulkDocumentActionInput::company_id),
                                                 db::field("kind", &BulkDocumentActionInput::kind),
                                                 db::field("documents", &BulkDocumentActionInput::documents));
};

// Archives, restores or deletes 1 to 100 documents of one kind in one
// transaction, all or none; answers the number changed. companyId:
// required_id; 0 or more than 100 documents: "Choose between 1 and
// 100 documents." on documents; each documentId: required_id; an id
// named twice (after trimming): "A document was selected more than once."
// on documents; an unmet condition (unknown, other company, deleted, stale
// revision, already archived or not archived): conflict. Deleting an issued
// invoice that still carries payments, credit or the stock it took out is
// refused with the sentence saying what to undo first (on documentId), so
// that nothing is left pointing at a hidden invoice; deleting an invoice
// draft makes the time entries and expenses it billed unbilled again.
Result<std::int64_t> apply_document_action_batch(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                                 const std::vector<DocumentRevisionInput>& documents,
                                                 DocumentBatchAction action);

Status document_archive(db::Pool& pool, DocumentActionInput input);
Status document_restore(db::Pool& pool, DocumentActionInput input);
Status document_delete(db::Pool& pool, DocumentActionInput input);
Result<std::int64_t> document_archive_many(db::Pool& pool, BulkDocumentActionInput input);
Result<std::int64_t> document_restore_many(db::Pool& pool, BulkDocumentActionInput input);
Result<std::int64_t> document_delete_many(db::Pool& pool, BulkDocumentActionInput input);

// --- duplicate --------------------------------------------------------------

// A new draft of the same kind made from a live document of any status, as if
// the editor had sent its contents as a new draft (fresh snapshots, the
// amounts worked out again, new ids, no link to the source). Not found as
// document_get; a revision other than the source's: conflict; otherwise what
// the draft saver answers.
Result<SalesDocument> document_duplicate(db::Pool& pool, DocumentActionInput input);

}  // namespace tallowen::sales_documents
