#pragma once
// The product exchange document: one model of a product wherever the product
// side stores or exchanges it (stored copies and sync entries, snapshot
// files of the exchange folder, import and export files, workspace requests,
// master definitions).
//
// Each record lists its fields once, in declaration order: the order in which
// the writers put members out, the order of the array form and the order in
// which a missing key is looked for (see reader.hpp and writer.hpp). A field's
// kind follows from its C++ type:
//   std::string          text
//   bool                 boolean
//   std::int64_t         signed 64-bit integer
//   std::uint64_t        unsigned 64-bit integer (picture positions)
//   std::uint8_t         byte, 0 to 255 (the snapshot version, picture bytes)
//   std::optional<X>     X or null (null and a left-out key mean absent)
//   std::vector<X>       list of X (a JSON array)
//   VariableMap          text key to Variable, ordered by the keys' bytes
//   nlohmann::json       any JSON value (objects keep one member per key,
//                        ordered by the keys' bytes)
//   a record             the record
// A field marked .or_default() takes its member's initial value when left
// out; an optional field without it may be left out of an object but must be
// written (as null) in the array form; every other field is required.
//
// A text field declares its kind and limit beside its name with .as(rule),
// as the commands' input records do (domain/record_fields.hpp); on a list of
// texts the rule is each text's. validate_product (validate.hpp) takes every
// text's limit from there, with its own refusal (productSync.invalid; it
// counts characters and takes control characters as sent), and the page's
// product forms read the same rules from the command contract, so a limit is
// written once. The kind says what the text holds. A text with a closed list
// of its own (statuses, the dimension unit, a variable's type, the product
// type, tax modes) names its enumeration with .texts_of<E>() (choices.hpp):
// it stays text here, read and written as it comes and refused by
// validate_product when outside its list, and the contract types it so.
//
// Plain values; no state, no threads.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/invoice/calculator.hpp"
#include "domain/products/choices.hpp"
#include "domain/products/product_type.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::products {

using fields::field;
using Json = nlohmann::json;

// The rules more than one field shares.
inline constexpr fields::FieldRule product_name_rule = fields::single_line(180);  // a product's, variant's, child's
inline constexpr fields::FieldRule sku_rule = fields::single_line(120);
inline constexpr fields::FieldRule long_text_rule = fields::multi_line(10000);
// A variable's key, in a product's variables and in the variable action.
inline constexpr fields::FieldRule variable_key_rule = fields::single_line(64);

struct Price {
  std::string list;
  std::string unit_code;
  std::int64_t amount_minor_units = 0;
  std::string tax_inclusion;
  std::optional<std::string> effective_from;
  std::optional<std::string> effective_to;
  std::int64_t priority = 0;
  bool operator==(const Price&) const = default;
  static constexpr std::string_view record_name = "Price";
  static constexpr auto fields = std::make_tuple(
      field("list", &Price::list), field("unit_code", &Price::unit_code),
      field("amount_minor_units", &Price::amount_minor_units), 
      field("tax_inclusion", &Price::tax_inclusion).texts_of<invoice::TaxCalculationType>(),
      field("effective_from", &Price::effective_from), field("effective_to", &Price::effective_to),
      field("priority", &Price::priority));
};

struct Code {
  std::string code_type;
  std::string code_namespace;
  std::string value;
  bool is_primary = false;
  std::string source;
  bool operator==(const Code&) const = default;
  static constexpr std::string_view record_name = "Code";
  static constexpr auto fields =
      std::make_tuple(field("code_type", &Code::code_type).texts_of<ProductCodeType>(),
                      field("namespace", &Code::code_namespace).as(fields::single_line(32)),
                      field("value", &Code::value).as(fields::single_line(160)), field("is_primary", &Code::is_primary),
                      field("source", &Code::source).texts_of<ProductCodeSource>());
};

