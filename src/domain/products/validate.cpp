/*
 * Decides whether a product may be accepted, stopping at the first rule that fails.
 * validate_product checks the standard part, builds the full model from it (or normalises a
 * product without one) and runs check_full_product on the result. That function fills the key sets
 * in Sets as it goes: units and price lists first, then variants, which refer to both, then
 * conversions and images, which refer to units and variants. Refusals made here carry "invalid",
 * except "conflict" for repeated child ids or SKUs and "imageInvalid" for images.
 */
#include "domain/products/validate.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "domain/int128.hpp"
#include "domain/products/standardise.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/text/unicode.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::products {

namespace {

// The limit declared beside a text's field (model.hpp).
template <auto Member>
constexpr std::size_t limit = fields::rule_of<Member>.max;

constexpr std::size_t max_image_bytes = 10'485'760;
constexpr std::int64_t max_priority = 100'000;

// An exact comparison is enough for these: check_variable first limits keys to lower-case letters,
// digits and underscores, so "Name" is refused before this list is consulted.
constexpr std::array<std::string_view, 9> reserved_variable_keys = {
    "name", "sku", "price", "status", "product_type", "category", "brand", "tax", "notes"};
struct ImageType {
  std::string_view media_type;
  std::string_view extension;
};
constexpr std::array<ImageType, 3> image_types = {{{"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/webp", "webp"}}};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& allowed, std::string_view value) {
  return std::ranges::find(allowed, value) != allowed.end();
}

// Whether the text is one of enumeration E's (choices.hpp).
template <class E>
bool text_of(std::string_view value) {
  return fields::enum_from_text<E>(value).has_value();
}

Status require(bool holds) {
  if (!holds) return fail(invalid_product_error());
  return {};
}

Status check_range(std::int64_t value, std::int64_t low, std::int64_t high) { return require(value >= low && value <= high); }

// A value not given passes; only a given one is held to the range, both ends included.
Status check_optional_range(const std::optional<std::int64_t>& value, std::int64_t low, std::int64_t high) {
  return value ? check_range(*value, low, high) : Status{};
}

