// The uploads a stopped program left.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/setup.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void put_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(ShellSetupUploads, AnUploadAStoppedProgramLeftIsRemovedAtTheStart) {
  TempDir dir;
  const fs::path d = dir.path();
  // The name is "upload-" followed by 32 hexadecimal digits, the form a stored upload has while it
  // waits for its command.
  put_file(d / "tmp" / "upload-0123456789abcdef0123456789abcdef", "half a backup");
  // Shares the first six letters but has no dash after them, so a clean-up that matched on
  // "upload" alone would wrongly delete it.
  put_file(d / "tmp" / "uploads.txt", "not the program's");
  auto state = setup_application(d.string());
  ASSERT_TRUE(state) << state.error();
  EXPECT_FALSE(fs::exists(d / "tmp" / "upload-0123456789abcdef0123456789abcdef"));
  EXPECT_TRUE(fs::exists(d / "tmp" / "uploads.txt"));
}

}  // namespace
}  // namespace tallowen::shell
