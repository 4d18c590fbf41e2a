#pragma once
// Currencies: the one table of minor-unit exponents.

#include <string_view>

namespace tallowen::money {

// Number of minor-unit digits of a currency: 3 for BHD, JOD, KWD, OMR and
// TND, 0 for JPY and KRW, 2 for every other code. ASCII letters match in
// either case; the code is not trimmed.
int currency_exponent(std::string_view code);

}  // namespace tallowen::money
