#include "application/product_sync/catalog_projection.hpp"

#include <algorithm>

#include "application/product_sync/master_keys.hpp"
#include "application/product_sync/product_images.hpp"
#include "domain/products/prices.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/validate.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace fs = std::filesystem;
using products::Json;
using products::Product;

namespace {

AppError failed() { return AppError::product_sync("failed"); }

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

constexpr std::string_view item_query =
    "SELECT i.item_type,i.sku,i.name,i.description,i.unit_id,i.default_tax_id,i.selling_price_minor,i.cost_minor,"
    "i.currency_code,i.image_path,i.is_active,i.revision,u.name AS unit_name,u.symbol AS unit_symbol,"
    "c.name AS category_name,t.name AS tax_name,t.rate_basis_points,t.calculation_type,p.payload_json,"
    "p.projection_json,p.cover_image_position FROM items i LEFT JOIN units u ON u.id=i.unit_id "
    "LEFT JOIN item_categories c ON c.id=i.category_id LEFT JOIN taxes t ON t.id=i.default_tax_id "
    "LEFT JOIN product_catalog p ON p.item_id=i.id WHERE i.company_id=? AND i.id=?";

// "U" or "T" and the first 20 characters of the id without hyphens.
std::string short_code(char letter, std::string_view id) {
  std::string out(1, letter);
  for (char c : id) {
    if (out.size() == 21) break;
    if (c != '-') out.push_back(c);
  }
  return out;
}

std::vector<std::string> split_category(std::string_view name) {
  std::vector<std::string> parts;
  constexpr std::string_view separator = " / ";
  for (;;) {
    const auto at = name.find(separator);
    parts.emplace_back(name.substr(0, at));
    if (at == std::string_view::npos) return parts;
    name.remove_prefix(at + separator.size());
  }
}

std::string join_category(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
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
  if (*stored < 0 || static_cast<std::uint64_t>(*stored) >= images.size()) return std::nullopt;
  if (images[static_cast<std::size_t>(*stored)].variant_sku) return std::nullopt;
  return static_cast<std::size_t>(*stored);
}

Status fill_from_columns(const ItemRow& item, Product& product) {
  product.product_type = item.item_type == "service" ? "service" : "physical";
  product.currency_code = item.currency_code;
  product.price_lists.front().currency_code = item.currency_code;
  products::Unit& unit = product.units.front();
  unit.name = item.unit_name.value_or("Each");
  unit.symbol = item.unit_symbol.value_or("ea");
  if (item.unit_id) unit.code = short_code('U', *item.unit_id);
  products::Variant& variant = product.variants.front();
  variant.base_unit_code = variant.sale_unit_code = variant.purchase_unit_code = unit.code;
  variant.prices.front().unit_code = unit.code;
  if (item.category_name) product.category = {*item.category_name};
  if (item.tax_name) {
    product.tax = products::Tax{short_code('T', item.default_tax_id.value_or("")), *item.tax_name,
                                item.rate_basis_points.value_or(0), item.calculation_type.value_or("")};
  }
  if (item.image_path) {
    constexpr std::string_view marker = ";base64,";
    const std::string_view path = *item.image_path;
    const auto at = path.find(marker);
    if (at != std::string_view::npos) {
      std::string_view media_type = path.substr(0, at);
      while (media_type.starts_with("data:")) media_type.remove_prefix(5);
      const auto bytes = crypto::base64_decode(path.substr(at + marker.size()));
      if (!bytes) return fail(AppError::product_sync("imageInvalid"));
      products::Image image{std::nullopt, "Product image", std::string(media_type),
                            std::vector<std::uint8_t>(bytes->begin(), bytes->end())};
      TRY(products::check_image(image));
      product.images.push_back(std::move(image));
    }
  }
  return {};
}

void keep_category(const ItemRow& item, Product& product) {
  const std::string path = join_category(product.category);
  const bool same = product.category.empty() ? !item.category_name : item.category_name == path;
  if (same) return;
  product.category = item.category_name ? split_category(*item.category_name) : std::vector<std::string>{};
}

Json member(const Json& projection, const char* name) {
  if (!projection.is_object()) return nullptr;
  const auto it = projection.find(name);
  return it == projection.end() ? Json(nullptr) : *it;
}

// Item columns edited in the catalogue since the record was written (all
// of them for an item without a record).
void carry_columns(const ItemRow& item, const std::optional<Json>& projection, Product& product) {
  auto changed = [&](const char* name, const Json& value) { return !projection || member(*projection, name) != value; };
  if (changed("name", Json(item.name))) product.name = item.name;
  const std::string description = item.description.value_or("");
  if (changed("description", Json(description))) product.long_description = description;
  if (product.variants.empty()) return;
  products::Variant& first = product.variants.front();
  const std::string sku = item.sku.value_or("");
  if (changed("sku", Json(sku))) first.sku = sku;
  const Json cost = item.cost_minor ? Json(*item.cost_minor) : Json(nullptr);
  if (changed("cost", cost)) first.cost_minor_units = item.cost_minor;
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


void replace_variable(products::Variable& entry, const products::Variable& definition) {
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

Status overlay_master_keys(db::Connection& conn, const std::string& company_id, Product& product) {
  const auto rows = TRY(read_master_key_rows(conn, company_id));
  for (const MasterKeyRow& row : rows) {
    if (row.kind == "unit" && row.native_id) {
      const auto local = TRY(db::query_optional<UnitNames>(
          conn, "SELECT name,symbol FROM units WHERE id=? AND company_id=?", *row.native_id, company_id));
      if (!local) continue;
      for (products::Unit& unit : product.units) {
        if (text::normalize_sku_key(unit.code) == row.key) {
          unit.name = local->name;
          unit.symbol = local->symbol;
        }
      }
    } else if (row.kind == "price_list") {
      auto definition = products::parse_price_list_json(row.definition_json);
      if (!definition) return fail(failed());
      for (products::PriceList& list : product.price_lists) {
        const std::string full_key = price_list_key(list);
        const std::string name_key = text::normalize_search_text(list.name);
        bool matches = full_key == row.key;
        if (!matches && row.key == name_key && list.currency_code == definition->currency_code) {
          matches = std::ranges::none_of(
              rows, [&](const MasterKeyRow& other) { return other.kind == "price_list" && other.key == full_key; });
        }
        if (!matches) continue;
        for (products::Variant& variant : product.variants) {
          for (products::Price& price : variant.prices) {
            if (text::normalize_search_text(price.list) == name_key) price.list = definition->name;
          }
        }
        list = *definition;
      }
    }
  }
  for (const MasterVariable& row : master_variable_rows(rows)) {
    auto definition = products::parse_variable_json(row.definition_json);
    if (!definition) return fail(failed());
    auto overlay = [&](products::VariableMap& map) -> Status {
      const auto it = map.find(row.key);
      if (it == map.end()) return {};
      replace_variable(it->second, *definition);
      return products::check_variable(row.key, it->second);
    };
    TRY(overlay(product.variables));
    for (products::Variant& variant : product.variants) TRY(overlay(variant.variables));
  }
  return {};
}

}  // namespace

Result<ProjectedProduct> project_catalog_item(db::Connection& conn, const fs::path& data_dir,
                                              const std::string& company_id, const std::string& item_id,
                                              bool exchange_form) {
  const auto row = TRY(db::query_optional<ItemRow>(conn, item_query, company_id, item_id));
  if (!row) return fail(AppError::not_found());
  const ItemRow& item = *row;
  const bool stored = item.payload_json.has_value();

  Product product;
  if (stored) {
    auto read = products::parse_product_json(*item.payload_json);
    if (!read) return fail(failed());
    product = std::move(*read);
  } else {
    product = products::example_full_product();
  }
  const auto cover = cover_position(product, item.cover_image_position);
  const bool trim = exchange_form && !product.standard;

  std::optional<Json> projection;
  if (!stored) {
    TRY(fill_from_columns(item, product));
  } else {
    keep_category(item, product);
    for (std::size_t position = 0; position < product.images.size(); ++position) {
      if (trim && cover != position) continue;
      products::Image& image = product.images[position];
      image.bytes = TRY(load_stored_image_bytes(conn, data_dir, company_id, item_id, position));
      TRY(products::check_image(image));
    }
    Json recorded = Json::parse(item.projection_json.value_or(""), nullptr, false);
    if (recorded.is_discarded()) return fail(failed());
    projection = std::move(recorded);
  }
  carry_columns(item, projection, product);
  TRY(overlay_master_keys(conn, company_id, product));

  if (trim) {
    std::vector<products::Image> kept;
    if (!stored) {
      const auto first = std::ranges::find_if(product.images, [](const auto& image) { return !image.variant_sku; });
      if (first != product.images.end()) kept.push_back(std::move(*first));
    } else if (cover && *cover < product.images.size()) {
      kept.push_back(std::move(product.images[*cover]));
    }
    product.images = std::move(kept);
  }
  if (product.standard) product.standard->values.status = item.is_active ? "active" : "archived";
  TRY(load_product_stock(conn, company_id, item_id, product));
  return ProjectedProduct{std::move(product), item.revision};
}

Status load_product_stock(db::Connection& conn, const std::string& company_id, const std::string& item_id,
                          Product& product) {
  if (!product.standard) return {};
  products::Details& details = *product.standard;
  details.stock_events.clear();
  auto events = TRY(db::run_query(
      conn,
      "SELECT event_id,owner,delta_scaled FROM product_stock_events WHERE company_id=? AND product_id=? "
      "ORDER BY event_id",
      company_id, item_id));
  while (TRY(events.step())) {
    details.stock_events.push_back(products::StockEvent{TRY(db::read_value<std::string>(events, 0, "event_id")),
                                                        TRY(db::read_value<std::string>(events, 1, "owner")),
                                                        TRY(db::read_value<std::int64_t>(events, 2, "delta_scaled"))});
  }
  auto holders = TRY(db::run_query(
      conn,
      "SELECT owner,i.track_inventory,COALESCE((SELECT SUM(quantity_scaled) FROM inventory_movements m WHERE "
      "m.company_id=o.company_id AND m.item_id=o.item_id),0) AS stocks FROM product_stock_owners o JOIN items i ON "
      "i.id=o.item_id WHERE o.company_id=? AND o.product_id=?",
      company_id, item_id));
  while (TRY(holders.step())) {
    const auto owner = TRY(db::read_value<std::string>(holders, 0, "owner"));
    const bool tracked = TRY(db::read_value<bool>(holders, 1, "track_inventory"));
    const std::optional<std::int64_t> figure =
        tracked ? std::optional<std::int64_t>(TRY(db::read_value<std::int64_t>(holders, 2, "stocks"))) : std::nullopt;
    if (owner == products::parent_owner_name) {
      details.values.stocks_scaled = figure;
      continue;
    }
    const auto child = std::ranges::find(details.variants, owner, &products::Child::id);
    if (child != details.variants.end()) child->values.stocks_scaled = figure;
  }
  return {};
}

}  // namespace tallowen::product_sync
