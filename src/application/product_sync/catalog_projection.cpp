/*
 * Rebuilds product documents from the database. project_row starts from the stored payload, or
 * from an example product filled from the item's columns, then lays over it the column edits made
 * since, the company's master definitions, the active status and the stock. A single item and a
 * whole listing share that path and differ in their stock source: one product's rows, or the whole
 * company's grouped in memory. The listing reads its rows first, then masters and stock once, and
 * hands each product on as soon as it is built. The two load functions at the end refresh stock
 * alone.
 */
#include "application/product_sync/catalog_projection.hpp"

#include <algorithm>
#include <unordered_map>

#include "application/catalog/catalog.hpp"
#include "application/product_sync/master_keys.hpp"
#include "application/product_sync/product_images.hpp"
#include "domain/products/prices.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/validate.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace fs = std::filesystem;
using products::Json;
using products::Product;

namespace {

AppError failed() { return AppError::product_sync("failed"); }

// The unit, category, tax and record columns come from left joins and are empty when the item has
// no such row. An empty payload_json is what marks an item without a stored record.
struct ItemRow {
  std::string item_type;
  std::optional<std::string> sku;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> unit_id;
  std::optional<std::string> default_tax_id;
  std::int64_t selling_price_minor = 0;
  std::optional<std::int64_t> cost_minor;
  std::string currency_code;
  std::optional<std::string> image_path;
  bool is_active = false;
  std::int64_t revision = 0;
  std::optional<std::string> unit_name;
  std::optional<std::string> unit_symbol;
  std::optional<std::string> category_name;
  std::optional<std::string> tax_name;
  std::optional<std::int64_t> rate_basis_points;
  std::optional<std::string> calculation_type;
  std::optional<std::string> payload_json;
  std::optional<std::string> projection_json;
  std::optional<std::int64_t> cover_image_position;
  static constexpr auto fields = std::make_tuple(
      db::field("item_type", &ItemRow::item_type), db::field("sku", &ItemRow::sku),
      db::field("name", &ItemRow::name), db::field("description", &ItemRow::description),
      db::field("unit_id", &ItemRow::unit_id), db::field("default_tax_id", &ItemRow::default_tax_id),
      db::field("selling_price_minor", &ItemRow::selling_price_minor), db::field("cost_minor", &ItemRow::cost_minor),
      db::field("currency_code", &ItemRow::currency_code), db::field("image_path", &ItemRow::image_path),
      db::field("is_active", &ItemRow::is_active), db::field("revision", &ItemRow::revision),
      db::field("unit_name", &ItemRow::unit_name), db::field("unit_symbol", &ItemRow::unit_symbol),
      db::field("category_name", &ItemRow::category_name), db::field("tax_name", &ItemRow::tax_name),
      db::field("rate_basis_points", &ItemRow::rate_basis_points),
      db::field("calculation_type", &ItemRow::calculation_type), db::field("payload_json", &ItemRow::payload_json),
      db::field("projection_json", &ItemRow::projection_json),
      db::field("cover_image_position", &ItemRow::cover_image_position));
};

// The aliases keep the unit, category and tax names apart from the item's own name, and they match
// the field names of ItemRow.
constexpr std::string_view item_query =
    "SELECT i.item_type,i.sku,i.name,i.description,i.unit_id,i.default_tax_id,i.selling_price_minor,i.cost_minor,"
    "i.currency_code,i.image_path,i.is_active,i.revision,u.name AS unit_name,u.symbol AS unit_symbol,"
    "c.name AS category_name,t.name AS tax_name,t.rate_basis_points,t.calculation_type,p.payload_json,"
    "p.projection_json,p.cover_image_position FROM items i LEFT JOIN units u ON u.id=i.unit_id "
    "LEFT JOIN item_categories c ON c.id=i.category_id LEFT JOIN taxes t ON t.id=i.default_tax_id "
    "LEFT JOIN product_catalog p ON p.item_id=i.id WHERE i.company_id=? AND i.id=?";

// The items of the company that are not another product's variant item
// (deleted ones included): id, deleted_at, then the columns of item_query.
// Company, then the most rows to read. Unordered: sorted in SQL, every row
// with its records went through a temporary B-tree; the caller sorts the ids.
constexpr std::string_view listing_query =
    "SELECT i.id,i.deleted_at,i.item_type,i.sku,i.name,i.description,i.unit_id,i.default_tax_id,"
    "i.selling_price_minor,i.cost_minor,i.currency_code,i.image_path,i.is_active,i.revision,u.name AS unit_name,"
    "u.symbol AS unit_symbol,c.name AS category_name,t.name AS tax_name,t.rate_basis_points,t.calculation_type,"
    "p.payload_json,p.projection_json,p.cover_image_position FROM items i LEFT JOIN units u ON u.id=i.unit_id "
    "LEFT JOIN item_categories c ON c.id=i.category_id LEFT JOIN taxes t ON t.id=i.default_tax_id "
    "LEFT JOIN product_catalog p ON p.item_id=i.id WHERE i.company_id=?1 AND i.id NOT IN(SELECT item_id FROM "
    "product_variants WHERE item_id<>product_id) LIMIT ?2";

// "U" or "T" and the first 20 characters of the id without hyphens.
std::string short_code(char letter, std::string_view id) {
  std::string out(1, letter);
  for (char c : id) {
    // The letter counts towards the 21, which leaves 20 characters of the id: letter U with
    // 0190a1b2-c3d4-7e5f-8a6b-112233445566 gives U0190a1b2c3d47e5f8a6b.
    if (out.size() == 21) break;
    if (c != '-') out.push_back(c);
  }
  return out;
}

// Cuts at each separator, spaces included: "Food / Drinks" gives two parts, while "Food/Drinks"
// stays one. The answer has at least one part, which is empty for an empty name.
std::vector<std::string> split_category(std::string_view name) {
  std::vector<std::string> parts;
  constexpr std::string_view separator = " / ";
  for (;;) {
    const auto at = name.find(separator);
    // When no separator is left, the position is npos and substr takes the whole remainder as the
    // last part.
    parts.emplace_back(name.substr(0, at));
    if (at == std::string_view::npos) return parts;
    name.remove_prefix(at + separator.size());
  }
}

std::string join_category(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    // The separator depends on the text so far, not on the index, so an empty leading part leaves
    // no trace in the result.
    if (!out.empty()) out += " / ";
    out += part;
  }
  return out;
}

