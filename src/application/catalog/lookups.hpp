#pragma once
// The reads that the catalogue's writers share, on the caller's connection
// (normally inside its open transaction).

#include <string_view>

#include "application/catalog/catalog.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::catalog {

// The company's lookups (see CatalogLookups), read on one connection. The
// company id is used as given (the caller has validated it). Fails only with
// the database error.
Result<CatalogLookups> load_catalog_lookups(db::Connection& conn, std::string_view company_id);

// The answer of a "SELECT EXISTS(...)" statement; no row reads as false.
// Fails only with the database error.
template <class... Args>
Result<bool> query_flag(db::Connection& conn, std::string_view sql, const Args&... args) {
  auto flag = TRY(db::query_value<bool>(conn, sql, args...));
  return flag.value_or(false);
}

}  // namespace tallowen::catalog
