#pragma once
// One page of a list, as list commands answer it: {items, total, limit,
// offset}, where total counts every matching row.

#include <cstdint>
#include <tuple>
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

}  // namespace tallowen
