# Backups: ZIP archives in memory (libzip) and password-based encryption
# (Argon2id from libargon2; AES-256-GCM from OpenSSL, linked by the core).

pkg_check_modules(TALLOWEN_LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(TALLOWEN_ARGON2 REQUIRED IMPORTED_TARGET libargon2)
target_link_libraries(tallowen_core PUBLIC PkgConfig::TALLOWEN_LIBZIP PkgConfig::TALLOWEN_ARGON2)
