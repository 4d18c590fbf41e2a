# config/currency-exponents.json is the one table of minor-unit digits; the
# page imports it and the program's table is generated from it.

set(TALLOWEN_CURRENCY_JSON ${CMAKE_SOURCE_DIR}/config/currency-exponents.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TALLOWEN_CURRENCY_JSON})
file(READ ${TALLOWEN_CURRENCY_JSON} _tallowen_currency_json)
string(JSON _tallowen_currency_default GET "${_tallowen_currency_json}" default)
string(JSON _tallowen_currency_count LENGTH "${_tallowen_currency_json}" exponents)
set(_tallowen_currency_rows "")
if(_tallowen_currency_count GREATER 0)
  math(EXPR _last "${_tallowen_currency_count} - 1")
  foreach(i RANGE ${_last})
    string(JSON _code MEMBER "${_tallowen_currency_json}" exponents ${i})
    string(JSON _digits GET "${_tallowen_currency_json}" exponents ${_code})
    if(NOT _code MATCHES "^[A-Z][A-Z][A-Z]$" OR NOT _digits MATCHES "^[0-9]$")
      message(FATAL_ERROR "config/currency-exponents.json: bad entry ${_code}: ${_digits}")
    endif()
    string(APPEND _tallowen_currency_rows "    {\"${_code}\", ${_digits}},\n")
  endforeach()
endif()
set(TALLOWEN_CURRENCY_CPP ${CMAKE_BINARY_DIR}/generated/currency_exponents.cpp)
file(CONFIGURE OUTPUT ${TALLOWEN_CURRENCY_CPP} @ONLY CONTENT
"// Generated from config/currency-exponents.json. Do not edit.
#include \"domain/money/currency_table.hpp\"

namespace tallowen::money {

const CurrencyExponentTable& currency_exponent_table() {
  static constexpr CurrencyExponent entries[] = {
@_tallowen_currency_rows@  };
  static constexpr CurrencyExponentTable table{entries, @_tallowen_currency_default@};
  return table;
}

}  // namespace tallowen::money
")
target_sources(tallowen_core PRIVATE ${TALLOWEN_CURRENCY_CPP})
target_compile_definitions(tallowen_core PUBLIC TALLOWEN_VERSION="${PROJECT_VERSION}")
