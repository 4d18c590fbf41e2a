/*
 * Turns the build's two path macros into path objects, each built on first call and then reused.
 */
#include "support/build_paths.hpp"

namespace tallowen::testing {

const std::filesystem::path& source_dir() {
  static const std::filesystem::path dir{TALLOWEN_SOURCE_DIR};
  return dir;
}

const std::filesystem::path& binary_dir() {
  static const std::filesystem::path dir{TALLOWEN_BINARY_DIR};
  return dir;
}

}  // namespace tallowen::testing
