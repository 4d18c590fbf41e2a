// Product variables (the company's definitions, rows of kind 'variable' of
// product_master_keys) and the product editor's pick lists.

#include "application/product_sync/variable_definitions.hpp"
#include "application/product_sync/workspace.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::product_sync {

namespace {

// list_variables reads with LIMIT 251, one more than this, so the two must change together.
constexpr std::int64_t max_variable_definitions = 250;

}  // namespace

// Answers the whole list or an error, not a shortened list: the query may return one row beyond
// the maximum, and reaching that row fails the call.
Result<std::vector<ProductVariableEntry>> list_variables(const WorkspaceContext& ctx) {
  auto conn = TRY(ctx.pool().acquire());
  auto rows = TRY(db::run_query(*conn,
                                "SELECT key,definition_json,revision FROM product_master_keys WHERE company_id=? AND "
                                "kind='variable' ORDER BY key LIMIT 251",
                                ctx.company_id));
  std::vector<ProductVariableEntry> out;
  while (TRY(rows.step())) {
    // Tested before the row is added: with 250 entries held, a further row is the 251st and fails,
    // while exactly 250 rows end the loop normally.
    if (static_cast<std::int64_t>(out.size()) == max_variable_definitions)
      return fail(AppError::product_sync("limit"));
    // The definition is answered as stored, read as a variable record (no
    // check of its values here); one that does not read fails the list.
    auto key = TRY(db::read_value<std::string>(rows, 0, "key"));
    auto definition = products::parse_variable_json(TRY(db::read_value<std::string>(rows, 1, "definition_json")));
    if (!definition) return fail(AppError::product_sync("failed"));
    out.push_back(ProductVariableEntry{std::move(key), std::move(*definition),
                                       TRY(db::read_value<std::int64_t>(rows, 2, "revision"))});
  }
  return out;
}

// Creates, changes or deletes one definition. The steps depend on their order: the revision is
// compared before anything is written, products are rewritten before the definition row changes,
// and the commit comes last. An error on the way returns without reaching the commit.
Result<SavedVariable> save_variable(const WorkspaceContext& ctx, const products::VariableAction& action) {
  // Applies to a delete as well, so a removal must also bring a key and variable that pass the
  // check.
  TRY(products::check_variable(action.key, action.variable));
  auto conn = TRY(ctx.pool().acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // Empty when the company has no such key; the limit test below relies on this to tell a new key
  // from an existing one.
  const auto stored_revision = TRY(db::query_value<std::int64_t>(
      *conn, "SELECT revision FROM product_master_keys WHERE company_id=? AND kind='variable' AND key=?",
      ctx.company_id, action.key));
  // Two empty revisions compare equal, which lets a new key through. Stored 3 against expected 2
  // is a conflict, and so is no stored row against expected 2, as when the key was deleted after
  // the editor loaded it.
  if (stored_revision != action.expected_revision) return fail(AppError::product_sync("revisionConflict"));

  // For a delete the null definition makes this a pure use check: it either fails or rewrites
  // nothing, so `rewritten` is empty and the item loop below does nothing.
  const auto rewritten =
      TRY(carry_variable_definition(*conn, ctx.company_id, action.key, action.remove ? nullptr : &action.variable));

  if (action.remove) {
    TRY(db::execute(*conn, "DELETE FROM product_master_keys WHERE company_id=? AND kind='variable' AND key=?",
                    ctx.company_id, action.key));
  } else {
    const auto count = TRY(db::query_value<std::int64_t>(
        *conn, "SELECT count(*) FROM product_master_keys WHERE company_id=? AND kind='variable'", ctx.company_id));
    // The count is taken before the insert and only matters for a new key: at 250 rows an existing
    // definition can still be changed, while a new one is refused.
    if (count.value_or(0) >= max_variable_definitions && !stored_revision)
      return fail(AppError::product_sync("limit"));
    std::string definition;
    products::write_json_value(products::variable_to_value(action.variable), definition);
    // The insert names no revision, so a new row takes the column's default, while an existing row
    // goes up by one from its stored value. That new number is what makes a later save with the
    // old revision conflict.
    TRY(db::execute(*conn,
                    "INSERT INTO product_master_keys(company_id,kind,key,definition_json) VALUES(?,'variable',?,?) "
                    "ON CONFLICT(company_id,kind,key) DO UPDATE SET definition_json=excluded.definition_json,"
                    "revision=product_master_keys.revision+1",
                    ctx.company_id, action.key, definition));
  }
  // Editors of the rewritten products must reload before saving.
  for (const auto& item_id : rewritten)
    TRY(db::execute(*conn,
                    "UPDATE items SET revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE company_id=? AND id=?",
                    ctx.company_id, item_id));
  TRY(db::execute(*conn,
                  "INSERT INTO audit_logs(id,company_id,entity_type,entity_id,action,summary,created_at) "
                  "VALUES(?,?,'product_variable',?,'managed','Product Variable managed',CURRENT_TIMESTAMP)",
                  crypto::uuid_v4(), ctx.company_id, action.key));
  TRY(tx.commit());
  return SavedVariable{};
}

// The three lists are read by separate statements with no transaction opened around them, so a
// write from elsewhere may fall between two of them. Each `rows` lives in its own block, ending
// one statement before the next starts.
Result<ProductMasters> master_lists(const WorkspaceContext& ctx) {
  auto conn = TRY(ctx.pool().acquire());
  ProductMasters masters;
  {
    auto rows = TRY(db::run_query(
        *conn, "SELECT name FROM item_categories WHERE company_id=? AND deleted_at IS NULL ORDER BY name",
        ctx.company_id));
    while (TRY(rows.step())) masters.categories.push_back(TRY(db::read_value<std::string>(rows, 0, "name")));
  }
  {
    // json_extract gives NULL both for a missing brand and for a JSON null, so neither is listed,
    // while an empty string still counts as a brand. A payload that is not valid JSON makes the
    // statement fail, and with it the whole call.
    auto rows = TRY(db::run_query(*conn,
                                  "SELECT DISTINCT json_extract(payload_json,'$.brand') FROM product_catalog WHERE "
                                  "company_id=? AND json_extract(payload_json,'$.brand') IS NOT NULL ORDER BY 1",
                                  ctx.company_id));
    while (TRY(rows.step())) masters.brands.push_back(TRY(db::read_value<std::string>(rows, 0, "brand")));
  }
  {
    auto rows = TRY(db::run_query(*conn,
                                  "SELECT name,rate_basis_points,calculation_type FROM taxes WHERE company_id=? AND "
                                  "deleted_at IS NULL AND is_active=1 ORDER BY name",
                                  ctx.company_id));
    while (TRY(rows.step()))
      masters.taxes.push_back(MasterTax{TRY(db::read_value<std::string>(rows, 0, "name")),
                                        TRY(db::read_value<std::int64_t>(rows, 1, "rate_basis_points")),
                                        TRY(db::read_value<std::string>(rows, 2, "calculation_type"))});
  }
  return masters;
}

}  // namespace tallowen::product_sync
