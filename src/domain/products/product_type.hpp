#pragma once
// What kind of thing a product is, as its document stores it and the item
// list answers it.

#include <array>
#include <string_view>
#include <utility>

#include "domain/record_fields.hpp"

namespace tallowen::products {

enum class ProductType { Physical, Digital, Service, NonStock, Others };

}  // namespace tallowen::products

template <>
struct tallowen::fields::EnumTexts<tallowen::products::ProductType> {
  using T = tallowen::products::ProductType;
  static constexpr std::array<std::pair<std::string_view, T>, 5> values = {
      {{"physical", T::Physical}, {"digital", T::Digital}, {"service", T::Service}, {"non_stock", T::NonStock},
       {"others", T::Others}}};
};
