// The product editor's actions: get (a catalogue item as a product
// document, with its item revision) and save (a product written back in one
// transaction).

#include <unordered_map>

#include "application/product_sync/apply_product.hpp"
#include "application/product_sync/catalog_projection.hpp"
#include "application/product_sync/stock_ledger.hpp"
#include "application/product_sync/workspace.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/standardise.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace {

struct EntryRow {
  std::string sync_id;
  std::string entry_json;
  static constexpr auto fields =
      std::make_tuple(db::field("sync_id", &EntryRow::sync_id), db::field("entry_json", &EntryRow::entry_json));
};

// Active flag of the item behind one variant, found by the variant's SKU key.
struct VariantState {
  std::string sku_key;
  bool is_active = false;
  static constexpr auto fields = std::make_tuple(db::field("sku_key", &VariantState::sku_key),
                                                 db::field("is_active", &VariantState::is_active));
};

// Any value in deleted_at marks the item as deleted.
struct ItemState {
  bool is_active = false;
  std::optional<std::string> deleted_at;
  static constexpr auto fields = std::make_tuple(db::field("is_active", &ItemState::is_active),
                                                 db::field("deleted_at", &ItemState::deleted_at));
};

// The revision is that of the item, not of the product record; it is what the editor's expected
// revision is compared with.
struct StoredProductRow {
  std::string payload_json;
  std::int64_t revision = 0;
  static constexpr auto fields = std::make_tuple(db::field("payload_json", &StoredProductRow::payload_json),
                                                 db::field("revision", &StoredProductRow::revision));
};

// The stored sync entry of the product moves to its new item: same sync id,
// the entry's local id the new item's.
Status move_sync_entry(db::Connection& conn, const std::string& company_id, const std::string& old_id,
                       const std::string& new_id) {
  const auto row = TRY(db::query_optional<EntryRow>(
      conn, "SELECT sync_id,entry_json FROM product_sync_entries WHERE company_id=? AND product_id=?", company_id,
      old_id));
  // A product without a sync entry has nothing to move, which counts as success.
  if (!row) return {};
  std::string entry_json = row->entry_json;
  // The text is rewritten only when it parses and still names the old item. Otherwise it is kept
  // as it is, and the row moves to the new item all the same.
  if (auto entry = products::parse_entry_json(entry_json); entry && entry->local_id == old_id) {
    entry->local_id = new_id;
    entry_json = products::entry_text(*entry);
  }
  TRY(db::execute(conn, "UPDATE product_sync_entries SET product_id=?,entry_json=? WHERE company_id=? AND sync_id=?",
                  new_id, entry_json, company_id, row->sync_id));
  return {};
}

struct DefinitionRow {
  std::string key;
  std::string definition_json;
  static constexpr auto fields = std::make_tuple(db::field("key", &DefinitionRow::key),
                                                 db::field("definition_json", &DefinitionRow::definition_json));
};

// A variable the product carries whose definition (label, type, options,
// flags) is not the company's: the editor loaded it before the definition
// changed, and saving would put the old definition back. A definition that
// does not read is left to the registration of the product's master data.
Status check_current_definitions(db::Connection& conn, const std::string& company_id,
                                 const products::Product& product) {
  // Products without variables, on themselves and on every variant, skip the query.
  bool any = !product.variables.empty();
  for (const products::Variant& variant : product.variants) any = any || !variant.variables.empty();
  if (!any) return {};
  // Indexed by the register's key, which for variables is the key of the product's variable map,
  // so the two can be looked up directly.
  std::unordered_map<std::string, products::Variable> company;
  for (const auto& row : TRY(db::query_all<DefinitionRow>(
           conn, "SELECT key,definition_json FROM product_master_keys WHERE company_id=? AND kind='variable'",
           company_id)))
    if (auto definition = products::parse_variable_json(row.definition_json))
      company.emplace(row.key, std::move(*definition));
  const auto check = [&](const products::VariableMap& variables) -> Status {
    for (const auto& [key, variable] : variables) {
      const auto found = company.find(key);
      // A key the company has not registered passes: it is a new variable, not a stale one.
      if (found != company.end() && !products::same_definition(found->second, variable))
        return fail(AppError::product_sync("revisionConflict"));
    }
    return {};
  };
  // The product's own variables are checked first, then each variant's; the first mismatch ends
  // the save.
  TRY(check(product.variables));
  for (const products::Variant& variant : product.variants) TRY(check(variant.variables));
  return {};
}

}  // namespace

