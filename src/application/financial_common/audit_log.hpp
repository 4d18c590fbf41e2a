#pragma once
// The audit row that records, in the writer's own transaction, what a change
// did. Rows are only ever added: nothing changes, deletes or reads them back.

#include <optional>
#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::financial_common {

// Adds one audit_logs row with a new version 7 id and the database's
// CURRENT_TIMESTAMP, on the caller's connection (normally inside the
// caller's open transaction, so the change and its row commit together).
// `entity_type` and `action` are fixed lower_snake_case words and `summary` a
// fixed English sentence chosen by the caller. Fails only with the database
// error. `metadata_json`, when given, is a compact JSON object text chosen
// by the caller.
Status insert_audit_log(db::Connection& conn, std::string_view company_id, std::string_view entity_type,
                        std::string_view entity_id, std::string_view action, std::string_view summary,
                        std::optional<std::string_view> metadata_json = std::nullopt);

}  // namespace tallowen::financial_common