// The cover position: -1 none; n when that picture exists without a variant
// SKU; NULL the first picture without one.
std::optional<std::size_t> cover_position(const Product& product, std::optional<std::int64_t> stored) {
  const auto& images = product.images;
  if (!stored) {
    for (std::size_t i = 0; i < images.size(); ++i)
      if (!images[i].variant_sku) return i;
    return std::nullopt;
  }
  // The sign is tested before the cast, since a negative number would turn into a huge unsigned
  // one. With two pictures, positions 0 and 1 pass and 2 gives no cover; a bad position does not
  // fall back to the first picture.
  if (*stored < 0 || static_cast<std::uint64_t>(*stored) >= images.size()) return std::nullopt;
  if (images[static_cast<std::size_t>(*stored)].variant_sku) return std::nullopt;
  return static_cast<std::size_t>(*stored);
}

// Expects a product that already has a price list, a unit, a variant and a price, because it
// overwrites the first of each. Fields without a column keep what the given product had.
Status fill_from_columns(const ItemRow& item, Product& product) {
  product.product_type = std::string(fields::enum_text(catalog::product_type_of_item(item.item_type)));
  product.currency_code = item.currency_code;
  product.price_lists.front().currency_code = item.currency_code;
  products::Unit& unit = product.units.front();
  // The item may have no unit, but the product's unit needs a name and a symbol, so these defaults
  // stand in. Its code then stays as given.
  unit.name = item.unit_name.value_or("Each");
  unit.symbol = item.unit_symbol.value_or("ea");
  if (item.unit_id) unit.code = short_code('U', *item.unit_id);
  products::Variant& variant = product.variants.front();
  // The variant and its price refer to the unit by code, so all these references must follow the
  // code set above.
  variant.base_unit_code = variant.sale_unit_code = variant.purchase_unit_code = unit.code;
  variant.prices.front().unit_code = unit.code;
  if (item.category_name) product.category = {*item.category_name};
  if (item.tax_name) {
    product.tax = products::Tax{short_code('T', item.default_tax_id.value_or("")), *item.tax_name,
                                item.rate_basis_points.value_or(0), item.calculation_type.value_or("")};
  }
  // Only a picture held in the column as base64 text becomes a product image; a value without the
  // marker is passed over.
  if (item.image_path) {
    constexpr std::string_view marker = ";base64,";
    const std::string_view path = *item.image_path;
    const auto at = path.find(marker);
    if (at != std::string_view::npos) {
      // What stands before the marker, less its data: prefix, is the media type:
      // data:image/png;base64, leads to image/png.
      std::string_view media_type = path.substr(0, at);
      while (media_type.starts_with("data:")) media_type.remove_prefix(5);
      const auto bytes = crypto::base64_decode(path.substr(at + marker.size()));
      // Text that does not decode fails the whole projection instead of dropping the picture.
      if (!bytes) return fail(AppError::product_sync("imageInvalid"));
      products::Image image{std::nullopt, "Product image", std::string(media_type),
                            std::vector<std::uint8_t>(bytes->begin(), bytes->end())};
      // Checked before it is added, so a picture that breaks the image rules stops the projection.
      TRY(products::check_image(image));
      product.images.push_back(std::move(image));
    }
  }
  return {};
}

