/*
 * Turns one product document into rows of items, product_variants, product_catalog and audit_logs.
 * The checks against the stored record and its stock come first; then master data is applied,
 * because the item rows take their unit, category and tax ids from it. The links read before the
 * variant loop decide which item each variant goes to, and the set of claimed items built in that
 * loop later tells which linked items to deactivate. Failures come back as a Result, with earlier
 * writes left for the caller's transaction to drop.
 */
#include "application/product_sync/apply_product.hpp"

#include <unordered_set>

#include "application/catalog/catalog.hpp"
#include "application/financial_common/record_identity.hpp"
#include "application/product_sync/master_data.hpp"
#include "application/product_sync/master_keys.hpp"
#include "application/product_sync/product_images.hpp"
#include "domain/products/prices.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/search_text.hpp"
#include "domain/products/standardise.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace fs = std::filesystem;
using products::Json;
using products::Product;

namespace {

AppError sync_error(std::string_view code) { return AppError::product_sync(code); }

struct StoredRecord {
  Product product;
  // Empty when the column is NULL, which the projection reads as the first picture without a
  // variant SKU; -1 stands for no cover.
  std::optional<std::int64_t> cover_position;
};

// One existing link between a variant and its item. Incoming variants are matched against these
// three columns.
struct VariantRow {
  std::string item_id;
  std::string sku_key;
  std::string options_json;
  static constexpr auto fields =
      std::make_tuple(db::field("item_id", &VariantRow::item_id), db::field("sku_key", &VariantRow::sku_key),
                      db::field("options_json", &VariantRow::options_json));
};

struct ExistingItem {
  std::string product_type;
  std::string currency_code;
  // Comes from a left join, so it is empty for an item that has no catalogue record.
  std::optional<std::string> payload_json;
  static constexpr auto fields = std::make_tuple(db::field("product_type", &ExistingItem::product_type),
                                                 db::field("currency_code", &ExistingItem::currency_code),
                                                 db::field("payload_json", &ExistingItem::payload_json));
};

struct StoredRecordRow {
  std::string payload_json;
  std::optional<std::int64_t> cover_image_position;
  static constexpr auto fields = std::make_tuple(db::field("payload_json", &StoredRecordRow::payload_json),
                                                 db::field("cover_image_position", &StoredRecordRow::cover_image_position));
};

Result<Product> read_stored_product(std::string_view text) {
  auto product = products::parse_product_json(text);
  if (!product) return fail(sync_error("failed"));
  return std::move(*product);
}

// Compares the lists position by position, on variant SKU, display name and media type, so the
// same pictures in another order count as different. The second list is a stored record's and must
// hold no bytes; any bytes in it make the lists differ.
bool same_images_without_bytes(const std::vector<products::Image>& a, const std::vector<products::Image>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].variant_sku != b[i].variant_sku || a[i].display_name != b[i].display_name ||
        a[i].media_type != b[i].media_type || !b[i].bytes.empty())
      return false;
  }
  return true;
}

// This text is both stored in options_json and compared with it as plain text, so both sides must
// come from the same writer.
std::string options_text(const Json& options) {
  std::string out;
  products::write_json_value(options, out);
  return out;
}

