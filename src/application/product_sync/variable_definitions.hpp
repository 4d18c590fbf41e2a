#pragma once
// Carrying a product variable's definition into the stored products of a
// company (product_catalog payloads), shared by the variable action and the
// master-key register.
//
// Reads at most 10000 product records (more: productSync.limit; a record
// that does not read: productSync.failed). Every entry under `key` (compared
// byte for byte) in a product's own variable map and then in each variant's
// map takes the definition's archived, label, variableType, required,
// searchable and options and keeps its own value; it must then pass the
// variable check (its error otherwise). Only products whose record changes
// are written back (payload, search text, revision + 1). With no definition
// (a delete), a product that carries the key fails with
// productSync.variableUsed. Statement failures are the database error.
// Runs on the caller's transaction; answers the item ids of the products
// rewritten, in the order read.

#include <string>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::product_sync {

Result<std::vector<std::string>> carry_variable_definition(db::Connection& conn, const std::string& company_id,
                                                           const std::string& key,
                                                           const products::Variable* definition);

}  // namespace tallowen::product_sync