void keep_category(const ItemRow& item, Product& product) {
  const std::string path = join_category(product.category);
  // The joined text is compared, not the parts. A stored single part "Food / Drinks" equals the
  // column and stays one part; splitting the column every time would turn it into two. No category
  // on either side counts as equal.
  const bool same = product.category.empty() ? !item.category_name : item.category_name == path;
  if (same) return;
  // The column wins when it differs, and a category removed from the item empties the product's
  // list.
  product.category = item.category_name ? split_category(*item.category_name) : std::vector<std::string>{};
}

// A missing member and a projection that is not an object both read as null, so a missing cost
// equals an empty cost column.
Json member(const Json& projection, const char* name) {
  if (!projection.is_object()) return nullptr;
  const auto it = projection.find(name);
  return it == projection.end() ? Json(nullptr) : *it;
}

// Item columns edited in the catalogue since the record was written (all
// of them for an item without a record).
void carry_columns(const ItemRow& item, const std::optional<Json>& projection, Product& product) {
  // Without a projection every column counts as changed. With one, a column is carried only when
  // it differs from the recorded value: recorded price 1200 and column 1500 is an edit, while
  // equal values leave the record's own price alone.
  auto changed = [&](const char* name, const Json& value) { return !projection || member(*projection, name) != value; };
  if (changed("name", Json(item.name))) product.name = item.name;
  const std::string description = item.description.value_or("");
  if (changed("description", Json(description))) product.long_description = description;
  // SKU, cost and price belong to the first variant; a product without variants takes only name
  // and description.
  if (product.variants.empty()) return;
  products::Variant& first = product.variants.front();
  const std::string sku = item.sku.value_or("");
  if (changed("sku", Json(sku))) first.sku = sku;
  const Json cost = item.cost_minor ? Json(*item.cost_minor) : Json(nullptr);
  if (changed("cost", cost)) first.cost_minor_units = item.cost_minor;
  // The item has one price column while a variant can have prices in several lists. An edit
  // therefore goes to the list whose price is in force for the product's currency, and the other
  // lists keep their amounts. With no price in force the edit has no place to go and is left out.
  if (changed("price", Json(item.selling_price_minor))) {
    const products::Price* in_force = products::effective_price(product.price_lists, first.prices, product.currency_code);
    if (!in_force) return;
    const std::string list = in_force->list;
    for (products::Price& price : first.prices) {
      if (price.list == list) {
        price.amount_minor_units = item.selling_price_minor;
        break;
      }
    }
  }
}

// The recorded projection of a record written for exactly these columns, as
// the record's writer writes it ({"cost","description","name","price","sku"}
// in that order, compact). The same text recorded means no column was edited
// since: nothing to carry, and no need to read the text.
std::string columns_projection_text(const ItemRow& item) {
  const std::string_view description = item.description ? std::string_view(*item.description) : "";
  const std::string_view sku = item.sku ? std::string_view(*item.sku) : "";
  std::string out;
  // Room for the whole text but its escapes: grown from nothing, it was
  // moved three or four times.
  out.reserve(112 + description.size() + item.name.size() + sku.size());
  // Must give the same bytes as projection_text in apply_product.cpp. If the two drift apart, the
  // quick comparison fails and the recorded text is parsed and compared member by member instead.
  out += "{\"cost\":";
  out += item.cost_minor ? std::to_string(*item.cost_minor) : "null";
  out += ",\"description\":";
  products::write_json_string(description, out);
  out += ",\"name\":";
  products::write_json_string(item.name, out);
  out += ",\"price\":";
  out += std::to_string(item.selling_price_minor);
  out += ",\"sku\":";
  products::write_json_string(sku, out);
  out += "}";
  return out;
}