// The "standardOwner" member of a link's options text, when it reads.
std::optional<Json> standard_owner_of(const std::string& options_json) {
  // Parses without exceptions: unreadable text gives a discarded value, which the caller sees as a
  // link without an owner.
  const Json value = Json::parse(options_json, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const auto it = value.find("standardOwner");
  if (it == value.end()) return std::nullopt;
  return *it;
}

// Answers 0 when no price is in force for the currency, since items.selling_price_minor is filled
// for every item.
std::int64_t price_in_force(const Product& product, const products::Variant& variant, std::string_view currency) {
  const products::Price* price = products::effective_price(product.price_lists, variant.prices, currency);
  return price ? price->amount_minor_units : 0;
}

// Checks of a stock-bearing product without a standard part.
Status check_stock_bearing(db::Connection& conn, const std::string& company_id, const std::string& product_id,
                           const Product& product, const std::string& item_product_type) {
  const auto existing = TRY(db::query_optional<ExistingItem>(
      conn,
      "SELECT product_type,currency_code,track_inventory,payload_json FROM items LEFT JOIN product_catalog ON "
      "item_id=items.id WHERE items.id=? AND items.company_id=?",
      product_id, company_id));
  // A product that is not in the company yet has nothing to keep.
  if (!existing) return {};
  // Each alternative is its own lookup on an index: joined by OR, the
  // planner walked every movement of the company for each product. The
  // variants come first (CROSS JOIN keeps that order): driven from the
  // company's movements or items, the lookup walks all of them again.
  const bool has_movements =
      TRY(db::query_value<bool>(conn,
                                "SELECT EXISTS(SELECT 1 FROM inventory_movements WHERE company_id=?1 AND item_id=?2) OR "
                                "EXISTS(SELECT 1 FROM product_variants v CROSS JOIN inventory_movements m ON "
                                "m.company_id=?1 AND m.item_id=v.item_id WHERE v.product_id=?2)",
                                company_id, product_id))
          .value_or(false);
  // Tracking alone is enough: an item that tracks stock but has no movement yet is held to the
  // same rules as one with movements.
  const bool tracks_stock =
      TRY(db::query_value<bool>(conn,
                                "SELECT EXISTS(SELECT 1 FROM items WHERE id=?2 AND company_id=?1 AND track_inventory=1) OR "
                                "EXISTS(SELECT 1 FROM product_variants v CROSS JOIN items i ON i.id=v.item_id WHERE "
                                "v.product_id=?2 AND i.company_id=?1 AND i.track_inventory=1)",
                                company_id, product_id))
          .value_or(false);
  // A product with a standard part leaves here, whatever its stock.
  if (product.standard || !(has_movements || tracks_stock)) return {};
  if (existing->product_type != item_product_type) return fail(sync_error("masterConflict"));
  if (existing->currency_code != product.currency_code) return fail(sync_error("currencyConflict"));
  // Without a stored record there are no earlier units to compare with; type and currency were
  // already compared from the item row.
  if (!existing->payload_json) return {};
  const Product stored = TRY(read_stored_product(*existing->payload_json));
  for (const products::Variant& variant : product.variants) {
    const products::Variant* match = find_matching_variant(stored.variants, variant);
    // A variant with no stored counterpart is new and may choose its units freely.
    if (!match) continue;
    // Units are compared by normalized key, so a difference that the normalization removes is not
    // a conflict. The purchase unit is not compared and may change.
    if (text::normalize_sku_key(match->base_unit_code) != text::normalize_sku_key(variant.base_unit_code) ||
        text::normalize_sku_key(match->sale_unit_code) != text::normalize_sku_key(variant.sale_unit_code))
      return fail(sync_error("masterConflict"));
  }
  return {};
}

// Records the column values this write stands for, so that a later projection can tell which item
// columns were edited since. The member order and compact form must equal columns_projection_text
// in catalog_projection.cpp. For example, cost 500, an empty description, name Cup, price 1200 and
// SKU C1 give {"cost":500,"description":"","name":"Cup","price":1200,"sku":"C1"}. Needs at least
// one variant, because it reads the first.
std::string projection_text(const Product& product) {
  const products::Variant& first = product.variants.front();
  std::string out = "{\"cost\":";
  out += first.cost_minor_units ? std::to_string(*first.cost_minor_units) : "null";
  out += ",\"description\":";
  products::write_json_string(product.long_description, out);
  out += ",\"name\":";
  products::write_json_string(product.name, out);
  out += ",\"price\":" + std::to_string(price_in_force(product, first, product.currency_code));
  out += ",\"sku\":";
  products::write_json_string(first.sku, out);
  out += "}";
  return out;
}

}  // namespace

