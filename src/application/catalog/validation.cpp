// The checks of the catalogue's writers: pure functions of their input, run
// after the company check and before anything is stored.

#include <algorithm>
#include <array>

#include "application/catalog/catalog.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"

namespace tallowen::catalog {

// Takes its own copy, lets the rules work on it in place and returns it, so callers must go on
// with the answer and not with what they passed in.
Result<SaveUnitInput> validate_unit_input(SaveUnitInput in) {
  TRY(validation::apply_field_rules(in));
  return in;
}

Result<SaveCategoryInput> validate_category_input(SaveCategoryInput in) {
  TRY(validation::apply_field_rules(in));
  return in;
}

// Both ends are allowed: 0 passes and -1 is refused. The rate counts hundredths of a percent, so
// 825 means 8.25%. Field and sentence come from the caller, which words its own refusal.
Status check_tax_rate(std::string_view field, std::int64_t rate_basis_points, std::string_view sentence) {
  if (rate_basis_points < 0 || rate_basis_points > max_tax_rate_basis_points)
    return fail(AppError::validation(field, sentence));
  return {};
}

Status check_tax_calculation_type(std::string_view field, std::string_view calculation_type) {
  if (!fields::enum_from_text<invoice::TaxCalculationType>(calculation_type))
    return fail(AppError::validation(field, "Choose exclusive or inclusive tax."));
  return {};
}

// The first failing check decides the error, so field rules come before the rate, the calculation
// type and the category.
Result<SaveTaxInput> validate_tax_input(SaveTaxInput in) {
  TRY(validation::apply_field_rules(in));
  TRY(check_tax_rate("rateBasisPoints", in.rate_basis_points, "Use a rate between 0% and 1000%."));
  TRY(check_tax_calculation_type("calculationType", in.calculation_type));
  if (!fields::enum_from_text<TaxCategory>(in.tax_category))
    return fail(AppError::validation("taxCategory", "Choose a supported tax category."));
  return in;
}

Result<SaveItemInput> validate_item_input(SaveItemInput in) {
  using I = SaveItemInput;
  // Rules are applied field by field, not all at once, to let the checks between them report in
  // this order.
  TRY(validation::apply_rules_of<&I::item_type>(in));
  if (!fields::enum_from_text<ItemType>(in.item_type))
    return fail(AppError::validation("itemType", "Choose product or service."));
  TRY(validation::apply_rules_of<&I::name>(in));
  // Optional in the record but required here: absent, null or blank is refused.
  in.sku = TRY(validation::required_text("sku", in.sku.value_or(std::string()), fields::rule_of<&SaveItemInput::sku>.max));
  TRY(validation::apply_rules_of<&I::description, &I::image_data_url>(in));
  in.currency_code = TRY(validation::require_currency_code(in.currency_code));
  // A negative cost is refused on "price" too, while a cost over the limit is refused on "cost".
  // An absent cost skips both tests.
  if (in.selling_price_minor < 0 || (in.cost_minor && *in.cost_minor < 0))
    return fail(AppError::validation("price", "Prices cannot be negative."));
  TRY(money::check_amount_limit("price", in.selling_price_minor));
  if (in.cost_minor) TRY(money::check_amount_limit("cost", *in.cost_minor));
  return in;
}

}  // namespace tallowen::catalog
