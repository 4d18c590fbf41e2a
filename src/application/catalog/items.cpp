#include <algorithm>
#include <array>
#include <string>

#include "application/catalog/lookups.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/financial_common/record_identity.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/text/trigram_query.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::catalog {

namespace {

struct StaleSkuKey {
  std::string id;
  std::string sku;
  static constexpr auto fields = std::make_tuple(db::field("id", &StaleSkuKey::id), db::field("sku", &StaleSkuKey::sku));
};

}  // namespace

// Stores the SKU key of every item of the company whose stored key was not
// computed from its current SKU (rows from before keys were stored, or from
// writers that do not compute them), so that the stored keys can be compared.
Status refresh_sku_keys(db::Connection& conn, const std::string& company_id) {
  const auto stale = TRY(db::query_all<StaleSkuKey>(
      conn,
      "SELECT id, sku FROM items INDEXED BY idx_items_sku_key_stale "
      "WHERE company_id = ? AND sku IS NOT NULL AND sku_key_source IS NOT sku",
      company_id));
  for (const auto& row : stale)
    TRY(db::execute(conn, "UPDATE items SET sku_key = ?, sku_key_source = ? WHERE id = ?",
                    text::normalize_sku_key(row.sku), row.sku, row.id));
  return {};
}


namespace {

// The columns of CatalogItemRecord over `items i` and its joins. A product
// document that is not valid JSON is read as no document.
#define TALLOWEN_ITEM_FROM                                                            \
  " FROM items i"                                                                     \
  " LEFT JOIN product_catalog pc ON pc.item_id = i.id AND json_valid(pc.payload_json)"
#define TALLOWEN_PRICE_IS_CONFIGURED                                                               \
  "(pc.item_id IS NULL OR json_type(pc.payload_json, '$.standard') IS NOT 'object' OR "            \
  "(coalesce(json_extract(pc.payload_json, '$.standard.haveVariants'), 0) = 0 AND "                \
  "json_type(pc.payload_json, '$.standard.values.priceMinorUnits') = 'integer'))"
#define TALLOWEN_PRODUCT_TYPE "coalesce(json_extract(pc.payload_json, '$.productType'), i.product_type)"

constexpr std::string_view item_select =
    "SELECT " TALLOWEN_PRODUCT_TYPE " AS product_type, i.id, i.item_type, i.sku, i.name, i.description, "
    "i.image_path AS image_data_url, i.unit_id, u.name AS unit_name, u.symbol AS unit_symbol, i.category_id, "
    "c.name AS category_name, i.selling_price_minor, " TALLOWEN_PRICE_IS_CONFIGURED " AS price_is_configured, "
    "(coalesce(json_extract(pc.payload_json, '$.standard.haveVariants'), 0) <> 0) AS has_variants, i.cost_minor, "
    "i.currency_code, i.default_tax_id, t.name AS tax_name, i.is_active, i.created_at, i.updated_at" TALLOWEN_ITEM_FROM
    " LEFT JOIN units u ON u.id = i.unit_id"
    " LEFT JOIN item_categories c ON c.id = i.category_id"
    " LEFT JOIN taxes t ON t.id = i.default_tax_id";

// The list's filter, one text for every request: ?1 company, ?2 effective
// product type ('' for any), ?3 status, ?4 category id ('' for any), ?5 the
// text pattern and ?6 the catalogue pattern ('' for no search), after the
// company condition.
#define TALLOWEN_ITEM_FILTER                                                                                     \
  " AND i.deleted_at IS NULL"                                                                                   \
  " AND NOT EXISTS (SELECT 1 FROM product_variants pv WHERE pv.item_id = i.id AND pv.item_id <> pv.product_id)" \
  " AND (?2 = '' OR " TALLOWEN_PRODUCT_TYPE " = ?2)"                                                             \
  " AND (?3 = 'all' OR i.is_active = (?3 = 'active'))"                                                          \
  " AND (?4 = '' OR i.category_id = ?4)"                                                                        \
  " AND (?5 = '' OR i.name LIKE ?5 ESCAPE '\\' OR coalesce(i.sku, '') LIKE ?5 ESCAPE '\\'"                       \
  " OR coalesce(i.description, '') LIKE ?5 ESCAPE '\\' OR coalesce(pc.search_text, '') LIKE ?6 ESCAPE '\\')"

// The company condition, and the same with the company's indexes set aside
// (the unary plus), so that the planner starts from the search's set.
#define TALLOWEN_ITEM_COMPANY " WHERE i.company_id = ?1"
#define TALLOWEN_ITEM_COMPANY_FROM_SET " WHERE +i.company_id = ?1"

// The items whose searched text (the trigram index of the schema) holds
// every three-character piece of the search text or of its catalogue form
// (?7): a superset of the matches, which the filter's patterns then narrow.
#define TALLOWEN_ITEM_CANDIDATES                                                                        \
  " AND i.id IN (SELECT r.item_id FROM item_search s JOIN item_search_rows r ON r.row_number = s.rowid" \
  " WHERE item_search MATCH ?7)"

struct SortOrder {
  ItemSort sort;
  std::string page_sql;
  std::string page_from_set_sql;
};

// One page statement per sort order, read from the company's items or from
// the search's set; every order ends with the id descending so that paging
// is stable. Items whose price depends on their variants come after the
// priced ones in both price orders. ?8 is the limit, ?9 the offset.
const std::array<SortOrder, 5>& sort_orders() {
  static const std::array<SortOrder, 5> orders = [] {
    const auto order = [](ItemSort sort, const std::string& by) {
      const std::string tail = by + "i.id DESC LIMIT ?8 OFFSET ?9";
      return SortOrder{sort,
                       std::string(item_select) + TALLOWEN_ITEM_COMPANY TALLOWEN_ITEM_FILTER " ORDER BY " + tail,
                       std::string(item_select) + TALLOWEN_ITEM_COMPANY_FROM_SET TALLOWEN_ITEM_FILTER
                           TALLOWEN_ITEM_CANDIDATES " ORDER BY " + tail};
    };
    return std::array<SortOrder, 5>{{
        order(ItemSort::Name, "lower(i.name), "),
        order(ItemSort::Oldest, "i.created_at, "),
        order(ItemSort::Newest, "i.created_at DESC, "),
        order(ItemSort::PriceAscending, TALLOWEN_PRICE_IS_CONFIGURED " DESC, i.selling_price_minor, "),
        order(ItemSort::PriceDescending, TALLOWEN_PRICE_IS_CONFIGURED " DESC, i.selling_price_minor DESC, "),
    }};
  }();
  return orders;
}

// The counts: over every item of the company (?1 to ?6), over the search's
// set (?1 to ?7), and, without a search, the kept counts: with no filter but
// the status (?1 to ?3), and with a type or category filter too (?1 to ?4).
constexpr std::string_view count_sql =
    "SELECT count(*)" TALLOWEN_ITEM_FROM TALLOWEN_ITEM_COMPANY TALLOWEN_ITEM_FILTER;
constexpr std::string_view count_from_set_sql =
    "SELECT count(*)" TALLOWEN_ITEM_FROM TALLOWEN_ITEM_COMPANY_FROM_SET TALLOWEN_ITEM_FILTER TALLOWEN_ITEM_CANDIDATES;
constexpr std::string_view kept_count_sql =
    "SELECT coalesce(sum(count), 0) FROM item_list_counts WHERE company_id = ?1 "
    "AND (?3 = 'all' OR active = (?3 = 'active'))";
constexpr std::string_view kept_filter_count_sql =
    "SELECT coalesce(sum(count), 0) FROM item_list_filter_counts WHERE company_id = ?1 "
    "AND (?3 = 'all' OR active = (?3 = 'active')) AND (?2 = '' OR product_type = ?2) "
    "AND (?4 = '' OR category_id = ?4)";

#undef TALLOWEN_ITEM_CANDIDATES
#undef TALLOWEN_ITEM_COMPANY_FROM_SET
#undef TALLOWEN_ITEM_COMPANY
#undef TALLOWEN_ITEM_FILTER
#undef TALLOWEN_PRODUCT_TYPE
#undef TALLOWEN_PRICE_IS_CONFIGURED
#undef TALLOWEN_ITEM_FROM

// A unit, category or tax named by a save must be a live row of the company
// (the tax also active). The id is looked up exactly as sent.
Status check_reference(db::Connection& conn, std::string_view field, std::string_view sql,
                       const std::optional<std::string>& id, const std::string& company_id) {
  if (!id) return {};
  if (!TRY(query_flag(conn, sql, *id, company_id)))
    return fail(AppError::validation(field, "Choose an active company record."));
  return {};
}

// Whether another item of the company (deleted and archived ones included)
// has a SKU with this key. An empty key is never compared.
Result<bool> sku_key_taken(db::Connection& conn, const std::string& company_id, const std::string& item_id,
                           const std::string& key) {
  if (key.empty()) return false;
  TRY(refresh_sku_keys(conn, company_id));
  return query_flag(conn,
                    "SELECT EXISTS(SELECT 1 FROM items WHERE company_id = ? AND sku_key = ? AND id <> ? "
                    "AND sku_key_source = sku)",
                    company_id, key, item_id);
}

Result<CatalogItemRecord> load_item(db::Connection& conn, const std::string& company_id, const std::string& item_id) {
  static const std::string sql = std::string(item_select) + " WHERE i.id = ? AND i.company_id = ? AND i.deleted_at IS NULL";
  auto item = TRY(db::query_optional<CatalogItemRecord>(conn, sql, item_id, company_id));
  if (!item) return fail(AppError::not_found());
  return std::move(*item);
}

// An item's life-state change: the statement (bound with item and company)
// must change one row, else not found; then one audit row.
struct LifeStep {
  std::string_view sql;
  std::string_view action;
  std::string_view summary;
};

// Active to archived, archived to active, either to deleted; every step
// raises the revision.
constexpr LifeStep archive_step{
    "UPDATE items SET is_active = FALSE, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND is_active = TRUE",
    "archived", "Item archived"};
constexpr LifeStep restore_step{
    "UPDATE items SET is_active = TRUE, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND is_active = FALSE",
    "restored", "Item restored"};
constexpr LifeStep delete_step{
    "UPDATE items SET deleted_at = CURRENT_TIMESTAMP, is_active = FALSE, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND deleted_at IS NULL",
    "deleted", "Catalog item deleted; historical document snapshots preserved"};

Status change_item_state(db::Pool& pool, std::string_view company_id_argument, std::string_view item_id_argument,
                         const LifeStep& step) {
  const std::string company_id = TRY(validation::required_id("companyId", company_id_argument));
  const std::string item_id = TRY(validation::required_id("itemId", item_id_argument));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  if (TRY(db::execute(*conn, step.sql, item_id, company_id)) != 1) return fail(AppError::not_found());
  TRY(financial_common::insert_audit_log(*conn, company_id, "item", item_id, step.action, step.summary));
  return tx.commit();
}

}  // namespace

