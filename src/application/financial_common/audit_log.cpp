/*
 * Writes one audit row with a single INSERT whose values are all bound as parameters, so no text
 * from the caller becomes part of the SQL.
 */
#include "application/financial_common/audit_log.hpp"

#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::financial_common {

Status insert_audit_log(db::Connection& conn, std::string_view company_id, std::string_view entity_type,
                        std::string_view entity_id, std::string_view action, std::string_view summary,
                        std::optional<std::string_view> metadata_json) {
  static constexpr std::string_view sql =
      "INSERT INTO audit_logs (id, company_id, entity_type, entity_id, action, summary, metadata_json, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP)";
  // Bound in the statement's column order: seven values for seven placeholders, as the database
  // fills created_at.
  auto inserted = db::execute(conn, sql, crypto::uuid_v7(), company_id, entity_type, entity_id, action, summary,
                              metadata_json);
  if (!inserted) return fail(AppError::database(inserted.error().message));
  return {};
}

}  // namespace tallowen::financial_common
