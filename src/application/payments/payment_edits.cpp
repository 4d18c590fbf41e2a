/*
 * Changes payments that are already recorded: their date, method, reference and notes, one at a
 * time or in bulk, and their archive state. Input is checked first; then, inside a write
 * transaction, an UPDATE tied to the revision the caller read must change exactly one row, and an
 * audit entry follows it. Every UPDATE here raises the revision, so a second caller still holding
 * the old one gets a conflict. Amounts and allocations are not touched.
 */
#include "application/financial_common/audit_log.hpp"
#include "application/payments/payments.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::payments {

namespace {

// The conditions every edit of a payment repeats: this payment of this
// company, posted, at the revision the caller read, active, not deleted.
#define TALLOWEN_EDITABLE_PAYMENT                                                                            \
  " WHERE id = ? AND company_id = ? AND status = 'posted' AND revision = ? AND archived_at IS NULL AND " \
  "deleted_at IS NULL"

// All four values are overwritten, so a null reference or note replaces the stored one. The shared
// condition adds three parameters after them: payment, company, revision.
constexpr std::string_view update_sql =
    "UPDATE payments SET payment_date = ?, method = ?, reference = ?, notes = ?, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP" TALLOWEN_EDITABLE_PAYMENT;

// A NULL parameter keeps the stored value: with no date and a new method, only the method changes.
// Reference and notes are not part of a bulk edit.
constexpr std::string_view bulk_update_sql =
    "UPDATE payments SET payment_date = COALESCE(?, payment_date), method = COALESCE(?, method), revision = "
    "revision + 1, updated_at = CURRENT_TIMESTAMP" TALLOWEN_EDITABLE_PAYMENT;

#undef TALLOWEN_EDITABLE_PAYMENT

// Unlike the edits above, this has no status condition, so a payment need not be posted to be
// archived. One that is already archived matches no row.
constexpr std::string_view archive_sql =
    "UPDATE payments SET archived_at = CURRENT_TIMESTAMP, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND revision = ? AND archived_at IS NULL AND deleted_at IS NULL";

// Archiving raises the revision too: a payment archived at revision 4 is then at 5, and 5 is what
// a restore must send.
constexpr std::string_view restore_sql =
    "UPDATE payments SET archived_at = NULL, revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? "
    "AND company_id = ? AND revision = ? AND archived_at IS NOT NULL AND deleted_at IS NULL";

}  // namespace

Result<PaymentDetail> payment_update(db::Pool& pool, UpdatePaymentInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  const std::string& payment_id = input.payment_id;
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<PaymentDetail> {
    const auto changed = TRY(db::execute(conn, update_sql, input.payment_date, input.method, input.reference,
                                         input.notes, payment_id, company, input.revision));
    // No changed row can mean a stale revision, a payment that is not posted, archived, deleted or
    // not of this company; the caller gets the same conflict for each.
    if (changed != 1) return fail(AppError::conflict());
    TRY(financial_common::insert_audit_log(conn, company, "payment", payment_id, "updated",
                                           "Payment date, method, reference, or notes updated"));
    // Read on the same connection, so the result carries the new revision, which the next edit has
    // to send.
    return load_payment_detail(conn, company, payment_id);
  });
}

Result<std::int64_t> payment_bulk_update(db::Pool& pool, BulkPaymentUpdateInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  TRY(validate_payment_selection(input.payments));
  // A date or method sent blank is refused, not taken as left out.
  std::optional<std::string> date;
  if (input.payment_date) date = TRY(validate_payment_date(*input.payment_date));
  std::optional<std::string> method;
  if (input.method) method = TRY(validation::required_text("method", *input.method, payment_method_rule.max));
  // Without this check the statement would still raise the revisions and log updates that changed
  // nothing.
  if (!date && !method)
    return fail(AppError::validation("payments", "Choose a payment date or method to update."));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    // The first failure ends the batch. A payment entered twice at revision 3 would also fail,
    // since the first pass moves it to 4.
    for (const auto& selection : input.payments) {
      const auto changed =
          TRY(db::execute(conn, bulk_update_sql, date, method, selection.payment_id, company, selection.revision));
      if (changed != 1) return fail(AppError::conflict());
      TRY(financial_common::insert_audit_log(conn, company, "payment", selection.payment_id, "bulk_updated",
                                             "Payment date or method updated in bulk"));
    }
    // Each pass changed exactly one row, so the size of the selection is the number of payments
    // updated.
    return static_cast<std::int64_t>(input.payments.size());
  });
}

// Shared body of payment_archive and payment_restore; the flag picks the statement and the audit
// wording together, so the log matches the change made.
Result<std::int64_t> set_payments_archived(db::Pool& pool, BulkPaymentActionInput input, bool archived) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  TRY(validate_payment_selection(input.payments));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    for (const auto& selection : input.payments) {
      const auto changed =
          TRY(db::execute(conn, archived ? archive_sql : restore_sql, selection.payment_id, company, selection.revision));
      if (changed != 1) return fail(AppError::conflict());
      TRY(financial_common::insert_audit_log(conn, company, "payment", selection.payment_id,
                                             archived ? "archived" : "restored",
                                             archived ? "Payment archived" : "Payment restored"));
    }
    return static_cast<std::int64_t>(input.payments.size());
  });
}

Result<std::int64_t> payment_archive(db::Pool& pool, BulkPaymentActionInput input) {
  return set_payments_archived(pool, std::move(input), true);
}

Result<std::int64_t> payment_restore(db::Pool& pool, BulkPaymentActionInput input) {
  return set_payments_archived(pool, std::move(input), false);
}

}  // namespace tallowen::payments
