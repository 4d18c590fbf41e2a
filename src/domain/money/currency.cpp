/*
 * Finds a code's minor-unit digits by scanning the table in order; only the given code is
 * upper-cased, so table codes must be upper-case already.
 */
#include "domain/money/currency.hpp"

#include "domain/money/currency_table.hpp"

namespace tallowen::money {

namespace {
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

int currency_exponent(std::string_view code) {
  const auto& table = currency_exponent_table();
  // The loop reads code[0] to code[2] unchecked, so other lengths must leave here.
  if (code.size() != 3) return table.default_digits;
  for (const CurrencyExponent& entry : table.entries) {
    if (ascii_upper(code[0]) == entry.code[0] && ascii_upper(code[1]) == entry.code[1] &&
        ascii_upper(code[2]) == entry.code[2]) {
      return entry.digits;
    }
  }
  return table.default_digits;
}

}  // namespace tallowen::money
