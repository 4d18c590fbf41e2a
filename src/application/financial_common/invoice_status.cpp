#include "application/financial_common/invoice_status.hpp"

#include "infrastructure/database/records.hpp"

namespace tallowen::financial_common {

Status refresh_invoice_status(db::Connection& conn, std::string_view company_id, std::string_view invoice_id) {
  static constexpr std::string_view sql =
      "UPDATE invoices SET status = CASE WHEN balance_minor = 0 THEN 'paid' "
      "WHEN paid_minor + credit_minor > 0 THEN 'partially_paid' ELSE 'issued' END, "
      "revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
      "WHERE id = ? AND company_id = ? AND status <> 'void' AND deleted_at IS NULL";
  auto changed = db::execute(conn, sql, invoice_id, company_id);
  if (!changed) return fail(AppError::database(changed.error().message));
  if (*changed != 1) return fail(AppError::conflict());
  return {};
}

}  // namespace tallowen::financial_common
