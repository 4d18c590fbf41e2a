# ICU: the text module's full Unicode lower-casing, and the NFKD
# decomposition and case mapping of the keys by which SKUs and product texts
# are matched.

pkg_check_modules(TALLOWEN_ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(tallowen_core PUBLIC PkgConfig::TALLOWEN_ICU)
