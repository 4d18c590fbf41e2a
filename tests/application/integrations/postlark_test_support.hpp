#pragma once
// A private world for the e-mail bridge tests: application folders and a
// bridge folder in a temporary folder, and the Postlark stand-in (a test
// program, tests/standins) planted as Postlark with a scenario beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "application/integrations/postlark_bridge.hpp"
#include "infrastructure/files/companion_apps.hpp"
#include "support/build_paths.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::testing::integrations {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline fs::path standin_program() { return tallowen::testing::binary_dir() / "tallowen_postlark_standin"; }

class PostlarkWorld {
 public:
  PostlarkWorld()
      : roots_(files::PlatformRoots{{dir_.path() / "Applications", dir_.path() / "home" / "Applications"},
                                    dir_.path() / "data"}),
        bridge_(dir_.path() / "bridge") {}

  const fs::path& root() const { return dir_.path(); }
  fs::path bridge() const { return dir_.path() / "bridge"; }
  fs::path bundle(int folder = 0) const {
    return (folder == 0 ? dir_.path() / "Applications" : dir_.path() / "home" / "Applications") / "Postlark.app" /
           "Contents" / "MacOS";
  }
  // Plants the stand-in as <bundle>/<name> and answers its path.
  fs::path install(const std::string& name = "Postlark", int folder = 0) {
    fs::create_directories(bundle(folder));
    const fs::path program = bundle(folder) / name;
    fs::create_symlink(standin_program(), program);
    return program;
  }
  void scenario(const json& s, int folder = 0) { write_file(bundle(folder) / "scenario.json", s.dump()); }
  // The last request of an action the stand-in received ("" when none).
  std::string last_request(const std::string& action, int folder = 0) const {
    const fs::path path = bundle(folder) / ("last-" + action + ".json");
    return fs::exists(path) ? read_file(path) : std::string();
  }
  std::string last_files(const std::string& action, int folder = 0) const {
    return read_file(bundle(folder) / ("last-" + action + "-files.txt"));
  }

 private:
  TempDir dir_;
  files::ScopedPlatformRoots roots_;
  tallowen::integrations::ScopedBridgeDir bridge_;
};

inline json two_accounts() {
  return json::array({{{"id", 1}, {"name", "Sales"}, {"fromEmail", "sales@shop.test"}},
                      {{"id", 2}, {"name", "Billing"}, {"fromEmail", "billing@shop.test"}}});
}

}  // namespace tallowen::testing::integrations
