# Secret hashing: Argon2id PHC strings through libargon2.

pkg_check_modules(TALLOWEN_ARGON2 REQUIRED IMPORTED_TARGET libargon2)
target_link_libraries(tallowen_core PUBLIC PkgConfig::TALLOWEN_ARGON2)