// Both dates valid and, when both are given, in order (equal allowed).
Status check_date_span(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  TRY(check_optional_date(from));
  TRY(check_optional_date(to));
  // Both texts have passed the ten-character ISO date check, so comparing them as text orders them
  // by date: "2024-09-30" comes before "2024-10-01".
  return require(!from || !to || *from <= *to);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Tests only the 8-4-4-4-12 layout with hex digits of either case; the version and variant digits
// are not looked at.
bool hyphenated_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

// The keys of one text kind, computed once per distinct text within one
// validation (prices repeat a few list names and unit codes many times).
class KeyCache {
 public:
  explicit KeyCache(std::string (*compute)(std::string_view)) : compute_(compute) {}
  // The reference stays valid while further texts are added, since an unordered_map does not move
  // its elements when it grows. It ends with the cache.
  const std::string& operator()(const std::string& text) {
    auto found = keys_.find(text);
    if (found == keys_.end()) found = keys_.emplace(text, compute_(text)).first;
    return found->second;
  }

 private:
  std::string (*compute_)(std::string_view);
  std::unordered_map<std::string, std::string> keys_;
};

Status check_values(const Values& values) {
  TRY(require(values.currency_code.empty() || check_currency_code(values.currency_code)));
  TRY(check_text(values.description, limit<&Values::description>, false));
  TRY(check_text(values.weight_unit, limit<&Values::weight_unit>, false));
  TRY(check_date_span(values.valid_from, values.valid_to));
  TRY(require(text_of<ProductStatus>(values.status) && text_of<DimensionUnit>(values.dimension_unit)));
  // Stock alone may be negative; the price and the measures below start at 0.
  TRY(check_optional_range(values.stocks_scaled, -max_safe_integer, max_safe_integer));
  for (const auto* measure : {&values.price_minor_units, &values.length_scaled, &values.width_scaled,
                              &values.height_scaled, &values.weight_scaled})
    TRY(check_optional_range(*measure, 0, max_safe_integer));
  return {};
}

// A cover or gallery position: below the image count and not used yet.
Status use_image_position(std::uint64_t position, std::vector<bool>& used) {
  // The bounds test must stand first, as it guards the indexing after it.
  TRY(require(position < used.size() && !used[position]));
  used[position] = true;
  return {};
}

// Follows JSON's number grammar: "1.5" and "-2e3" pass, while "+1", ".5" and "1,5" are refused.
bool json_number_text(std::string_view value) {
  const Json parsed = Json::parse(value, nullptr, false);
  return !parsed.is_discarded() && parsed.is_number();
}

// An empty array passes, and so does an option chosen twice. With no options declared, an array
// with any element is refused, unlike a single_select, which then takes any value.
bool multi_select_value(std::string_view value, const std::vector<std::string>& options) {
  const Json parsed = Json::parse(value, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return false;
  return std::ranges::all_of(parsed, [&](const Json& item) {
    return item.is_string() && std::ranges::find(options, item.get_ref<const std::string&>()) != options.end();
  });
}

Status check_value_for_type(const Variable& variable) {
  const std::string& value = variable.value;
  // The type is checked before the empty value is let through, so an unknown type is refused even
  // when there is no value. An empty value is accepted for each known type, whatever the
  // variable's required flag says.
  const auto type = fields::enum_from_text<ProductVariableType>(variable.variable_type);
  if (!type) return fail(invalid_product_error());
  if (value.empty()) return {};
  switch (*type) {
    case ProductVariableType::Text:
      return {};
    case ProductVariableType::Date:
      return check_optional_date(value);
    case ProductVariableType::Number:
      return require(json_number_text(value));
    case ProductVariableType::Boolean:
      return require(value == "true" || value == "false");
    case ProductVariableType::MultiSelect:
      return require(multi_select_value(value, variable.options));
    case ProductVariableType::SingleSelect:
      return require(variable.options.empty() ||
                     std::ranges::find(variable.options, value) != variable.options.end());
  }
  return fail(invalid_product_error());
}

// Whether the value holds no more than `levels` arrays and objects one inside
// another (itself included).
bool nested_within(const Json& value, int levels) {
  // A plain value costs no level, and the walk stops as soon as the levels run out, which also
  // bounds the recursion. With 1 level, {"a":1} passes and {"a":[]} does not.
  if (!value.is_structured()) return true;
  if (levels == 0) return false;
  for (const Json& element : value)
    if (!nested_within(element, levels - 1)) return false;
  return true;
}

Status check_compact_object(const Json& value) {
  TRY(require(value.is_object()));
  // The nesting is limited before dump(), which recurses through the value. The size limit after
  // it counts bytes of the compact text, not characters.
  TRY(require(nested_within(value, max_value_nesting)));
  return require(value.dump().size() <= 10000);
}

// Units and variants are stored under normalize_sku_key, lists under normalize_search_text. Each
// lookup must use the same function as the insertion, or references that should match would fail.
struct Sets {
  std::unordered_set<std::string> units;
  std::unordered_set<std::string> lists;
  std::unordered_set<std::string> variants;
  KeyCache sku_key{text::normalize_sku_key};
  KeyCache search_text{text::normalize_search_text};
};

Status check_unit_reference(Sets& sets, const std::string& code) { return require(sets.units.contains(sets.sku_key(code))); }

Status check_variant(const Variant& variant, Sets& sets) {
  TRY(check_text(variant.name, limit<&Variant::name>, true));
  TRY(check_text(variant.sku, limit<&Variant::sku>, true));
  const std::string& key = sets.sku_key(variant.sku);
  // A text that is not blank may still normalise to an empty key, so that is tested apart.
  // insert() reports false for a key already present, which refuses a second variant with the same
  // SKU key.
  TRY(require(!key.empty() && sets.variants.insert(key).second));
  TRY(check_compact_object(variant.option_values));
  TRY(check_compact_object(variant.dimensions));
  TRY(require(text_of<ProductStatus>(variant.status)));
  TRY(check_optional_range(variant.cost_minor_units, 0, max_safe_integer));
  TRY(check_optional_range(variant.weight_scaled, 0, max_safe_integer));
  // The counts are limited before the loops below, so an oversized variant is refused without
  // walking its entries.
  TRY(require(variant.codes.size() <= 250 && variant.prices.size() <= 1000 && variant.variables.size() <= 250));
  TRY(check_unit_reference(sets, variant.base_unit_code));
  TRY(check_unit_reference(sets, variant.sale_unit_code));
  TRY(check_unit_reference(sets, variant.purchase_unit_code));
  for (const Code& code : variant.codes) {
    TRY(check_text(code.value, limit<&Code::value>, true));
    TRY(check_text(code.code_namespace, limit<&Code::code_namespace>, true));
    const std::optional<ProductCodeType> code_type = fields::enum_from_text<ProductCodeType>(code.code_type);
    const std::optional<ProductCodeSource> source = fields::enum_from_text<ProductCodeSource>(code.source);
    TRY(require(code_type && source));
    // A GTIN must pass is_valid_gtin and must not be marked as generated; the other code types
    // have no rule of their own here.
    if (*code_type == ProductCodeType::Gtin)
      TRY(require(text::is_valid_gtin(code.value) && *source != ProductCodeSource::Generated));
  }
  for (const Price& price : variant.prices) {
    TRY(require(sets.lists.contains(sets.search_text(price.list))));
    TRY(check_unit_reference(sets, price.unit_code));
    TRY(check_range(price.amount_minor_units, 0, max_safe_integer));
    TRY(check_range(price.priority, 0, max_priority));
    TRY(require(text_of<invoice::TaxCalculationType>(price.tax_inclusion)));
    TRY(check_date_span(price.effective_from, price.effective_to));
  }
  for (const auto& [variable_key, variable] : variant.variables) TRY(check_variable(variable_key, variable));
  return {};
}

Status check_full_product(const Product& product) {
  TRY(check_text(product.name, limit<&Product::name>, true));
  TRY(check_text(product.short_description, limit<&Product::short_description>, false));
  TRY(check_text(product.long_description, limit<&Product::long_description>, false));
  TRY(check_text(product.notes, limit<&Product::notes>, false));
  // An empty currency is accepted, because validate_product normalises with an empty default and
  // may leave it so.
  TRY(require(product.currency_code.empty() || check_currency_code(product.currency_code)));
  TRY(require(text_of<ProductType>(product.product_type)));
  TRY(require(!product.variants.empty() && product.variants.size() <= 250 && product.units.size() <= 500 &&
              product.price_lists.size() <= 250 && product.category.size() <= 32 && product.images.size() <= 251 &&
              product.variables.size() <= 250 && product.conversions.size() <= 1000));
  for (const std::string& category : product.category) TRY(check_text(category, limit<&Product::category>, true));
  if (product.brand) TRY(check_text(*product.brand, limit<&Product::brand>, true));

  Sets sets;
  for (const Unit& unit : product.units) {
    TRY(check_text(unit.code, limit<&Unit::code>, true));
    TRY(check_text(unit.name, limit<&Unit::name>, true));
    TRY(check_text(unit.symbol, limit<&Unit::symbol>, true));
    TRY(check_range(unit.precision, 0, 6));
    // Codes count as equal when their keys are equal, so two spellings that normalise alike are
    // refused as duplicates.
    TRY(require(sets.units.insert(sets.sku_key(unit.code)).second));
  }
  for (const PriceList& list : product.price_lists) {
    TRY(check_text(list.name, limit<&PriceList::name>, true));
    TRY(check_currency_code(list.currency_code));
    TRY(check_optional_date(list.valid_from));
    TRY(check_optional_date(list.valid_to));
    TRY(check_range(list.priority, 0, max_priority));
    TRY(require(text_of<ProductStatus>(list.status)));
    TRY(check_date_span(list.valid_from, list.valid_to));
    TRY(require(sets.lists.insert(sets.search_text(list.name)).second));
  }
  // Runs after the units and lists are complete, since each variant looks up both, and before the
  // images, which look up the variant keys gathered here.
  for (const Variant& variant : product.variants) TRY(check_variant(variant, sets));
  for (const Conversion& conversion : product.conversions) {
    const std::string from = sets.sku_key(conversion.from_code);
    const std::string to = sets.sku_key(conversion.to_code);
    // The ends are compared by key, so a conversion between two spellings of one unit is refused.
    // The bounds below start at 1, which keeps zero out of both sides of the ratio.
    TRY(require(sets.units.contains(from) && sets.units.contains(to) && from != to));
    TRY(check_range(conversion.numerator, 1, max_safe_integer));
    TRY(check_range(conversion.denominator, 1, max_safe_integer));
    TRY(require(text_of<ConversionRounding>(conversion.rounding_rule)));
  }
  if (product.tax) {
    TRY(check_text(product.tax->code, limit<&Tax::code>, true));
    TRY(check_text(product.tax->name, limit<&Tax::name>, true));
    // A basis point is 0.01 %, so the upper bound of 1,000,000 is 10,000 %.
    TRY(check_range(product.tax->rate_basis_points, 0, 1'000'000));
    TRY(require(text_of<invoice::TaxCalculationType>(product.tax->calculation_mode)));
  }
  for (const auto& [key, variable] : product.variables) TRY(check_variable(key, variable));

  // Maps each variable key to the first definition met, the product's own before the variants'.
  // The views and pointers refer into the product, which outlives this map.
  std::unordered_map<std::string_view, const Variable*> definitions;
  auto one_definition = [&](const VariableMap& variables) -> Status {
    for (const auto& [key, variable] : variables) {
      // emplace leaves an existing entry alone, so later uses are compared with the first. A key
      // shared by two variants may hold a different value in each, but must agree in label, type,
      // options and flags.
      auto [found, fresh] = definitions.emplace(key, &variable);
      if (!fresh) TRY(require(same_definition(*found->second, variable)));
    }
    return {};
  };
  TRY(one_definition(product.variables));
  for (const Variant& variant : product.variants) TRY(one_definition(variant.variables));

  for (const Image& image : product.images) {
    TRY(check_text(image.display_name, limit<&Image::display_name>, true));
    // Only an image that names a variant is looked up; one without a variant_sku belongs to the
    // product as a whole.
    if (image.variant_sku) TRY(require(sets.variants.contains(sets.sku_key(*image.variant_sku))));
    TRY(check_image(image));
  }
  return {};
}

}  // namespace

// The value is left out on purpose, as it may differ between variants. Options are compared in
// order, so the same options in another order make a different definition.
bool same_definition(const Variable& a, const Variable& b) {
  return a.label == b.label && a.variable_type == b.variable_type && a.options == b.options &&
         a.archived == b.archived && a.required == b.required && a.searchable == b.searchable;
}

AppError invalid_product_error() { return AppError::product_sync("invalid"); }

// A required text may not be only white space. The limit applies to the text as given, surrounding
// space included: with a maximum of 40, a text of 60 bytes holding 30 characters passes by the
// second test.
Status check_text(std::string_view text, std::size_t maximum, bool required) {
  if (required && text::trim_white_space(text).empty()) return fail(invalid_product_error());
  // Bytes bound the characters from above: a short text needs no count.
  return require(text.size() <= maximum || text::count_characters(text) <= maximum);
}

Status check_optional_date(const std::optional<std::string>& date) {
  if (!date) return {};
  // A date that is given but empty is refused by the length test; callers that allow an empty text
  // must return before coming here, as check_value_for_type does.
  return require(date->size() == 10 && validation::validate_iso_date("", *date).has_value());
}

Status check_currency_code(std::string_view code) {
  // Tests the form only: "usd" is refused, while any three capitals from A to Z pass, whether or
  // not such a currency exists.
  return require(code.size() == 3 && std::ranges::all_of(code, [](char c) { return c >= 'A' && c <= 'Z'; }));
}

// Accepts four spellings, told apart by length and prefix: 32 hex digits, the hyphenated form of
// 36, that form in braces (38), and that form after "urn:uuid:" (45). The prefix must be in lower
// case.
bool reads_as_uuid(std::string_view text) {
  if (text.size() == 32) return std::ranges::all_of(text, is_hex);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return hyphenated_uuid(text.substr(1, 36));
  constexpr std::string_view urn = "urn:uuid:";
  if (text.starts_with(urn)) return hyphenated_uuid(text.substr(urn.size()));
  return hyphenated_uuid(text);
}

Status check_uuid(std::string_view text) { return require(reads_as_uuid(text)); }

Result<std::string> check_image(const Image& image) {
  const std::string_view bytes(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size());
  const auto type = std::ranges::find(image_types, image.media_type, &ImageType::media_type);
  // The tests run from cheap to costly, and the signature is compared only once the media type is
  // known. The iterator may be the end of the table until this condition has passed, so the
  // extension is read after it.
  if (bytes.empty() || bytes.size() > max_image_bytes || type == image_types.end() ||
      !validation::has_image_signature(image.media_type, bytes))
    return fail(AppError::product_sync("imageInvalid"));
  return std::string(type->extension);
}

Status check_variable(std::string_view key, const Variable& variable) {
  TRY(check_text(key, variable_key_rule.max, true));
  TRY(check_text(variable.label, limit<&Variable::label>, true));
  TRY(check_text(variable.value, limit<&Variable::value>, false));
  TRY(require(variable.options.size() <= 250));
  std::unordered_set<std::string_view> options;
  for (const std::string& option : variable.options) {
    TRY(check_text(option, limit<&Variable::options>, true));
    // The set holds views into variable.options, which stays unchanged during the call. Options
    // are compared byte for byte, so "Red" and "red" are two options.
    TRY(require(options.insert(option).second));
  }
  // all_of holds for an empty key, so it is the required check_text at the top that refuses one.
  TRY(require(std::ranges::all_of(key, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; })));
  TRY(require(!one_of(reserved_variable_keys, key)));
  return check_value_for_type(variable);
}

