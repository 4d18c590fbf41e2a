#pragma once
// The stock commands: the company's stock items with their levels, the
// latest movements, tracking and reorder level of one item, and a manual
// adjustment with a reason. They stand on the ledger of stock_movements.hpp
// (stock item, tracked, owned, level, low stock); quantities are thousandths
// of a unit throughout.
//
// `companyId` and `itemId` are used as they come (no trimming, no length
// checks): an identifier that names nothing finds nothing.
//
// Reads run on a pooled connection without a transaction. Writes run in one
// BEGIN IMMEDIATE transaction on one pooled connection, so the check of a
// level and the movement written after it see no other writer in between,
// and a writer's answer is read inside its transaction: a stored change is
// never answered as a failure. Any failing statement is the database error.
// Every function may run on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::operations {

// Why a stock movement happened, as stored and answered.
enum class MovementType { Opening, Adjustment, Invoice, CreditReturn };

}  // namespace tallowen::operations

template <>
struct tallowen::fields::EnumTexts<tallowen::operations::MovementType> {
  using M = tallowen::operations::MovementType;
  static constexpr std::array<std::pair<std::string_view, M>, 4> values = {
      {{"opening", M::Opening}, {"adjustment", M::Adjustment}, {"invoice", M::Invoice},
       {"credit_return", M::CreditReturn}}};
};

namespace tallowen::operations {

using fields::field;

// One stock item with its level.
struct InventoryLevelRecord {
  std::string item_id;
  std::string name;
  std::optional<std::string> sku;
  bool track_inventory = false;
  std::int64_t quantity_scaled = 0;  // the level, 0 without movements
  std::int64_t quantity_scale = 0;   // always 1000
  std::int64_t reorder_level_scaled = 0;
  bool is_low_stock = false;
  std::optional<std::int64_t> cost_minor;
  std::int64_t selling_price_minor = 0;
  std::string currency_code;

  using R = InventoryLevelRecord;
  static constexpr auto fields = std::make_tuple(
      field("item_id", &R::item_id), field("name", &R::name), field("sku", &R::sku),
      field("track_inventory", &R::track_inventory), field("quantity_scaled", &R::quantity_scaled),
      field("quantity_scale", &R::quantity_scale), field("reorder_level_scaled", &R::reorder_level_scaled),
      field("is_low_stock", &R::is_low_stock), field("cost_minor", &R::cost_minor),
      field("selling_price_minor", &R::selling_price_minor), field("currency_code", &R::currency_code));
};

// One movement with its item's current name.
struct InventoryMovementRecord {
  std::string id;
  std::string item_id;
  std::string item_name;
  MovementType movement_type{};
  std::int64_t quantity_scaled = 0;
  std::int64_t quantity_scale = 0;
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> notes;
  std::string created_at;

  using R = InventoryMovementRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("item_id", &R::item_id), field("item_name", &R::item_name),
      field("movement_type", &R::movement_type), field("quantity_scaled", &R::quantity_scaled),
      field("quantity_scale", &R::quantity_scale), field("reference_type", &R::reference_type),
      field("reference_id", &R::reference_id), field("notes", &R::notes), field("created_at", &R::created_at));
};

struct ConfigureInventoryInput {
  std::string company_id;
  std::string item_id;
  bool track_inventory = false;
  std::int64_t reorder_level_scaled = 0;

  using I = ConfigureInventoryInput;
  static constexpr std::string_view record_name = "ConfigureInventoryInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id), field("item_id", &I::item_id),
                      field("track_inventory", &I::track_inventory),
                      field("reorder_level_scaled", &I::reorder_level_scaled));
};

struct AdjustInventoryInput {
  std::string company_id;
  std::string item_id;
  std::int64_t quantity_scaled = 0;  // the signed change
  std::string notes;                 // the reason

  using I = AdjustInventoryInput;
  static constexpr std::string_view record_name = "AdjustInventoryInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id), field("item_id", &I::item_id),
                      field("quantity_scaled", &I::quantity_scaled),
                      field("notes", &I::notes).as(fields::multi_line(500)));
};

// The most movements a history answers.
inline constexpr std::int64_t history_limit = 250;

// Command inventory_list: the company's stock items that are active, not
// deleted and not variant parents (their variants carry the stock), tracked
// or not, with their levels; low-stock items first, then by name in byte
// order (then id). An untracked item is never low.
Result<std::vector<InventoryLevelRecord>> inventory_list(db::Pool& pool, std::string_view company_id);

// Command inventory_history: the company's latest 250 movements, of one item
// when `item_id` is given (deleted items included), newest first (by
// creation time, then by id, which is time-ordered).
Result<std::vector<InventoryMovementRecord>> inventory_history(db::Pool& pool, std::string_view company_id,
                                                               std::optional<std::string> item_id);

// Command inventory_configure: tracking on or off and the reorder level of a
// stock item of the company that is not deleted and not a variant parent
// (active or not); raises its revision. No revision is compared (the last
// writer wins); no audit row; switching tracking off keeps the movements,
// switching it on writes none.
// Failures: reorder level below 0: "Reorder level cannot be negative." on
// `reorderLevel`; no such item: not found.
Status inventory_configure(db::Pool& pool, ConfigureInventoryInput input);

// Command inventory_adjust: one "adjustment" movement of reference type
// "manual" with the trimmed reason as its notes, and the audit row
// "Inventory manually adjusted"; answers the stored movement.
// Checks, in order, the first failure answered and nothing written:
// a change of 0: "Adjustment quantity cannot be zero." on `quantity`; the
// reason's rule, declared beside `notes` (required, several lines, at most
// 500 characters); the item not a tracked, live stock item of the
// company: "Enable inventory tracking for this product first." on `itemId`;
// the level after the change outside 64 bits: the internal error; below zero
// on an item that no sync peer owns: "This adjustment would make stock
// negative." on `quantity`.
Result<InventoryMovementRecord> inventory_adjust(db::Pool& pool, AdjustInventoryInput input);

}  // namespace tallowen::operations
