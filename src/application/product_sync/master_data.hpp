#pragma once
// The master data of a product applied to the catalogue: its units, unit
// conversions, price lists, variables, tax and category path mapped onto the
// company's master keys (master_keys.hpp) and onto rows of units, taxes and
// item_categories.
//
// apply_product_master_data, in this order (the first error ends it):
//   1. each unit: the local unit of the same name (letter case aside,
//      deleted ones included) or a new id is proposed to the unit's master
//      key; the id the key carries is the unit's row, which takes the
//      unit's name and symbol and is undeleted. Every unit code bound to that
//      row must have the same precision (productSync.masterConflict; a
//      stored unit definition that does not read: productSync.failed);
//   2. each conversion, 3. each price list, 4. each variable (the product's
//      own, then each variant's, keys in byte order; value emptied): their
//      master keys;
//   5. the tax: its master key, bound to the local tax of the same name,
//      rate and mode (or a new one), which is written active and undeleted.
//      A product with a standard part whose tax name another tax of the
//      company already has takes "<name> [<rate>bp <mode>]";
//   6. the category path (the category list joined with " / "): the
//      category of exactly that name (undeleted) or a new one.
// ensure_tax_pair, for a product without a standard part that has a tax:
// the tax's rate exists in both calculation modes, the other mode under
// "<name> [<mode>]".
//
// Collisions the catalogue's unique names would refuse (a second tax of one
// name at another rate, a unit renamed onto another unit's name) and a
// bound local row that is not the company's answer productSync.masterConflict
// instead of the database error. Other statement failures are the database
// error. Everything runs on the caller's transaction; after an error the
// caller drops it.

#include <map>
#include <optional>
#include <string>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::product_sync {

// "T" and the first 20 lower-case hexadecimal digits of the SHA-256 of
// "<search text of the name>:<rate>:<mode>". Pure.
std::string standard_tax_code(const products::Tax& tax);

struct AppliedMasterData {
  std::map<std::string, std::string> unit_ids;  // SKU key of a unit code -> units.id
  std::optional<std::string> tax_id;
  std::optional<std::string> category_id;
};

Result<AppliedMasterData> apply_product_master_data(db::Connection& conn, const std::string& company_id,
                                                    const products::Product& product);

Status ensure_tax_pair(db::Connection& conn, const std::string& company_id, const products::Product& product);

}  // namespace tallowen::product_sync
