// The prices action: the offers of an item's product for a document line in
// a currency on an issue date (reads only).

#include <algorithm>

#include "application/product_sync/catalog_projection.hpp"
#include "application/product_sync/workspace.hpp"
#include "domain/products/prices.hpp"
#include "domain/products/validate.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace {

// Tested after an offer is added: 10000 offers pass, and the 10001st fails the request with
// "limit".
constexpr std::size_t max_offers = 10'000;

}  // namespace

// Checks the request, projects the product and then takes one of two ways. Without a standard
// part, offers come from the variants' price-list prices; with one, from the single price in the
// details or in each variant's values.
Result<PriceOffers> price_offers(const WorkspaceContext& ctx, const products::PricesAction& action) {
  auto conn = TRY(ctx.pool().acquire());
  // The item asked about may be a variant's own item, in which case its product is priced as a
  // whole. An item without a variant row is taken as the product itself.
  const std::string product_id =
      TRY(db::query_value<std::string>(*conn, "SELECT product_id FROM product_variants WHERE company_id=? AND item_id=?",
                                       ctx.company_id, action.item_id))
          .value_or(action.item_id);
  const std::optional<std::string> issue_date = action.issue_date;
  TRY(products::check_optional_date(issue_date));
  // The optional date check alone does not settle the length. The date is compared as text below,
  // which orders dates correctly only at a fixed width.
  if (action.issue_date.size() != 10) return fail(products::invalid_product_error());
  TRY(products::check_currency_code(action.currency_code));

  const auto projected = TRY(project_catalog_item(*conn, ctx.state.data_dir, ctx.company_id, product_id, false));
  const products::Product& product = projected.product;
  const bool in_use = TRY(db::query_value<bool>(*conn,
                                                "SELECT is_active AND deleted_at IS NULL FROM items WHERE id=? AND "
                                                "company_id=?",
                                                product_id, ctx.company_id))
                          .value_or(false);
  PriceOffers offers;
  // A product that is inactive, deleted or not for sale gives an empty list, not an error.
  if (!in_use || !product.is_sellable) return offers;

  // No row gives an empty value, and the two ways below treat it differently: price-list offers
  // fall back to the product's item, the standard way fails.
  auto variant_item = [&](std::string_view sku) -> Result<std::optional<std::string>> {
    return db::query_value<std::string>(
        *conn, "SELECT item_id FROM product_variants WHERE company_id=? AND product_id=? AND sku_key=?", ctx.company_id,
        product_id, text::normalize_sku_key(sku));
  };
  const std::string_view date = action.issue_date;

  if (!product.standard) {
    for (const products::Variant& variant : product.variants) {
      if (!products::is_active_status(variant.status)) continue;
      const auto item = TRY(variant_item(variant.sku));
      const std::string sale_unit = text::normalize_sku_key(variant.sale_unit_code);
      for (const products::Price& price : variant.prices) {
        // Only prices in the variant's sale unit are offered; a price per box is skipped for a
        // variant sold by the piece.
        if (text::normalize_sku_key(price.unit_code) != sale_unit) continue;
        const std::string list_key = text::normalize_search_text(price.list);
        // The list must match in name and currency, be active and cover the date. Both ends are
        // inclusive, and a missing bound is open.
        const bool listed = std::ranges::any_of(product.price_lists, [&](const products::PriceList& list) {
          return text::normalize_search_text(list.name) == list_key && list.currency_code == action.currency_code &&
                 products::is_active_status(list.status) && (!list.valid_from || *list.valid_from <= date) &&
                 (!list.valid_to || *list.valid_to >= date);
        });
        if (!listed) continue;
        // The price's own period applies on top of the list's: one effective to 2024-06-30 is
        // still offered on that day and skipped on 2024-07-01.
        if ((price.effective_from && *price.effective_from > date) || (price.effective_to && *price.effective_to < date))
          continue;
        std::optional<std::string> tax_id;
        if (product.tax) {
          // The mode comes from the price, not from the product's tax, so the fitting row may be
          // the counterpart ensure_tax_pair names differently. The name therefore only ranks the
          // matches, and the id settles ties.
          tax_id = TRY(db::query_value<std::string>(
              *conn,
              "SELECT id FROM taxes WHERE company_id=? AND rate_basis_points=? AND calculation_type=? AND deleted_at "
              "IS NULL AND is_active=1 ORDER BY CASE WHEN name=? THEN 0 ELSE 1 END,id LIMIT 1",
              ctx.company_id, product.tax->rate_basis_points, price.tax_inclusion, product.tax->name));
          // A taxed product without a fitting local tax fails the request, so no price goes out as
          // if untaxed.
          if (!tax_id) return fail(AppError::product_sync("masterConflict"));
        }
        std::string unit;
        for (const products::Unit& candidate : product.units) {
          if (text::normalize_sku_key(candidate.code) == text::normalize_sku_key(price.unit_code)) {
            unit = candidate.symbol;
            break;
          }
        }
        offers.push_back(ProductPriceOffer{item.value_or(product_id), product.name, variant.name, variant.sku, price.list,
                                           unit, price.amount_minor_units, tax_id, action.currency_code});
        if (offers.size() > max_offers) return fail(AppError::product_sync("limit"));
      }
    }
    return offers;
  }

  // Holds references into the projected product, which must outlive the candidates.
  struct Candidate {
    const std::string& name;
    const std::string& sku;
    const products::Values& values;
  };
  const products::Details& details = *product.standard;
  std::vector<Candidate> candidates;
  // With variants, the product's own SKU and values are not offered.
  if (details.have_variants) {
    for (const products::Child& child : details.variants) candidates.push_back({child.name, child.sku, child.values});
  } else {
    candidates.push_back({product.name, details.sku, details.values});
  }
  for (const Candidate& candidate : candidates) {
    if (!products::is_active_status(candidate.values.status)) continue;
    // An empty currency inherits the product's.
    const std::string currency =
        candidate.values.currency_code.empty() ? product.currency_code : candidate.values.currency_code;
    const auto& price = candidate.values.price_minor_units;
    // Only a priced candidate can be in the wrong currency. For a request in EUR, one priced in
    // USD is skipped, while one without a price is offered with no amount, labelled EUR.
    if (price && currency != action.currency_code) continue;
    const auto item = TRY(variant_item(candidate.sku));
    if (!item) return fail(AppError::database("query returned no rows"));
    // The outer optional stands for a missing row, the inner one for a NULL tax; both end as an
    // offer without tax.
    const auto tax_id = TRY(db::query_value<std::optional<std::string>>(
        *conn, "SELECT default_tax_id FROM items WHERE company_id=? AND id=?", ctx.company_id, *item));
    offers.push_back(DescribedPriceOffer{*item, product.name, candidate.name, candidate.values.description,
                                         candidate.sku, "", "pcs", price, tax_id.value_or(std::nullopt),
                                         price ? currency : action.currency_code});
  }
  return offers;
}

}  // namespace tallowen::product_sync