struct PriceList {
  std::string name;
  std::string currency_code;
  std::int64_t priority = 0;
  std::optional<std::string> valid_from;
  std::optional<std::string> valid_to;
  std::string status;
  bool operator==(const PriceList&) const = default;
  static constexpr std::string_view record_name = "PriceList";
  static constexpr auto fields = std::make_tuple(
      field("name", &PriceList::name).as(fields::single_line(120)), field("currency_code", &PriceList::currency_code),
      field("priority", &PriceList::priority), field("valid_from", &PriceList::valid_from),
      field("valid_to", &PriceList::valid_to), field("status", &PriceList::status).texts_of<ProductStatus>());
};

struct Conversion {
  std::string from_code;
  std::string to_code;
  std::int64_t numerator = 0;
  std::int64_t denominator = 0;
  std::string rounding_rule;
  bool operator==(const Conversion&) const = default;
  static constexpr std::string_view record_name = "Conversion";
  static constexpr auto fields = std::make_tuple(
      field("from_code", &Conversion::from_code), field("to_code", &Conversion::to_code),
      field("numerator", &Conversion::numerator), field("denominator", &Conversion::denominator),
      field("rounding_rule", &Conversion::rounding_rule).texts_of<ConversionRounding>());
};

struct Unit {
  std::string code;
  std::string name;
  std::string symbol;
  std::int64_t precision = 0;
  bool operator==(const Unit&) const = default;
  static constexpr std::string_view record_name = "Unit";
  static constexpr auto fields = std::make_tuple(field("code", &Unit::code).as(fields::single_line(24)),
                                                 field("name", &Unit::name).as(fields::single_line(80)),
                                                 field("symbol", &Unit::symbol).as(fields::single_line(16)),
                                                 field("precision", &Unit::precision));
};

struct Tax {
  std::string code;
  std::string name;
  std::int64_t rate_basis_points = 0;
  std::string calculation_mode;
  bool operator==(const Tax&) const = default;
  static constexpr std::string_view record_name = "Tax";
  static constexpr auto fields =
      std::make_tuple(field("code", &Tax::code).as(fields::single_line(24)),
                      field("name", &Tax::name).as(fields::single_line(80)),
                      field("rate_basis_points", &Tax::rate_basis_points),
                      field("calculation_mode", &Tax::calculation_mode).texts_of<invoice::TaxCalculationType>());
};

struct Variable {
  bool archived = false;
  std::string label;
  std::string variable_type;
  bool required = false;
  bool searchable = false;
  std::vector<std::string> options;
  std::string value;
  bool operator==(const Variable&) const = default;
  static constexpr std::string_view record_name = "Variable";
  static constexpr auto fields = std::make_tuple(
      field("archived", &Variable::archived).or_default(),
      field("label", &Variable::label).as(fields::single_line(120)),
      field("variable_type", &Variable::variable_type).texts_of<ProductVariableType>(),
      field("required", &Variable::required), field("searchable", &Variable::searchable),
      field("options", &Variable::options).as(fields::single_line(120)),
      field("value", &Variable::value).as(fields::single_line(4000)));
};

// Variables by key, walked in ascending byte order of the keys.
using VariableMap = std::map<std::string, Variable>;

struct StockEvent {
  std::string id;
  std::string owner;
  std::int64_t delta_scaled = 0;
  bool operator==(const StockEvent&) const = default;
  static constexpr std::string_view record_name = "StockEvent";
  static constexpr auto fields = std::make_tuple(field("id", &StockEvent::id), field("owner", &StockEvent::owner),
                                                 field("delta_scaled", &StockEvent::delta_scaled));
};

