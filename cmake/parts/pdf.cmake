# Printed documents: the PDF writer draws with cairo's PDF surface and reads
# its font through FreeType; file names of printed documents keep Unicode
# letters and digits (ICU's character properties).

pkg_check_modules(TALLOWEN_PDF REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-ft freetype2)
pkg_check_modules(TALLOWEN_ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(tallowen_core PUBLIC PkgConfig::TALLOWEN_PDF PkgConfig::TALLOWEN_ICU_UC)