void replace_variable(products::Variable& entry, const products::Variable& definition) {
  // The product's own value is taken out first, because the assignment replaces the whole entry,
  // value included.
  std::string value = std::move(entry.value);
  entry = definition;
  entry.value = std::move(value);
}

struct UnitNames {
  std::string name;
  std::string symbol;
  static constexpr auto fields =
      std::make_tuple(db::field("name", &UnitNames::name), db::field("symbol", &UnitNames::symbol));
};

// The company's master keys as projecting reads them: the rows, the names of
// the local units bound to unit keys, and each price list and variable
// definition read once (nothing for one that does not read).
struct CompanyMasters {
  // The order matters: price_lists is indexed by position in this vector.
  std::vector<MasterKeyRow> rows;
  std::unordered_map<std::string, UnitNames> unit_names;  // by the unit row's id
  // An entry is empty both for a row of another kind and for a price list that did not read, so
  // the row's kind must be checked before an empty entry is taken as a failure.
  std::vector<std::optional<products::PriceList>> price_lists;  // by row, for rows of that kind
  struct VariableDefinition {
    std::string key;
    std::optional<products::Variable> definition;
  };
  std::vector<VariableDefinition> variables;  // the variable rows, in row order
  // normalize_search_text of the price list names met so far: a listing
  // meets the same few names in every product.
  mutable std::unordered_map<std::string, std::string> search_names;
  // Fills the cache on first use, even through a const object, so one CompanyMasters must not be
  // used from several threads at once. The answered reference stays valid as more names are added,
  // since an unordered_map does not move its elements.
  const std::string& search_name(const std::string& name) const {
    auto found = search_names.find(name);
    if (found == search_names.end()) found = search_names.emplace(name, text::normalize_search_text(name)).first;
    return found->second;
  }
};

Result<CompanyMasters> read_company_masters(db::Connection& conn, const std::string& company_id) {
  CompanyMasters masters;
  masters.rows = TRY(read_master_key_rows(conn, company_id));
  masters.price_lists.resize(masters.rows.size());
  for (std::size_t i = 0; i < masters.rows.size(); ++i) {
    if (!masters.rows[i].is(MasterKind::price_list)) continue;
    // A definition that does not read is no error yet; it stays empty here, and
    // overlay_master_keys fails when it reaches it.
    if (auto definition = products::parse_price_list_json(masters.rows[i].definition_json))
      masters.price_lists[i] = std::move(*definition);
  }
  for (const MasterVariable& row : master_variable_rows(masters.rows)) {
    auto definition = products::parse_variable_json(row.definition_json);
    // The key is kept even without a definition, so the failure surfaces when the variables are
    // laid over a product.
    masters.variables.push_back(
        {row.key, definition ? std::optional<products::Variable>(std::move(*definition)) : std::nullopt});
  }
  for (const MasterKeyRow& row : masters.rows) {
    // Several keys can be bound to one local unit; its names are asked for once.
    if (!row.is(MasterKind::unit) || !row.native_id || masters.unit_names.contains(*row.native_id)) continue;
    const auto local = TRY(db::query_optional<UnitNames>(
        conn, "SELECT name,symbol FROM units WHERE id=? AND company_id=?", *row.native_id, company_id));
    // A bound unit that no longer exists is left out, and the product's units with that key then
    // keep the names they have.
    if (local) masters.unit_names.emplace(*row.native_id, *local);
  }
  return masters;
}

