/*
 * Spends the available amount of a credit note, on an invoice or as a refund, and reverses a
 * posted refund. Each entry point checks its input first, then does its reads, writes and audit
 * rows inside one write transaction and answers with the note's freshly loaded detail. The
 * conditions on revision, status and amount sit in the WHERE clauses of the updates, so a changed
 * row count other than 1 is reported as a conflict. Applying and refunding share one update of the
 * note and differ in which total grows.
 */
#include "application/credit_notes/credit_notes.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/invoice_status.hpp"
#include "application/financial_common/record_identity.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::credit_notes {

namespace {

// Takes ?1 of the available credit of note ?2 of company ?3 at revision ?4
// into `column` (applied_minor or refunded_minor): only from a live, active,
// issued or partly used note that has that much left; "applied" when nothing
// is left afterwards (the CASE reads the amount before the change).
#define TALLOWEN_USE_CREDIT(column)                                                                              \
  "UPDATE credit_notes SET " column " = " column                                                                 \
  " + ?1, available_minor = available_minor - ?1, status = CASE WHEN available_minor = ?1 THEN 'applied' ELSE "  \
  "'partially_applied' END, revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2 AND company_id " \
  "= ?3 AND revision = ?4 AND status IN ('issued', 'partially_applied') AND available_minor >= ?1 AND "            \
  "archived_at IS NULL AND deleted_at IS NULL"

// With 5000 available, taking 2000 leaves 3000 and "partially_applied"; taking those 3000 next
// gives "applied". A refund that uses up the note ends as "applied" too.
constexpr std::string_view apply_credit_sql = TALLOWEN_USE_CREDIT("applied_minor");
constexpr std::string_view refund_credit_sql = TALLOWEN_USE_CREDIT("refunded_minor");

#undef TALLOWEN_USE_CREDIT

// Runs one of the two statements above. The amount is bound first because it is ?1 there, unlike
// in the parameter order. A stale revision, another company, a wrong status and too little credit
// all match no row, so the caller gets the same conflict for each.
Status use_credit(db::Connection& conn, std::string_view sql, std::string_view company, std::string_view credit_note,
                  std::int64_t revision, std::int64_t amount) {
  if (TRY(db::execute(conn, sql, amount, credit_note, company, revision)) != 1) return fail(AppError::conflict());
  return {};
}

struct ApplicableCredit {
  std::string customer_id;
  std::string currency_code;
  std::int64_t available_minor = 0;
  CreditNoteStatus status{};

  using R = ApplicableCredit;
  static constexpr auto fields =
      std::make_tuple(field("customer_id", &R::customer_id), field("currency_code", &R::currency_code),
                      field("available_minor", &R::available_minor), field("status", &R::status));
};

// Does not filter archived notes: such a note passes this read and is refused later by the update
// in use_credit.
constexpr std::string_view applicable_credit_sql =
    "SELECT customer_id, currency_code, available_minor, status FROM credit_notes WHERE id = ? AND company_id = ? "
    "AND revision = ? AND deleted_at IS NULL";

// Keeps one row per pair of note and invoice. Applying 2000 and later 500 to the same invoice
// leaves one row of 2500 with its first id and creation time; the id passed the second time is
// dropped.
constexpr std::string_view allocate_credit_sql =
    "INSERT INTO credit_allocations (id, credit_note_id, invoice_id, amount_minor, created_at) VALUES (?, ?, ?, ?, "
    "CURRENT_TIMESTAMP) ON CONFLICT(credit_note_id, invoice_id) DO UPDATE SET amount_minor = "
    "credit_allocations.amount_minor + excluded.amount_minor";

// Moves the amount from balance to credit, so their sum stays the same, and the balance condition
// stops it from falling below zero. The status is left as it was.
constexpr std::string_view credit_invoice_sql =
    "UPDATE invoices SET credit_minor = credit_minor + ?1, balance_minor = balance_minor - ?1 WHERE id = ?2 AND "
    "company_id = ?3 AND balance_minor >= ?1 AND status <> 'void' AND deleted_at IS NULL";

// A refund starts as "posted" at revision 1, the two values its reversal is matched against.
constexpr std::string_view insert_refund_sql =
    "INSERT INTO refunds (id, company_id, credit_note_id, refund_date, amount_minor, method, reference, notes, "
    "status, reversed_at, revision, origin_device_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'posted', NULL, 1, "
    "?, CURRENT_TIMESTAMP)";

// The note and the amount to give back are taken from the stored refund, not from the caller.
struct PostedRefund {
  std::string credit_note_id;
  std::int64_t amount_minor = 0;

  using R = PostedRefund;
  static constexpr auto fields =
      std::make_tuple(field("credit_note_id", &R::credit_note_id), field("amount_minor", &R::amount_minor));
};

constexpr std::string_view posted_refund_sql =
    "SELECT credit_note_id, amount_minor FROM refunds WHERE id = ? AND company_id = ? AND revision = ? AND status = "
    "'posted'";

// The "posted" condition lets a refund be reversed once; a second attempt matches no row.
constexpr std::string_view reverse_refund_sql =
    "UPDATE refunds SET status = 'reversed', reversed_at = CURRENT_TIMESTAMP, revision = revision + 1 WHERE id = ? "
    "AND company_id = ? AND status = 'posted' AND revision = ?";

// Gives ?1 back to note ?2 of company ?3 (its revision is not checked: the
// refund's was); "issued" again once nothing is applied or refunded.
constexpr std::string_view give_back_refund_sql =
    "UPDATE credit_notes SET refunded_minor = refunded_minor - ?1, available_minor = available_minor + ?1, status = "
    "CASE WHEN applied_minor = 0 AND refunded_minor = ?1 THEN 'issued' ELSE 'partially_applied' END, revision = "
    "revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2 AND company_id = ?3 AND status IN "
    "('partially_applied', 'applied') AND refunded_minor >= ?1 AND archived_at IS NULL AND deleted_at IS NULL";

constexpr std::string_view open_invoice_message = "Choose an open invoice for the same customer and currency.";

}  // namespace

