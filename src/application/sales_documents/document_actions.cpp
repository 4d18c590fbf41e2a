/*
 * Archives, restores, soft-deletes and duplicates quotes and invoices. The single and bulk entry
 * points of the first three actions all end in one batch function, which picks a guarded UPDATE by
 * kind and action and runs it for each document inside one write transaction. Deleting an invoice
 * adds two steps around that UPDATE: a look for payments, credit or stock before it, and the
 * release of billing marks after it. Duplicating takes another path: it loads the source, compares
 * its revision and hands a fresh draft input to the draft saver.
 */
#include <unordered_set>

#include "application/financial_common/billing_marks.hpp"
#include "application/sales_documents/document_lifecycle.hpp"
#include "application/sales_documents/draft_saving.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

namespace {

// The views point at string literals, which live as long as the program, so the struct can be
// returned by value and used inside the transaction callback.
struct ActionStatements {
  std::string_view sql;
  std::string_view audit_action;
  std::string_view audit_summary;
};

// Bound: document id, company id, revision.
ActionStatements statements_of(DocumentKind kind, DocumentBatchAction action) {
  // A table name cannot be a bound parameter, so each kind has its own complete statement. All of
  // them take the same three values in the same order, which lets the batch loop use a single
  // execute call.
  const bool invoice = kind == DocumentKind::Invoice;
  switch (action) {
    // The revision is both guard and counter: a caller holding revision 4 leaves the row at 5, and
    // a second request still naming 4 matches nothing.
    case DocumentBatchAction::Archive:
      return {invoice ? "UPDATE invoices SET archived_at=CURRENT_TIMESTAMP,revision=revision+1,updated_at=CURRENT_"
                        "TIMESTAMP WHERE id=? AND company_id=? AND revision=? AND archived_at IS NULL AND deleted_at "
                        "IS NULL"
                      : "UPDATE quotes SET archived_at=CURRENT_TIMESTAMP,revision=revision+1,updated_at=CURRENT_"
                        "TIMESTAMP WHERE id=? AND company_id=? AND revision=? AND archived_at IS NULL AND deleted_at "
                        "IS NULL",
              "archived", "Document archived"};
    // Only archived_at is cleared, and deleted rows are excluded, so this does not bring back a
    // deleted document.
    case DocumentBatchAction::Restore:
      return {invoice ? "UPDATE invoices SET archived_at=NULL,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE "
                        "id=? AND company_id=? AND revision=? AND archived_at IS NOT NULL AND deleted_at IS NULL"
                      : "UPDATE quotes SET archived_at=NULL,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE "
                        "id=? AND company_id=? AND revision=? AND archived_at IS NOT NULL AND deleted_at IS NULL",
              "restored", "Document restored"};
    // Delete leaves the switch for the return below it. An action added to the enum needs its own
    // case, or it would reach the delete statements too.
    case DocumentBatchAction::Delete:
      break;
  }
  // The row stays in its table with deleted_at set. There is no condition on archived_at, so
  // archived documents can be deleted as well.
  return {invoice ? "UPDATE invoices SET deleted_at=CURRENT_TIMESTAMP,revision=revision+1,updated_at=CURRENT_"
                    "TIMESTAMP WHERE id=? AND company_id=? AND revision=? AND deleted_at IS NULL"
                  : "UPDATE quotes SET deleted_at=CURRENT_TIMESTAMP,revision=revision+1,updated_at=CURRENT_TIMESTAMP "
                    "WHERE id=? AND company_id=? AND revision=? AND deleted_at IS NULL",
          "deleted", "Document deleted"};
}

// What still ties an issued invoice to money or stock, the first of: its
// payments, its credit (applied or a live credit note against it), the stock
// its issue took out. Drafts and void invoices have none of these left.
// Bound: id, company, revision.
constexpr std::string_view delete_blocker_sql =
    "SELECT CASE WHEN status IN ('draft', 'void') THEN '' "
    "WHEN paid_minor > 0 THEN 'payments' "
    "WHEN credit_minor > 0 OR EXISTS (SELECT 1 FROM credit_notes c WHERE c.invoice_id = invoices.id AND "
    "c.deleted_at IS NULL AND c.status <> 'void') THEN 'credit' "
    "WHEN EXISTS (SELECT 1 FROM inventory_movements m WHERE m.reference_id = invoices.id AND m.company_id = "
    "invoices.company_id AND m.reference_type = 'invoice') THEN 'stock' ELSE '' END "
    "FROM invoices WHERE id = ? AND company_id = ? AND revision = ? AND deleted_at IS NULL";

// Turns the one word chosen by delete_blocker_sql into a message. The first match wins: an invoice
// with paid_minor 500 and credit_minor 200 is refused for its payments, and once those are
// reversed the next attempt is refused for the credit.
Status check_invoice_deletable(db::Connection& conn, std::string_view id, std::string_view company,
                               std::int64_t revision) {
  // No row (unknown id, stale revision, already deleted) reads as no blocker. The guarded UPDATE
  // that follows then matches nothing and answers the conflict.
  const auto blocker = TRY(db::query_value<std::string>(conn, delete_blocker_sql, id, company, revision)).value_or("");
  if (blocker == "payments")
    return fail(AppError::validation("documentId", "Reverse the payments recorded against this invoice before "
                                                   "deleting it."));
  if (blocker == "credit")
    return fail(AppError::validation("documentId", "Void the credit notes of this invoice before deleting it."));
  // Voiding clears this blocker because the query tests the status first, even if movement rows
  // still name the invoice.
  if (blocker == "stock")
    return fail(AppError::validation("documentId", "Void this invoice before deleting it, so that its stock is put "
                                                   "back."));
  return {};
}

// The refusal message in apply_document_action_batch spells this number out, so change both
// together.
constexpr std::size_t batch_limit = 100;

}  // namespace