Status overlay_master_keys(const CompanyMasters& masters, Product& product) {
  const auto& rows = masters.rows;
  for (std::size_t row_index = 0; row_index < rows.size(); ++row_index) {
    const MasterKeyRow& row = rows[row_index];
    if (row.is(MasterKind::unit) && row.native_id) {
      const auto local = masters.unit_names.find(*row.native_id);
      if (local == masters.unit_names.end()) continue;
      for (products::Unit& unit : product.units) {
        // Only name and symbol follow the local unit. The code stays, because variants and prices
        // refer to it.
        if (text::normalize_sku_key(unit.code) == row.key) {
          unit.name = local->second.name;
          unit.symbol = local->second.symbol;
        }
      }
    } else if (row.is(MasterKind::price_list)) {
      const auto& definition = masters.price_lists[row_index];
      // Stops the projection whether or not this product uses the list, so one unreadable price
      // list definition fails every product of the company.
      if (!definition) return fail(failed());
      for (products::PriceList& list : product.price_lists) {
        const std::string name_key = masters.search_name(list.name);
        // The full key joins name key and currency: the name key retail in MYR gives retail|MYR.
        // That keeps lists with the same name in different currencies apart.
        const std::string full_key = name_key + "|" + list.currency_code;  // price_list_key(list)
        bool matches = full_key == row.key;
        // A row may also be keyed by the name alone. It applies only when its definition has this
        // list's currency and no row has the full key, so the more exact row wins.
        if (!matches && row.key == name_key && list.currency_code == definition->currency_code) {
          matches = std::ranges::none_of(
              rows, [&](const MasterKeyRow& other) { return other.is(MasterKind::price_list) && other.key == full_key; });
        }
        if (!matches) continue;
        // Prices refer to their list by name. When the definition spells the name differently,
        // they must be renamed along with the list or they would point at nothing.
        for (products::Variant& variant : product.variants) {
          for (products::Price& price : variant.prices) {
            if (masters.search_name(price.list) == name_key) price.list = definition->name;
          }
        }
        // Comes last for this list, since the comparisons above still need its former name and
        // currency.
        list = *definition;
      }
    }
  }
  for (const CompanyMasters::VariableDefinition& row : masters.variables) {
    const auto& definition = row.definition;
    // As with price lists, an unreadable variable definition fails the projection even for a
    // product that does not use the variable.
    if (!definition) return fail(failed());
    auto overlay = [&](products::VariableMap& map) -> Status {
      // A definition changes only a variable the product already has; it does not add one.
      const auto it = map.find(row.key);
      if (it == map.end()) return {};
      replace_variable(it->second, *definition);
      // The kept value was entered under the earlier definition, so it is checked against the new
      // one.
      return products::check_variable(row.key, it->second);
    };
    TRY(overlay(product.variables));
    // Variants have variable maps of their own, which must follow the same definitions as the
    // product's.
    for (products::Variant& variant : product.variants) TRY(overlay(variant.variables));
  }
  return {};
}

// A holder of a product's stock: its owner, whether its item tracks stock,
// and the item's level.
struct StockHolder {
  std::string owner;
  bool tracked = false;
  std::int64_t level = 0;
};

// Fills a standard part's ledger and figures from the product's events (in
// id order) and holders.
// Answers whether the product's stock events or figures changed.
bool fill_stock(Product& product, std::vector<products::StockEvent> events, const std::vector<StockHolder>& holders) {
  // Without a standard part there is no place for ledger or figures, so the product stays as it is
  // and counts as unchanged.
  if (!product.standard) return false;
  products::Details& details = *product.standard;
  // The vectors are compared in order, so the events must arrive sorted by id; the same events in
  // another order would be reported as a change.
  bool changed = details.stock_events != events;
  if (changed) details.stock_events = std::move(events);
  // Writes the figure and remembers whether it differed. A change found earlier is never reset by
  // a later equal figure.
  const auto put = [&](std::optional<std::int64_t>& stocks, std::optional<std::int64_t> figure) {
    changed = changed || stocks != figure;
    stocks = figure;
  };
  for (const StockHolder& holder : holders) {
    // An item that does not track stock gets no figure, which is not the same as zero: a tracked
    // item at level 0 shows 0, an untracked one shows nothing.
    const std::optional<std::int64_t> figure = holder.tracked ? std::optional(holder.level) : std::nullopt;
    if (holder.owner == products::parent_owner_name) {
      put(details.values.stocks_scaled, figure);
      continue;
    }
    const auto child = std::ranges::find(details.variants, holder.owner, &products::Child::id);
    // A holder whose owner is not among the product's children is ignored. A child without a
    // holder keeps the figure it had.
    if (child != details.variants.end()) put(child->values.stocks_scaled, figure);
  }
  return changed;
}