struct Values {
  std::string currency_code;
  std::optional<std::int64_t> price_minor_units;
  std::optional<std::int64_t> stocks_scaled;
  std::optional<std::string> valid_from;
  std::optional<std::string> valid_to;
  std::optional<std::int64_t> length_scaled;
  std::optional<std::int64_t> width_scaled;
  std::optional<std::int64_t> height_scaled;
  std::string dimension_unit = "cm";
  std::optional<std::int64_t> weight_scaled;
  std::string weight_unit;
  std::string description;
  std::string status = "active";
  bool operator==(const Values&) const = default;
  static constexpr std::string_view record_name = "Values";
  static constexpr auto fields = std::make_tuple(
      field("currency_code", &Values::currency_code).or_default(),
      field("price_minor_units", &Values::price_minor_units).or_default(),
      field("stocks_scaled", &Values::stocks_scaled).or_default(),
      field("valid_from", &Values::valid_from).or_default(), field("valid_to", &Values::valid_to).or_default(),
      field("length_scaled", &Values::length_scaled).or_default(),
      field("width_scaled", &Values::width_scaled).or_default(),
      field("height_scaled", &Values::height_scaled).or_default(),
      field("dimension_unit", &Values::dimension_unit).or_default().texts_of<DimensionUnit>(),
      field("weight_scaled", &Values::weight_scaled).or_default(),
      field("weight_unit", &Values::weight_unit).or_default().as(fields::single_line(24)),
      field("description", &Values::description).or_default().as(long_text_rule),
      field("status", &Values::status).or_default().texts_of<ProductStatus>());
};

struct Child {
  std::string id;
  std::string name;
  std::string sku;
  Values values;
  std::optional<std::uint64_t> cover_index;
  bool operator==(const Child&) const = default;
  static constexpr std::string_view record_name = "Child";
  static constexpr auto fields =
      std::make_tuple(field("id", &Child::id).or_default(),
                      field("name", &Child::name).or_default().as(product_name_rule),
                      field("sku", &Child::sku).or_default().as(sku_rule), field("values", &Child::values).or_default(),
                      field("cover_index", &Child::cover_index).or_default());
};

struct Variant {
  std::string name;
  std::string sku;
  Json option_values = Json::object();
  std::string base_unit_code;
  std::string sale_unit_code;
  std::string purchase_unit_code;
  std::optional<std::int64_t> cost_minor_units;
  std::string status = "active";
  std::vector<Code> codes;
  std::vector<Price> prices;
  std::optional<std::int64_t> weight_scaled;
  Json dimensions = Json::object();
  VariableMap variables;
  bool operator==(const Variant&) const = default;
  static constexpr std::string_view record_name = "Variant";
  static constexpr auto fields = std::make_tuple(
      field("name", &Variant::name).or_default().as(product_name_rule),
      field("sku", &Variant::sku).or_default().as(sku_rule),
      field("option_values", &Variant::option_values).or_default(),
      field("base_unit_code", &Variant::base_unit_code).or_default(),
      field("sale_unit_code", &Variant::sale_unit_code).or_default(),
      field("purchase_unit_code", &Variant::purchase_unit_code).or_default(),
      field("cost_minor_units", &Variant::cost_minor_units).or_default(),
      field("status", &Variant::status).or_default().texts_of<ProductStatus>(),
      field("codes", &Variant::codes).or_default(),
      field("prices", &Variant::prices).or_default(), field("weight_scaled", &Variant::weight_scaled).or_default(),
      field("dimensions", &Variant::dimensions).or_default(), field("variables", &Variant::variables).or_default());
};

struct Image {
  std::optional<std::string> variant_sku;
  std::string display_name;
  std::string media_type;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Image&) const = default;
  static constexpr std::string_view record_name = "Image";
  static constexpr auto fields =
      std::make_tuple(field("variant_sku", &Image::variant_sku),
                      field("display_name", &Image::display_name).as(fields::single_line(160)),
                      field("media_type", &Image::media_type), field("bytes", &Image::bytes));
};

