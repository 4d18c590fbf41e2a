/*
 * Turns a product into the full model and back, working on copies except in
 * derive_standard_details, which writes into its argument. standardize_product checks the standard
 * part first, then rebuilds units, price lists and variants from it, or hands a product without
 * one to normalize_product. is_normalized repeats the conditions of normalize_product without
 * copying, so a change to one needs the same change in the other. derive_standard_details goes the
 * opposite way and takes each variant's values from values_from_variant.
 */
#include "domain/products/standardise.hpp"

#include <algorithm>
#include <utility>

#include "domain/products/validate.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/text/unicode.hpp"

namespace tallowen::products {

namespace {

constexpr std::string_view stock_unit = "STOCK";

bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

Json optional_number(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

struct Source {
  std::string owner;
  std::string name;
  std::string sku;
  Values values;
};

}  // namespace

Product normalize_product(const Product& product, std::string_view default_currency) {
  Product out = product;
  if (blank(out.currency_code)) out.currency_code = std::string(default_currency);
  // The unit is added only when the list is empty and some variant has a blank base unit; one is
  // enough, hence the break. It must happen before the default unit is taken from the front of the
  // list.
  if (out.units.empty()) {
    for (const Variant& variant : out.variants) {
      if (blank(variant.base_unit_code)) {
        out.units.push_back(Unit{"EA", "Each", "ea", 0});
        break;
      }
    }
  }
  for (Unit& unit : out.units) {
    if (blank(unit.name)) unit.name = unit.code;
    if (blank(unit.symbol)) unit.symbol = unit.code;
  }
  const std::string default_unit = out.units.empty() ? std::string() : out.units.front().code;
  for (Variant& variant : out.variants) {
    if (blank(variant.name)) variant.name = out.name;
    // The base unit is filled before the other two because they fall back to it: with first unit
    // "EA" and all three codes blank, each becomes "EA".
    if (blank(variant.base_unit_code)) variant.base_unit_code = default_unit;
    if (blank(variant.sale_unit_code)) variant.sale_unit_code = variant.base_unit_code;
    if (blank(variant.purchase_unit_code)) variant.purchase_unit_code = variant.base_unit_code;
  }
  if (out.brand && blank(*out.brand)) out.brand.reset();
  std::erase_if(out.category, [](const std::string& category) { return blank(category); });
  return out;
}

bool is_normalized(const Product& product, std::string_view default_currency) {
  // A blank text still counts as kept when the filling is that same text, since writing it would
  // change nothing: an empty variant name under an empty product name.
  const auto kept = [](const std::string& text, std::string_view filled) { return text == filled || !blank(text); };
  if (!kept(product.currency_code, default_currency)) return false;
  if (product.units.empty() &&
      std::ranges::any_of(product.variants, [](const Variant& variant) { return blank(variant.base_unit_code); }))
    return false;
  for (const Unit& unit : product.units)
    if (!kept(unit.name, unit.code) || !kept(unit.symbol, unit.code)) return false;
  // With no units this view is empty, but the test above has already turned away a blank base unit
  // in that case, so it is never needed as a filling.
  const std::string_view default_unit = product.units.empty() ? std::string_view() : product.units.front().code;
  for (const Variant& variant : product.variants) {
    if (!kept(variant.name, product.name) || !kept(variant.base_unit_code, default_unit) ||
        !kept(variant.sale_unit_code, variant.base_unit_code) ||
        !kept(variant.purchase_unit_code, variant.base_unit_code))
      return false;
  }
  if (product.brand && blank(*product.brand)) return false;
  return std::ranges::none_of(product.category, [](const std::string& category) { return blank(category); });
}

Result<Product> standardize_product(const Product& product, std::string_view default_currency) {
  TRY(validate_standard_details(product));
  if (!product.standard) return normalize_product(product, default_currency);

  Product out = product;
  const Details& details = *product.standard;
  if (out.tax) out.tax->calculation_mode = details.tax_inclusion;
  // The standard part's currency wins, then the product's own, then the default. It is settled
  // before the loop below, where sources without a currency fall back to it.
  if (!details.values.currency_code.empty()) out.currency_code = details.values.currency_code;
  else if (out.currency_code.empty()) out.currency_code = std::string(default_currency);

  out.units = {Unit{std::string(stock_unit), "Pieces", "pcs", 3}};
  out.conversions.clear();
  out.price_lists.clear();
  out.variants.clear();

  std::vector<Source> sources;
  // The parent is always source 0, which the status rule below relies on. With variants it carries
  // default_values(), because the children then hold their own values.
  sources.push_back(Source{std::string(parent_owner_name), product.name, details.sku,
                           details.have_variants ? default_values() : details.values});
  if (details.have_variants) {
    for (const Child& child : details.variants) sources.push_back(Source{child.id, child.name, child.sku, child.values});
  }

  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Source& source = sources[i];
    // A priced source needs a list in its currency, added once per name: in a USD product, a child
    // in EUR gives "Standard EUR" and two children without a currency share "Standard USD". A
    // source without a price adds no list.
    const std::string currency = source.values.currency_code.empty() ? out.currency_code : source.values.currency_code;
    const std::string list_name = "Standard " + currency;
    const auto& price = source.values.price_minor_units;
    if (price) {
      const bool listed = std::ranges::any_of(out.price_lists, [&](const PriceList& list) { return list.name == list_name; });
      if (!listed) out.price_lists.push_back(PriceList{list_name, currency, 0, std::nullopt, std::nullopt, "active"});
    }
    Variant variant;
    variant.name = source.name;
    variant.sku = source.sku;
    variant.option_values = Json::object({{"standardOwner", source.owner}});
    variant.base_unit_code = variant.sale_unit_code = variant.purchase_unit_code = std::string(stock_unit);
    // With variants the parent's own variant is archived whatever status the details give; without
    // them it takes the status of its values.
    variant.status = i == 0 && details.have_variants ? "archived" : source.values.status;
    if (price) {
      variant.prices.push_back(Price{list_name, std::string(stock_unit), *price,
                                     product.tax ? details.tax_inclusion : "exclusive", std::nullopt, std::nullopt, 0});
    }
    variant.weight_scaled = source.values.weight_scaled;
    variant.dimensions = Json::object({{"lengthScaled", optional_number(source.values.length_scaled)},
                                       {"widthScaled", optional_number(source.values.width_scaled)},
                                       {"heightScaled", optional_number(source.values.height_scaled)},
                                       {"unit", source.values.dimension_unit}});
    out.variants.push_back(std::move(variant));
  }

