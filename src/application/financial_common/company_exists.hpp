#pragma once
// The check that a command's company is one the user still has.

#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::financial_common {

// Succeeds when a company with this id exists and is not deleted; otherwise
// the not-found error. A failing read is the database error.
Status ensure_company_exists(db::Connection& conn, std::string_view company_id);

}  // namespace tallowen::financial_common