struct StockEventRow {
  std::string product_id;
  std::string event_id;
  std::string owner;
  std::int64_t delta_scaled = 0;
  static constexpr auto fields = std::make_tuple(
      db::field("product_id", &StockEventRow::product_id), db::field("event_id", &StockEventRow::event_id),
      db::field("owner", &StockEventRow::owner), db::field("delta_scaled", &StockEventRow::delta_scaled));
};

struct StockHolderRow {
  std::string product_id;
  std::string owner;
  bool track_inventory = false;
  std::int64_t level = 0;
  static constexpr auto fields = std::make_tuple(
      db::field("product_id", &StockHolderRow::product_id), db::field("owner", &StockHolderRow::owner),
      db::field("track_inventory", &StockHolderRow::track_inventory), db::field("level", &StockHolderRow::level));
};

// The holders' levels are the kept sums of their items' movements.
constexpr std::string_view holders_sql =
    "SELECT o.product_id,o.owner,i.track_inventory,COALESCE(l.quantity_scaled,0) AS level FROM "
    "product_stock_owners o JOIN items i ON i.id=o.item_id LEFT JOIN inventory_levels l ON "
    "l.company_id=o.company_id AND l.item_id=o.item_id WHERE o.company_id=?";

// Every product's ledger and holders of the company, read at once.
struct CompanyStock {
  // Keyed by product id. A product without events has no entry, and the same holds for holders.
  std::unordered_map<std::string, std::vector<products::StockEvent>> events;
  std::unordered_map<std::string, std::vector<StockHolder>> holders;
};

Result<CompanyStock> read_company_stock(db::Connection& conn, const std::string& company_id) {
  CompanyStock stock;
  // The rows come ordered by event id within each product, and appending keeps that order, which
  // fill_stock relies on when it compares.
  for (auto& row : TRY(db::query_all<StockEventRow>(
           conn,
           "SELECT product_id,event_id,owner,delta_scaled FROM product_stock_events WHERE company_id=? "
           "ORDER BY product_id,event_id",
           company_id)))
    stock.events[row.product_id].push_back(
        products::StockEvent{std::move(row.event_id), std::move(row.owner), row.delta_scaled});
  for (auto& row : TRY(db::query_all<StockHolderRow>(conn, std::string(holders_sql), company_id)))
    stock.holders[row.product_id].push_back(StockHolder{std::move(row.owner), row.track_inventory, row.level});
  return stock;
}

bool fill_company_stock(const CompanyStock& stock, const std::string& item_id, Product& product) {
  // Returns before the lookups, so products without a standard part cost nothing here.
  if (!product.standard) return false;
  static const std::vector<StockHolder> no_holders;
  const auto events = stock.events.find(item_id);
  const auto holders = stock.holders.find(item_id);
  // A product without events gets an empty ledger, which clears one left in its stored payload.
  // The events are copied, because the company's stock is shared by all the products being filled.
  return fill_stock(product, events == stock.events.end() ? std::vector<products::StockEvent>{} : events->second,
                    holders == stock.holders.end() ? no_holders : holders->second);
}

