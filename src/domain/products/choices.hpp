#pragma once
// The closed lists of the product document's texts other than the product
// type (product_type.hpp): a product's, child's, variant's or price list's
// status, the unit of a product's dimensions, a variable's type, a code's
// type and source and a unit conversion's rounding. The
// document keeps them as text (model.hpp: read and written as they come,
// refused by validate_product when outside their list); these are the lists.
// Beside them, two texts of the product workspace's requests (request.hpp):
// the synchronisation mode and the format of a product file, and the state
// of a product as an application publishes it (an Entry's).

#include <array>
#include <string_view>
#include <utility>

#include "domain/record_fields.hpp"

namespace tallowen::products {

enum class ProductStatus { Active, Archived };

enum class DimensionUnit { Centimetres, Millimetres, Inches };

enum class ProductVariableType { Text, Number, Boolean, Date, SingleSelect, MultiSelect };

enum class ProductCodeType { Sku, Gtin, Alias, Supplier, QrInternal, Code128Internal };

enum class ProductCodeSource { Alias, Generated, Supplied, Imported, Supplier };

enum class ConversionRounding { Up, Down, Exact, HalfUp };

// Whether product synchronisation runs on every change ("live") or only when
// asked ("manual").
enum class ProductSyncMode { Manual, Live };

// A product file's cells separated by commas ("csv") or by TABs ("txt").
enum class ProductFileFormat { Csv, Txt };

// A published product: active, archived or deleted.
enum class EntryState { Active, Archived, Deleted };

}  // namespace tallowen::products

template <>
struct tallowen::fields::EnumTexts<tallowen::products::ProductStatus> {
  using S = tallowen::products::ProductStatus;
  static constexpr std::array<std::pair<std::string_view, S>, 2> values = {
      {{"active", S::Active}, {"archived", S::Archived}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::products::DimensionUnit> {
  using U = tallowen::products::DimensionUnit;
  static constexpr std::array<std::pair<std::string_view, U>, 3> values = {
      {{"cm", U::Centimetres}, {"mm", U::Millimetres}, {"inches", U::Inches}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::products::ProductVariableType> {
  using T = tallowen::products::ProductVariableType;
  static constexpr std::array<std::pair<std::string_view, T>, 6> values = {
      {{"text", T::Text},
       {"number", T::Number},
       {"boolean", T::Boolean},
       {"date", T::Date},
       {"single_select", T::SingleSelect},
       {"multi_select", T::MultiSelect}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::products::ProductCodeType> {
  using T = tallowen::products::ProductCodeType;
  static constexpr std::array<std::pair<std::string_view, T>, 6> values = {{{"sku", T::Sku},
                                                                             {"gtin", T::Gtin},
                                                                             {"alias", T::Alias},
                                                                             {"supplier", T::Supplier},
                                                                             {"qr_internal", T::QrInternal},
                                                                             {"code128_internal", T::Code128Internal}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::products::ProductCodeSource> {
  using S = tallowen::products::ProductCodeSource;
  static constexpr std::array<std::pair<std::string_view, S>, 5> values = {{{"alias", S::Alias},
                                                                             {"generated", S::Generated},
                                                                             {"supplied", S::Supplied},
                                                                             {"imported", S::Imported},
                                                                             {"supplier", S::Supplier}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::products::ConversionRounding> {
  using R = tallowen::products::ConversionRounding;
  static constexpr std::array<std::pair<std::string_view, R>, 4> values = {
      {{"up", R::Up}, {"down", R::Down}, {"exact", R::Exact}, {"half_up", R::HalfUp}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::products::ProductSyncMode> {
  using M = tallowen::products::ProductSyncMode;
  static constexpr std::array<std::pair<std::string_view, M>, 2> values = {{{"manual", M::Manual}, {"live", M::Live}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::products::ProductFileFormat> {
  using F = tallowen::products::ProductFileFormat;
  static constexpr std::array<std::pair<std::string_view, F>, 2> values = {{{"csv", F::Csv}, {"txt", F::Txt}}};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::products::EntryState> {
  using S = tallowen::products::EntryState;
  static constexpr std::array<std::pair<std::string_view, S>, 3> values = {
      {{"active", S::Active}, {"archived", S::Archived}, {"deleted", S::Deleted}}};
};

namespace tallowen::products {

// The status text of an active or an archived product, child, variant or
// price list.
constexpr std::string_view status_text(bool active) {
  return fields::enum_text(active ? ProductStatus::Active : ProductStatus::Archived);
}

// Whether a status text is the active one.
constexpr bool is_active_status(std::string_view status) { return status == status_text(true); }

// Whether an entry's state text is `state`.
constexpr bool entry_state_is(std::string_view text, EntryState state) { return text == fields::enum_text(state); }

}  // namespace tallowen::products
