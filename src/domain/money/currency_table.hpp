#pragma once
// The table of minor-unit digits, generated at build time from
// config/currency-exponents.json (the page reads the same file).

#include <span>
#include <string_view>

namespace tallowen::money {

struct CurrencyExponent {
  std::string_view code;  // upper-case ISO 4217 code
  int digits;
};

struct CurrencyExponentTable {
  std::span<const CurrencyExponent> entries;
  int default_digits;
};

const CurrencyExponentTable& currency_exponent_table();

}  // namespace tallowen::money
