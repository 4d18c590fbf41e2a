/*
 * Turns the stock of a product's standard part into inventory movements and ledger rows, and joins
 * the ledgers of two versions of a product. apply_product_stock first binds each holder to its
 * item and then either moves the item to the holder's figure or applies the product's events; both
 * ways write through record_stock_movement. It needs the product's variant rows to be there
 * already and leaves the commit to its caller. The merge functions work on the products in memory
 * alone and share one check, so that the test whether a merge changes anything agrees with the
 * merge itself.
 */
#include "application/product_sync/stock_ledger.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "domain/int128.hpp"
#include "domain/products/validate.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

using products::parent_owner_name;

namespace {

AppError stock_conflict() { return AppError::product_sync("stockConflict"); }

// A holder without a figure sets no target, so a local edit leaves its level alone.
struct Holder {
  std::string owner;
  std::string sku;
  std::optional<std::int64_t> figure;
};

// The parent comes first and is listed even with variants, since its item must still be bound and
// have its tracking turned off. A product with two variants gives three holders, the first without
// a figure.
std::vector<Holder> holders_of(const products::Details& details) {
  std::vector<Holder> holders;
  holders.push_back(Holder{std::string(parent_owner_name), details.sku,
                           details.have_variants ? std::nullopt : details.values.stocks_scaled});
  if (details.have_variants) {
    for (const products::Child& child : details.variants)
      holders.push_back(Holder{child.id, child.sku, child.values.stocks_scaled});
  }
  return holders;
}

// The two values that must agree before an event with a known id counts as the same event.
struct KnownEvent {
  std::string owner;
  std::int64_t delta_scaled = 0;
  static constexpr auto fields = std::make_tuple(db::field("owner", &KnownEvent::owner),
                                                 db::field("delta_scaled", &KnownEvent::delta_scaled));
};

// Expects a lower-case hex digit: '7' gives 7 and 'c' gives 12. Other characters are not caught.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

// Derived from the SKUs alone, so applications that open the same holder separately arrive at one
// id. With equal deltas the second opening is then recognised as known; with different ones it is
// a conflict instead of being added on top.
std::string opening_stock_event_id(std::string_view product_sku, std::string_view holder_sku) {
  const std::string digest = crypto::sha256_hex("product-stock-opening:" + text::normalize_sku_key(product_sku) + ":" +
                                                text::normalize_sku_key(holder_sku));
  std::uint8_t bytes[16];
  // Two digits make one byte, so the first 32 digits of the digest are used: "a7" becomes 10 * 16
  // + 7 = 167.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(hex_value(digest[2 * i]) * 16 + hex_value(digest[2 * i + 1]));
  // Keeps the low half of the byte and sets the high half to 5, the version: 0xAB becomes 0x5B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);
  // Sets the top two bits to 10, the variant: 0xFF becomes 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // A hyphen before these bytes gives groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

Status record_stock_movement(db::Connection& conn, const std::string& company_id, const std::string& item_id,
                             const std::string& reference_id, std::string_view reference_type, std::int64_t change) {
  const std::string movement_id = crypto::uuid_v4();
  // The change is in thousandths, as the stored scale of 1000 says: 2500 is two and a half units.
  TRY(db::execute(conn,
                  "INSERT INTO inventory_movements(id,company_id,item_id,movement_type,quantity_scaled,quantity_scale,"
                  "reference_type,reference_id,notes,created_at) VALUES(?,?,?,'adjustment',?,1000,?,?,?,"
                  "CURRENT_TIMESTAMP)",
                  movement_id, company_id, item_id, change, reference_type, reference_id, "Product Stocks update"));
  // The insert above has already made the trigger record the event under the movement's id, so the
  // rename can only follow it. Received events are not captured; their ledger row is written by
  // apply_product_stock.
  if (reference_type == edit_reference_type) {
    TRY(db::execute(conn, "UPDATE product_stock_events SET event_id=? WHERE company_id=? AND event_id=?", reference_id,
                    company_id, movement_id));
  }
  return {};
}

Status apply_product_stock(db::Connection& conn, const std::string& company_id, const std::string& product_id,
                           const products::Product& product, bool local_edit) {
  // Comes before the first write, so an invalid product changes nothing.
  TRY(products::validate_standard_details(product));
  if (!product.standard) return {};
  const products::Details& details = *product.standard;

  for (const Holder& holder : holders_of(details)) {
    const auto item = TRY(db::query_value<std::string>(
        conn, "SELECT item_id FROM product_variants WHERE company_id=? AND product_id=? AND sku_key=?", company_id,
        product_id, text::normalize_sku_key(holder.sku)));
    if (!item) return fail(AppError::database("query returned no rows"));
    // Must be read before the binding below is written; afterwards the holder would look known and
    // its item's earlier movements would not be taken in.
    const bool known = TRY(db::query_value<bool>(
                               conn,
                               "SELECT EXISTS(SELECT 1 FROM product_stock_owners WHERE company_id=? AND product_id=? "
                               "AND owner=?)",
                               company_id, product_id, holder.owner))
                           .value_or(false);
    // Rows already as they would become are not written (an update of an
    // item raises the product sync clock even when nothing in it changes).
    TRY(db::execute(conn,
                    "INSERT INTO product_stock_owners(company_id,product_id,owner,item_id) VALUES(?,?,?,?) ON "
                    "CONFLICT(company_id,product_id,owner) DO UPDATE SET item_id=excluded.item_id "
                    "WHERE item_id IS NOT excluded.item_id",
                    company_id, product_id, holder.owner, *item));
    if (!known) {
      // Movements that applied received events are left out, as the ledger holds those under the
      // event's own id and would count them twice. COALESCE keeps movements without a reference
      // type, which a plain comparison with NULL would drop.
      TRY(db::execute(conn,
                      "INSERT OR IGNORE INTO product_stock_events(company_id,product_id,event_id,owner,delta_scaled) "
                      "SELECT company_id,?,id,?,quantity_scaled FROM inventory_movements WHERE company_id=? AND "
                      "item_id=? AND COALESCE(reference_type,'')<>'product_sync_v2'",
                      product_id, holder.owner, company_id, *item));
    }
    // Counted after the earlier movements are taken in, so a holder with a history does not get an
    // opening event.
    const std::int64_t events =
        TRY(db::query_value<std::int64_t>(
                conn, "SELECT COUNT(*) FROM product_stock_events WHERE company_id=? AND product_id=? AND owner=?",
                company_id, product_id, holder.owner))
            .value_or(0);

    if (local_edit && holder.figure) {
      // The level is the sum of all the item's movements, received ones included, and 0 for an
      // item without any.
      const std::int64_t level =
          TRY(db::query_value<std::int64_t>(
                  conn, "SELECT COALESCE(SUM(quantity_scaled),0) FROM inventory_movements WHERE company_id=? AND item_id=?",
                  company_id, *item))
              .value_or(0);
      // Taken in 128 bits because the subtraction could overflow 64. A figure of 5000 at a level
      // of 8000 gives -3000.
      const int128 difference = static_cast<int128>(*holder.figure) - level;
      if (difference < -products::max_safe_integer || difference > products::max_safe_integer)
        return fail(products::invalid_product_error());
      // A difference of 0 is still written when the holder has no event, so that its ledger starts
      // with the shared opening id.
      if (difference != 0 || events == 0) {
        const std::string event_id = events == 0 ? opening_stock_event_id(details.sku, holder.sku) : crypto::uuid_v4();
        TRY(record_stock_movement(conn, company_id, *item, event_id, edit_reference_type,
                                  static_cast<std::int64_t>(difference)));
      }
    }

    const bool tracking_off = holder.owner == parent_owner_name && details.have_variants;
    // The product's own events count as well, because they reach the ledger only in the loop
    // further down.
    const bool tracking_on =
        holder.figure || events > 0 ||
        std::ranges::any_of(details.stock_events, [&](const auto& event) { return event.owner == holder.owner; });
    // The off case is tested first and wins when both hold; with neither, the item keeps its
    // setting.
    TRY(db::execute(conn,
                    "UPDATE items SET track_inventory=CASE WHEN ?1 THEN 0 WHEN ?2 THEN 1 ELSE track_inventory END "
                    "WHERE company_id=?3 AND id=?4 AND track_inventory IS NOT "
                    "(CASE WHEN ?1 THEN 0 WHEN ?2 THEN 1 ELSE track_inventory END)",
                    tracking_off, tracking_on, company_id, *item));
  }
  // A local edit has reached its figures by now; the events carried in the product are not
  // applied.
  if (local_edit) return {};

  for (const products::StockEvent& event : details.stock_events) {
    const auto known = TRY(db::query_optional<KnownEvent>(
        conn, "SELECT owner,delta_scaled FROM product_stock_events WHERE company_id=? AND product_id=? AND event_id=?",
        company_id, product_id, event.id));
    if (known) {
      // A known id has moved the stock before, so it is passed over when it matches.
      if (known->owner != event.owner || known->delta_scaled != event.delta_scaled) return fail(stock_conflict());
      continue;
    }
    const auto item = TRY(db::query_value<std::string>(
        conn, "SELECT item_id FROM product_stock_owners WHERE company_id=? AND product_id=? AND owner=?", company_id,
        product_id, event.owner));
    if (item) TRY(record_stock_movement(conn, company_id, *item, event.id, sync_reference_type, event.delta_scaled));
    // The ledger row is written even without an item to move, and makes a later run pass over this
    // event.
    TRY(db::execute(conn,
                    "INSERT INTO product_stock_events(company_id,product_id,event_id,owner,delta_scaled) "
                    "VALUES(?,?,?,?,?)",
                    company_id, product_id, event.id, event.owner, event.delta_scaled));
  }
  return {};
}

namespace {

// The loser's events the winner lacks, after the checks of
// merge_stock_events.
Result<std::vector<const products::StockEvent*>> events_to_merge(const std::vector<products::StockEvent>& mine,
                                                                 const std::vector<products::StockEvent>& theirs) {
  std::set<std::string_view> owners;
  for (const auto& event : mine) owners.insert(event.owner);
  // An owner with events on both sides but no common id has two separately started ledgers.
  // Openings of 5000 and 3000 under different ids would add up to 8000, so this is refused. An
  // owner found on one side only passes.
  for (std::string_view owner : owners) {
    bool has_theirs = false;
    bool shared = false;
    for (const auto& event : theirs) {
      if (event.owner != owner) continue;
      has_theirs = true;
      shared = shared || std::ranges::any_of(mine, [&](const auto& own) {
                 return own.owner == owner && own.id == event.id;
               });
    }
    if (has_theirs && !shared) return fail(stock_conflict());
  }
  // Keys and pointers refer into the winner's list, which must stay unchanged while the map is in
  // use.
  std::map<std::string_view, const products::StockEvent*> by_id;
  for (const auto& event : mine) by_id.emplace(event.id, &event);
  std::vector<const products::StockEvent*> added;
  for (const auto& event : theirs) {
    const auto it = by_id.find(event.id);
    if (it == by_id.end()) {
      added.push_back(&event);
      continue;
    }
    // An id known to both sides must mean the same change of the same holder.
    if (it->second->delta_scaled != event.delta_scaled || it->second->owner != event.owner) return fail(stock_conflict());
  }
  return added;
}

}  // namespace

bool merging_stock_events_leaves(const products::Product& winner, const products::Product& loser) {
  if (!winner.standard || !loser.standard) return true;
  const auto& mine = winner.standard->stock_events;
  const auto& theirs = loser.standard->stock_events;
  // The merge sorts the winner's events, so a list out of order would be changed even with nothing
  // to add.
  if (!std::ranges::is_sorted(mine, {}, &products::StockEvent::id)) return false;
  // Every owner of the winner then shares an id with the loser's events of
  // that owner, and nothing is added.
  const auto same = [](const products::StockEvent& a, const products::StockEvent& b) {
    return a.id == b.id && a.owner == b.owner && a.delta_scaled == b.delta_scaled;
  };
  // With both lists in id order one forward walk is enough, and no set or map has to be built.
  if (std::ranges::is_sorted(theirs, {}, &products::StockEvent::id)) {
    auto at = mine.begin();
    for (const auto& event : theirs) {
      // Each search starts at the last match, not after it, so a repeated id is found again. With
      // a, c, e on the winner's side, c and e are found in turn, while b stops at c and fails the
      // comparison.
      at = std::lower_bound(at, mine.end(), event.id, [](const auto& own, const std::string& id) { return own.id < id; });
      // Either the event is missing and the merge would add it, or it differs and the merge would
      // fail; both answer false.
      if (at == mine.end() || !same(*at, event)) return false;
    }
    return true;
  }
  // Events of the loser out of order take the full check, where a conflict also answers false.
  const auto added = events_to_merge(mine, theirs);
  return added && added->empty();
}

Status merge_stock_events(products::Product& winner, const products::Product& loser) {
  if (!winner.standard || !loser.standard) return {};
  auto& mine = winner.standard->stock_events;
  std::vector<products::StockEvent> added;
  // The whole check is done before the winner is touched, so a conflict leaves its events as they
  // were.
  for (const products::StockEvent* event : TRY(events_to_merge(mine, loser.standard->stock_events)))
    added.push_back(*event);
  for (auto& event : added) mine.push_back(std::move(event));
  std::ranges::stable_sort(mine, {}, &products::StockEvent::id);
  return {};
}

}  // namespace tallowen::product_sync
