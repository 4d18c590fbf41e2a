/*
 * Undoes posted payments, one at a time or up to 100 together. Both entry points check their
 * input, open one write transaction and run the same per-payment routine in it, so the single and
 * bulk forms cannot drift apart. That routine relies on its caller's transaction: it marks the
 * payment before it touches the invoices, and a later failure leaves partial writes that only a
 * rollback removes.
 */
#include <unordered_set>

#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/invoice_status.hpp"
#include "application/payments/payments.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::payments {

namespace {

struct GivenBack {
  std::string invoice_id;
  std::int64_t amount_minor = 0;
  static constexpr auto fields = std::make_tuple(field("invoice_id", &GivenBack::invoice_id),
                                                 field("amount_minor", &GivenBack::amount_minor));
};

// Not limited by company; the guarded update that follows proves ownership before any of these
// rows is used.
constexpr std::string_view reversed_allocations_sql =
    "SELECT invoice_id, amount_minor FROM payment_allocations WHERE payment_id = ?";

// The status and revision guards make a repeated or stale request change 0 rows, which the caller
// turns into a conflict.
constexpr std::string_view reverse_sql =
    "UPDATE payments SET status = 'reversed', reversed_at = CURRENT_TIMESTAMP, updated_at = CURRENT_TIMESTAMP, "
    "revision = revision + 1 WHERE id = ? AND company_id = ? AND status = 'posted' AND revision = ? AND archived_at "
    "IS NULL AND deleted_at IS NULL";

// Moves one amount from paid back to balance, so their sum stays the same: with 700 paid and 300
// due, returning 200 gives 500 and 500. The paid_minor guard stops the paid amount from going
// below zero.
constexpr std::string_view unpay_invoice_sql =
    "UPDATE invoices SET paid_minor = paid_minor - ?, balance_minor = balance_minor + ? WHERE id = ? AND "
    "company_id = ? AND paid_minor >= ? AND status <> 'void' AND deleted_at IS NULL";

}  // namespace

Status validate_payment_selection(std::vector<PaymentSelectionInput>& payments) {
  if (payments.empty() || payments.size() > 100)
    return fail(AppError::validation("payments", "Choose between 1 and 100 payments."));
  // Holds views into the vector's own strings, so the vector must not be resized or an id changed
  // once inserted.
  std::unordered_set<std::string_view> seen;
  for (auto& selection : payments) {
    // Must run before the duplicate check, because it trims the id in place: "a" and "a " then
    // count as the same payment.
    TRY(validation::apply_rules_of<&PaymentSelectionInput::payment_id>(selection));
    if (!seen.insert(selection.payment_id).second)
      return fail(AppError::validation("payments", "Each payment can only be selected once."));
  }
  return {};
}

Status reverse_payment_in_transaction(db::Connection& conn, std::string_view company_id,
                                      std::string_view payment_id, std::int64_t revision) {
  const auto given_back = TRY(db::query_all<GivenBack>(conn, reversed_allocations_sql, payment_id));
  if (TRY(db::execute(conn, reverse_sql, payment_id, company_id, revision)) != 1) return fail(AppError::conflict());
  for (const auto& allocation : given_back) {
    // The amount is bound three times: for paid, for balance and for the guard.
    const auto changed = TRY(db::execute(conn, unpay_invoice_sql, allocation.amount_minor, allocation.amount_minor,
                                         allocation.invoice_id, company_id, allocation.amount_minor));
    if (changed != 1) return fail(AppError::conflict());
    TRY(financial_common::refresh_invoice_status(conn, company_id, allocation.invoice_id));
  }
  return financial_common::insert_audit_log(conn, company_id, "payment", payment_id, "reversed",
                                            "Payment reversed; invoice allocations restored");
}

Result<PaymentDetail> payment_reverse(db::Pool& pool, PaymentActionInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  const std::string& payment_id = input.payment_id;
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<PaymentDetail> {
    TRY(reverse_payment_in_transaction(conn, company, payment_id, input.revision));
    return load_payment_detail(conn, company, payment_id);
  });
}

Result<std::int64_t> payment_bulk_reverse(db::Pool& pool, BulkPaymentActionInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  TRY(validate_payment_selection(input.payments));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    for (const auto& selection : input.payments)
      TRY(reverse_payment_in_transaction(conn, company, selection.payment_id, selection.revision));
    // Reached only when every reversal succeeded; as duplicates were refused, the size equals the
    // number of distinct payments reversed.
    return static_cast<std::int64_t>(input.payments.size());
  });
}

}  // namespace tallowen::payments
