# Service configuration, the HTTPS client of the update check and the URL
# parser's IDNA support.

find_package(CURL REQUIRED)
pkg_check_modules(LIBIDN2 REQUIRED IMPORTED_TARGET libidn2)
target_link_libraries(tallowen_core PUBLIC CURL::libcurl PkgConfig::LIBIDN2)

# config/services.json is compiled into the program byte for byte, together
# with the application's version text.
set(TALLOWEN_SERVICES_JSON ${CMAKE_SOURCE_DIR}/config/services.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TALLOWEN_SERVICES_JSON})
file(READ ${TALLOWEN_SERVICES_JSON} _tallowen_services_hex HEX)
string(LENGTH "${_tallowen_services_hex}" _tallowen_services_hexlen)
math(EXPR _tallowen_services_size "${_tallowen_services_hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _tallowen_services_bytes "${_tallowen_services_hex}")
set(TALLOWEN_SERVICES_CPP ${CMAKE_BINARY_DIR}/generated/build_config_data.cpp)
file(CONFIGURE OUTPUT ${TALLOWEN_SERVICES_CPP} @ONLY CONTENT
"// Generated from config/services.json and the project version. Do not edit.
#include \"application/updates/build_config.hpp\"

namespace tallowen::updates {
namespace {
const char services_bytes[] = {@_tallowen_services_bytes@ 0};
}

std::string_view embedded_services_json() { return std::string_view(services_bytes, @_tallowen_services_size@); }
std::string_view compiled_version_text() { return \"@PROJECT_VERSION@\"; }
}
")
target_sources(tallowen_core PRIVATE ${TALLOWEN_SERVICES_CPP})

# The tests' local HTTPS server speaks TLS through OpenSSL directly.
function(_tallowen_updates_link_tests)
  if(TARGET tallowen_tests)
    target_link_libraries(tallowen_tests PRIVATE OpenSSL::SSL)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tallowen_updates_link_tests)
