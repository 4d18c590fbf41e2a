/*
 * Answers the stock screens' reads and carries out the two stock writes, configuring an item and
 * adjusting its level by hand. Reads take a pooled connection and run one fixed query. Writes
 * check their plain input first, then do the rest in a write transaction, so bad input never opens
 * one. An adjustment passes through the ledger helpers in a fixed order: tracked test, level
 * check, movement, audit row, read-back. The level itself is not written here; it follows from the
 * inserted movement.
 */
#include "application/operations/stock_commands.hpp"

#include "application/financial_common/audit_log.hpp"
#include "application/operations/stock_movements.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::operations {

namespace {

// Not a variant parent: its catalogue document (when valid JSON) does not
// say that variants carry its stock. For SQL over `items i`.
#define TALLOWEN_NOT_VARIANT_PARENT                                                            \
  "NOT EXISTS (SELECT 1 FROM product_catalog pc WHERE pc.item_id = i.id AND "                  \
  "json_valid(pc.payload_json) AND json_extract(pc.payload_json, '$.standard.haveVariants') = 1)"

// Bound: ?1 company. Levels come from the kept sums beside the ledger.
constexpr std::string_view level_list_sql =
    "SELECT i.id AS item_id, i.name, i.sku, i.track_inventory, coalesce(l.quantity_scaled, 0) AS quantity_scaled, "
    "1000 AS quantity_scale, i.reorder_level_scaled, (i.track_inventory = 1 AND coalesce(l.quantity_scaled, 0) <= "
    "i.reorder_level_scaled) AS is_low_stock, i.cost_minor, i.selling_price_minor, i.currency_code FROM items i "
    "LEFT JOIN inventory_levels l ON l.company_id = i.company_id AND l.item_id = i.id WHERE i.company_id = ?1 AND "
    "i.is_active = 1 AND i.deleted_at IS NULL AND " TALLOWEN_IS_STOCK_ITEM " AND " TALLOWEN_NOT_VARIANT_PARENT
    " ORDER BY is_low_stock DESC, i.name, i.id";

// The column names match the fields of InventoryMovementRecord, so a new column here needs a field
// there. The join puts no condition on deletion or tracking, which keeps the movements of
// soft-deleted and untracked items in the answer.
#define TALLOWEN_MOVEMENT_SELECT                                                                             \
  "SELECT m.id, m.item_id, i.name AS item_name, m.movement_type, m.quantity_scaled, m.quantity_scale, "     \
  "m.reference_type, m.reference_id, m.notes, m.created_at FROM inventory_movements m JOIN items i ON i.id = " \
  "m.item_id "

// Movements written within the same second share created_at, as those of one invoice often do, so
// the id settles their order. The limit is a literal in both history queries and has to agree with
// history_limit.
constexpr std::string_view history_sql = TALLOWEN_MOVEMENT_SELECT
    "WHERE m.company_id = ? ORDER BY m.created_at DESC, m.id DESC LIMIT 250";
constexpr std::string_view item_history_sql = TALLOWEN_MOVEMENT_SELECT
    "WHERE m.company_id = ? AND m.item_id = ? ORDER BY m.created_at DESC, m.id DESC LIMIT 250";
constexpr std::string_view movement_sql = TALLOWEN_MOVEMENT_SELECT "WHERE m.id = ? AND m.company_id = ?";

// Bound: flag, reorder level, item, company.
constexpr std::string_view configure_sql =
    "UPDATE items AS i SET track_inventory = ?, reorder_level_scaled = ?, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE i.id = ? AND i.company_id = ? AND i.deleted_at IS NULL AND "
    TALLOWEN_IS_STOCK_ITEM " AND " TALLOWEN_NOT_VARIANT_PARENT;

// Bound: item, company.
constexpr std::string_view tracked_item_sql =
    "SELECT EXISTS (SELECT 1 FROM items i WHERE i.id = ? AND i.company_id = ? AND i.deleted_at IS NULL AND "
    "i.track_inventory = 1 AND " TALLOWEN_IS_STOCK_ITEM ")";

#undef TALLOWEN_MOVEMENT_SELECT
#undef TALLOWEN_NOT_VARIANT_PARENT


}  // namespace

