#pragma once

#include <nlohmann/json.hpp>

#include "domain/app_error.hpp"

namespace tallowen::cmd {

// The error object: {code, message} and, for a validation error naming a
// field, field.
nlohmann::ordered_json serialize_app_error(const AppError& error);

}  // namespace tallowen::cmd