Result<std::string> apply_standard_product(db::Connection& conn, const fs::path& data_dir, const std::string& company_id,
                                           const ApplyProduct& request) {
  // 1. The stored record.
  std::optional<StoredRecord> stored;
  if (request.item_id) {
    const auto row = TRY(db::query_optional<StoredRecordRow>(
        conn, "SELECT payload_json,cover_image_position FROM product_catalog WHERE item_id=? AND company_id=?",
        *request.item_id, company_id));
    // An item without a catalogue record is no error: the product is then applied as if nothing
    // had been stored.
    if (row) stored = StoredRecord{TRY(read_stored_product(row->payload_json)), row->cover_image_position};
  }

  // 2. The working copy and the first cover position.
  Product copy = request.product;
  // Left empty, it is written as NULL, so the first picture without a variant SKU becomes the
  // cover.
  std::optional<std::int64_t> cover_to_write;
  // Decided before the stored gallery is appended, so it looks only at the pictures the request
  // brings: 0 points at the first of them, and -1 says there were none.
  if (request.keep_local_gallery) cover_to_write = copy.images.empty() ? -1 : 0;
  if (stored) {
    if (request.keep_local_gallery) {
      TRY(retain_local_gallery(conn, data_dir, company_id, *request.item_id, stored->product, stored->cover_position,
                               copy));
    } else if (same_images_without_bytes(
                   [&] {
                     // Works on a copy, because the working product still needs its bytes when the
                     // pictures are stored.
                     auto images = copy.images;
                     for (auto& image : images) image.bytes.clear();
                     return images;
                   }(),
                   stored->product.images)) {
      // Reached only when the picture list is unchanged. With any other list the old position
      // could point at a different picture, so it is not carried over.
      cover_to_write = stored->cover_position;
    }
  }

  // 3. The company's currency.
  const auto company_currency = TRY(db::query_value<std::string>(
      conn, "SELECT currency_code FROM companies WHERE id=? AND deleted_at IS NULL", company_id));
  if (!company_currency) return fail(AppError::not_found());

  // 4, 5. Standard form, validated.
  Product product = TRY(products::standardize_product(copy, *company_currency));
  if (product.standard) {
    const auto& index = product.standard->cover_index;
    // Replaces whatever the gallery steps chose: with a standard part, its own cover index
    // decides.
    cover_to_write = index ? static_cast<std::int64_t>(*index) : -1;
    if (product.tax) product.tax->code = standard_tax_code(*product.tax);
  }
  TRY(products::validate_product(product));

  // 6, 7, 8.
  const auto product_type = fields::enum_from_text<products::ProductType>(product.product_type);
  // The type text is turned into the enum here because the item type and the stored type text
  // below are both derived from it.
  if (!product_type) return fail(sync_error("invalid"));
  // An item holds no "others": such a product is a non-stock item.
  const std::string item_product_type(fields::enum_text(
      *product_type == products::ProductType::Others ? products::ProductType::NonStock : *product_type));
  // Derived from the product's own type, before Others is replaced by NonStock.
  const catalog::ItemType item_type = catalog::item_type_of_product(*product_type);
  // The test is on costs, not on the currency alone: in a company that works in MYR, a USD product
  // without any cost passes, and the same product with one variant cost is refused.
  if (*company_currency != product.currency_code &&
      std::ranges::any_of(product.variants, [](const auto& variant) { return variant.cost_minor_units.has_value(); }))
    return fail(sync_error("currencyConflict"));
  const std::string& state = request.state;
  const std::optional<products::EntryState> entry_state = fields::enum_from_text<products::EntryState>(state);
  if (!entry_state) return fail(sync_error("invalid"));

  // 9, 10.
  const std::string product_id = financial_common::take_or_generate_id(request.item_id);
  // Without an expected revision the write goes ahead over whatever revision the item has.
  if (request.expected_revision) {
    const auto revision = TRY(
        db::query_value<std::int64_t>(conn, "SELECT revision FROM items WHERE id=? AND company_id=?", product_id, company_id));
    // Both sides are optional: a missing item gives an empty revision, which can never equal the
    // expected number.
    if (revision != request.expected_revision) return fail(sync_error("revisionConflict"));
  }

  // 11. A stock-bearing product keeps its type, currency and units.
  TRY(check_stock_bearing(conn, company_id, product_id, product, item_product_type));

  // 12, 13, 14, 15.
  const AppliedMasterData masters = TRY(apply_product_master_data(conn, company_id, product));
  // Read once, before the loop deletes and rewrites links, so every variant is matched against the
  // links as they were at the start. The loop keeps pointers into this vector, which must not
  // change meanwhile.
  const auto rows = TRY(db::query_all<VariantRow>(
      conn, "SELECT item_id,sku_key,options_json FROM product_variants WHERE company_id=? AND product_id=?",
      company_id, product_id));
  TRY(ensure_tax_pair(conn, company_id, product));
  const std::optional<std::string> item_image = item_cover_image(product, cover_to_write);
  // Must come before the loop, whose searches for a SKU already in use compare the sku_key
  // columns.
  TRY(catalog::refresh_sku_keys(conn, company_id));

  // 16. One item per variant.
  std::unordered_set<std::string> claimed;
  // Three ways lead to an existing item: the SKU key, the standard owner and the options text. The
  // loop gathers the candidates for all three, refuses contradictions, and only then picks one and
  // writes.
  for (std::size_t position = 0; position < product.variants.size(); ++position) {
    const products::Variant& variant = product.variants[position];
    const std::string options = options_text(variant.option_values);
    const std::string sku_key = text::normalize_sku_key(variant.sku);

    const VariantRow* sku_row = nullptr;
    for (const VariantRow& row : rows) {
      if (row.sku_key == sku_key) {
        sku_row = &row;
        break;
      }
    }
    std::vector<const VariantRow*> option_rows;
    // Rows already claimed by an earlier variant are left out, so two variants with equal options
    // do not compete for one item.
    for (const VariantRow& row : rows)
      if (row.options_json == options && !claimed.contains(row.item_id)) option_rows.push_back(&row);
    // Two or more rows with equal options are ambiguous only when the SKU key has found none.
    if (!sku_row && option_rows.size() >= 2) return fail(sync_error("conflict"));

    std::vector<const VariantRow*> owner_rows;
    // The owner is an identity that outlives SKU changes; it is looked for only in products with a
    // standard part.
    if (product.standard && variant.option_values.is_object()) {
      const auto owner = variant.option_values.find("standardOwner");
      if (owner != variant.option_values.end() && owner->is_string()) {
        for (const VariantRow& row : rows) {
          const auto row_owner = standard_owner_of(row.options_json);
          if (row_owner && *row_owner == *owner) owner_rows.push_back(&row);
        }
      }
    }
    if (owner_rows.size() >= 2) return fail(sync_error("conflict"));
    // The owner points at one item and the SKU key at another: following either would give one
    // item's identity to the other.
    if (owner_rows.size() == 1 && sku_row && sku_row->item_id != owner_rows.front()->item_id)
      return fail(sync_error("conflict"));
    // The SKU key leads to a row that has an owner, but this variant's owner matched no row. If
    // the row belongs to owner a and the variant names owner b, taking the row would hand a's item
    // to b.
    if (owner_rows.empty() && sku_row && standard_owner_of(sku_row->options_json))
      return fail(sync_error("conflict"));

    std::string item_id;
    // The owner comes first so that a changed SKU keeps its item: a link with owner a and SKU A-1
    // is found again when the document sends owner a with SKU A-2. The SKU key comes next, then a
    // single row with equal options. A first variant that matches nothing takes the product's own
    // id.
    if (!owner_rows.empty()) item_id = owner_rows.front()->item_id;
    else if (sku_row) item_id = sku_row->item_id;
    else if (option_rows.size() == 1) item_id = option_rows.front()->item_id;
    else item_id = position == 0 ? product_id : crypto::uuid_v7();
    // The insert fails when an earlier variant already resolved to this item; without the check
    // the later one would overwrite it.
    if (!claimed.insert(item_id).second) return fail(sync_error("conflict"));
    // The first variant and the product share one item, so a document that moves another linked
    // variant to the front is refused.
    if (position == 0 && item_id != product_id) return fail(sync_error("conflict"));

    const bool elsewhere =
        TRY(db::query_value<bool>(
                conn, "SELECT EXISTS(SELECT 1 FROM product_variants WHERE company_id=? AND sku_key=? AND product_id<>?)",
                company_id, sku_key, product_id))
            .value_or(false);
    if (elsewhere) return fail(sync_error("conflict"));
    // Looks at the items themselves, which also finds items without a variant link. Items linked
    // to this product are left out, since those not yet reached by the loop still have their old
    // keys.
    const bool taken = TRY(db::query_value<bool>(
                               conn,
                               "SELECT EXISTS(SELECT 1 FROM items WHERE company_id=? AND sku_key=? AND id<>? AND id NOT "
                               "IN(SELECT item_id FROM product_variants WHERE product_id=?))",
                               company_id, sku_key, item_id, product_id))
                           .value_or(false);
    if (taken) return fail(sync_error("conflict"));

    // Points at the standard values of this variant: the parent's for the first, else those of the
    // child with the same SKU key. It stays null without a standard part or a matching child, and
    // the product's own currency and description are then used.
    const products::Values* values = nullptr;
    if (product.standard) {
      if (position == 0) values = &product.standard->values;
      else {
        for (const products::Child& child : product.standard->variants) {
          if (text::normalize_sku_key(child.sku) == sku_key) {
            values = &child.values;
            break;
          }
        }
      }
    }
    // The currency is settled first because it selects the price on the next line and is stored
    // beside it.
    const std::string currency = values && !values->currency_code.empty() ? values->currency_code : product.currency_code;
    const std::int64_t price = price_in_force(product, variant, currency);
    const std::string name = item_id == product_id ? product.name : product.name + " \u2014 " + variant.name;
    const std::string& description = values ? values->description : product.long_description;
    // Stays empty when the sale unit has no entry among the applied masters, and the item is then
    // written without a unit.
    std::optional<std::string> unit_id;
    if (const auto unit = masters.unit_ids.find(text::normalize_sku_key(variant.sale_unit_code));
        unit != masters.unit_ids.end())
      unit_id = unit->second;
    // The product item follows the entry state alone; a variant's own status counts only for the
    // other items.
    const bool active = *entry_state == products::EntryState::Active &&
                        (item_id == product_id || products::is_active_status(variant.status));

    // Inserts the item or overwrites it under the same id. An overwrite raises the revision and
    // keeps created_at, and since deleted_at is taken from the new row, any state but deleted
    // brings a deleted item back. The state is bound just before the two SKU values, for the CASE
    // that sets deleted_at, so the arguments must stay in this order.
    TRY(db::execute(
        conn,
        "INSERT INTO items(id,company_id,item_type,sku,name,description,unit_id,category_id,selling_price_minor,"
        "cost_minor,currency_code,product_type,default_tax_id,image_path,is_active,created_at,updated_at,deleted_at,"
        "sku_key,sku_key_source) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,CURRENT_TIMESTAMP,CURRENT_TIMESTAMP,CASE WHEN "
        "?='deleted' THEN CURRENT_TIMESTAMP END,?,?) ON CONFLICT(id) DO UPDATE SET item_type=excluded.item_type,"
        "sku=excluded.sku,name=excluded.name,description=excluded.description,unit_id=excluded.unit_id,"
        "category_id=excluded.category_id,selling_price_minor=excluded.selling_price_minor,"
        "cost_minor=excluded.cost_minor,currency_code=excluded.currency_code,product_type=excluded.product_type,"
        "default_tax_id=excluded.default_tax_id,image_path=excluded.image_path,is_active=excluded.is_active,"
        "revision=items.revision+1,updated_at=CURRENT_TIMESTAMP,deleted_at=excluded.deleted_at,"
        "sku_key=excluded.sku_key,sku_key_source=excluded.sku_key_source",
        item_id, company_id, item_type, variant.sku, name, description, unit_id, masters.category_id, price,
        variant.cost_minor_units, currency, item_product_type, masters.tax_id, item_image, active, state, sku_key,
        variant.sku));
    // Removes the item's old link whatever SKU key it had, so the insert below leaves one current
    // link for the item.
    TRY(db::execute(conn, "DELETE FROM product_variants WHERE company_id=? AND item_id=?", company_id, item_id));
    TRY(db::execute(conn,
                    "INSERT INTO product_variants(company_id,product_id,item_id,sku_key,options_json) "
                    "VALUES(?,?,?,?,?)",
                    company_id, product_id, item_id, sku_key, options));
  }

  // 17. Items of variants that are gone.
  for (const VariantRow& row : rows) {
    // Only the item changes; its link stays, so a variant that returns later can find the same
    // item again.
    if (claimed.contains(row.item_id)) continue;
    TRY(db::execute(conn, "UPDATE items SET is_active=0,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE id=?",
                    row.item_id));
  }

  // 18, 19, 20.
  const Product without_bytes = TRY(store_product_images(conn, data_dir, company_id, product_id, product));
  // The payload comes from the copy without bytes, the projection and search text from the full
  // product. The record's revision is counted apart from the item's.
  TRY(db::execute(conn,
                  "INSERT INTO product_catalog(item_id,company_id,payload_json,projection_json,search_text) "
                  "VALUES(?,?,?,?,?) ON CONFLICT(item_id) DO UPDATE SET payload_json=excluded.payload_json,"
                  "projection_json=excluded.projection_json,search_text=excluded.search_text,"
                  "revision=product_catalog.revision+1",
                  product_id, company_id, products::product_text(without_bytes), projection_text(product),
                  products::product_search_text(product)));
  // An empty position is written too, which clears one left by an earlier save.
  TRY(db::execute(conn, "UPDATE product_catalog SET cover_image_position=? WHERE item_id=? AND company_id=?",
                  cover_to_write, product_id, company_id));

  // 21. The audit row.
  const std::string summary = "{\"priceLists\":" + std::to_string(product.price_lists.size()) + ",\"state\":" +
                              [&] {
                                std::string quoted;
                                products::write_json_string(state, quoted);
                                return quoted;
                              }() +
                              ",\"variants\":" + std::to_string(product.variants.size()) + "}";
  // Written on the same connection as the rest, so the audit row stands or falls with the product
  // it describes.
  TRY(db::execute(conn,
                  "INSERT INTO audit_logs(id,company_id,entity_type,entity_id,action,summary,created_at) "
                  "VALUES(?,?,'product',?,'standardized',?,CURRENT_TIMESTAMP)",
                  crypto::uuid_v7(), company_id, product_id, summary));
  return product_id;
}

}  // namespace tallowen::product_sync