// Projects the item, fills in a standard part where one can be derived, and for a newly derived
// one takes the statuses from the item rows.
Result<LoadedProduct> get_product(const WorkspaceContext& ctx, const products::GetAction& action) {
  auto conn = TRY(ctx.pool().acquire());
  auto projected = TRY(project_catalog_item(*conn, ctx.state.data_dir, ctx.company_id, action.item_id, false));
  products::Product& product = projected.product;
  // Must be read before the derivation, which can add the standard part and would hide whether the
  // product came with one.
  const bool came_standard = product.standard.has_value();
  products::derive_standard_details(product, [] { return crypto::uuid_v4(); });

  if (!came_standard && product.standard) {
    const auto rows = TRY(db::query_all<VariantState>(
        *conn,
        "SELECT pv.sku_key,i.is_active FROM product_variants pv JOIN items i ON i.id=pv.item_id AND "
        "i.company_id=pv.company_id WHERE pv.company_id=? AND pv.product_id=?",
        ctx.company_id, action.item_id));
    const auto active = TRY(db::query_value<bool>(*conn, "SELECT is_active FROM items WHERE company_id=? AND id=?",
                                                  ctx.company_id, action.item_id));
    if (!active) return fail(AppError::database("query returned no rows"));
    products::Details& details = *product.standard;
    // The product's status comes from its own item, each child's from the item of the variant with
    // the same SKU key. A child without such a row keeps its derived status.
    details.values.status = products::status_text(*active);
    for (products::Child& child : details.variants) {
      const std::string key = text::normalize_sku_key(child.sku);
      const auto row = std::ranges::find(rows, key, &VariantState::sku_key);
      if (row != rows.end()) child.values.status = products::status_text(row->is_active);
    }
  }
  return LoadedProduct{std::move(product), projected.revision};
}