// The projection of one item from its row, the company's master keys and
// the stock filler.
template <class FillStock>
Result<ProjectedProduct> project_row(db::Connection& conn, const fs::path& data_dir, const std::string& company_id,
                                     const std::string& item_id, const ItemRow& item, const CompanyMasters& masters,
                                     bool exchange_form, const FillStock& fill_product_stock) {
  const bool stored = item.payload_json.has_value();

  Product product;
  if (stored) {
    auto read = products::parse_product_json(*item.payload_json);
    if (!read) return fail(failed());
    product = std::move(*read);
  } else {
    // An item without a record still has to give a full product, so it starts from the example and
    // is then overwritten from its columns.
    product = products::example_full_product();
  }
  // Worked out now because it is an index into the full picture list, which the trimming below
  // replaces.
  const auto cover = cover_position(product, item.cover_image_position);
  // In exchange form a product without a standard part goes out with its cover picture at most;
  // one with a standard part keeps them all.
  const bool trim = exchange_form && !product.standard;

  std::optional<Json> projection;
  bool columns_unchanged = false;
  if (!stored) {
    TRY(fill_from_columns(item, product));
  } else {
    keep_category(item, product);
    for (std::size_t position = 0; position < product.images.size(); ++position) {
      // Pictures that trimming will drop are not loaded. Without a cover the empty optional
      // differs from every position, so none is loaded.
      if (trim && cover != position) continue;
      products::Image& image = product.images[position];
      // The stored payload holds no bytes; they are fetched by the picture's position in the
      // record, so the list must not be reordered before this loop.
      image.bytes = TRY(load_stored_image_bytes(conn, data_dir, company_id, item_id, position));
      TRY(products::check_image(image));
    }
    const std::string_view recorded_text = item.projection_json ? std::string_view(*item.projection_json) : "";
    // Equal text means no edit, and parsing is skipped. Text that is not valid UTF-8 must not take
    // this short way, even when the bytes agree: it goes on to the parser, which refuses it.
    if (text::valid_utf8(recorded_text) && recorded_text == columns_projection_text(item)) {
      columns_unchanged = true;
    } else {
      Json recorded = Json::parse(recorded_text, nullptr, false);
      // A record without a projection ends here too, because empty text is not JSON.
      if (recorded.is_discarded()) return fail(failed());
      projection = std::move(recorded);
    }
  }
  // Runs before the master lists are laid over the product, so the price in force is found among
  // the price lists the projection was recorded with.
  if (!columns_unchanged) carry_columns(item, projection, product);
  TRY(overlay_master_keys(masters, product));

  if (trim) {
    std::vector<products::Image> kept;
    if (!stored) {
      // An item without a record has no stored cover position, so its first picture without a
      // variant SKU is kept.
      const auto first = std::ranges::find_if(product.images, [](const auto& image) { return !image.variant_sku; });
      if (first != product.images.end()) kept.push_back(std::move(*first));
    } else if (cover && *cover < product.images.size()) {
      kept.push_back(std::move(product.images[*cover]));
    }
    // The list ends up with one picture, or none when no cover was found.
    product.images = std::move(kept);
  }
  // The status comes from the item, not from the payload, so an item deactivated after the record
  // was written shows as such.
  if (product.standard) product.standard->values.status = products::status_text(item.is_active);
  // The filler is the one step that differs between callers; a failed read in it fails the
  // projection.
  TRY(fill_product_stock(product));
  return ProjectedProduct{std::move(product), item.revision};
}

// An item row of the catalogue listing: the projection's columns with the
// item's id and deletion.
struct ListedRow {
  std::string id;
  std::optional<std::string> deleted_at;
  // Read by column name through column_places, while id and deleted_at are read by place.
  ItemRow item;
};

}  // namespace

Result<ProjectedProduct> project_catalog_item(db::Connection& conn, const fs::path& data_dir,
                                              const std::string& company_id, const std::string& item_id,
                                              bool exchange_form) {
  const auto row = TRY(db::query_optional<ItemRow>(conn, item_query, company_id, item_id));
  if (!row) return fail(AppError::not_found());
  const CompanyMasters masters = TRY(read_company_masters(conn, company_id));
  // Reads only this product's events and holders, and only if it has a standard part.
  return project_row(conn, data_dir, company_id, item_id, *row, masters, exchange_form,
                     [&](Product& product) { return load_product_stock(conn, company_id, item_id, product); });
}

