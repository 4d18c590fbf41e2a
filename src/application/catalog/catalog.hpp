#pragma once
// The catalogue: a company's items and its three lookup lists (units, item
// categories, taxes).
//
// Every command takes its arguments as read by the command layer and answers
// a Result. Failures, besides those named per command: a blank or over-long
// identifier argument is the validation error on its key ("This field is
// required." or the length sentence); a failing statement is the database
// error. Writers run in one BEGIN IMMEDIATE transaction on one pooled
// connection, read their answer inside it and roll back on any failure, so a
// command that committed never answers a failure. Thread-safe: state lives
// only in the database.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/invoice/calculator.hpp"
#include "domain/products/product_type.hpp"
#include "domain/page.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/pool.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::catalog {

// What a tax is, as stored and answered.
enum class TaxCategory { Standard, ZeroRated, Exempt };

// Whether an item is a product or a service, as stored and answered.
enum class ItemType { Product, Service };

// The orders of the item list, in the order the toolbar offers them.
enum class ItemSort { Newest, Oldest, Name, PriceAscending, PriceDescending };

// Which items the item list answers: the active, the archived or all.
enum class ItemListStatus { Active, Archived, All };

// The kinds of catalogue entry catalog_delete deletes; each text is also the
// entity type of the entry's audit rows.
enum class CatalogEntryKind { Unit, Category, Tax };

}  // namespace tallowen::catalog

