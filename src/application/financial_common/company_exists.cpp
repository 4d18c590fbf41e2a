/*
 * Looks the company up with one EXISTS query, so an unknown id and a row marked deleted give the
 * same not-found error.
 */
#include "application/financial_common/company_exists.hpp"

#include "infrastructure/database/records.hpp"

namespace tallowen::financial_common {

Status ensure_company_exists(db::Connection& conn, std::string_view company_id) {
  auto exists =
      TRY(db::query_value<bool>(conn, "SELECT EXISTS(SELECT 1 FROM companies WHERE id = ? AND deleted_at IS NULL)",
                                company_id));
  if (!exists.value_or(false)) return fail(AppError::not_found());
  return {};
}

}  // namespace tallowen::financial_common
