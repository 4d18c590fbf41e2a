// SKU numbering: the company's numbering settings (one row of
// product_sku_settings, built-in defaults without it) and the proposal of
// the next free product or variant SKU. A proposal skips every SKU whose SKU
// key is used by a catalogue item, a product variant or the product of any
// stored sync entry (one received from a peer and not applied, or held only
// as a deleted entry, included), and stores the advanced numbers; the SKU
// itself is not reserved.

#include <fmt/format.h>
#include <unordered_set>

#include "application/product_sync/workspace.hpp"
#include "domain/products/reader.hpp"
#include "domain/text/text_keys.hpp"
#include "domain/text/unicode.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::product_sync {

namespace {

// The limits declared beside the action's fields (domain/products/request.hpp).
constexpr std::size_t max_prefix_characters = fields::rule_of<&products::SkuAction::prefix>.max;
constexpr std::size_t max_variant_prefix_characters = fields::rule_of<&products::SkuAction::variant_prefix>.max;
constexpr std::size_t max_sku_characters = fields::rule_of<&products::SkuAction::parent_sku>.max;
constexpr std::int64_t max_request_sequence = 999999999;
// The largest number a SKU is made of.
constexpr std::int64_t max_used_sequence = 999999998;
constexpr int max_failed_tries = 1000;

struct SkuSettingsRow {
  std::string prefix;
  std::int64_t next_sequence = 1;
  std::string variant_prefix;
  std::int64_t variant_sequence = 1;
  static constexpr auto fields =
      std::make_tuple(db::field("prefix", &SkuSettingsRow::prefix),
                      db::field("next_sequence", &SkuSettingsRow::next_sequence),
                      db::field("variant_prefix", &SkuSettingsRow::variant_prefix),
                      db::field("variant_sequence", &SkuSettingsRow::variant_sequence));
};

constexpr std::string_view settings_sql =
    "SELECT prefix,next_sequence,variant_prefix,variant_sequence FROM product_sku_settings WHERE company_id=?";

// The SKU keys taken in the company: items, product variants and the
// products of every stored sync entry (their variants' and standard SKUs),
// whether or not a local item carries them.
Result<std::unordered_set<std::string>> used_sku_keys(db::Connection& conn, const std::string& company_id) {
  std::unordered_set<std::string> used;
  {
    auto rows = TRY(db::run_query(conn,
                                  "SELECT sku FROM items WHERE company_id=? AND sku IS NOT NULL UNION SELECT sku_key "
                                  "FROM product_variants WHERE company_id=?",
                                  company_id, company_id));
    while (TRY(rows.step())) used.insert(text::normalize_sku_key(rows.column_text(0)));
  }
  auto entries = TRY(db::run_query(conn, "SELECT entry_json FROM product_sync_entries WHERE company_id=?", company_id));
  while (TRY(entries.step())) {
    auto entry = products::parse_entry_json(entries.column_text(0));
    if (!entry) return fail(AppError::product_sync("failed"));
    for (const auto& variant : entry->product.variants) used.insert(text::normalize_sku_key(variant.sku));
    if (entry->product.standard) {
      used.insert(text::normalize_sku_key(entry->product.standard->sku));
      for (const auto& child : entry->product.standard->variants) used.insert(text::normalize_sku_key(child.sku));
    }
  }
  return used;
}

bool blank(std::string_view text) { return text::trim_white_space(text).empty(); }

}  // namespace

Result<SkuSettings> sku_settings(const WorkspaceContext& ctx) {
  auto conn = TRY(ctx.pool().acquire());
  const auto row = TRY(db::query_optional<SkuSettingsRow>(*conn, settings_sql, ctx.company_id))
                       .value_or(SkuSettingsRow{"PROD-", 1, "-V", 1});
  return SkuSettings{row.prefix, row.next_sequence, row.variant_prefix, row.variant_sequence};
}

Result<ProposedSku> propose_sku(const WorkspaceContext& ctx, const products::SkuAction& action) {
  const auto invalid = [] { return fail(AppError::product_sync("invalid")); };
  if (text::count_characters(action.prefix) > max_prefix_characters) return invalid();
  if (text::count_characters(action.variant_prefix) > max_variant_prefix_characters) return invalid();
  if (action.parent_sku &&
      (text::count_characters(*action.parent_sku) > max_sku_characters || blank(*action.parent_sku)))
    return invalid();
  const auto in_range = [](std::int64_t n) { return n >= 1 && n <= max_request_sequence; };
  if (!in_range(action.next_sequence) || !in_range(action.variant_sequence)) return invalid();

  auto conn = TRY(ctx.pool().acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  const auto row = TRY(db::query_optional<SkuSettingsRow>(*conn, settings_sql, ctx.company_id));

  std::int64_t product_number = action.next_sequence;
  std::int64_t variant_number = action.variant_sequence;
  if (row && text::normalize_sku_key(row->prefix) == text::normalize_sku_key(action.prefix))
    product_number = std::max(product_number, row->next_sequence);
  if (row && text::normalize_sku_key(row->variant_prefix) == text::normalize_sku_key(action.variant_prefix))
    variant_number = std::max(variant_number, row->variant_sequence);

  const auto used = TRY(used_sku_keys(*conn, ctx.company_id));
  std::int64_t n = action.parent_sku ? variant_number : product_number;
  std::string candidate;
  for (int failed = 0;;) {
    if (n > max_used_sequence) return fail(AppError::product_sync("limit"));
    candidate = action.parent_sku ? fmt::format("{}{}{:03}", *action.parent_sku, action.variant_prefix, n)
                                  : fmt::format("{}{:06}", action.prefix, n);
    if (text::count_characters(candidate) > max_sku_characters || blank(candidate)) return invalid();
    if (!used.contains(text::normalize_sku_key(candidate))) break;
    ++n;
    if (++failed >= max_failed_tries) return fail(AppError::product_sync("conflict"));
  }

  const std::int64_t next_sequence = action.parent_sku ? product_number : n + 1;
  const std::int64_t variant_sequence = action.parent_sku ? n + 1 : variant_number;
  TRY(db::execute(*conn,
                  "INSERT INTO product_sku_settings(company_id,prefix,next_sequence,variant_prefix,variant_sequence) "
                  "VALUES(?,?,?,?,?) ON CONFLICT(company_id) DO UPDATE SET prefix=excluded.prefix,next_sequence="
                  "excluded.next_sequence,variant_prefix=excluded.variant_prefix,variant_sequence=excluded.variant_"
                  "sequence",
                  ctx.company_id, action.prefix, next_sequence, action.variant_prefix, variant_sequence));
  TRY(tx.commit());
  return ProposedSku{candidate, next_sequence, variant_sequence};
}

}  // namespace tallowen::product_sync
