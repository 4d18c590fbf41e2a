#pragma once
// Storing drafts: write_document_draft writes one built draft inside the
// caller's transaction; save_document_draft is the whole save (build, write,
// read back, commit); document_save_draft is the editor's command.

#include <optional>
#include <string_view>

#include "application/sales_documents/document_inputs.hpp"
#include "application/sales_documents/document_record.hpp"
#include "application/sales_documents/draft_building.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::sales_documents {

// Runs on the caller's open transaction (it neither opens nor commits one),
// in this order:
//  1. a new customer (the draft names one): the customer row (individual,
//     30 days' terms, the document's currency) and, with a typed address, its
//     primary billing address holding the whole text;
//  2. the head: a draft with a revision updates the live draft of that id,
//     company, kind and revision (every column of the head, revision + 1);
//     one without inserts a new draft of revision 1 (an invoice's balance is
//     its total). Any count of changed rows other than one is the conflict
//     error: a stale revision, a document no longer a draft, deleted, of
//     another company or kind, an unknown id;
//  3. the lines: all removed, then the draft's lines at positions 0, 1, 2...
//     with their amounts. A sent line id that another document's line bears
//     is "A line item belongs to another document. Reload the document and
//     try again." on lines;
//  4. the audit row: "created"/"Draft created" or "updated"/"Draft updated",
//     or the caller's own action and summary when it names them (a draft
//     made by another use case says where it came from).
// A failing statement is the database error. On any failure the caller drops
// its transaction.
struct DraftAuditEntry {
  std::string_view action;
  std::string_view summary;
};
Status write_document_draft(db::Connection& conn, const DocumentDraft& draft,
                            std::optional<DraftAuditEntry> audit = std::nullopt);

// Builds the draft (nothing is written when that fails), writes it in one
// transaction, reads the stored document back inside that transaction and
// commits: a save that answers a failure has stored nothing, and one that
// committed answers the stored document.
Result<SalesDocument> save_document_draft(db::Pool& pool, SaveDocumentDraftInput input);

// The command: save_document_draft, then, after a successful save, the
// contact-change hooks with the company id as received.
Result<SalesDocument> document_save_draft(db::Pool& pool, SaveDocumentDraftInput input);

}  // namespace tallowen::sales_documents
