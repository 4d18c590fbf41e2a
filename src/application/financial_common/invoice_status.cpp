/*
 * Checks whether an amount may be applied to an invoice, and derives an invoice's stored status
 * from its amounts. The check only reads; the refresh works from the amounts already in the row,
 * so a caller must change those first.
 */
#include "application/financial_common/invoice_status.hpp"

#include <string>
#include <tuple>

#include "infrastructure/database/records.hpp"

namespace tallowen::financial_common {

namespace {

struct FitInvoice {
  std::string customer_id;
  std::string currency_code;
  DocumentStatus status{};
  std::int64_t balance_minor = 0;
  static constexpr auto fields = std::make_tuple(
      db::field("customer_id", &FitInvoice::customer_id), db::field("currency_code", &FitInvoice::currency_code),
      db::field("status", &FitInvoice::status), db::field("balance_minor", &FitInvoice::balance_minor));
};

constexpr std::string_view fit_invoice_sql =
    "SELECT customer_id, currency_code, status, balance_minor FROM invoices WHERE id = ? AND company_id = ? AND "
    "deleted_at IS NULL";

}  // namespace

Result<InvoiceFit> invoice_fit(db::Connection& conn, std::string_view company_id, std::string_view invoice_id,
                               std::string_view customer_id, std::string_view currency_code,
                               std::int64_t amount_minor) {
  auto invoice = TRY(db::query_optional<FitInvoice>(conn, fit_invoice_sql, invoice_id, company_id));
  if (!invoice) return fail(AppError::not_found());
  // Customer and currency are compared before status and balance, so a mismatch is reported as
  // other_party even when the invoice is also closed.
  if (invoice->customer_id != customer_id || invoice->currency_code != currency_code) return InvoiceFit::other_party;
  // An amount equal to the balance still fits: against a balance of 5000, 5000 fits and 5001 is
  // not_open.
  if (!is_open_invoice_status(invoice->status) || invoice->balance_minor < amount_minor) return InvoiceFit::not_open;
  return InvoiceFit::fits;
}

// The CASE order matters: a zero balance means paid, whatever was applied. With 4000 paid and 6000
// left the status is partially_paid; with nothing applied and a balance left it returns to issued.
Status refresh_invoice_status(db::Connection& conn, std::string_view company_id, std::string_view invoice_id) {
  static constexpr std::string_view sql =
      "UPDATE invoices SET status = CASE WHEN balance_minor = 0 THEN 'paid' "
      "WHEN paid_minor + credit_minor > 0 THEN 'partially_paid' ELSE 'issued' END, "
      "revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
      "WHERE id = ? AND company_id = ? AND status <> 'void' AND deleted_at IS NULL";
  auto changed = db::execute(conn, sql, invoice_id, company_id);
  if (!changed) return fail(AppError::database(changed.error().message));
  // No row matches when the invoice is missing, void, deleted or another company's; all four give
  // the same conflict error.
  if (*changed != 1) return fail(AppError::conflict());
  return {};
}

}  // namespace tallowen::financial_common
