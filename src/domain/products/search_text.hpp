#pragma once
// The search text of a product, stored beside its record: the search-text
// normalisation (text_keys.hpp) of, joined with single spaces, its name,
// short and long descriptions, brand (empty when none), each variant's name
// and SKU, and the label and value of each searchable, not archived variable
// (the product's own, then each variant's, keys in byte order; a
// multi_select value that reads as a JSON list of texts gives those texts
// joined with spaces). Pure; any thread.

#include <string>

#include "domain/products/model.hpp"

namespace tallowen::products {

std::string product_search_text(const Product& product);

}  // namespace tallowen::products