// The standard part of a product, understood by the companion applications.
struct Details {
  std::string sku;
  bool have_variants = false;
  std::string tax_inclusion = "exclusive";
  Values values;
  std::vector<Child> variants;
  std::optional<std::uint64_t> cover_index;
  std::vector<std::uint64_t> gallery_indexes;
  std::vector<StockEvent> stock_events;
  bool operator==(const Details&) const = default;
  static constexpr std::string_view record_name = "Details";
  static constexpr auto fields = std::make_tuple(
      field("sku", &Details::sku).or_default().as(sku_rule),
      field("have_variants", &Details::have_variants).or_default(),
      field("tax_inclusion", &Details::tax_inclusion).or_default().texts_of<invoice::TaxCalculationType>(),
      field("values", &Details::values).or_default(), field("variants", &Details::variants).or_default(),
      field("cover_index", &Details::cover_index).or_default(),
      field("gallery_indexes", &Details::gallery_indexes).or_default(),
      field("stock_events", &Details::stock_events).or_default());
};

struct Product {
  std::optional<Details> standard;
  std::string name;
  std::string product_type;
  std::string currency_code;
  std::string short_description;
  std::string long_description;
  std::string notes;
  std::vector<std::string> category;
  std::optional<std::string> brand;
  std::optional<Tax> tax;
  bool is_sellable = true;
  bool is_purchasable = true;
  std::vector<Unit> units;
  std::vector<Conversion> conversions;
  std::vector<PriceList> price_lists;
  std::vector<Variant> variants;
  VariableMap variables;
  std::vector<Image> images;
  bool operator==(const Product&) const = default;
  static constexpr std::string_view record_name = "Product";
  static constexpr auto fields = std::make_tuple(
      field("standard", &Product::standard).or_default(),
      field("name", &Product::name).or_default().as(product_name_rule),
      field("product_type", &Product::product_type).or_default().texts_of<ProductType>(),
      field("currency_code", &Product::currency_code).or_default(),
      field("short_description", &Product::short_description).or_default().as(fields::multi_line(500)),
      field("long_description", &Product::long_description).or_default().as(long_text_rule),
      field("notes", &Product::notes).or_default().as(long_text_rule),
      field("category", &Product::category).or_default().as(fields::single_line(120)),
      field("brand", &Product::brand).or_default().as(fields::single_line(120)),
      field("tax", &Product::tax).or_default(),
      field("is_sellable", &Product::is_sellable).or_default(),
      field("is_purchasable", &Product::is_purchasable).or_default(), field("units", &Product::units).or_default(),
      field("conversions", &Product::conversions).or_default(),
      field("price_lists", &Product::price_lists).or_default(), field("variants", &Product::variants).or_default(),
      field("variables", &Product::variables).or_default(), field("images", &Product::images).or_default());
};

// One product as an application publishes it.
struct Entry {
  std::string local_id;
  std::string sync_id;
  std::string source_app;
  std::int64_t updated_at = 0;
  std::string state;
  Product product;
  bool operator==(const Entry&) const = default;
  static constexpr std::string_view record_name = "Entry";
  static constexpr auto fields =
      std::make_tuple(field("local_id", &Entry::local_id), field("sync_id", &Entry::sync_id),
                      field("source_app", &Entry::source_app), field("updated_at", &Entry::updated_at),
                      field("state", &Entry::state).texts_of<EntryState>(), field("product", &Entry::product));
};

// The document of one snapshot file.
struct Snapshot {
  std::uint8_t version = 2;
  std::string app_id;
  std::string business_id;
  std::string business_name;
  std::vector<Entry> entries;
  bool operator==(const Snapshot&) const = default;
  static constexpr std::string_view record_name = "Snapshot";
  static constexpr auto fields =
      std::make_tuple(field("version", &Snapshot::version), field("app_id", &Snapshot::app_id),
                      field("business_id", &Snapshot::business_id), field("business_name", &Snapshot::business_name),
                      field("entries", &Snapshot::entries));
};

// The records every one of whose keys may be left out, as the readers fill
// them.
inline Values default_values() { return Values{}; }
inline Variant default_variant() { return Variant{}; }
inline Details default_details() { return Details{}; }

}  // namespace tallowen::products
