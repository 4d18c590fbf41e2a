/*
 * Reads the two stored identities with single-value queries on the caller's connection and settles
 * a new row's own identifier; a query that finds no row gives an absent value, not an error.
 */
#include "application/financial_common/record_identity.hpp"

#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::financial_common {

Result<std::optional<std::string>> load_device_id(db::Connection& conn) {
  static constexpr std::string_view sql = "SELECT id FROM devices ORDER BY created_at LIMIT 1";
  auto id = db::query_value<std::string>(conn, sql);
  if (!id) return fail(AppError::database(id.error().message));
  return std::move(*id);
}

Result<std::optional<std::string>> load_installation_id(db::Connection& conn) {
  auto value = TRY(db::query_value<std::optional<std::string>>(
      conn, "SELECT value FROM app_settings WHERE key = 'installation_id'"));
  // The outer optional is empty when there is no row, the inner one when the value is NULL; both
  // flatten to absent.
  return value.value_or(std::nullopt);
}

std::string take_or_generate_id(std::optional<std::string> given) {
  if (given) return std::move(*given);
  return crypto::uuid_v7();
}

}  // namespace tallowen::financial_common