Result<CatalogItemRecord> save_item(db::Pool& pool, SaveItemInput input) {
  const std::string company_id = TRY(validation::required_id("companyId", input.company_id));
  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  TRY(financial_common::ensure_company_exists(*conn, company_id));

  const SaveItemInput in = TRY(validate_item_input(std::move(input)));

  TRY(check_reference(*conn, "unitId",
                      "SELECT EXISTS(SELECT 1 FROM units WHERE id = ? AND company_id = ? AND deleted_at IS NULL)",
                      in.unit_id, company_id));
  TRY(check_reference(
      *conn, "categoryId",
      "SELECT EXISTS(SELECT 1 FROM item_categories WHERE id = ? AND company_id = ? AND deleted_at IS NULL)",
      in.category_id, company_id));
  TRY(check_reference(*conn, "defaultTaxId",
                      "SELECT EXISTS(SELECT 1 FROM taxes WHERE id = ? AND company_id = ? AND deleted_at IS NULL "
                      "AND is_active = TRUE)",
                      in.default_tax_id, company_id));

  const std::string item_id = financial_common::take_or_generate_id(in.id);
  const std::string& sku = *in.sku;
  const std::string sku_key = text::normalize_sku_key(sku);
  if (TRY(sku_key_taken(*conn, company_id, item_id, sku_key))) return fail(AppError::conflict());

  const bool exists = TRY(query_flag(
      *conn, "SELECT EXISTS(SELECT 1 FROM items WHERE id = ? AND company_id = ? AND deleted_at IS NULL)", item_id,
      company_id));
  if (exists) {
    // Items of the product workspace are edited there only.
    if (TRY(query_flag(*conn, "SELECT EXISTS(SELECT 1 FROM product_catalog WHERE item_id = ? AND company_id = ?)",
                       item_id, company_id)))
      return fail(AppError::product_sync("masterConflict"));
    const products::ProductType product_type = product_type_of_item(in.item_type);
    const auto changed = TRY(db::execute(
        *conn,
        "UPDATE items SET item_type = ?, product_type = ?, sku = ?, sku_key = ?, sku_key_source = ?, name = ?, "
        "description = ?, image_path = ?, unit_id = ?, category_id = ?, selling_price_minor = ?, cost_minor = ?, "
        "currency_code = ?, default_tax_id = ?, is_active = ?, revision = revision + 1, "
        "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND deleted_at IS NULL",
        in.item_type, product_type, sku, sku_key, sku, in.name, in.description, in.image_data_url, in.unit_id,
        in.category_id, in.selling_price_minor, in.cost_minor, in.currency_code, in.default_tax_id, in.is_active,
        item_id, company_id));
    if (changed != 1) return fail(AppError::conflict());
  } else {
    const auto origin = TRY(financial_common::load_installation_id(*conn));
    TRY(db::execute(*conn,
                    "INSERT INTO items (id, company_id, item_type, sku, sku_key, sku_key_source, name, description, "
                    "image_path, unit_id, category_id, selling_price_minor, cost_minor, currency_code, "
                    "default_tax_id, is_active, revision, origin_device_id, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, CURRENT_TIMESTAMP, "
                    "CURRENT_TIMESTAMP)",
                    item_id, company_id, in.item_type, sku, sku_key, sku, in.name, in.description,
                    in.image_data_url, in.unit_id, in.category_id, in.selling_price_minor, in.cost_minor,
                    in.currency_code, in.default_tax_id, in.is_active, origin));
  }
  const std::string_view action = exists ? "updated" : "created";
  TRY(financial_common::insert_audit_log(*conn, company_id, "item", item_id, action,
                                         exists ? "Item updated" : "Item created"));
  auto item = TRY(load_item(*conn, company_id, item_id));
  TRY(tx.commit());
  return item;
}

