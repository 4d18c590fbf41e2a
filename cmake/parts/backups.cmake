# Backups: ZIP archives in memory (libzip). Argon2id comes from libargon2
# (linked in crypto.cmake) and AES-256-GCM from OpenSSL (linked by the core).

pkg_check_modules(TALLOWEN_LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(tallowen_core PUBLIC PkgConfig::TALLOWEN_LIBZIP)