Result<std::int64_t> apply_document_action_batch(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                                 const std::vector<DocumentRevisionInput>& documents,
                                                 DocumentBatchAction action) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  if (documents.empty() || documents.size() > batch_limit)
    return fail(AppError::validation("documents", "Choose between 1 and 100 documents."));
  const ActionStatements statements = statements_of(kind, action);
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    // Without this set, an id named twice would pass once and then fail its own guard, since the
    // first UPDATE already raised the revision, and the caller would see a misleading conflict.
    std::unordered_set<std::string> seen;
    seen.reserve(documents.size());
    for (const auto& document : documents) {
      std::string id = TRY(validation::required_id("documentId", document.document_id));
      if (!seen.insert(id).second)
        return fail(AppError::validation("documents", "A document was selected more than once."));
      // Must come before the UPDATE: the query skips deleted rows, so afterwards it would find
      // nothing and let every invoice through.
      if (action == DocumentBatchAction::Delete && kind == DocumentKind::Invoice)
        TRY(check_invoice_deletable(conn, id, company, document.revision));
      if (TRY(db::execute(conn, statements.sql, id, company, document.revision)) != 1)
        return fail(AppError::conflict());
      // Runs on the same connection as the UPDATE and only once that has changed its row, so marks
      // are not released for a delete that was refused.
      if (action == DocumentBatchAction::Delete && kind == DocumentKind::Invoice)
        TRY(financial_common::release_billing_marks(conn, company, id));
      TRY(insert_document_audit_log(conn, company, kind, id, statements.audit_action, statements.audit_summary));
    }
    // Reached only when each document changed exactly one row, so the input size is the number
    // changed.
    return static_cast<std::int64_t>(documents.size());
  });
}

namespace {

// Wraps the input as a batch of one, so single actions share the batch's checks and errors. The
// count is dropped because success can only mean 1.
Status single(db::Pool& pool, const DocumentActionInput& input, DocumentBatchAction action) {
  TRY(apply_document_action_batch(pool, input.company_id, input.kind, {{input.document_id, input.revision}}, action));
  return {};
}

}  // namespace

Status document_archive(db::Pool& pool, DocumentActionInput input) {
  return single(pool, input, DocumentBatchAction::Archive);
}
Status document_restore(db::Pool& pool, DocumentActionInput input) {
  return single(pool, input, DocumentBatchAction::Restore);
}
Status document_delete(db::Pool& pool, DocumentActionInput input) {
  return single(pool, input, DocumentBatchAction::Delete);
}
Result<std::int64_t> document_archive_many(db::Pool& pool, BulkDocumentActionInput input) {
  return apply_document_action_batch(pool, input.company_id, input.kind, input.documents,
                                     DocumentBatchAction::Archive);
}
Result<std::int64_t> document_restore_many(db::Pool& pool, BulkDocumentActionInput input) {
  return apply_document_action_batch(pool, input.company_id, input.kind, input.documents,
                                     DocumentBatchAction::Restore);
}
Result<std::int64_t> document_delete_many(db::Pool& pool, BulkDocumentActionInput input) {
  return apply_document_action_batch(pool, input.company_id, input.kind, input.documents, DocumentBatchAction::Delete);
}

// --- duplicate --------------------------------------------------------------

Result<SalesDocument> document_duplicate(db::Pool& pool, DocumentActionInput input) {
  // The load and the later save are separate calls with no shared transaction. The copy reflects
  // the source as loaded here, and the source itself is not written.
  SalesDocument source = TRY(load_sales_document(pool, input.company_id, input.kind, input.document_id));
  if (source.revision != input.revision) return fail(AppError::conflict());

  // id and revision stay unset, which is what makes the saver treat this as a new draft.
  SaveDocumentDraftInput copy;
  copy.company_id = source.company_id;
  copy.kind = input.kind;
  copy.customer_id = source.customer_id;
  copy.customer_name = source.customer_name;
  copy.customer_email = source.customer_email;
  copy.customer_phone = source.customer_phone;
  copy.customer_address = source.customer_address;
  copy.customer_tax_number = source.customer_tax_number;
  copy.customer_reference = source.customer_reference;
  copy.issue_date = source.issue_date;
  copy.due_date = source.due_date;
  copy.currency_code = source.currency_code;
  copy.invoice_template_id = source.invoice_template_id;
  copy.document_discount_type = source.document_discount_type;
  copy.document_discount_value = source.document_discount_value;
  copy.shipping_minor = source.shipping_minor;
  copy.rounding_minor = source.rounding_minor;
  // Stored presentation JSON that cannot be read falls back to the defaults instead of failing the
  // duplicate.
  copy.presentation = read_document_presentation(source.presentation_json).value_or(DocumentPresentation{});
  copy.customer_notes = source.customer_notes;
  copy.internal_notes = source.internal_notes;
  copy.terms = source.terms;
  copy.lines.reserve(source.lines.size());
  // The braces fill SaveDocumentLineInput by position, so they must follow its member order;
  // swapping two of the neighbouring integers would still compile. The empty first value leaves
  // the line without an id. The texts are moved out, so do not read them from source.lines after
  // this loop.
  for (auto& line : source.lines)
    copy.lines.push_back({std::nullopt, std::move(line.item_id), std::move(line.description),
                          std::move(line.sub_description), std::move(line.unit), line.quantity_scaled,
                          line.quantity_scale, line.unit_price_minor, line.discount_basis_points,
                          std::move(line.tax_id)});
  return save_document_draft(pool, std::move(copy));
}

}  // namespace tallowen::sales_documents