Result<ItemListPlan> plan_item_list(ListItemsInput input) {
  const std::string company_id = TRY(validation::required_id("companyId", input.company_id));
  TRY(validation::apply_field_rules(input));
  const std::string search = input.search.value_or(std::string());

  // No type (or the empty text of older callers) lists every type; the
  // older "product" is "physical".
  const std::string item_type = input.item_type.value_or(std::string());
  std::optional<products::ProductType> type_filter;
  if (item_type == "product") type_filter = products::ProductType::Physical;
  else if (!item_type.empty()) type_filter = fields::enum_from_text<products::ProductType>(item_type);
  if (!item_type.empty() && !type_filter) return fail(AppError::validation("itemType", "Choose product or service."));
  const std::string product_type = type_filter ? std::string(fields::enum_text(*type_filter)) : std::string();

  const std::optional<ItemListStatus> status =
      input.status ? fields::enum_from_text<ItemListStatus>(*input.status) : ItemListStatus::Active;
  if (!status) return fail(AppError::validation("status", "Choose active, archived, or all."));
  const std::string category_id = input.category_id.value_or(std::string());

  const std::optional<ItemSort> sort =
      input.sort ? fields::enum_from_text<ItemSort>(*input.sort) : std::optional<ItemSort>(ItemSort::Newest);
  if (!sort) return fail(AppError::validation("sort", "Choose a supported sort order."));
  const SortOrder* order = nullptr;
  for (const auto& o : sort_orders())
    if (o.sort == *sort) order = &o;

  ItemListPlan plan;
  plan.search = search;
  plan.status = *status;
  plan.limit = std::clamp<std::int64_t>(input.limit.value_or(25), 1, 100);
  plan.offset = std::max<std::int64_t>(input.offset.value_or(0), 0);

  std::string text_pattern, catalog_pattern, pieces;
  if (!search.empty()) {
    const std::string catalog_text = text::normalize_search_text(search);
    text_pattern = "%" + validation::escape_like_pattern(search) + "%";
    catalog_pattern = "%" + validation::escape_like_pattern(catalog_text) + "%";
    // Either form's pieces: the text's for the item's own columns, the
    // catalogue form's for the product's search text.
    const std::string text_pieces = text::trigram_match_query(search);
    const std::string catalog_pieces = text::trigram_match_query(catalog_text);
    if (!text_pieces.empty() && !catalog_pieces.empty())
      pieces = text_pieces == catalog_pieces ? text_pieces : "(" + text_pieces + ") OR (" + catalog_pieces + ")";
  }
  const std::vector<db::Bound> values{company_id,      product_type, std::string(fields::enum_text(*status)),
                                      category_id,     text_pattern, catalog_pattern,
                                      pieces,          plan.limit,   plan.offset};
  const auto first = [&](std::size_t n) { return std::vector<db::Bound>(values.begin(), values.begin() + n); };

  plan.page = {order->page_sql, values};
  if (!pieces.empty()) {
    plan.page_from_set = db::BoundStatement{order->page_from_set_sql, values};
    plan.count = {std::string(count_from_set_sql), first(7)};
  } else if (search.empty() && product_type.empty() && category_id.empty()) {
    plan.count = {std::string(kept_count_sql), first(3)};
  } else if (search.empty()) {
    plan.count = {std::string(kept_filter_count_sql), first(4)};
  } else {
    plan.count = {std::string(count_sql), first(6)};
  }
  return plan;
}

