#include "domain/money/currency.hpp"

#include <array>
#include <cstddef>

namespace tallowen::money {

namespace {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

struct Exponent {
  std::string_view code;
  int digits;
};

constexpr std::array<Exponent, 7> kExponents{{
    {"BHD", 3},
    {"JOD", 3},
    {"KWD", 3},
    {"OMR", 3},
    {"TND", 3},
    {"JPY", 0},
    {"KRW", 0},
}};

constexpr int kDefaultExponent = 2;

}  // namespace

int currency_exponent(std::string_view code) {
  if (code.size() != 3) return kDefaultExponent;
  for (const Exponent& entry : kExponents) {
    if (ascii_upper(code[0]) == entry.code[0] && ascii_upper(code[1]) == entry.code[1] &&
        ascii_upper(code[2]) == entry.code[2]) {
      return entry.digits;
    }
  }
  return kDefaultExponent;
}

}  // namespace tallowen::money
