/*
 * Turns the units, conversions, price lists, variables, tax and category a product carries into
 * local master data on the connection it is given. Units and taxes go through the same steps: look
 * for a local row that fits, offer its id (or a new one) to ensure_master_key under the normalised
 * code, then write the row under the id that comes back. Conversions, price lists and variables
 * are registered as keys without a local id, while a category is found by its name alone. The
 * first failure ends the work and is answered. No transaction is opened here, so undoing what was
 * written before a failure is up to the caller.
 */
#include "application/product_sync/master_data.hpp"

#include "application/financial_common/record_identity.hpp"
#include "application/product_sync/master_keys.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/constraint_errors.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace {

using financial_common::take_or_generate_id;

AppError master_conflict() { return AppError::product_sync("masterConflict"); }

// Writes one catalogue row whose name is unique in the company. A name that
// another row already has, or a bound row that is not the company's (the
// upsert then changes nothing), is a master-data conflict.
template <class... Args>
Status write_named_row(db::Connection& conn, std::string_view sql, const Args&... args) {
  auto changed = db::execute(conn, sql, args...);
  if (!changed) {
    // Asked before anything else runs on the connection, because the answer describes its last
    // error.
    if (db::last_error_is_unique_violation(conn)) return fail(master_conflict());
    return fail(changed.error());
  }
  if (*changed != 1) return fail(master_conflict());
  return {};
}

// Codes whose units have the same name, ignoring case, are offered the same local row, which is
// how several codes come to share one unit. The lookup does not leave out deleted rows, so a
// deleted unit of that name can be taken up again.
Result<std::string> apply_unit(db::Connection& conn, const std::string& company_id, const products::Unit& unit) {
  const auto by_name = TRY(db::query_value<std::string>(
      conn, "SELECT id FROM units WHERE company_id=? AND lower(name)=lower(?)", company_id, unit.name));
  const auto bound = TRY(ensure_master_key(conn, company_id, MasterKind::unit, text::normalize_sku_key(unit.code),
                                           products::unit_to_value(unit), take_or_generate_id(by_name)));
  if (!bound) return fail(AppError::product_sync("invalid"));
  const std::string& unit_id = *bound;

  // Unit codes may share one local unit only when they agree on precision.
  auto definitions = TRY(db::run_query(
      conn, "SELECT definition_json FROM product_master_keys WHERE company_id=? AND kind='unit' AND native_id=?",
      company_id, unit_id));
  while (TRY(definitions.step())) {
    const auto text = TRY(db::read_value<std::string>(definitions, 0, "definition_json"));
    auto stored = products::parse_unit_json(text);
    if (!stored) return fail(AppError::product_sync("failed"));
    // For example, a code with precision 3 that lands on a unit for which another code stored
    // precision 0 ends in masterConflict, before the unit's row is touched.
    if (stored->precision != unit.precision) return fail(master_conflict());
  }

  // An existing row takes the product's name and symbol and is no longer deleted; its is_system
  // and created_at stay as they were.
  TRY(write_named_row(conn,
                      "INSERT INTO units(id,company_id,name,symbol,is_system,created_at,updated_at) "
                      "VALUES(?,?,?,?,0,CURRENT_TIMESTAMP,CURRENT_TIMESTAMP) ON CONFLICT(id) DO UPDATE SET "
                      "name=excluded.name,symbol=excluded.symbol,deleted_at=NULL,updated_at=CURRENT_TIMESTAMP "
                      "WHERE units.company_id=excluded.company_id",
                      unit_id, company_id, unit.name, unit.symbol));
  return unit_id;
}

Result<std::string> apply_tax(db::Connection& conn, const std::string& company_id, const products::Product& product,
                              const products::Tax& tax) {
  // True when the name, ignoring case, already belongs to a tax with another rate or calculation
  // type.
  const bool name_taken = TRY(db::query_value<bool>(
                                  conn,
                                  "SELECT EXISTS(SELECT 1 FROM taxes WHERE company_id=? AND lower(name)=lower(?) AND "
                                  "(rate_basis_points<>? OR calculation_type<>?))",
                                  company_id, tax.name, tax.rate_basis_points, tax.calculation_mode))
                              .value_or(false);
  // Only a standard product gets a distinguishing name: with "VAT" present at 1000, an inclusive
  // "VAT" at 2000 becomes "VAT [2000bp inclusive]". Other products keep the plain name, so a clash
  // can surface as masterConflict when the row is written.
  const std::string local_name = product.standard && name_taken
                                     ? tax.name + " [" + std::to_string(tax.rate_basis_points) + "bp " +
                                           tax.calculation_mode + "]"
                                     : tax.name;
  // Rate and calculation type must match too, so a row that merely shares the name is not offered
  // for binding.
  const auto candidate = TRY(db::query_value<std::string>(
      conn,
      "SELECT id,rate_basis_points,calculation_type FROM taxes WHERE company_id=? AND lower(name)=lower(?) AND "
      "rate_basis_points=? AND calculation_type=?",
      company_id, local_name, tax.rate_basis_points, tax.calculation_mode));
  const auto bound = TRY(ensure_master_key(conn, company_id, MasterKind::tax, text::normalize_sku_key(tax.code),
                                           products::tax_to_value(tax), take_or_generate_id(candidate)));
  if (!bound) return fail(AppError::product_sync("invalid"));
  const std::string& tax_id = *bound;
  // Updating raises the row's revision even when no value differs, and makes the tax active and
  // undeleted again; tax_category and is_default are left alone.
  TRY(write_named_row(conn,
                      "INSERT INTO taxes(id,company_id,name,rate_basis_points,calculation_type,tax_category,is_default,"
                      "is_active,created_at,updated_at) VALUES(?,?,?,?,?,'standard',0,1,CURRENT_TIMESTAMP,CURRENT_"
                      "TIMESTAMP) ON CONFLICT(id) DO UPDATE SET name=excluded.name,rate_basis_points=excluded.rate_"
                      "basis_points,calculation_type=excluded.calculation_type,deleted_at=NULL,is_active=1,revision="
                      "taxes.revision+1,updated_at=CURRENT_TIMESTAMP WHERE taxes.company_id=excluded.company_id",
                      tax_id, company_id, local_name, tax.rate_basis_points, tax.calculation_mode));
  return tax_id;
}

