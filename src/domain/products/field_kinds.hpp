#pragma once
// Type traits that tell a field's kind from its C++ type (model.hpp), shared
// by the writers and readers of the product exchange document.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "domain/products/model.hpp"

namespace tallowen::products::kinds {

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
inline constexpr bool is_vector_v = is_vector<T>::value;

template <class T>
inline constexpr bool is_optional_v = fields::is_optional_v<T>;

template <class T>
inline constexpr bool is_record_v = fields::FieldRecord<T>;

template <class R>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;

}  // namespace tallowen::products::kinds