Result<CreditNoteDetail> credit_note_apply(db::Pool& pool, ApplyCreditInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  const std::string& credit_note = input.credit_note_id;
  const std::string& invoice = input.invoice_id;
  const std::int64_t amount = input.amount_minor;
  // The SQL relies on this check: an amount of -500 would pass "available_minor >= ?1" and raise
  // the available credit by 500.
  if (amount <= 0) return fail(AppError::validation("amount", "Enter an amount greater than zero."));
  TRY(money::check_amount_limit("amount", amount));

  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<CreditNoteDetail> {
    const auto credit =
        TRY(db::query_optional<ApplicableCredit>(conn, applicable_credit_sql, credit_note, company, input.revision));
    // Checked ahead of the invoice, so that a stale or used-up note answers with a conflict and
    // not with the invoice message.
    if (!credit || (credit->status != CreditNoteStatus::Issued && credit->status != CreditNoteStatus::PartiallyApplied) ||
        credit->available_minor < amount)
      return fail(AppError::conflict());
    const auto fit =
        TRY(financial_common::invoice_fit(conn, company, invoice, credit->customer_id, credit->currency_code, amount));
    if (fit != financial_common::InvoiceFit::fits) return fail(AppError::validation("invoiceId", open_invoice_message));

    TRY(db::execute(conn, allocate_credit_sql, crypto::uuid_v7(), credit_note, invoice, amount));
    TRY(use_credit(conn, apply_credit_sql, company, credit_note, input.revision, amount));
    // The balance is tested again by the update itself; no matching row ends the transaction's
    // work with a conflict.
    if (TRY(db::execute(conn, credit_invoice_sql, amount, invoice, company)) != 1) return fail(AppError::conflict());
    // Has to follow the balance change, which does not touch the invoice's status.
    TRY(financial_common::refresh_invoice_status(conn, company, invoice));
    // Both records get an audit row, since the application changes the note and the invoice.
    TRY(financial_common::insert_audit_log(conn, company, "credit_note", credit_note, "applied",
                                           "Credit applied to invoice"));
    TRY(financial_common::insert_audit_log(conn, company, "invoice", invoice, "credit_applied",
                                           "Credit note applied to invoice"));
    return load_credit_note_detail(conn, company, credit_note);
  });
}

Result<CreditNoteDetail> credit_note_refund(db::Pool& pool, RecordRefundInput input) {
  using I = RecordRefundInput;
  // The rules run in two groups around the amount check, so a bad date is reported before a bad
  // amount, and a bad amount before a bad method.
  TRY(validation::apply_rules_of<&I::company_id, &I::credit_note_id, &I::refund_date>(input));
  const std::int64_t amount = input.amount_minor;
  if (amount <= 0) return fail(AppError::validation("amount", "Enter a refund amount greater than zero."));
  TRY(money::check_amount_limit("amount", amount));
  TRY(validation::apply_rules_of<&I::method, &I::reference, &I::notes>(input));
  const std::string& company = input.company_id;
  const std::string& credit_note = input.credit_note_id;
  const std::string& date = input.refund_date;
  const std::string& method = input.method;
  const auto& reference = input.reference;
  const auto& notes = input.notes;
  const std::string refund_id = crypto::uuid_v7();

  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<CreditNoteDetail> {
    const auto device = TRY(financial_common::load_device_id(conn));
    // Needs no read beforehand, because the update carries every condition on the note. Taking the
    // credit first means a conflict returns before a refund row is written.
    TRY(use_credit(conn, refund_credit_sql, company, credit_note, input.revision, amount));
    TRY(db::execute(conn, insert_refund_sql, refund_id, company, credit_note, date, amount, method, reference, notes,
                    device));
    TRY(financial_common::insert_audit_log(conn, company, "credit_note", credit_note, "refunded",
                                           "Credit-note refund recorded"));
    return load_credit_note_detail(conn, company, credit_note);
  });
}

// The revision in the input is the refund's, not the note's.
Result<CreditNoteDetail> credit_note_refund_reverse(db::Pool& pool, RefundActionInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  const std::string& refund_id = input.refund_id;

  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<CreditNoteDetail> {
    const auto refund =
        TRY(db::query_optional<PostedRefund>(conn, posted_refund_sql, refund_id, company, input.revision));
    if (!refund) return fail(AppError::conflict());
    if (TRY(db::execute(conn, reverse_refund_sql, refund_id, company, input.revision)) != 1)
      return fail(AppError::conflict());
    // By now the refund is already marked reversed, so both updates must stay in one transaction.
    // With 3000 refunded and nothing applied, reversing 3000 makes the note "issued"; with 2000
    // applied it becomes "partially_applied".
    if (TRY(db::execute(conn, give_back_refund_sql, refund->amount_minor, refund->credit_note_id, company)) != 1)
      return fail(AppError::conflict());
    TRY(financial_common::insert_audit_log(conn, company, "credit_note", refund->credit_note_id, "refund_reversed",
                                           "Credit-note refund reversed"));
    return load_credit_note_detail(conn, company, refund->credit_note_id);
  });
}

}  // namespace tallowen::credit_notes
