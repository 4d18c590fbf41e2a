/*
 * Records in the audit log that a document's PDF was exported, printed, shared or emailed. The
 * kind of document selects an existence query and an entity type, and the action selects the verb
 * and summary. The document is looked up and the entry written in one transaction; the PDF itself
 * is not touched here.
 */
#include "application/document_output/delivery.hpp"

#include "application/financial_common/audit_log.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::document_output {

namespace {

// The document's table (as its existence query) and its audit entity type.
struct SourceTable {
  // Each query binds the document id first and the company id second, so one call serves all
  // kinds.
  std::string_view exists_sql;
  std::string_view entity_type;
};

SourceTable source_table(SourceKind kind) {
  switch (kind) {
    case SourceKind::Quote:
      return {"SELECT 1 FROM quotes WHERE id = ? AND company_id = ? AND deleted_at IS NULL", "quote"};
    case SourceKind::Invoice:
      return {"SELECT 1 FROM invoices WHERE id = ? AND company_id = ? AND deleted_at IS NULL", "invoice"};
    case SourceKind::PaymentReceipt:
      // A receipt is looked up as its payment and logged under that payment's id and entity type.
      return {"SELECT 1 FROM payments WHERE id = ? AND company_id = ? AND deleted_at IS NULL", "payment"};
    case SourceKind::CreditNote:
      return {"SELECT 1 FROM credit_notes WHERE id = ? AND company_id = ? AND deleted_at IS NULL", "credit_note"};
  }
  // Reached only by a value outside the cases above. Without a default case, a compiler can warn
  // when a new kind is not handled.
  return {};
}

// The audit verb and summary of each action, stored as they stand.
struct ActionEntry {
  std::string_view verb;
  std::string_view summary;
};

ActionEntry action_entry(DeliveryAction action) {
  switch (action) {
    case DeliveryAction::Export:
      return {"pdf_exported", "PDF exported to a user-selected location"};
    case DeliveryAction::Print:
      // The entry says that the PDF was opened for printing, not that a print was completed.
      return {"pdf_opened_for_print", "PDF opened for local printing"};
    case DeliveryAction::Share:
      return {"pdf_shared", "PDF handed to the operating-system share surface"};
    case DeliveryAction::Email:
      return {"pdf_emailed", "PDF sent to the contact email address through Postlark"};
  }
  return {};
}

}  // namespace

Status record_document_delivery(db::Pool& pool, std::string_view company_id_arg, SourceKind source_kind,
                                std::string_view source_id_arg, DeliveryAction action) {
  // The key names are those of the input, so a refusal points at the field that caused it.
  const std::string company_id = TRY(validation::required_id("companyId", company_id_arg));
  const std::string source_id = TRY(validation::required_id("sourceId", source_id_arg));
  const SourceTable table = source_table(source_kind);
  const ActionEntry entry = action_entry(action);

  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // No row means that the document is unknown, deleted or of another company; all three answer not
  // found and leave no audit entry.
  const auto found = TRY(db::query_value<std::int64_t>(*conn, table.exists_sql, source_id, company_id));
  if (!found) return fail(AppError::not_found());
  TRY(financial_common::insert_audit_log(*conn, company_id, table.entity_type, source_id, entry.verb, entry.summary));
  // The commit's own status is the answer, so a failed commit is reported as a failure.
  return tx.commit();
}

// The command's entry point. It owns input for the whole call, which keeps the texts behind the
// passed views alive.
Status record_delivery(db::Pool& pool, RecordDeliveryInput input) {
  return record_document_delivery(pool, input.company_id, input.source_kind, input.source_id, input.action);
}

}  // namespace tallowen::document_output