// A tracked item counts as low when its level equals the reorder level: with both at 0 it is low,
// and with level 1 over reorder level 0 it is not.
Result<std::vector<InventoryLevelRecord>> inventory_list(db::Pool& pool, std::string_view company_id) {
  auto conn = TRY(pool.acquire());
  return db::query_all<InventoryLevelRecord>(*conn, level_list_sql, company_id);
}

Result<std::vector<InventoryMovementRecord>> inventory_history(db::Pool& pool, std::string_view company_id,
                                                               std::optional<std::string> item_id) {
  auto conn = TRY(pool.acquire());
  if (item_id) return db::query_all<InventoryMovementRecord>(*conn, item_history_sql, company_id, *item_id);
  return db::query_all<InventoryMovementRecord>(*conn, history_sql, company_id);
}

Status inventory_configure(db::Pool& pool, ConfigureInventoryInput input) {
  // The limit check below bounds the size in both directions, so -1 would pass it; negatives have
  // to be refused here.
  if (input.reorder_level_scaled < 0)
    return fail(AppError::validation("reorderLevel", "Reorder level cannot be negative."));
  TRY(money::check_quantity_limit("reorderLevel", input.reorder_level_scaled));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Status {
    // The row count stands in for a separate existence query: 0 means the id, company, deletion,
    // stock item or variant parent condition did not hold. Saving unchanged values still counts as
    // 1 and raises the revision. The alias `i` in the statement is what the shared conditions
    // refer to.
    const auto changed = TRY(db::execute(conn, configure_sql, input.track_inventory, input.reorder_level_scaled,
                                         input.item_id, input.company_id));
    if (changed != 1) return fail(AppError::not_found());
    return {};
  });
}

Result<InventoryMovementRecord> inventory_adjust(db::Pool& pool, AdjustInventoryInput input) {
  if (input.quantity_scaled == 0)
    return fail(AppError::validation("quantity", "Adjustment quantity cannot be zero."));
  // Bounds the change alone; the resulting level is bounded again inside the transaction.
  TRY(money::check_quantity_limit("quantity", input.quantity_scaled));
  TRY(validation::apply_field_rules(input));
  // Bound after the field rules have run on `input`, so the movement stores the trimmed text.
  const std::string& reason = input.notes;
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<InventoryMovementRecord> {
    // Asked inside the transaction, so no other writer can switch tracking off between this answer
    // and the insert. An inactive item still qualifies.
    const bool tracked =
        TRY(db::query_value<bool>(conn, tracked_item_sql, input.item_id, input.company_id)).value_or(false);
    if (!tracked)
      return fail(AppError::validation("itemId", "Enable inventory tracking for this product first."));
    // Must come before the insert, whose trigger changes the kept sum; afterwards the same change
    // would be counted twice. With a level of 3000, a change of -3000 leaves 0 and passes, while
    // -4000 gives -1000 and is refused unless the stock is owned.
    TRY(check_level_after(conn, input.company_id, input.item_id, input.quantity_scaled,
                          AppError::validation("quantity", "This adjustment would make stock negative.")));
    const std::string id = TRY(insert_movement(
        conn, input.company_id, {input.item_id, "adjustment", input.quantity_scaled, "manual", std::nullopt, reason}));
    // Shares the movement's transaction, so neither row is stored without the other.
    TRY(financial_common::insert_audit_log(conn, input.company_id, "inventory", input.item_id, "adjusted",
                                           "Inventory manually adjusted"));
    // Read back because the item name comes from the join and created_at is set by the database.
    auto stored = TRY(db::query_optional<InventoryMovementRecord>(conn, movement_sql, id, input.company_id));
    if (!stored) return fail(AppError::not_found());
    return std::move(*stored);
  });
}

}  // namespace tallowen::operations
