#pragma once
// The stock ledger: every change of an item's quantity on hand is one row of
// inventory_movements (thousandths of a unit, signed), and an item's level is
// the sum of its movements. The schema keeps that sum per company and item in
// inventory_levels, changed by triggers inside every transaction that writes
// a movement, so a level is read as one row; nothing else writes it.
//
// A stock item is a physical product, or an item whose stock a sync peer owns
// (a product_stock_owners row of its company). A stock item is tracked when
// its track_inventory is 1. Owned items may go below zero; no other item may,
// wherever stock is taken out. Putting stock back is never refused.
//
// The two hooks run on the caller's open transaction (they neither commit nor
// roll back), read the qualifying lines in one query, and write one movement
// per line in the query's order, each checked against the running level
// (earlier lines of the same call included). They write nothing when no
// line qualifies. The first failure ends the call; the caller then abandons
// its transaction with whatever the call wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::operations {

// The condition "the item `i` is a stock item": a physical product, or an
// item of its company whose stock a sync peer owns. For SQL over `items i`.
#define TALLOWEN_IS_STOCK_ITEM                                 \
  "((i.item_type = 'product' AND i.product_type = 'physical') " \
  "OR EXISTS (SELECT 1 FROM product_stock_owners o WHERE o.company_id = i.company_id AND o.item_id = i.id))"

// The level of an item of the company, in thousandths (0 without movements).
Result<std::int64_t> stock_level(db::Connection& conn, std::string_view company_id, std::string_view item_id);

// Whether a sync peer owns the item's stock in the company.
Result<bool> is_owned(db::Connection& conn, std::string_view company_id, std::string_view item_id);

// The level of an item after `change`, on the caller's connection: outside
// 64 bits the internal error; beyond plus or minus the largest exact
// quantity (2^53 - 1, what the page and the kept sums hold) "This quantity
// is too large." on `field`, so that no change takes the level past it.
Result<std::int64_t> level_after(db::Connection& conn, std::string_view company_id, std::string_view item_id,
                                 std::int64_t change, std::string_view field);

// The check before `change` moves an item's stock, on the caller's
// connection: level_after's refusals (on `refusal`'s field); below zero on
// an item that is not owned, `refusal`.
Status check_level_after(db::Connection& conn, std::string_view company_id, std::string_view item_id,
                         std::int64_t change, const AppError& refusal);

// One movement as written: scale 1000, created at the database's
// CURRENT_TIMESTAMP.
struct NewMovement {
  std::string_view item_id;
  std::string_view movement_type;
  std::int64_t quantity_scaled = 0;
  std::string_view reference_type;
  std::optional<std::string_view> reference_id;
  std::string_view notes;
};

// Inserts the movement with a new time-ordered id, on the caller's
// connection, and answers that id. A failed statement: the database error.
Result<std::string> insert_movement(db::Connection& conn, std::string_view company_id, const NewMovement& movement);

// An invoice issued (direction -1, reference type "invoice"): one "invoice"
// movement taking out each line whose item is a tracked, live stock item of
// the company ("Stock reduced when invoice issued"). An invoice voided
// (direction +1, reference type "invoice_void"): one "credit_return"
// movement putting back each line whose item had an issue movement of this
// invoice, whatever its tracking is now ("Stock restored when invoice
// voided").
// Stock of an item that is not owned going below zero: "Issuing this invoice
// would make tracked stock negative." on `inventory`. A line of scale 0:
// "Scale must be greater than zero." on `scale`; a level outside 64 bits:
// the internal error; a failed statement: the database error.
Status apply_invoice_stock_movements(db::Connection& conn, std::string_view company_id, std::string_view invoice_id,
                                     std::string_view reference_type, int direction);

// A credit note issued (+1): one "credit_return" movement putting back the
// credited quantity of each line that credits an invoice line whose item had
// an issue movement of that invoice ("Stock restored by issued credit
// note"). A credit note voided (-1): one taking it out again for each such
// line whose item had a return movement of this credit note ("Credit-note
// stock return reversed when voided"), refused with "Voiding this credit
// note would make tracked stock negative." on `inventory` where an item that
// is not owned would go below zero. Other failures as above.
Status apply_credit_note_stock_movements(db::Connection& conn, std::string_view company_id,
                                         std::string_view credit_note_id, int direction);

}  // namespace tallowen::operations