// Answers the number of rows found. When that is above the limit, nothing is projected and neither
// callback is called; the answer is then limit + 1 at most, not the true total.
Result<std::size_t> project_catalog_listing(db::Connection& conn, const fs::path& data_dir,
                                            const std::string& company_id, bool exchange_form, std::size_t limit,
                                            const ListedProjection& each,
                                            const std::function<void(std::size_t)>& listed) {
  std::vector<ListedRow> rows;
  // Room for every row at once: grown step by step, the rows (and their
  // pages) were moved again and again.
  rows.reserve(std::min<std::size_t>(
      limit + 1, static_cast<std::size_t>(
                     TRY(db::query_value<std::int64_t>(conn, "SELECT COUNT(*) FROM items WHERE company_id=?",
                                                       company_id))
                         .value_or(0))));
  {
    // One row more than the limit is enough to know that it is exceeded: with limit 100 and 500
    // items, 101 rows are read and 101 is answered. The block ends the statement before the reads
    // that follow.
    auto statement = TRY(db::run_query(conn, std::string(listing_query), company_id, static_cast<std::int64_t>(limit) + 1));
    // The columns are located once for the statement instead of again for each row.
    const auto places = db::column_places<ItemRow>(statement);
    while (TRY(statement.step())) {
      ListedRow row;
      // Places 0 and 1 are fixed by listing_query, which must keep id and deleted_at as its first
      // two columns.
      row.id = TRY(db::read_value<std::string>(statement, 0, "id"));
      row.deleted_at = TRY(db::read_value<std::optional<std::string>>(statement, 1, "deleted_at"));
      row.item = TRY(db::read_record<ItemRow>(statement, places));
      rows.push_back(std::move(row));
    }
  }
  if (rows.size() > limit) return rows.size();
  // Ids compare as SQLite's binary collation compares them. The rows' places
  // are sorted, not the rows: swapping whole rows moved every text of them.
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return rows[a].id < rows[b].id; });
  // Tells the caller the total before the first product is built, and is optional.
  if (listed) listed(rows.size());
  const CompanyMasters masters = TRY(read_company_masters(conn, company_id));
  // Read once for all rows; asking per product would take two queries for each one with a standard
  // part.
  const CompanyStock stock = TRY(read_company_stock(conn, company_id));
  for (const std::size_t place : order) {
    ListedRow& row = rows[place];
    auto projected = TRY(project_row(conn, data_dir, company_id, row.id, row.item, masters, exchange_form,
                                     [&](Product& product) -> Status {
                                       // Whether anything changed does not matter here, since the
                                       // product is built fresh and handed on anyway.
                                       fill_company_stock(stock, row.id, product);
                                       return {};
                                     }));
    // Must be read before the row is emptied on the next line.
    const bool is_active = row.item.is_active;
    row.item = ItemRow{};  // its record's texts are no longer needed
    // Each product is handed over and not kept, so finished products do not pile up here. An error
    // from the callback ends the listing, and the remaining items are not projected.
    TRY(each(row.id, is_active, row.deleted_at.has_value(), std::move(projected)));
  }
  return rows.size();
}

Status load_product_stock(db::Connection& conn, const std::string& company_id, const std::string& item_id,
                          Product& product) {
  if (!product.standard) return {};
  std::vector<products::StockEvent> events;
  for (auto& row : TRY(db::query_all<StockEventRow>(
           conn,
           "SELECT product_id,event_id,owner,delta_scaled FROM product_stock_events WHERE company_id=? AND "
           "product_id=? ORDER BY event_id",
           company_id, item_id)))
    events.push_back(products::StockEvent{std::move(row.event_id), std::move(row.owner), row.delta_scaled});
  std::vector<StockHolder> holders;
  // The extra condition can simply be appended because holders_sql ends inside its WHERE clause;
  // the product id is then bound second.
  for (auto& row : TRY(db::query_all<StockHolderRow>(conn, std::string(holders_sql) + " AND o.product_id=?",
                                                     company_id, item_id)))
    holders.push_back(StockHolder{std::move(row.owner), row.track_inventory, row.level});
  // The events were read for this product alone, so they can be moved in where the listing has to
  // copy them.
  fill_stock(product, std::move(events), holders);
  return {};
}

Status load_products_stock(db::Connection& conn, const std::string& company_id,
                           const std::vector<std::pair<std::string, Product*>>& products, std::vector<bool>* changed) {
  // Sized before the early return, so the caller gets one entry per product even when no product
  // has stock to fill.
  if (changed) changed->assign(products.size(), false);
  // Spares reading the whole company's stock when no product could take it. The product pointers
  // must not be null.
  const bool any = std::ranges::any_of(products, [](const auto& p) { return p.second->standard.has_value(); });
  if (!any) return {};
  const CompanyStock stock = TRY(read_company_stock(conn, company_id));
  for (std::size_t i = 0; i < products.size(); ++i) {
    const bool moved = fill_company_stock(stock, products[i].first, *products[i].second);
    // Entries follow the order of the given products, and true means that events or figures now
    // differ from what the product held.
    if (changed) (*changed)[i] = moved;
  }
  return {};
}

}  // namespace tallowen::product_sync
