/*
 * Collects a product's raw texts in a fixed order into one string and normalises the whole once at
 * the end, so an empty piece only leaves an extra space in the input of that last step.
 */
#include "domain/products/search_text.hpp"

#include "domain/text/text_keys.hpp"

namespace tallowen::products {

namespace {

std::string value_text(const Variable& variable) {
  if (variable.variable_type != "multi_select") return variable.value;
  // The parse gives a discarded value instead of throwing, and that is not an array, so unreadable
  // text is kept as it stands; so is a list holding one element that is not a text. ["red","blue"]
  // gives "red blue".
  const Json parsed = Json::parse(variable.value, nullptr, false);
  if (!parsed.is_array()) return variable.value;
  std::string out;
  for (const auto& element : parsed) {
    if (!element.is_string()) return variable.value;
    if (!out.empty()) out += ' ';
    out += element.get<std::string>();
  }
  return out;
}

void append(std::string& out, std::string_view piece) {
  out += ' ';
  out += piece;
}

void append_variables(std::string& out, const VariableMap& variables) {
  for (const auto& [key, variable] : variables) {
    if (!variable.searchable || variable.archived) continue;
    append(out, variable.label);
    append(out, value_text(variable));
  }
}

}  // namespace

std::string product_search_text(const Product& product) {
  std::string joined = product.name;
  append(joined, product.short_description);
  append(joined, product.long_description);
  append(joined, product.brand.value_or(std::string()));
  for (const auto& variant : product.variants) {
    append(joined, variant.name);
    append(joined, variant.sku);
  }
  append_variables(joined, product.variables);
  for (const auto& variant : product.variants) append_variables(joined, variant.variables);
  return text::normalize_search_text(joined);
}

}  // namespace tallowen::products
