/*
 * Clears the invoice link from time entries and then from expenses with two guarded updates. Each
 * update checks for itself that the invoice is deleted and not void, so a call made before the
 * deletion matches no row and still succeeds.
 */
#include "application/financial_common/billing_marks.hpp"

#include "infrastructure/database/records.hpp"

namespace tallowen::financial_common {

namespace {

// Bound: invoice id, company id, invoice id, company id.
constexpr std::string_view release_time_sql =
    "UPDATE time_entries SET invoice_id=NULL,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE invoice_id=? AND "
    "company_id=? AND EXISTS(SELECT 1 FROM invoices WHERE id=? AND company_id=? AND deleted_at IS NOT NULL AND "
    "status<>'void')";
constexpr std::string_view release_expenses_sql =
    "UPDATE expenses SET invoice_id=NULL,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE invoice_id=? AND "
    "company_id=? AND EXISTS(SELECT 1 FROM invoices WHERE id=? AND company_id=? AND deleted_at IS NOT NULL AND "
    "status<>'void')";

}  // namespace

Status release_billing_marks(db::Connection& conn, std::string_view company_id, std::string_view invoice_id) {
  // Both ids are bound twice, first for the rows, then for the EXISTS guard.
  TRY(db::execute(conn, release_time_sql, invoice_id, company_id, invoice_id, company_id));
  TRY(db::execute(conn, release_expenses_sql, invoice_id, company_id, invoice_id, company_id));
  return {};
}

}  // namespace tallowen::financial_common
