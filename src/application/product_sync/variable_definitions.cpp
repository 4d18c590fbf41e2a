/*
 * Brings stored product payloads in line with one variable definition, or refuses when the
 * definition is gone but still in use. Each row is parsed, carry_into is applied to the product's
 * map and to its variants' maps, and the row is written back only if one of them changed. An error
 * returns at once with earlier rows already updated, so the caller's transaction has to undo them.
 */
#include "application/product_sync/variable_definitions.hpp"

#include "domain/products/reader.hpp"
#include "domain/products/writer.hpp"
#include "infrastructure/database/records.hpp"
#include "domain/products/search_text.hpp"
#include "domain/products/validate.hpp"

namespace tallowen::product_sync {

namespace {

// Tied to the query's LIMIT 10001, which is this value plus one: 10000 rows pass, and the extra
// row is fetched only to reveal that there are too many.
constexpr std::size_t max_product_records = 10000;

struct ProductRecordRow {
  std::string item_id;
  std::string payload_json;
  static constexpr auto fields = std::make_tuple(db::field("item_id", &ProductRecordRow::item_id),
                                                 db::field("payload_json", &ProductRecordRow::payload_json));
};

// Gives the entry under `key` the definition (keeping its value); true when
// the entry changed.
Result<bool> carry_into(products::VariableMap& map, const std::string& key, const products::Variable* definition) {
  auto entry = map.find(key);
  // Tested before the null definition, so a delete passes over products that do not carry the key.
  if (entry == map.end()) return false;
  if (definition == nullptr) return fail(AppError::product_sync("variableUsed"));
  products::Variable replacement = *definition;
  replacement.value = entry->second.value;
  // The kept value is checked against the new definition, so one stored value that no longer fits
  // stops the whole carry.
  TRY(products::check_variable(key, replacement));
  if (replacement == entry->second) return false;
  entry->second = std::move(replacement);
  return true;
}

}  // namespace

Result<std::vector<std::string>> carry_variable_definition(db::Connection& conn, const std::string& company_id,
                                                           const std::string& key,
                                                           const products::Variable* definition) {
  const auto rows = TRY(db::query_all<ProductRecordRow>(
      conn, "SELECT item_id,payload_json FROM product_catalog WHERE company_id=? LIMIT 10001", company_id));
  if (rows.size() > max_product_records) return fail(AppError::product_sync("limit"));
  std::vector<std::string> rewritten;
  std::string payload;
  for (const auto& row : rows) {
    auto product = products::parse_product_json(row.payload_json);
    if (!product) return fail(AppError::product_sync("failed"));
    bool changed = TRY(carry_into(product->variables, key, definition));
    // carry_into stands left of the || so that it runs for each variant; with `changed` first, a
    // change in the product's own map would leave the variants with the old definition.
    for (auto& variant : product->variants) changed = TRY(carry_into(variant.variables, key, definition)) || changed;
    if (!changed) continue;
    payload.clear();
    products::serialize_product(*product, payload);
    TRY(db::execute(conn,
                    "UPDATE product_catalog SET payload_json=?,search_text=?,revision=revision+1 WHERE item_id=? AND "
                    "company_id=?",
                    payload, products::product_search_text(*product), row.item_id, company_id));
    rewritten.push_back(row.item_id);
  }
  return rewritten;
}

}  // namespace tallowen::product_sync
