#pragma once
// Product master keys: the company-wide register (table
// product_master_keys) that makes every product of a company mean the same
// unit, tax, price list, conversion and variable by the same code.
//
// Kinds, keys and identity members (a definition is the record's value as
// the value writers of domain/products/writer.hpp build it; for a variable
// the value emptied):
//   unit        SKU key of the code                    precision
//   tax         SKU key of the code                    rateBasisPoints, calculationMode
//   price_list  price_list_key (search text|currency)  currencyCode
//   conversion  SKU key of from ":" SKU key of to      the whole definition
//   variable    the map key, byte for byte             variableType, options, required
// A member a definition lacks counts as JSON null. JSON values are equal
// when of the same type and equal member by member (objects whatever their
// member order; an integer never equals a number with a fraction).
//
// ensure_master_key registers one definition on the caller's transaction:
//   - a stored definition that does not read as JSON: productSync.failed;
//   - an identity member that differs: productSync.masterConflict, nothing
//     written;
//   - otherwise the row is written (a new row at revision 1; an existing one
//     gets revision + 1 only when its text changes) and keeps the first
//     native id it was bound to; when the definition changed, a variable's
//     new definition is carried into every stored product that uses the key
//     (only the products that change are rewritten; more than 10000 product
//     records: productSync.limit; an unreadable record: productSync.failed;
//     a product value the new definition refuses: productSync.invalid), and
//     every catalogue item that carries a product record gets a new
//     revision.
//   Statement failures are the database error. Every error leaves the
//   caller to drop its transaction.
//
// Threads: runs on the caller's connection and transaction; the workspace
// lock keeps two registrations from interleaving.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/products/model.hpp"
#include "domain/record_fields.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::product_sync {

enum class MasterKind { unit, tax, price_list, variable, conversion };

}  // namespace tallowen::product_sync

// The kinds as product_master_keys.kind stores them.
template <>
struct tallowen::fields::EnumTexts<tallowen::product_sync::MasterKind> {
  using K = tallowen::product_sync::MasterKind;
  static constexpr std::array<std::pair<std::string_view, K>, 5> values = {{{"unit", K::unit},
                                                                             {"tax", K::tax},
                                                                             {"price_list", K::price_list},
                                                                             {"variable", K::variable},
                                                                             {"conversion", K::conversion}}};
};

namespace tallowen::product_sync {

// 'unit', 'tax', 'price_list', 'variable', 'conversion'.
std::string_view master_kind_text(MasterKind kind);

// The search text of the name, "|", the currency code as written.
std::string price_list_key(const products::PriceList& price_list);
// The SKU key of fromCode, ":", the SKU key of toCode.
std::string conversion_key(const products::Conversion& conversion);

// JSON equality as the register compares definitions.
bool same_json_value(const products::Json& a, const products::Json& b);

// Registers one definition; answers the native id the key now carries (the
// stored one, else the proposed one; none for kinds without a local row).
Result<std::optional<std::string>> ensure_master_key(db::Connection& conn, const std::string& company_id,
                                                     MasterKind kind, const std::string& key,
                                                     const products::Json& definition,
                                                     std::optional<std::string> proposed_native_id);

// The first variant of `stored` whose SKU key equals that of `incoming`'s
// SKU, or whose optionValues equal `incoming`'s; none when none does.
const products::Variant* find_matching_variant(const std::vector<products::Variant>& stored,
                                               const products::Variant& incoming);

// One row of "SELECT kind,key,definition_json,native_id FROM
// product_master_keys WHERE company_id=?".
struct MasterKeyRow {
  std::string kind;
  std::string key;
  std::string definition_json;
  std::optional<std::string> native_id;
  // Whether the row is of this kind.
  bool is(MasterKind of) const { return kind == master_kind_text(of); }
  static constexpr auto fields =
      std::make_tuple(fields::field("kind", &MasterKeyRow::kind).texts_of<MasterKind>(),
                      fields::field("key", &MasterKeyRow::key),
                      fields::field("definition_json", &MasterKeyRow::definition_json),
                      fields::field("native_id", &MasterKeyRow::native_id));
};
Result<std::vector<MasterKeyRow>> read_master_key_rows(db::Connection& conn, const std::string& company_id);

struct MasterVariable {
  std::string key;
  std::string definition_json;
};
// The rows of kind 'variable', in row order.
std::vector<MasterVariable> master_variable_rows(const std::vector<MasterKeyRow>& rows);

}  // namespace tallowen::product_sync
