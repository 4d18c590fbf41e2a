# The Debian package of the program (`cpack -G DEB` in a release build
# folder): the program and its window module side by side (the program opens
# the module from its own folder), the desktop entry and the icons.
#
# Depends: the libraries the program links (found by dpkg-shlibdeps), and what
# it reads at run time without linking it: the font of every printed PDF,
# Noto Sans CJK SC from fonts-noto-cjk (src/infrastructure/pdf/document_font.hpp),
# and xdg-utils, which opens the browser and files.
include(GNUInstallDirs)
install(TARGETS tallowen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tallowen_window)
  install(TARGETS tallowen_window LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tallowen")
set(CPACK_PACKAGE_VENDOR "Tallowen")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Local-first invoicing and small-business billing")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "tallowen")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tallowen")
set(CPACK_DEBIAN_PACKAGE_SECTION "office")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, xdg-utils")
include(CPack)
