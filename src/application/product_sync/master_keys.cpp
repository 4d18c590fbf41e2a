/*
 * Registers a company's product definitions under shared keys and refuses one that contradicts
 * what is already registered. ensure_master_key reads the stored row, compares it with the new
 * definition through same_json_value, settles the native id, writes the row and, when an existing
 * definition changed, passes the effect on to stored products and items. The key builders decide
 * which definitions meet on one row, and identity_members what must then agree. The read functions
 * list the register, and find_matching_variant pairs variants with the same JSON equality. Nothing
 * is committed here: the caller's transaction decides whether the writes last.
 */
#include "application/product_sync/master_keys.hpp"

#include "application/product_sync/variable_definitions.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/writer.hpp"
#include "domain/text/text_keys.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::product_sync {

namespace {

using products::Json;

// The members that identify a definition of each kind; none: the whole
// definition.
std::vector<std::string_view> identity_members(MasterKind kind) {
  switch (kind) {
    case MasterKind::unit: return {"precision"};
    case MasterKind::tax: return {"rateBasisPoints", "calculationMode"};
    case MasterKind::price_list: return {"currencyCode"};
    case MasterKind::variable: return {"variableType", "options", "required"};
    case MasterKind::conversion: return {};
  }
  return {};
}

// The static null outlives the call, so the returned reference stays valid when the member is
// missing or the value is no object. Two definitions that both lack a member therefore agree on
// it.
const Json& member_or_null(const Json& value, std::string_view name) {
  static const Json null_value;
  if (!value.is_object()) return null_value;
  auto it = value.find(std::string(name));
  return it == value.end() ? null_value : *it;
}

// True for signed and unsigned integers alike, false for a number held as a double, even 1.0.
bool is_integer(const Json& v) { return v.is_number_integer(); }

struct StoredRow {
  std::string definition_json;
  std::optional<std::string> native_id;
  static constexpr auto fields = std::make_tuple(db::field("definition_json", &StoredRow::definition_json),
                                                 db::field("native_id", &StoredRow::native_id));
};

}  // namespace

std::string_view master_kind_text(MasterKind kind) { return fields::enum_text(kind); }

// Only the name is normalised. Two lists of one name in different currencies get separate keys and
// never conflict.
std::string price_list_key(const products::PriceList& price_list) {
  return text::normalize_search_text(price_list.name) + "|" + price_list.currency_code;
}

// Direction matters: A to B and B to A are two keys with independent definitions.
std::string conversion_key(const products::Conversion& conversion) {
  return text::normalize_sku_key(conversion.from_code) + ":" + text::normalize_sku_key(conversion.to_code);
}

bool same_json_value(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    // Integers (signed or not) compare by value; a fraction never equals an
    // integer.
    if (is_integer(a) != is_integer(b)) return false;
    if (!is_integer(a)) return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      // Mixed signedness arises when one value was parsed and the other built in code. The sign is
      // tested before the cast, because -1 cast to 64 unsigned bits is 18446744073709551615 and
      // would equal that unsigned number.
      const Json& u = a.is_number_unsigned() ? a : b;
      const Json& s = a.is_number_unsigned() ? b : a;
      return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  if (a.type() != b.type()) return false;
  // Arrays compare by position, so ["S","M"] and ["M","S"] differ.
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_json_value(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    // Keys are unique within an object, so equal sizes plus every member of a found in b proves
    // equality without a second pass over b.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same_json_value(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

Result<std::optional<std::string>> ensure_master_key(db::Connection& conn, const std::string& company_id,
                                                     MasterKind kind, const std::string& key,
                                                     const Json& definition,
                                                     std::optional<std::string> proposed_native_id) {
  const std::string_view kind_text = master_kind_text(kind);
  const auto stored = TRY(db::query_optional<StoredRow>(
      conn, "SELECT definition_json,native_id FROM product_master_keys WHERE company_id=? AND kind=? AND key=?",
      company_id, kind_text, key));

  bool changed = false;
  std::optional<std::string> native_id = std::move(proposed_native_id);
  if (stored) {
    auto parsed = json::parse_strict(stored->definition_json);
    if (!parsed) return fail(AppError::product_sync("failed"));
    const Json& old_definition = parsed->value;
    const auto members = identity_members(kind);
    if (members.empty()) {
      if (!same_json_value(old_definition, definition)) return fail(AppError::product_sync("masterConflict"));
    }
    for (std::string_view member : members)
      if (!same_json_value(member_or_null(old_definition, member), member_or_null(definition, member)))
        return fail(AppError::product_sync("masterConflict"));
    // Reached only when the identity members agree. A unit of the same precision with another
    // member altered is no conflict but does count as changed; a key registered for the first time
    // leaves this false.
    changed = !same_json_value(old_definition, definition);
    // The first binding wins over the proposal, so callers must go on with the returned id. A
    // stored row without a native id takes the proposed one.
    if (stored->native_id) native_id = stored->native_id;
  }

  std::string text;
  products::write_json_value(definition, text);
  // Inside the update the unqualified definition_json is the text before this write. The revision
  // thus follows the text, while changed above follows the JSON value.
  TRY(db::execute(conn,
                  "INSERT INTO product_master_keys(company_id,kind,key,native_id,definition_json) VALUES(?,?,?,?,?) "
                  "ON CONFLICT(company_id,kind,key) DO UPDATE SET definition_json=excluded.definition_json,native_id="
                  "excluded.native_id,revision=product_master_keys.revision+CASE WHEN definition_json<>excluded."
                  "definition_json THEN 1 ELSE 0 END",
                  company_id, kind_text, key, native_id, text));

  if (changed) {
    if (kind == MasterKind::variable) {
      auto variable = products::variable_from_value(definition);
      if (!variable) return fail(AppError::product_sync("failed"));
      TRY(carry_variable_definition(conn, company_id, key, &*variable));
    }
    // The new revision makes documents loaded earlier stale: the re-link in save_product, for one,
    // refuses an expected revision that no longer matches.
    TRY(db::execute(conn,
                    "UPDATE items SET revision=revision+1 WHERE company_id=? AND id IN(SELECT item_id FROM "
                    "product_catalog WHERE company_id=?)",
                    company_id, company_id));
  }
  return native_id;
}

const products::Variant* find_matching_variant(const std::vector<products::Variant>& stored,
                                               const products::Variant& incoming) {
  const std::string incoming_key = text::normalize_sku_key(incoming.sku);
  for (const auto& variant : stored) {
    if (text::normalize_sku_key(variant.sku) == incoming_key) return &variant;
    if (same_json_value(variant.option_values, incoming.option_values)) return &variant;
  }
  return nullptr;
}

// The query sets no order, so callers must not rely on the sequence of the rows.
Result<std::vector<MasterKeyRow>> read_master_key_rows(db::Connection& conn, const std::string& company_id) {
  return db::query_all<MasterKeyRow>(
      conn, "SELECT kind,key,definition_json,native_id FROM product_master_keys WHERE company_id=?", company_id);
}

std::vector<MasterVariable> master_variable_rows(const std::vector<MasterKeyRow>& rows) {
  std::vector<MasterVariable> out;
  for (const auto& row : rows)
    if (row.is(MasterKind::variable)) out.push_back({row.key, row.definition_json});
  return out;
}

}  // namespace tallowen::product_sync