const db::BoundStatement& page_statement_for(const ItemListPlan& plan, std::int64_t total) {
  return plan.page_from_set && total <= set_page_limit ? *plan.page_from_set : plan.page;
}

namespace {

struct VariantOfSku {
  std::string product_id;
  std::string item_id;
  static constexpr auto fields = std::make_tuple(db::field("product_id", &VariantOfSku::product_id),
                                                 db::field("item_id", &VariantOfSku::item_id));
};

// The variant whose SKU key is the search's, as list_items answers it.
Result<std::optional<VariantMatch>> variant_of_sku(db::Connection& conn, const std::string& company_id,
                                                   const std::string& search, ItemListStatus asked) {
  const std::string status(fields::enum_text(asked));
  const std::string sku_key = text::normalize_sku_key(search);
  if (sku_key.empty()) return std::optional<VariantMatch>();
  const auto found = TRY(db::query_optional<VariantOfSku>(
      conn,
      "SELECT pv.product_id, pv.item_id FROM product_variants pv JOIN items p ON p.id = pv.product_id "
      "WHERE pv.company_id = ? AND pv.sku_key = ? AND pv.item_id <> pv.product_id AND p.deleted_at IS NULL "
      "AND (? = 'all' OR p.is_active = (? = 'active'))",
      company_id, sku_key, status, status));
  if (!found) return std::optional<VariantMatch>();
  static const std::string sql = std::string(item_select) +
                                 " WHERE i.id = ? AND i.company_id = ? AND i.deleted_at IS NULL "
                                 "AND (? = 'all' OR i.is_active = (? = 'active'))";
  auto item = TRY(db::query_optional<CatalogItemRecord>(conn, sql, found->item_id, company_id, status, status));
  if (!item) return std::optional<VariantMatch>();
  return std::optional<VariantMatch>(VariantMatch{found->product_id, std::move(*item)});
}

}  // namespace

