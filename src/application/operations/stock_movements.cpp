/*
 * Turns invoices and credit notes into signed ledger rows and guards the level those rows lead to.
 * Each hook picks a query by direction, loads the qualifying lines, and hands them to one shared
 * loop that converts, checks and inserts line by line. The level helpers build on each other: the
 * stored sum, then the sum after a change, then the refusal below zero. Reversals find their lines
 * through movements written earlier, so the type and reference texts stored at issue are keys for
 * later queries. No query looks for movements its own step already wrote, so callers must run each
 * step once per document.
 */
#include "application/operations/stock_movements.hpp"

#include <optional>
#include <string>
#include <vector>

#include "domain/inventory/stock_rules.hpp"
#include "domain/money/arithmetic.hpp"
#include "domain/money/limits.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::operations {

namespace {

// A document line carries its own scale, unlike a movement, which is in thousandths: quantity 15
// at scale 10 is 1.5 units and becomes 1500.
struct StockLine {
  std::string item_id;
  std::int64_t quantity_scaled = 0;
  std::int64_t quantity_scale = 0;
  static constexpr auto fields = std::make_tuple(db::field("item_id", &StockLine::item_id),
                                                 db::field("quantity_scaled", &StockLine::quantity_scaled),
                                                 db::field("quantity_scale", &StockLine::quantity_scale));
};

// Lines of an invoice whose item is a tracked, live stock item of the
// company. Bound: company, invoice.
constexpr std::string_view invoice_issue_lines_sql =
    "SELECT ii.item_id, ii.quantity_scaled, ii.quantity_scale FROM invoice_items ii "
    "JOIN items i ON i.id = ii.item_id AND i.company_id = ? "
    "WHERE ii.invoice_id = ? AND i.deleted_at IS NULL AND i.track_inventory = 1 AND " TALLOWEN_IS_STOCK_ITEM
    " ORDER BY ii.position, ii.id";

// Lines of an invoice whose item had an issue movement of that invoice.
// Bound: company, invoice, company, invoice.
constexpr std::string_view invoice_void_lines_sql =
    "SELECT ii.item_id, ii.quantity_scaled, ii.quantity_scale FROM invoice_items ii "
    "JOIN items i ON i.id = ii.item_id AND i.company_id = ? "
    "WHERE ii.invoice_id = ? AND EXISTS (SELECT 1 FROM inventory_movements m WHERE m.reference_id = ? "
    "AND m.item_id = ii.item_id AND m.company_id = ? AND m.movement_type = 'invoice' AND m.reference_type = 'invoice') "
    "ORDER BY ii.position, ii.id";

// Credit-note lines crediting an invoice line whose item had an issue
// movement of that invoice. Bound: company, credit note, company.
constexpr std::string_view credit_issue_lines_sql =
    "SELECT ii.item_id, cni.quantity_scaled, cni.quantity_scale FROM credit_note_items cni "
    "JOIN invoice_items ii ON ii.id = cni.invoice_item_id JOIN items i ON i.id = ii.item_id AND i.company_id = ? "
    "WHERE cni.credit_note_id = ? AND EXISTS (SELECT 1 FROM inventory_movements m WHERE m.reference_id = "
    "ii.invoice_id AND m.item_id = ii.item_id AND m.company_id = ? AND m.movement_type = 'invoice' AND "
    "m.reference_type = 'invoice') "
    "ORDER BY cni.position, cni.id";

// The same lines whose item had a return movement of this credit note.
// Bound: company, credit note, credit note, company.
constexpr std::string_view credit_void_lines_sql =
    "SELECT ii.item_id, cni.quantity_scaled, cni.quantity_scale FROM credit_note_items cni "
    "JOIN invoice_items ii ON ii.id = cni.invoice_item_id JOIN items i ON i.id = ii.item_id AND i.company_id = ? "
    "WHERE cni.credit_note_id = ? AND EXISTS (SELECT 1 FROM inventory_movements m WHERE m.reference_id = ? "
    "AND m.item_id = ii.item_id AND m.company_id = ? AND m.movement_type = 'credit_return' AND "
    "m.reference_type = 'credit_note') "
    "ORDER BY cni.position, cni.id";

// The sum kept beside the ledger by the triggers of inventory_movements.
constexpr std::string_view level_sql =
    "SELECT quantity_scaled FROM inventory_levels WHERE company_id = ? AND item_id = ?";
// Only asked when a level would fall below zero, since ownership changes nothing above it.
constexpr std::string_view owned_sql =
    "SELECT EXISTS(SELECT 1 FROM product_stock_owners WHERE company_id = ? AND item_id = ?)";
// The scale is fixed in the statement, so the quantity bound here must already be in thousandths.
constexpr std::string_view movement_insert_sql =
    "INSERT INTO inventory_movements (id, company_id, item_id, movement_type, quantity_scaled, quantity_scale, "
    "reference_type, reference_id, notes, created_at) VALUES (?, ?, ?, ?, ?, 1000, ?, ?, ?, CURRENT_TIMESTAMP)";

// What one call writes for each line.
struct MovementKind {
  // These are views, so the texts must outlive the call; the hooks pass literals, constants or
  // their own parameter.
  std::string_view movement_type;
  std::string_view reference_type;
  std::string_view notes;
  std::string_view negative_message;
};

// `direction` is 1 or -1 and multiplies each line. Check and insert alternate because each insert
// moves the level that the next check reads. With a level of 5000 and two lines of 3000 for one
// item, the first leaves 2000 and the second would reach -1000, so it is refused. Checking all
// lines first would let both through.
Status write_movements(db::Connection& conn, std::string_view company_id, std::string_view reference_id,
                       const std::vector<StockLine>& lines, int direction, const MovementKind& kind) {
  const AppError refusal = AppError::validation("inventory", kind.negative_message);
  for (const auto& line : lines) {
    const std::int64_t quantity = TRY(inventory::quantity_in_thousandths(line.quantity_scaled, line.quantity_scale));
    const std::int64_t change = TRY(money::checked_mul(quantity, direction));
    // The sign of the change decides, not the direction. Stock coming back is held only to the
    // quantity limit, so an item at -5000 can take +2000 and stand at -3000; the other check would
    // refuse that for an item not owned.
    if (change < 0) TRY(check_level_after(conn, company_id, line.item_id, change, refusal));
    else TRY(level_after(conn, company_id, line.item_id, change, refusal.field_or_code));
    TRY(insert_movement(conn, company_id,
                        {line.item_id, kind.movement_type, change, kind.reference_type, reference_id, kind.notes}));
  }
  return {};
}

constexpr std::string_view invoice_negative_message = "Issuing this invoice would make tracked stock negative.";
constexpr std::string_view credit_negative_message = "Voiding this credit note would make tracked stock negative.";

}  // namespace