  out.long_description = details.values.description;
  // Image owners are rebuilt from the children's covers, so an SKU set earlier on an image is
  // replaced or cleared. An unset cover_index equals no position, and the first child that matches
  // wins.
  for (std::size_t position = 0; position < out.images.size(); ++position) {
    std::optional<std::string> owner_sku;
    if (details.have_variants) {
      for (const Child& child : details.variants) {
        if (child.cover_index == position) {
          owner_sku = child.sku;
          break;
        }
      }
    }
    out.images[position].variant_sku = std::move(owner_sku);
  }
  return out;
}

Values values_from_variant(const Product& product, const Variant& variant) {
  Values values = default_values();
  values.currency_code = product.currency_code;
  if (!variant.prices.empty()) {
    const Price& first = variant.prices.front();
    values.price_minor_units = first.amount_minor_units;
    // List names are compared by their normalised text, the same key validation uses to match
    // prices to lists, so a difference that normalisation removes does not lose the currency.
    const std::string list_key = text::normalize_search_text(first.list);
    for (const PriceList& list : product.price_lists) {
      if (text::normalize_search_text(list.name) == list_key) {
        values.currency_code = list.currency_code;
        break;
      }
    }
  }
  values.description = product.long_description;
  values.status = variant.status;
  return values;
}

void derive_standard_details(Product& product, const ChildIdSource& new_child_id) {
  if (product.standard || product.variants.empty()) return;
  const Variant& first = product.variants.front();
  Details details = default_details();
  details.tax_inclusion = product.tax ? product.tax->calculation_mode : "exclusive";
  details.values = values_from_variant(product, first);

  // Marks the positions taken as a cover; the rest become the gallery. With images owned by
  // nobody, by variant A and by nobody, and variants A and B, the parent's cover is 0, A's is 1
  // and the gallery is 2.
  std::vector<bool> used(product.images.size(), false);
  for (std::size_t i = 0; i < product.images.size(); ++i) {
    if (!product.images[i].variant_sku) {
      details.cover_index = i;
      used[i] = true;
      break;
    }
  }
  details.sku = first.sku;
  details.have_variants = product.variants.size() >= 2;
  if (details.have_variants) {
    // The first variant keeps its SKU as a child, so the parent needs another one: validation
    // refuses a child whose SKU key equals the parent's. "AB1" gives the parent "AB1-PARENT".
    details.sku = first.sku + "-PARENT";
    for (const Variant& variant : product.variants) {
      Child child;
      child.id = new_child_id();
      child.name = variant.name;
      child.sku = variant.sku;
      child.values = values_from_variant(product, variant);
      for (std::size_t i = 0; i < product.images.size(); ++i) {
        if (product.images[i].variant_sku == variant.sku) {
          child.cover_index = i;
          used[i] = true;
          break;
        }
      }
      details.variants.push_back(std::move(child));
    }
  }
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) details.gallery_indexes.push_back(i);
  }
  product.standard = std::move(details);
}

}  // namespace tallowen::products