Result<ItemPage> list_items(db::Pool& pool, ListItemsInput input) {
  const ItemListPlan plan = TRY(plan_item_list(input));
  const std::string company_id = TRY(validation::required_id("companyId", input.company_id));
  ItemPage page;
  page.limit = plan.limit;
  page.offset = plan.offset;
  auto conn = TRY(pool.acquire());
  page.total = TRY(db::query_value_bound<std::int64_t>(*conn, plan.count.sql, plan.count.values)).value_or(0);
  const db::BoundStatement& rows = page_statement_for(plan, page.total);
  page.items = TRY(db::query_all_bound<CatalogItemRecord>(*conn, rows.sql, rows.values));
  if (!plan.search.empty()) page.variant_match = TRY(variant_of_sku(*conn, company_id, plan.search, plan.status));
  return page;
}

Status archive_item(db::Pool& pool, std::string_view company_id, std::string_view item_id) {
  return change_item_state(pool, company_id, item_id, archive_step);
}

Status restore_item(db::Pool& pool, std::string_view company_id, std::string_view item_id) {
  return change_item_state(pool, company_id, item_id, restore_step);
}

Status delete_item(db::Pool& pool, std::string_view company_id, std::string_view item_id) {
  return change_item_state(pool, company_id, item_id, delete_step);
}

}  // namespace tallowen::catalog
