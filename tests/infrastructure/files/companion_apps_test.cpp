/*
 * Checks the table of companion applications, the test for an installed one, the maker's folder
 * and the way the platform roots follow from the environment. The fixture points the roots at
 * folders inside a temporary directory, so only bundles planted by a test can be found there. The
 * last test does without the fixture, because it needs the roots that come from the real
 * environment variables.
 */
#include "infrastructure/files/companion_apps.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace tallowen::files {
namespace {

namespace fs = std::filesystem;

class CompanionAppsTest : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are built from it in order of declaration, and
  // `roots` is destroyed before it.
  testing::TempDir home;
  fs::path system_apps = home.path() / "system";
  fs::path user_apps = home.path() / "user";
  ScopedPlatformRoots roots{PlatformRoots{{system_apps, user_apps}, home.path() / "share"}};

  // Bundle and executable names are separate because they may differ in case, as with
  // `Crateholm.app` and its `crateholm`.
  void plant(const fs::path& folder, const std::string& bundle, const std::string& executable) {
    const fs::path dir = folder / (bundle + ".app") / "Contents" / "MacOS";
    fs::create_directories(dir);
    std::ofstream(dir / executable) << "#!";
  }
};

TEST_F(CompanionAppsTest, TableHoldsTheSixApplications) {
  std::vector<std::string> ids;
  for (const auto& app : companion_apps()) ids.emplace_back(app.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"tallowen", "crateholm", "scoutfen", "postlark", "relaykite", "chirpwell"}));
  ASSERT_NE(find_companion_app("crateholm"), nullptr);
  EXPECT_EQ(find_companion_app("crateholm")->executable_name, "crateholm.exe");
  EXPECT_EQ(find_companion_app("Crateholm"), nullptr);
}

TEST_F(CompanionAppsTest, InstalledWhenTheBundleExecutableIsARegularFileInEitherFolder) {
  EXPECT_FALSE(companion_app_installed("crateholm"));
  plant(user_apps, "Crateholm", "crateholm");  // the lower-case executable of Crateholm
  EXPECT_TRUE(companion_app_installed("crateholm"));
  plant(system_apps, "Relaykite", "Relaykite");
  EXPECT_TRUE(companion_app_installed("relaykite"));
  EXPECT_FALSE(companion_app_installed("scoutfen"));
}

TEST_F(CompanionAppsTest, NotInstalledForUnknownIdsFoldersAndWrongNames) {
  plant(system_apps, "Crateholm", "Crateholm");  // wrong case of the executable
  // On a case-insensitive volume a plain path lookup would accept this file, so the exact name has
  // to be compared.
  EXPECT_FALSE(companion_app_installed("crateholm"));
  fs::create_directories(system_apps / "Scoutfen.app" / "Contents" / "MacOS" / "Scoutfen");  // a folder
  EXPECT_FALSE(companion_app_installed("scoutfen"));
  for (const char* id : {"Crateholm", "", "unknown", "crateholm "}) EXPECT_FALSE(companion_app_installed(id)) << id;
}

TEST_F(CompanionAppsTest, ALinkToARegularFileCounts) {
  std::ofstream(home.path() / "real") << "#!";
  const fs::path dir = system_apps / "Postlark.app" / "Contents" / "MacOS";
  fs::create_directories(dir);
  fs::create_symlink(home.path() / "real", dir / "Postlark");
  EXPECT_TRUE(companion_app_installed("postlark"));
}

TEST_F(CompanionAppsTest, MakerFolderLiesInTheDataHome) {
  EXPECT_EQ(maker_folder(), home.path() / "share" / "Quenmark");
}

// A relative XDG_DATA_HOME is passed over, which gives `/h/.local/share` in the second case.
// Without HOME the user's application folder drops out and the data home falls to TMPDIR, then to
// `/tmp`.
TEST(PlatformRootsTest, EnvironmentGivesXdgDataHomeThenHomeThenTemporaryFolder) {
  struct Case {
    const char* home;
    const char* xdg;
    const char* tmp;
    std::vector<std::string> apps;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"/h", "/x", nullptr, {"/Applications", "/h/Applications"}, "/x"},
      {"/h", "relative", nullptr, {"/Applications", "/h/Applications"}, "/h/.local/share"},
      {nullptr, nullptr, "/t", {"/Applications"}, "/t"},
      {nullptr, nullptr, nullptr, {"/Applications"}, "/tmp"},
  };
  // Copies the value, since the pointer from getenv may not survive the setenv calls below.
  auto keep = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto home = keep("HOME"), xdg = keep("XDG_DATA_HOME"), tmp = keep("TMPDIR");
  auto set = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };
  // The loop uses EXPECT, not ASSERT, so a mismatch cannot skip the restoring calls after it.
  for (const auto& c : cases) {
    set("HOME", c.home);
    set("XDG_DATA_HOME", c.xdg);
    set("TMPDIR", c.tmp);
    const PlatformRoots roots = platform_roots();
    std::vector<std::string> apps;
    for (const auto& folder : roots.application_folders) apps.push_back(folder.string());
    EXPECT_EQ(apps, c.apps);
    EXPECT_EQ(roots.data_home, c.data);
  }
  set("HOME", home ? home->c_str() : nullptr);
  set("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
  set("TMPDIR", tmp ? tmp->c_str() : nullptr);
}

}  // namespace
}  // namespace tallowen::files
