#pragma once
// Stock of a product shared with the companion applications travels as a
// ledger of stock events, never as a balance: each event is one signed
// change (thousandths) of one stock holder, under an id every application
// shares; each application applies an event it has not seen once, as an
// inventory movement of its own, and keeps it in product_stock_events.
//
// Holders of a product with a standard part: "parent" (the standard part's
// SKU and stock figure; no figure when the product has variants) and, with
// variants, each child (its id, SKU and figure). product_stock_owners binds
// a holder to the local item that carries its stock; every later movement of
// that item is recorded as an event by the schema's capture trigger (except
// movements of reference type "product_sync_v2", which apply received
// events).
//
// apply_product_stock (on the caller's transaction; commits nothing):
//   - validate_standard_details (its error); no standard part: nothing;
//   - each holder: its item through product_variants by the SKU key (no
//     row: the database error), bound as the holder's item (an item carrying
//     two holders: the database error); a holder met for the first time
//     takes the item's earlier movements into the ledger under their ids;
//   - local edit: a holder's figure is a target; the difference to the
//     item's level becomes one "product_edit" movement, whose event id is
//     the holder's opening id when it has no event yet (also for a
//     difference of 0), else a new version-4 UUID; a difference outside
//     +-(2^53 - 1) is productSync.invalid. Tracking: off for the parent of
//     a product with variants, on for a holder with a figure or events;
//   - otherwise the product's events are applied: an id already in the
//     ledger must carry the same owner and delta (productSync.stockConflict
//     otherwise) and changes nothing; a new id becomes one "product_sync_v2"
//     movement on the holder's item (none when the holder has no local item)
//     and a ledger row. So an event moves stock at most once per product,
//     whatever the number of runs that bring it.
//
// The opening id of a holder: the SHA-256 of "product-stock-opening:" + the
// SKU key of the standard part's SKU + ":" + the SKU key of the holder's
// SKU, its first 16 bytes stamped as a version-5 variant-10 UUID (lower-case
// hyphenated). The same holder of the same product opens under one id in
// every application.
//
// merge_stock_events joins the ledger of a losing version into the winning
// one (pure): an owner whose events in the two share no id, or one id with
// two owners or deltas, is productSync.stockConflict; otherwise the winner
// gets the union, sorted by id.
//
// The ledger is never folded: the number of events a product carries is not
// limited (validate.hpp), so a long-lived product stays valid for export and
// sync whatever its history.

#include <cstdint>
#include <string>
#include <string_view>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::product_sync {

inline constexpr std::string_view edit_reference_type = "product_edit";
inline constexpr std::string_view sync_reference_type = "product_sync_v2";

std::string opening_stock_event_id(std::string_view product_sku, std::string_view holder_sku);

Status apply_product_stock(db::Connection& conn, const std::string& company_id, const std::string& product_id,
                           const products::Product& product, bool local_edit);

// One "adjustment" movement of `change` thousandths ("Product Stocks
// update"); for "product_edit" the event the trigger captured under the
// movement's id is renamed to `reference_id`.
Status record_stock_movement(db::Connection& conn, const std::string& company_id, const std::string& item_id,
                             const std::string& reference_id, std::string_view reference_type, std::int64_t change);

Status merge_stock_events(products::Product& winner, const products::Product& loser);
// Whether merge_stock_events(winner, loser) would leave the winner as it is
// without failing (every event of the loser is the winner's, whose events
// are in id order).
bool merging_stock_events_leaves(const products::Product& winner, const products::Product& loser);

}  // namespace tallowen::product_sync
