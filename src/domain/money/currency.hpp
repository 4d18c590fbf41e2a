#pragma once
// Currencies: the one table of minor-unit exponents, and the normal form of
// a currency code.

#include <string>
#include <string_view>

#include "domain/app_error.hpp"

namespace tallowen::money {

// Number of minor-unit digits of a currency: 3 for BHD, JOD, KWD, OMR and
// TND, 0 for JPY and KRW, 2 for every other code. ASCII letters match in
// either case; the code is not trimmed.
int currency_exponent(std::string_view code);

// A currency code in its normal form: Unicode white space trimmed from both
// ends, ASCII letters a-z upper-cased, then exactly three ASCII letters A-Z.
// Anything else is the validation error on `currencyCode` with
// "Use a three-letter ISO currency code.". Codes are not looked up in the
// ISO 4217 list: any three letters pass.
Result<std::string> normalize_currency_code(std::string_view text);

}  // namespace tallowen::money