template <>
struct tallowen::fields::EnumTexts<tallowen::catalog::TaxCategory> {
  using C = tallowen::catalog::TaxCategory;
  static constexpr std::array<std::pair<std::string_view, C>, 3> values = {
      {{"standard", C::Standard}, {"zero_rated", C::ZeroRated}, {"exempt", C::Exempt}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::catalog::ItemType> {
  using T = tallowen::catalog::ItemType;
  static constexpr std::array<std::pair<std::string_view, T>, 2> values = {
      {{"product", T::Product}, {"service", T::Service}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::catalog::ItemSort> {
  using S = tallowen::catalog::ItemSort;
  static constexpr std::array<std::pair<std::string_view, S>, 5> values = {{{"newest", S::Newest},
                                                                             {"oldest", S::Oldest},
                                                                             {"name", S::Name},
                                                                             {"price_asc", S::PriceAscending},
                                                                             {"price_desc", S::PriceDescending}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::catalog::ItemListStatus> {
  using S = tallowen::catalog::ItemListStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 3> values = {
      {{"active", S::Active}, {"archived", S::Archived}, {"all", S::All}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::catalog::CatalogEntryKind> {
  using K = tallowen::catalog::CatalogEntryKind;
  static constexpr std::array<std::pair<std::string_view, K>, 3> values = {
      {{"unit", K::Unit}, {"category", K::Category}, {"tax", K::Tax}}};
};

namespace tallowen::catalog {

using fields::field;

// The product type an item of this type is stored with: a service's is
// "service", a product's (or an item of a type outside the list) "physical".
constexpr products::ProductType product_type_of_item(std::string_view item_type) {
  return fields::enum_from_text<ItemType>(item_type) == ItemType::Service ? products::ProductType::Service
                                                                          : products::ProductType::Physical;
}

// The item type of a product of this type: a service is a service, anything
// else a product.
constexpr ItemType item_type_of_product(products::ProductType product_type) {
  return product_type == products::ProductType::Service ? ItemType::Service : ItemType::Product;
}

// ---------------------------------------------------------------- lookups

struct UnitRecord {
  std::string id;
  std::string name;
  std::string symbol;
  bool is_system = false;
  bool is_archived = false;
  using R = UnitRecord;
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("name", &R::name), field("symbol", &R::symbol),
                      field("is_system", &R::is_system), field("is_archived", &R::is_archived));
};

struct CategoryRecord {
  std::string id;
  std::string name;
  bool is_archived = false;
  using R = CategoryRecord;
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("name", &R::name), field("is_archived", &R::is_archived));
};

struct TaxRecord {
  std::string id;
  std::string name;
  std::int64_t rate_basis_points = 0;
  invoice::TaxCalculationType calculation_type{};
  TaxCategory tax_category{};
  bool is_default = false;
  bool is_archived = false;
  using R = TaxRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("name", &R::name), field("rate_basis_points", &R::rate_basis_points),
      field("calculation_type", &R::calculation_type), field("tax_category", &R::tax_category),
      field("is_default", &R::is_default), field("is_archived", &R::is_archived));
};

// A company's live units and categories and its live, active taxes: units
// and categories by name (ASCII case folded), taxes with the default first.
// `isArchived` is always false (deleted entries are not listed).
struct CatalogLookups {
  std::vector<UnitRecord> units;
  std::vector<CategoryRecord> categories;
  std::vector<TaxRecord> taxes;
  static constexpr auto fields =
      std::make_tuple(field("units", &CatalogLookups::units), field("categories", &CatalogLookups::categories),
                      field("taxes", &CatalogLookups::taxes));
};

// The name of a unit, a category or a tax.
inline constexpr fields::FieldRule lookup_name_rule = fields::single_line(80);

struct SaveUnitInput {
  std::optional<std::string> id;
  std::string company_id;
  std::string name;
  std::string symbol;
  using I = SaveUnitInput;
  static constexpr std::string_view record_name = "SaveUnitInput";
  static constexpr auto fields =
      std::make_tuple(field("id", &I::id), field("company_id", &I::company_id),
                      field("name", &I::name).as(lookup_name_rule), field("symbol", &I::symbol).as(fields::single_line(20)));
};

struct SaveCategoryInput {
  std::optional<std::string> id;
  std::string company_id;
  std::string name;
  using I = SaveCategoryInput;
  static constexpr std::string_view record_name = "SaveCategoryInput";
  static constexpr auto fields =
      std::make_tuple(field("id", &I::id), field("company_id", &I::company_id),
                      field("name", &I::name).as(lookup_name_rule));
};

struct SaveTaxInput {
  std::optional<std::string> id;
  std::string company_id;
  std::string name;
  std::int64_t rate_basis_points = 0;
  std::string calculation_type;
  std::string tax_category;
  bool is_default = false;
  using I = SaveTaxInput;
  static constexpr std::string_view record_name = "SaveTaxInput";
  static constexpr auto fields = std::make_tuple(
      field("id", &I::id), field("company_id", &I::company_id), field("name", &I::name).as(lookup_name_rule),
      field("rate_basis_points", &I::rate_basis_points),
      field("calculation_type", &I::calculation_type).texts_of<invoice::TaxCalculationType>(),
      field("tax_category", &I::tax_category).texts_of<TaxCategory>(), field("is_default", &I::is_default));
};

// The writers' pure checks of their own fields (the company id and the
// company are checked before them), answering the input trimmed and
// normalised or the first failure, in the order the writers below list.
// No database; thread-safe.
Result<SaveUnitInput> validate_unit_input(SaveUnitInput input);
Result<SaveCategoryInput> validate_category_input(SaveCategoryInput input);
Result<SaveTaxInput> validate_tax_input(SaveTaxInput input);

// catalog_get: the lookups of the company. No company check: an unknown or
// deleted company answers three empty lists.
Result<CatalogLookups> get_catalog(db::Pool& pool, std::string_view company_id);

// unit_save, category_save: create or update one entry (last writer wins).
// Name (at most 80) and symbol (at most 20) are trimmed. The company must
// exist and not be deleted (not found). Another live entry of the list whose
// name equals this one with ASCII letters case-folded: conflict. An id naming
// a deleted entry or another company's entry: not found. A name identical to
// a deleted entry's (the table's exact-case uniqueness): database error. The
// audit row says "created" when no row had the id, else "updated". Answers
// the company's lookups.
Result<CatalogLookups> save_unit(db::Pool& pool, SaveUnitInput input);
Result<CatalogLookups> save_category(db::Pool& pool, SaveCategoryInput input);

// tax_save: as the two above, with a rate of 0 to 100000 basis points,
// calculation type "exclusive" or "inclusive" and category "standard",
// "zero_rated" or "exempt" (exact texts). Saving with isDefault takes the
// flag from every other live tax of the company first; the saved tax is
// active afterwards.
Result<CatalogLookups> save_tax(db::Pool& pool, SaveTaxInput input);

// The terms of a tax wherever one is made (tax_save, a company's first tax):
// a rate of 0 to 100000 basis points (0% to 1000%), refused on `field` with
// `sentence` (each form words it its own way), and the calculation type
// "exclusive" or "inclusive" (exact text), refused on `field` with "Choose
// exclusive or inclusive tax.".
inline constexpr std::int64_t max_tax_rate_basis_points = 100'000;
Status check_tax_rate(std::string_view field, std::int64_t rate_basis_points, std::string_view sentence);
Status check_tax_calculation_type(std::string_view field, std::string_view calculation_type);

// tax_clear_default: no live tax of the company is the default afterwards;
// one audit row "default_cleared" (entity: the company) only when a flag was
// cleared. The company must exist (not found).
Result<CatalogLookups> clear_default_tax(db::Pool& pool, std::string_view company_id);

// catalog_delete: marks one live unit ("unit"), category ("category") or
// tax ("tax": also inactive and not the default) of the company deleted.
// The kind is one of the CatalogEntryKind texts exactly, else "Choose unit,
// category, or tax." on `kind`. No such live entry, or a system unit: not
// found. Entries still referenced are deleted all the same.
Result<CatalogLookups> delete_catalog_entry(db::Pool& pool, std::string_view company_id,
                                            fields::TextOf<CatalogEntryKind> kind, std::string_view id);

// ---------------------------------------------------------------- items

// One catalogue item as answered. Type and price state come from the item's
// product document where the product workspace keeps one.
struct CatalogItemRecord {
  products::ProductType product_type{};
  std::string id;
  ItemType item_type{};
  std::optional<std::string> sku;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> image_data_url;
  std::optional<std::string> unit_id;
  std::optional<std::string> unit_name;
  std::optional<std::string> unit_symbol;
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  std::int64_t selling_price_minor = 0;
  bool price_is_configured = false;
  bool has_variants = false;
  std::optional<std::int64_t> cost_minor;
  std::string currency_code;
  std::optional<std::string> default_tax_id;
  std::optional<std::string> tax_name;
  bool is_active = false;
  std::string created_at;
  std::string updated_at;
  using R = CatalogItemRecord;
  static constexpr auto fields = std::make_tuple(
      field("product_type", &R::product_type), field("id", &R::id), field("item_type", &R::item_type),
      field("sku", &R::sku), field("name", &R::name), field("description", &R::description),
      field("image_data_url", &R::image_data_url), field("unit_id", &R::unit_id),
      field("unit_name", &R::unit_name), field("unit_symbol", &R::unit_symbol),
      field("category_id", &R::category_id), field("category_name", &R::category_name),
      field("selling_price_minor", &R::selling_price_minor),
      field("price_is_configured", &R::price_is_configured), field("has_variants", &R::has_variants),
      field("cost_minor", &R::cost_minor), field("currency_code", &R::currency_code),
      field("default_tax_id", &R::default_tax_id), field("tax_name", &R::tax_name),
      field("is_active", &R::is_active), field("created_at", &R::created_at),
      field("updated_at", &R::updated_at));
};

struct SaveItemInput {
  std::optional<std::string> id;
  std::string company_id;
  std::string item_type;
  std::optional<std::string> sku;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> image_data_url;
  std::optional<std::string> unit_id;
  std::optional<std::string> category_id;
  std::int64_t selling_price_minor = 0;
  std::optional<std::int64_t> cost_minor;
  std::string currency_code;
  std::optional<std::string> default_tax_id;
  bool is_active = true;
  using I = SaveItemInput;
  static constexpr std::string_view record_name = "SaveItemInput";
  static constexpr auto fields = std::make_tuple(
      field("id", &I::id), field("company_id", &I::company_id),
      field("item_type", &I::item_type).as(fields::single_line(20)).texts_of<ItemType>(), field("sku", &I::sku).as(fields::single_line(80)),
      field("name", &I::name).as(fields::single_line(160)),
      field("description", &I::description).as(fields::multi_line(4000)),
      field("image_data_url", &I::image_data_url).as(fields::image()), field("unit_id", &I::unit_id),
      field("category_id", &I::category_id), field("selling_price_minor", &I::selling_price_minor),
      field("cost_minor", &I::cost_minor), field("currency_code", &I::currency_code),
      field("default_tax_id", &I::default_tax_id), field("is_active", &I::is_active));
};

struct ListItemsInput {
  std::string company_id;
  std::optional<std::string> search;
  std::optional<std::string> item_type;
  std::optional<std::string> status;
  std::optional<std::string> category_id;
  std::optional<std::string> sort;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  using I = ListItemsInput;
  static constexpr std::string_view record_name = "ListItemsInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id), field("search", &I::search).as(fields::list_search_rule),
      field("item_type", &I::item_type).texts_of<products::ProductType>(),
      field("status", &I::status).texts_of<ItemListStatus>(), field("category_id", &I::category_id),
      field("sort", &I::sort).texts_of<ItemSort>(),
      field("limit", &I::limit), field("offset", &I::offset));
};

// A variant of a listed product whose SKU is the searched text: the
// variant's own item and the id of its product's item.
struct VariantMatch {
  std::string product_id;
  CatalogItemRecord item;
  static constexpr auto fields =
      std::make_tuple(field("product_id", &VariantMatch::product_id), field("item", &VariantMatch::item));
};

// One page of items ({items, total, limit, offset}) and the variant whose
// SKU the search names, if any.
struct ItemPage {
  std::vector<CatalogItemRecord> items;
  std::int64_t total = 0;
  std::int64_t limit = 0;
  std::int64_t offset = 0;
  std::optional<VariantMatch> variant_match;
  static constexpr auto fields =
      std::make_tuple(field("items", &ItemPage::items), field("total", &ItemPage::total),
                      field("limit", &ItemPage::limit), field("offset", &ItemPage::offset),
                      field("variant_match", &ItemPage::variant_match));
};

// Stores the SKU key (items.sku_key) of every item of the company whose
// stored key was not computed from its current SKU, on the caller's
// connection, so that stored keys can be compared.
Status refresh_sku_keys(db::Connection& conn, const std::string& company_id);

// item_save: creates or updates one item (last writer wins) and answers it.
// Checks in order: company id, the company (not found), the rules declared
// beside the input's fields (itemType (20), name (160), description (4000,
// several lines), image data URL), itemType "product" or "service", sku
// (required, 80), currency code, prices ("Prices
// cannot be negative." on `price`), then the unit, category and tax named
// (live rows of the company, the tax also active; else "Choose an active
// company record." on the key). Another item of the company, deleted and archived
// ones included, whose SKU has the same SKU key (text::normalize_sku_key;
// an empty key is not compared): conflict. An item the product workspace
// masters: the product-sync error "masterConflict". An id of a deleted item
// or of another company's item: database error (the id is taken).
Result<CatalogItemRecord> save_item(db::Pool& pool, SaveItemInput input);

// item_save's pure checks, from itemType to the prices: the input with
// itemType, name, sku, description, image and currency code trimmed (the
// code upper-cased; blank optional texts absent), or the first failure.
Result<SaveItemInput> validate_item_input(SaveItemInput input);

// item_list: one page of the company's live items, leaving out the item
// rows of product variants; filters by effective product type (a
// ProductType text; absent, null or "" for every type, and the older
// "product" still means "physical"), status (an ItemListStatus text,
// "active" when absent or null), category and a search over name, SKU,
// description and the product's search text; sorted in an ItemSort order
// ("newest" when absent or null), then by id descending. The limit is held within 1 to 100 (default 25), a
// non-positive offset is 0. Unknown type, status or sort: validation error
// on that key. With a search whose SKU key (text::normalize_sku_key) is the
// SKU key of a variant of the company (not the product's own row) that is
// live, in the asked status and of a listed product: variantMatch answers
// that variant's item and its product's id; else null.
Result<ItemPage> list_items(db::Pool& pool, ListItemsInput input);

// The statements item_list runs, built from fixed pieces for one input (no
// input text is part of the SQL), with their values: the count, then the
// page. With a search of three characters or more the count and, when the
// total is at most set_page_limit, the page are read from the items the
// search index names; without a search the count is the kept count of the
// company's items (by type and category when those are filtered). For
// comparing the command with its own SQL.
// Failures as item_list's checks.
struct ItemListPlan {
  db::BoundStatement count;  // one row: the number of matching items
  db::BoundStatement page;   // the page's item rows, read in the list's order
  std::optional<db::BoundStatement> page_from_set;  // the same from the search's set
  std::string search;                               // the search as checked (empty: none)
  ItemListStatus status = ItemListStatus::Active;   // the items asked for
  std::int64_t limit = 25;
  std::int64_t offset = 0;
};
inline constexpr std::int64_t set_page_limit = 1000;
Result<ItemListPlan> plan_item_list(ListItemsInput input);

// The page statement item_list runs after a count of `total`.
const db::BoundStatement& page_statement_for(const ItemListPlan& plan, std::int64_t total);

// item_archive, item_restore, item_delete: move one item of the company from
// active to archived, archived to active, or either to deleted. An item that
// does not exist in the company, is deleted or is already in the target
// state: not found. One audit row per change.
Status archive_item(db::Pool& pool, std::string_view company_id, std::string_view item_id);
Status restore_item(db::Pool& pool, std::string_view company_id, std::string_view item_id);
Status delete_item(db::Pool& pool, std::string_view company_id, std::string_view item_id);

}  // namespace tallowen::catalog
