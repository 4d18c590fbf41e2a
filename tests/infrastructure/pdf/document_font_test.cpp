#include "infrastructure/pdf/document_font.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/build_paths.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::pdf {
namespace {

// Without the font no PDF can be written; the error says which font, where
// it was looked for and which package installs it, so the user can act.
TEST(DocumentFont, AFontThatIsNotThereAnswersAnErrorNamingItAndItsPackage) {
  testing::TempDir dir;
  const std::string empty = (dir.path() / "empty.ttc").string();
  std::ofstream(empty).flush();
  const std::string not_a_font = (dir.path() / "note.ttc").string();
  std::ofstream(not_a_font) << "not a font";
  for (const std::string& path : {(dir.path() / "missing" / "NotoSansCJK-Regular.ttc").string(), empty, not_a_font}) {
    SCOPED_TRACE(path);
    const auto font = load_document_font(path);
    ASSERT_FALSE(font.has_value());
    EXPECT_EQ(font.error().kind, AppError::Kind::Internal);
    EXPECT_EQ(font.error().code(), "internal");
    const std::string message = font.error().text();  // what the page is answered
    EXPECT_NE(message.find("Noto Sans CJK SC"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("fonts-noto-cjk"), std::string::npos) << message;
  }
}

// The package that installs the font is what the set-up script installs and
// what the program's own package depends on.
TEST(DocumentFont, ItsPackageIsADeclaredDependency) {
  const struct {
    const char* file;
    const char* opening;  // the list of packages starts here and ends at the next ")"
  } lists[] = {{"scripts/install-deps", "PACKAGES=("}, {"packaging/package.cmake", "set(CPACK_DEBIAN_PACKAGE_DEPENDS"}};
  for (const auto& list : lists) {
    std::ifstream in(tallowen::testing::source_dir() / list.file);
    ASSERT_TRUE(in) << list.file;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::size_t start = all.find(list.opening);
    ASSERT_NE(start, std::string::npos) << list.file;
    const std::string packages = all.substr(start, all.find(')', start + std::string_view(list.opening).size()) - start);
    EXPECT_NE(packages.find(kDocumentFontPackage), std::string::npos) << list.file << ": " << packages;
  }
  EXPECT_NE(std::string(kDocumentFontPath).find("/usr/share/fonts/"), std::string::npos);
}

}  // namespace
}  // namespace tallowen::pdf