// Runs checks, an optional re-link, the write of the product and its stock on one transaction.
// Each error returns before the commit, which is the last step, so a half-done re-link is not
// committed.
Result<SavedProduct> save_product(const WorkspaceContext& ctx, const products::SaveAction& action) {
  // Overwriting an existing item needs the revision the editor loaded; without it a newer change
  // could be lost unnoticed. A new product has no item and passes.
  if (action.item_id && !action.expected_revision) return fail(AppError::product_sync("revisionConflict"));
  auto conn = TRY(ctx.pool().acquire());
  auto tx = TRY(db::Transaction::begin(*conn));

  // A product saved for the first time starts active unless its standard part says otherwise.
  std::string item_status(products::status_text(true));
  if (action.item_id) {
    const auto item = TRY(db::query_optional<ItemState>(
        *conn, "SELECT is_active,deleted_at FROM items WHERE id=? AND company_id=?", *action.item_id, ctx.company_id));
    // A deleted item answers the same as one that does not exist or belongs to another company.
    if (!item || item->deleted_at) return fail(AppError::not_found());
    item_status = products::status_text(item->is_active);
  }

  std::optional<std::string> item_id = action.item_id;
  std::optional<std::int64_t> expected_revision = action.expected_revision;
  const products::Product& product = action.product;
  // Looks for an existing item whose stored form must be split: the incoming product has a
  // standard part with variants, the stored one does not. An item without a product record goes on
  // to the ordinary save.
  if (action.item_id && product.standard && product.standard->have_variants) {
    const auto row = TRY(db::query_optional<StoredProductRow>(
        *conn,
        "SELECT payload_json,i.revision FROM product_catalog p JOIN items i ON i.id=p.item_id WHERE p.item_id=? AND "
        "p.company_id=?",
        *action.item_id, ctx.company_id));
    if (row) {
      const auto stored = products::parse_product_json(row->payload_json);
      if (!stored) return fail(AppError::product_sync("invalid"));
      // With two or more stored variants the product needs an item apart from its variants; with
      // one, the ordinary save keeps the item.
      if (!stored->standard && stored->variants.size() >= 2) {
        // Checked here because the re-link drops the expected revision further down. If the editor
        // loaded revision 7 and the item is now at 8, nothing has been moved yet.
        if (action.expected_revision != row->revision) return fail(AppError::product_sync("revisionConflict"));
        // Re-link: the old item stays the first variant's item and keeps its
        // id; a new item carries the product, its record, links and pictures.
        // The sync entry follows the product to its new item, so a
        // synchronised product keeps its identity with the peers.
        const std::string old_id = *action.item_id;
        const std::string new_id = crypto::uuid_v4();
        // Comes before the updates that point rows at the new id. Type, name, currency and active
        // flag are copied, and the selling price starts at 0.
        TRY(db::execute(*conn,
                        "INSERT INTO items(id,company_id,item_type,name,selling_price_minor,currency_code,is_active,"
                        "created_at,updated_at) SELECT ?,company_id,item_type,name,0,currency_code,is_active,"
                        "CURRENT_TIMESTAMP,CURRENT_TIMESTAMP FROM items WHERE id=? AND company_id=?",
                        new_id, old_id, ctx.company_id));
        // Changes only which product the variants belong to; their item ids stay, so rows that
        // refer to a variant's item remain valid.
        TRY(db::execute(*conn, "UPDATE product_variants SET product_id=? WHERE company_id=? AND product_id=?", new_id,
                        ctx.company_id, old_id));
        TRY(db::execute(*conn, "UPDATE product_catalog SET item_id=? WHERE company_id=? AND item_id=?", new_id,
                        ctx.company_id, old_id));
        // Only product pictures move; other attachments stay with the old item.
        TRY(db::execute(*conn,
                        "UPDATE attachments SET entity_id=? WHERE company_id=? AND entity_type='product_image' AND "
                        "entity_id=?",
                        new_id, ctx.company_id, old_id));
        TRY(move_sync_entry(*conn, ctx.company_id, old_id, new_id));
        item_id = new_id;
        // The new item never had the revision the editor loaded, and that revision was already
        // checked above, so passing it on would compare unrelated numbers.
        expected_revision.reset();
      }
    }
  }

  TRY(check_current_definitions(*conn, ctx.company_id, product));
  // A standard part carries its own status. Without one the item's current state is kept, so
  // saving does not reactivate an inactive item.
  const std::string state = product.standard ? product.standard->values.status : item_status;
  // After a re-link, item_id is the new item and no revision is expected; otherwise both are as
  // the editor sent them.
  const std::string saved = TRY(apply_standard_product(
      *conn, ctx.state.data_dir, ctx.company_id,
      ApplyProduct{product, state, item_id, expected_revision, false}));
  // Stock comes after the product because it is booked against the item id that step returned.
  TRY(apply_product_stock(*conn, ctx.company_id, saved, product, true));
  // The answer is the item that carries the product as committed.
  const auto carried = TRY(db::query_value<std::string>(
      *conn, "SELECT item_id FROM product_catalog WHERE item_id=? AND company_id=?", saved, ctx.company_id));
  // Without a product record under the saved id there is nothing to answer with, and returning
  // here skips the commit.
  if (!carried) return fail(AppError::database("query returned no rows"));
  TRY(tx.commit());
  return SavedProduct{*carried};
}

}  // namespace tallowen::product_sync
