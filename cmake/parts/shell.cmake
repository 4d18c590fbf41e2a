# The application shell: loopback command bridge and asset server, native
# window (when WebKitGTK is there), plug-ins, and the page's build output
# packed into the program.

# The loopback server is built on Boost.Beast and Asio (header-only).
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(TALLOWEN_BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(TALLOWEN_NOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(TALLOWEN_WEBKIT IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

option(TALLOWEN_WITH_WEBKIT "Build the native window (needs GTK 3 and WebKitGTK 4.1)" ON)
if(TALLOWEN_WITH_WEBKIT AND NOT TALLOWEN_WEBKIT_FOUND)
  message(STATUS "WebKitGTK 4.1 not found: building without the native window")
endif()

# The packer: a build-time tool that compresses every file of a folder with
# Brotli, hashes the scripts for the page policy and writes a source file that
# carries them.
add_executable(tallowen_asset_packer ${CMAKE_SOURCE_DIR}/src/shell/packer/asset_packer.cpp)
target_link_libraries(tallowen_asset_packer PRIVATE PkgConfig::TALLOWEN_BROTLI OpenSSL::Crypto)

# tallowen_embed_assets(<output-variable> <folder> <function-name>): makes a
# source file that defines `const tallowen::shell::AssetStore& <function-name>()`
# holding every file of <folder> (which may be missing or empty).
function(tallowen_embed_assets out_var folder function_name)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  set(out_cpp ${CMAKE_BINARY_DIR}/generated/assets_${function_name}.cpp)
  set(blob_dir ${CMAKE_BINARY_DIR}/generated/assets_${function_name})
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND tallowen_asset_packer ${folder} ${out_cpp} ${blob_dir} ${function_name}
    DEPENDS tallowen_asset_packer ${files}
    COMMENT "Packing the page assets of ${folder}"
    VERBATIM)
  set(${out_var} ${out_cpp} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE TALLOWEN_SHELL_LIBRARY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
list(FILTER TALLOWEN_SHELL_LIBRARY_SOURCES EXCLUDE REGEX "/src/shell/(packer|window)/")

# The program's icons (the window icon is read from here).
tallowen_embed_assets(TALLOWEN_PACKAGING_ASSETS_CPP ${CMAKE_SOURCE_DIR}/packaging/icons packaging_assets)

add_library(tallowen_shell STATIC ${TALLOWEN_SHELL_LIBRARY_SOURCES} ${TALLOWEN_PACKAGING_ASSETS_CPP})
target_include_directories(tallowen_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tallowen_shell PUBLIC
  tallowen_core Boost::headers PkgConfig::TALLOWEN_BROTLI PkgConfig::TALLOWEN_NOTIFY OpenSSL::Crypto
  Threads::Threads)
target_compile_definitions(tallowen_shell PUBLIC TALLOWEN_VERSION="${PROJECT_VERSION}")

# The native window is a module of its own beside the program
# (tallowen-window.so), opened only when a window is shown, so that serving
# alone never maps GTK and WebKitGTK. It links nothing of the program: the
# program hands it what it needs.
if(TALLOWEN_WITH_WEBKIT AND TALLOWEN_WEBKIT_FOUND)
  file(GLOB TALLOWEN_WINDOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/window/*.cpp)
  add_library(tallowen_window MODULE ${TALLOWEN_WINDOW_SOURCES})
  target_include_directories(tallowen_window PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tallowen_window PRIVATE PkgConfig::TALLOWEN_WEBKIT)
  target_compile_definitions(tallowen_window PRIVATE TALLOWEN_VERSION="${PROJECT_VERSION}")
  target_link_options(tallowen_window PRIVATE -Wl,--no-undefined)
  set_target_properties(tallowen_window PROPERTIES
    PREFIX "" OUTPUT_NAME tallowen-window
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(tallowen_shell PUBLIC TALLOWEN_HAS_WEBKIT=1)

  # The shell's sources that differ without the window are compiled once more
  # as they would be in a build without it, so that such a build keeps
  # compiling (warnings as errors) while only the window's build is made.
  set(TALLOWEN_SHELL_WINDOW_DEPENDENT_SOURCES "")
  foreach(source IN LISTS TALLOWEN_SHELL_LIBRARY_SOURCES)
    file(STRINGS ${source} window_lines REGEX "TALLOWEN_HAS_WEBKIT")
    if(window_lines)
      list(APPEND TALLOWEN_SHELL_WINDOW_DEPENDENT_SOURCES ${source})
    endif()
  endforeach()
  if(TALLOWEN_SHELL_WINDOW_DEPENDENT_SOURCES)
    add_library(tallowen_shell_without_window OBJECT ${TALLOWEN_SHELL_WINDOW_DEPENDENT_SOURCES})
    target_include_directories(tallowen_shell_without_window PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(tallowen_shell_without_window PRIVATE
      tallowen_core Boost::headers PkgConfig::TALLOWEN_BROTLI PkgConfig::TALLOWEN_NOTIFY OpenSSL::Crypto)
    target_compile_definitions(tallowen_shell_without_window PRIVATE TALLOWEN_VERSION="${PROJECT_VERSION}")
  endif()
endif()
target_link_libraries(tallowen_shell PUBLIC ${CMAKE_DL_LIBS})

# The page's build output, packed into the program.
tallowen_embed_assets(TALLOWEN_PAGE_ASSETS_CPP ${CMAKE_SOURCE_DIR}/ui/dist embedded_page_assets)
add_library(tallowen_page_assets STATIC ${TALLOWEN_PAGE_ASSETS_CPP})
target_link_libraries(tallowen_page_assets PUBLIC tallowen_shell)

# A small page for the tests of asset serving.
tallowen_embed_assets(TALLOWEN_FIXTURE_ASSETS_CPP ${CMAKE_SOURCE_DIR}/tests/shell/fixtures/page fixture_page_assets)
add_library(tallowen_fixture_assets STATIC ${TALLOWEN_FIXTURE_ASSETS_CPP})
target_link_libraries(tallowen_fixture_assets PUBLIC tallowen_shell)

# The tests talk to the server through cpp-httplib's client.
if(TALLOWEN_BUILD_TESTS)
  pkg_check_modules(TALLOWEN_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  function(_tallowen_shell_link_tests)
    target_link_libraries(tallowen_tests PRIVATE PkgConfig::TALLOWEN_HTTPLIB)
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tallowen_shell_link_tests)
endif()

# The program with the test page in place of the page's build output, for
# the tests that start it (the native window test needs a page to load).
if(TALLOWEN_BUILD_TESTS)
  add_executable(tallowen_fixture_program ${CMAKE_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(tallowen_fixture_program PRIVATE tallowen_shell tallowen_fixture_assets tallowen_core
                        CLI11::CLI11)
  target_compile_definitions(tallowen_fixture_program PRIVATE TALLOWEN_SERVE_FIXTURE_PAGE=1)
  if(TARGET tallowen_window)
    add_dependencies(tallowen_fixture_program tallowen_window)
  endif()
  if(TALLOWEN_SANITIZE)
    target_sources(tallowen_fixture_program PRIVATE ${TALLOWEN_LEAK_SUPPRESSIONS})
  endif()
endif()

# Desktop entry and icon for installs.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.tallowen.app.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tallowen.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME com.tallowen.app.svg)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tallowen-512.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME com.tallowen.app.png)
