// Where the tests find the source tree and the build tree.
//
// Contract: both answer absolute paths fixed when the build was configured.
// Defined in one source file, so the other test sources compile to the same
// objects whichever checkout they are built from. Safe from any thread.
#pragma once

#include <filesystem>

namespace tallowen::testing {

const std::filesystem::path& source_dir();
const std::filesystem::path& binary_dir();

}  // namespace tallowen::testing
