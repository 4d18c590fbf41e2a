#pragma once
// One page of a list, as list commands answer it: {items, total, limit,
// offset}, where total counts every matching row.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "domain/record_fields.hpp"

namespace tallowen {

template <class T>
struct Page {
  std::vector<T> items;
  std::int64_t total = 0;
  std::int64_t limit = 0;
  std::int64_t offset = 0;
  static constexpr auto fields =
      std::make_tuple(fields::field("items", &Page::items), fields::field("total", &Page::total),
                      fields::field("limit", &Page::limit), fields::field("offset", &Page::offset));
};

// A page without rows yet, at the window a list was asked for: the given
// limit held to 1..100, else `default_limit`; the given offset when above 0,
// else 0.
template <class T>
Page<T> page_window(std::optional<std::int64_t> limit, std::optional<std::int64_t> offset,
                    std::int64_t default_limit) {
  Page<T> page;
  page.limit = limit ? std::clamp<std::int64_t>(*limit, 1, 100) : default_limit;
  page.offset = std::max<std::int64_t>(offset.value_or(0), 0);
  return page;
}

// The direction of a list's order.
enum class SortDirection { Ascending, Descending };

}  // namespace tallowen

template <>
struct tallowen::fields::EnumTexts<tallowen::SortDirection> {
  using S = tallowen::SortDirection;
  static constexpr std::array<std::pair<std::string_view, S>, 2> values = {
      {{"asc", S::Ascending}, {"desc", S::Descending}}};
};
