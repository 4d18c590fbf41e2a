// The checks of the catalogue's writers: pure functions of their input, run
// after the company check and before anything is stored.

#include <algorithm>
#include <array>

#include "application/catalog/catalog.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::catalog {

namespace {

constexpr std::size_t lookup_name_limit = 80;
constexpr std::size_t symbol_limit = 20;

}  // namespace

Result<SaveUnitInput> validate_unit_input(SaveUnitInput in) {
  in.name = TRY(validation::required_text("name", in.name, lookup_name_limit));
  in.symbol = TRY(validation::required_text("symbol", in.symbol, symbol_limit));
  return in;
}

Result<SaveCategoryInput> validate_category_input(SaveCategoryInput in) {
  in.name = TRY(validation::required_text("name", in.name, lookup_name_limit));
  return in;
}

Result<SaveTaxInput> validate_tax_input(SaveTaxInput in) {
  in.name = TRY(validation::required_text("name", in.name, lookup_name_limit));
  if (in.rate_basis_points < 0 || in.rate_basis_points > 100'000)
    return fail(AppError::validation("rateBasisPoints", "Use a rate between 0% and 1000%."));
  if (in.calculation_type != "exclusive" && in.calculation_type != "inclusive")
    return fail(AppError::validation("calculationType", "Choose exclusive or inclusive tax."));
  static constexpr std::array<std::string_view, 3> categories = {"standard", "zero_rated", "exempt"};
  if (std::find(categories.begin(), categories.end(), in.tax_category) == categories.end())
    return fail(AppError::validation("taxCategory", "Choose a supported tax category."));
  return in;
}

Result<SaveItemInput> validate_item_input(SaveItemInput in) {
  in.item_type = TRY(validation::required_text("itemType", in.item_type, 20));
  if (in.item_type != "product" && in.item_type != "service")
    return fail(AppError::validation("itemType", "Choose product or service."));
  in.name = TRY(validation::required_text("name", in.name, 160));
  in.sku = TRY(validation::required_text("sku", in.sku.value_or(std::string()), 80));
  in.description = TRY(validation::optional_multiline_text("description", std::move(in.description), 4000));
  in.image_data_url = TRY(validation::validate_image_data_url("imageDataUrl", std::move(in.image_data_url)));
  in.currency_code = TRY(validation::require_currency_code(in.currency_code));
  if (in.selling_price_minor < 0 || (in.cost_minor && *in.cost_minor < 0))
    return fail(AppError::validation("price", "Prices cannot be negative."));
  TRY(money::check_amount_limit("price", in.selling_price_minor));
  if (in.cost_minor) TRY(money::check_amount_limit("cost", *in.cost_minor));
  return in;
}

}  // namespace tallowen::catalog