Status validate_standard_details(const Product& product) {
  if (!product.standard) return {};
  const Details& details = *product.standard;
  TRY(check_text(details.sku, limit<&Details::sku>, true));
  TRY(require(text_of<invoice::TaxCalculationType>(details.tax_inclusion)));
  const std::string parent_key = text::normalize_sku_key(details.sku);
  TRY(require(!parent_key.empty()));
  // standardize_product adds a variant for the parent, so 249 children give the 250 variants that
  // check_full_product allows.
  TRY(require(details.variants.size() <= 249));
  TRY(require(!details.have_variants || !details.variants.empty()));

  // The parent's key and owner name are entered first, so a child repeating either is refused like
  // a child repeating another child.
  std::unordered_set<std::string> sku_keys{parent_key};
  std::unordered_set<std::string_view> child_ids{parent_owner_name};
  std::vector<bool> used(product.images.size(), false);
  TRY(check_values(details.values));
  if (details.cover_index) TRY(use_image_position(*details.cover_index, used));
  for (std::uint64_t position : details.gallery_indexes) TRY(use_image_position(position, used));

  for (const Child& child : details.variants) {
    // Children are checked even when have_variants is false, but their names and SKUs may then be
    // blank.
    TRY(check_text(child.name, limit<&Child::name>, details.have_variants));
    TRY(check_text(child.sku, limit<&Child::sku>, details.have_variants));
    TRY(check_uuid(child.id));
    if (!child_ids.insert(child.id).second) return fail(AppError::product_sync("conflict"));
    // An empty SKU, possible only without variants, is not entered in the set, so several such
    // children do not collide.
    if (!child.sku.empty() && !sku_keys.insert(text::normalize_sku_key(child.sku)).second)
      return fail(AppError::product_sync("conflict"));
    TRY(check_values(child.values));
    if (child.cover_index) TRY(use_image_position(*child.cover_index, used));
  }
  // Together with use_image_position this makes each image used exactly once. With three images,
  // cover 0 and gallery 2, image 1 is left over and the product is refused. A product without
  // images passes.
  TRY(require(std::ranges::all_of(used, [](bool u) { return u; })));

  std::unordered_set<std::string_view> event_ids;
  // Sums each owner's deltas in 128 bits, so that many large deltas are tested as their true sum
  // and not as a wrapped one. Only the final sum is limited; it may pass the bound on the way.
  std::unordered_map<std::string_view, int128> totals;
  for (const StockEvent& event : details.stock_events) {
    TRY(check_uuid(event.id));
    TRY(require(event_ids.insert(event.id).second));
    TRY(require(event.owner == parent_owner_name || reads_as_uuid(event.owner)));
    TRY(check_range(event.delta_scaled, -max_safe_integer, max_safe_integer));
    totals[event.owner] += event.delta_scaled;
  }
  for (const auto& [owner, total] : totals) TRY(require(total >= -max_safe_integer && total <= max_safe_integer));
  return {};
}

Status validate_product(const Product& product) {
  TRY(validate_standard_details(product));
  if (!product.standard) {
    // A product its normalisation leaves as it is is checked without a copy.
    if (is_normalized(product, "")) return check_full_product(product);
    return check_full_product(normalize_product(product, ""));
  }
  // The fallback currency serves this check alone: the expanded product is discarded and the
  // caller's product stays as it was.
  const std::string currency = product.currency_code.empty() ? "USD" : product.currency_code;
  return check_full_product(TRY(standardize_product(product, currency)));
}

}  // namespace tallowen::products