// An item without movements has no row in the kept sums, which reads as 0.
Result<std::int64_t> stock_level(db::Connection& conn, std::string_view company_id, std::string_view item_id) {
  return TRY(db::query_value<std::int64_t>(conn, level_sql, company_id, item_id)).value_or(0);
}

Result<bool> is_owned(db::Connection& conn, std::string_view company_id, std::string_view item_id) {
  return TRY(db::query_value<bool>(conn, owned_sql, company_id, item_id)).value_or(false);
}

Result<std::int64_t> level_after(db::Connection& conn, std::string_view company_id, std::string_view item_id,
                                 std::int64_t change, std::string_view field) {
  const std::int64_t level = TRY(stock_level(conn, company_id, item_id));
  // The overflow check comes first so that the limit is tested on a true sum. A level of
  // 9007199254740991 plus 1 fits in 64 bits but is refused by the limit.
  const std::int64_t after = TRY(money::checked_add(level, change));
  TRY(money::check_quantity_limit(field, after));
  return after;
}

Status check_level_after(db::Connection& conn, std::string_view company_id, std::string_view item_id,
                         std::int64_t change, const AppError& refusal) {
  // A level beyond the limit is answered before the refusal, even for an owned item.
  const std::int64_t after = TRY(level_after(conn, company_id, item_id, change, refusal.field_or_code));
  if (after < 0 && !TRY(is_owned(conn, company_id, item_id))) return fail(refusal);
  return {};
}

// Checks nothing about the level, so callers do that first. The insert fires the trigger that
// updates the kept sum, which makes the new level visible to the next read on this connection.
Result<std::string> insert_movement(db::Connection& conn, std::string_view company_id, const NewMovement& movement) {
  std::string id = crypto::uuid_v7();
  TRY(db::execute(conn, movement_insert_sql, id, company_id, movement.item_id, movement.movement_type,
                  movement.quantity_scaled, movement.reference_type, movement.reference_id, movement.notes));
  return id;
}

// Any direction not below 0 is treated as a void. `reference_type` is stored as given, and the
// void and credit-note queries look for "invoice" on the issue movement; an issue stored under
// another text would never be put back.
Status apply_invoice_stock_movements(db::Connection& conn, std::string_view company_id, std::string_view invoice_id,
                                     std::string_view reference_type, int direction) {
  if (direction < 0) {
    auto lines = TRY(db::query_all<StockLine>(conn, invoice_issue_lines_sql, company_id, invoice_id));
    return write_movements(conn, company_id, invoice_id, lines, -1,
                           {"invoice", reference_type, "Stock reduced when invoice issued", invoice_negative_message});
  }
  // Chosen by the ledger instead of the current tracking flag, so an item untracked since the
  // issue still gets its stock back. The query uses EXISTS because an item on two lines has two
  // issue movements, and a plain join would return four rows for them.
  auto lines =
      TRY(db::query_all<StockLine>(conn, invoice_void_lines_sql, company_id, invoice_id, invoice_id, company_id));
  return write_movements(conn, company_id, invoice_id, lines, 1,
                         {"credit_return", reference_type, "Stock restored when invoice voided",
                          invoice_negative_message});
}

// Any direction not above 0 is treated as a void. Both directions write the type "credit_return"
// and differ in sign: crediting 1.5 units writes 1500, and voiding writes -1500.
Status apply_credit_note_stock_movements(db::Connection& conn, std::string_view company_id,
                                         std::string_view credit_note_id, int direction) {
  if (direction > 0) {
    auto lines = TRY(db::query_all<StockLine>(conn, credit_issue_lines_sql, company_id, credit_note_id, company_id));
    return write_movements(conn, company_id, credit_note_id, lines, 1,
                           {"credit_return", "credit_note", "Stock restored by issued credit note",
                            credit_negative_message});
  }
  // Finds only items that the issue of this credit note returned, so voiding one that moved no
  // stock writes nothing. If the level has since dropped to 1000, taking 1500 out again is refused
  // for an item not owned.
  auto lines = TRY(
      db::query_all<StockLine>(conn, credit_void_lines_sql, company_id, credit_note_id, credit_note_id, company_id));
  return write_movements(conn, company_id, credit_note_id, lines, -1,
                         {"credit_return", "credit_note", "Credit-note stock return reversed when voided",
                          credit_negative_message});
}

}  // namespace tallowen::operations