// The levels are flattened into one name: "Drinks", "Tea" is stored as "Drinks / Tea". Unlike
// units and taxes, the name is compared exactly, case included.
Result<std::string> apply_category(db::Connection& conn, const std::string& company_id,
                                   const std::vector<std::string>& category) {
  std::string path;
  for (const auto& part : category) {
    if (!path.empty()) path += " / ";
    path += part;
  }
  const auto found = TRY(db::query_value<std::string>(
      conn, "SELECT id FROM item_categories WHERE company_id=? AND name=?", company_id, path));
  const std::string id = take_or_generate_id(found);
  // The id was found by this very name or is new, so an existing row only needs its deletion
  // undone.
  TRY(write_named_row(conn,
                      "INSERT INTO item_categories(id,company_id,name,created_at,updated_at) VALUES(?,?,?,CURRENT_"
                      "TIMESTAMP,CURRENT_TIMESTAMP) ON CONFLICT(id) DO UPDATE SET deleted_at=NULL WHERE "
                      "item_categories.company_id=excluded.company_id",
                      id, company_id, path));
  return id;
}

Status ensure_variables(db::Connection& conn, const std::string& company_id, const products::VariableMap& variables) {
  for (const auto& [key, variable] : variables) {
    products::Variable definition = variable;
    // Cleared on a copy, so that the registered definition does not depend on the value one
    // product or variant gives the variable.
    definition.value.clear();
    TRY(ensure_master_key(conn, company_id, MasterKind::variable, key, products::variable_to_value(definition),
                          std::nullopt));
  }
  return {};
}

}  // namespace

// The code depends only on the normalised name, rate and calculation mode: a name normalised to
// "vat" at 2000, inclusive, is hashed as "vat:2000:inclusive". The result is "T" and the first 20
// hex digits. Any change to that text would give the same tax a different code.
std::string standard_tax_code(const products::Tax& tax) {
  const std::string digest = crypto::sha256_hex(text::normalize_search_text(tax.name) + ":" +
                                                std::to_string(tax.rate_basis_points) + ":" + tax.calculation_mode);
  return "T" + digest.substr(0, 20);
}

Result<AppliedMasterData> apply_product_master_data(db::Connection& conn, const std::string& company_id,
                                                    const products::Product& product) {
  AppliedMasterData applied;
  // Ids are filed under the normalised code, so a lookup must normalise its code the same way.
  for (const auto& unit : product.units)
    applied.unit_ids[text::normalize_sku_key(unit.code)] = TRY(apply_unit(conn, company_id, unit));
  for (const auto& conversion : product.conversions)
    TRY(ensure_master_key(conn, company_id, MasterKind::conversion, conversion_key(conversion),
                          products::conversion_to_value(conversion), std::nullopt));
  for (const auto& list : product.price_lists)
    TRY(ensure_master_key(conn, company_id, MasterKind::price_list, price_list_key(list),
                          products::price_list_to_value(list), std::nullopt));
  TRY(ensure_variables(conn, company_id, product.variables));
  for (const auto& variant : product.variants) TRY(ensure_variables(conn, company_id, variant.variables));
  if (product.tax) applied.tax_id = TRY(apply_tax(conn, company_id, product, *product.tax));
  if (!product.category.empty()) applied.category_id = TRY(apply_category(conn, company_id, product.category));
  return applied;
}

// Sees to it that a non-standard product's tax exists in both calculation modes. The product's own
// mode keeps the plain name and the other carries its mode: an exclusive "VAT" is paired with "VAT
// [inclusive]" at the same rate.
Status ensure_tax_pair(db::Connection& conn, const std::string& company_id, const products::Product& product) {
  if (product.standard || !product.tax) return {};
  const products::Tax& tax = *product.tax;
  for (std::string_view mode : {std::string_view("inclusive"), std::string_view("exclusive")}) {
    const std::string name = mode == tax.calculation_mode ? tax.name : tax.name + " [" + std::string(mode) + "]";
    const auto existing = TRY(db::query_value<std::string>(
        conn, "SELECT id FROM taxes WHERE company_id=? AND name=? AND rate_basis_points=? AND calculation_type=?",
        company_id, name, tax.rate_basis_points, mode));
    if (existing) continue;
    // There is no ON CONFLICT here: a name already held by a tax with another rate or mode is
    // answered as masterConflict instead of being overwritten.
    TRY(write_named_row(conn,
                        "INSERT INTO taxes(id,company_id,name,rate_basis_points,calculation_type,tax_category,"
                        "is_default,is_active,created_at,updated_at) VALUES(?,?,?,?,?,'standard',0,1,CURRENT_"
                        "TIMESTAMP,CURRENT_TIMESTAMP)",
                        take_or_generate_id(std::nullopt), company_id, name, tax.rate_basis_points, mode));
  }
  return {};
}

}  // namespace tallowen::product_sync
