#pragma once
// Who and what a new business row is: the local device stamped on it as
// origin_device_id, and the identifier it is saved under.

#include <optional>
#include <string>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::financial_common {

// The identifier of the first registered device (oldest created_at), or
// absent when none is registered; writers then store a NULL
// origin_device_id. Fails only with the database error.
Result<std::optional<std::string>> load_device_id(db::Connection& conn);

// The installation identity of this computer (the app_settings value
// 'installation_id'), stamped as origin_device_id on the customers and
// documents a save creates; absent when the setting is missing or NULL.
// Fails only with the database error.
Result<std::optional<std::string>> load_installation_id(db::Connection& conn);

// The identifier a save input carried, unchanged (neither trimmed nor checked
// for UUID form; an empty text stays empty), or a new version 7 UUID text
// when it carried none.
std::string take_or_generate_id(std::optional<std::string> given);

}  // namespace tallowen::financial_common
