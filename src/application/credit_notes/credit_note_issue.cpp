/*
 * Turns a draft credit note into an issued one, or an issued one into a void one. Both paths
 * validate the input first, then work in one write transaction: a guarded UPDATE that must change
 * exactly one row, the stock movements, an audit row, and the detail read back on the same
 * connection. Issuing also checks the invoice's remaining creditable amount and allocates a number
 * before its UPDATE.
 */
#include "application/credit_notes/credit_notes.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/document_numbers.hpp"
#include "application/operations/stock_movements.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::credit_notes {

namespace {

struct IssuableDraft {
  std::string issue_date;
  std::int64_t total_minor = 0;
  // Can be a plain string because draft_sql skips rows whose invoice_id is NULL.
  std::string invoice_id;

  using R = IssuableDraft;
  static constexpr auto fields = std::make_tuple(field("issue_date", &R::issue_date),
                                                 field("total_minor", &R::total_minor),
                                                 field("invoice_id", &R::invoice_id));
};

// An archived draft still matches here; issue_sql is what refuses it, as a conflict.
constexpr std::string_view draft_sql =
    "SELECT issue_date, total_minor, invoice_id FROM credit_notes WHERE id = ? AND company_id = ? AND status = "
    "'draft' AND revision = ? AND invoice_id IS NOT NULL AND deleted_at IS NULL";

// Drafts and void notes do not count, so a draft reserves nothing and voiding a note frees its
// amount for another credit. COALESCE gives 0 when the invoice has no other counted note.
constexpr std::string_view other_credits_sql =
    "SELECT COALESCE(checked_sum(total_minor), 0) FROM credit_notes WHERE company_id = ? AND invoice_id = ? AND id <> ? AND "
    "status IN ('issued', 'partially_applied', 'applied') AND deleted_at IS NULL";

constexpr std::string_view invoice_total_sql =
    "SELECT total_minor FROM invoices WHERE id = ? AND company_id = ? AND status <> 'void' AND deleted_at IS NULL";

// Repeats the status and revision guard of draft_sql and leaves the amounts as the draft stored
// them.
constexpr std::string_view issue_sql =
    "UPDATE credit_notes SET credit_note_number = ?, status = 'issued', issued_at = CURRENT_TIMESTAMP, revision = "
    "revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND status = 'draft' AND revision "
    "= ? AND archived_at IS NULL AND deleted_at IS NULL";

// Zeroing available_minor keeps the rule that a void note has nothing available. A note whose only
// refunds were reversed is back at "issued" with refunded_minor 0, so it can be voided.
constexpr std::string_view void_sql =
    "UPDATE credit_notes SET status = 'void', voided_at = CURRENT_TIMESTAMP, available_minor = 0, revision = "
    "revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ? AND status = "
    "'issued' AND applied_minor = 0 AND refunded_minor = 0 AND archived_at IS NULL AND deleted_at IS NULL";

struct CheckedAction {
  std::string company;
  std::string credit_note;
};

Result<CheckedAction> check_action(CreditActionInput input) {
  TRY(validation::apply_field_rules(input));
  return CheckedAction{std::move(input.company_id), std::move(input.credit_note_id)};
}

}  // namespace

Result<CreditNoteDetail> credit_note_issue(db::Pool& pool, CreditActionInput input) {
  const auto [company, credit_note] = TRY(check_action(input));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<CreditNoteDetail> {
    const auto draft = TRY(db::query_optional<IssuableDraft>(conn, draft_sql, credit_note, company, input.revision));
    if (!draft) return fail(AppError::conflict());
    const auto others =
        TRY(db::query_value<std::int64_t>(conn, other_credits_sql, company, draft->invoice_id, credit_note));
    const auto invoice_total = TRY(db::query_value<std::int64_t>(conn, invoice_total_sql, draft->invoice_id, company));
    if (!invoice_total) return fail(AppError::not_found());
    // Both sums are of non-negative 64-bit amounts, so the difference fits.
    if (draft->total_minor > *invoice_total - others.value_or(0))
      return fail(AppError::validation("total",
                                       "This credit would exceed the source invoice's remaining creditable amount."));
    // Runs after the amount check and on the transaction's connection, so a conflict in the UPDATE
    // below rolls the allocation back too.
    const std::string number = TRY(financial_common::allocate_document_number(
        conn, company, financial_common::NumberedDocument::credit_note, draft->issue_date));
    if (TRY(db::execute(conn, issue_sql, number, credit_note, company, input.revision)) != 1)
      return fail(AppError::conflict());
    TRY(operations::apply_credit_note_stock_movements(conn, company, credit_note, +1));
    TRY(financial_common::insert_audit_log(conn, company, "credit_note", credit_note, "issued", "Credit note issued"));
    return load_credit_note_detail(conn, company, credit_note);
  });
}

Result<CreditNoteDetail> credit_note_void(db::Pool& pool, CreditActionInput input) {
  const auto [company, credit_note] = TRY(check_action(input));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<CreditNoteDetail> {
    // No read comes first: a wrong revision, a used credit or an archived note all show up as zero
    // changed rows.
    if (TRY(db::execute(conn, void_sql, credit_note, company, input.revision)) != 1) return fail(AppError::conflict());
    // The -1 undoes the +1 movements made at issue.
    TRY(operations::apply_credit_note_stock_movements(conn, company, credit_note, -1));
    TRY(financial_common::insert_audit_log(conn, company, "credit_note", credit_note, "voided", "Credit note voided"));
    return load_credit_note_detail(conn, company, credit_note);
  });
}

}  // namespace tallowen::credit_notes
