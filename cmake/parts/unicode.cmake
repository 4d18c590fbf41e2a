# ICU's case mapping for the text module's full Unicode lower-casing.

pkg_check_modules(TALLOWEN_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(tallowen_core PUBLIC PkgConfig::TALLOWEN_ICU)
