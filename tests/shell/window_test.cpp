#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/child_process.hpp"
#include "support/build_paths.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::shell {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::TempDir;

#ifdef TALLOWEN_HAS_WEBKIT
constexpr bool built_with_window = true;
#else
constexpr bool built_with_window = false;
#endif

// A virtual X display for the test's own use.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    for (int n = 90 + ::getpid() % 100; n < 400; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (fs::exists(socket) || fs::exists(lock)) continue;
      server_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{":" + std::to_string(n), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
          std::map<std::string, std::string>{}, "/usr/bin/Xvfb");
      for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (fs::exists(socket)) {
        name_ = ":" + std::to_string(n);
        return;
      }
      server_.reset();
    }
  }
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};

TEST(ShellWindow, OpensSignsInAndLoadsThePageUnderAVirtualDisplay) {
  if (!built_with_window) GTEST_SKIP() << "built without WebKitGTK";
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";

  TempDir tmp;
  const auto runtime = tmp.path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ChildProcess program({"--data-dir", (tmp.path() / "data").string()},
                       {{"DISPLAY", display.name()},
                        {"WAYLAND_DISPLAY", ""},
                        {"XDG_RUNTIME_DIR", runtime.string()},
                        {"XDG_DATA_HOME", (tmp.path() / "share").string()},
                        {"XDG_CACHE_HOME", (tmp.path() / "cache").string()},
                        // GTK, fontconfig and D-Bus keep allocations until the
                        // process ends; the leak check of sanitizer builds
                        // would report them as the program's.
                        {"ASAN_OPTIONS", "detect_leaks=0"}},
                       (tallowen::testing::binary_dir() / "tallowen_fixture_program").string());
  auto line = program.read_line();
  ASSERT_TRUE(line) << program.stderr_text();
  auto ready = testing::parse_ready_line(*line);
  ASSERT_TRUE(ready) << *line;

  // The window signs in, is sent on to "/", and runs the page's script
  // (which sets the title), all under the page's security policy.
  const std::string loaded = "Tallowen window: loaded / (";
  const std::string ran = "Tallowen window: title Tallowen test page ready\n";
  for (int i = 0; i < 1200; ++i) {
    const auto& err = program.stderr_text();
    if (err.find(loaded) != std::string::npos && err.find(ran) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(program.stderr_text().find(loaded), std::string::npos) << program.stderr_text();
  EXPECT_NE(program.stderr_text().find(ran), std::string::npos) << program.stderr_text();

  // The window's libraries came in with the window, from its module.
  const auto window_libraries = testing::mapped_window_libraries(program.pid());
  auto mapped = [&](const std::string& name) {
    return std::ranges::any_of(window_libraries, [&](const std::string& f) { return f.ends_with("/" + name); });
  };
  EXPECT_TRUE(mapped("tallowen-window.so")) << ::testing::PrintToString(window_libraries);
  EXPECT_TRUE(std::ranges::any_of(window_libraries, [](const std::string& f) { return f.find("/libwebkit2gtk") != std::string::npos; }));

  // The token was spent by the window.
  httplib::Client c("127.0.0.1", ready->port);
  auto again = c.Get(ready->path_and_query);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 403);
  // It never shows up in what the program writes.
  EXPECT_EQ(program.stderr_text().find(ready->path_and_query.substr(8)), std::string::npos);

  program.stop();
  EXPECT_EQ(program.wait_exit(), std::optional<int>(0)) << program.stderr_text().substr(0, 4000);
}

TEST(ShellWindow, AMissingOrForeignModuleEndsTheProgramWithAMessageNamingIt) {
  if (!built_with_window) GTEST_SKIP() << "built without WebKitGTK";
  // The program, alone in a folder of its own: the module is looked for
  // beside it, and only there. The working folder and the library path
  // both hold the real module, and neither is used.
  const fs::path built = tallowen::testing::binary_dir();
  ASSERT_TRUE(fs::exists(built / "tallowen-window.so"));
  struct Case {
    std::string name;
    std::string module_text;  // written as the module; none: no module file
  };
  const std::vector<Case> cases{{"no module", ""}, {"not a shared library", "not a library\n"}};
  for (const auto& [name, module_text] : cases) {
    SCOPED_TRACE(name);
    TempDir tmp;
    const fs::path bin = tmp.path() / "bin";
    fs::create_directories(bin);
    std::error_code ec;
    fs::create_hard_link(built / "tallowen_fixture_program", bin / "tallowen", ec);
    if (ec) fs::copy_file(built / "tallowen_fixture_program", bin / "tallowen");
    if (!module_text.empty()) std::ofstream(bin / "tallowen-window.so") << module_text;

    ChildProcess program({"--data-dir", (tmp.path() / "data").string()},
                         {{"DISPLAY", ":7"},
                          {"WAYLAND_DISPLAY", ""},
                          {"LD_LIBRARY_PATH", built.string()},
                          {"XDG_DATA_HOME", (tmp.path() / "share").string()},
                          {"XDG_CACHE_HOME", (tmp.path() / "cache").string()}},
                         (bin / "tallowen").string(), built.string());
    EXPECT_EQ(program.wait_exit(), std::optional<int>(1));
    EXPECT_EQ(program.stdout_text(), "");  // no ready line: nothing was served
    const std::string err = program.stderr_text();
    EXPECT_NE(err.find("Tallowen could not open its window: the window module " + (bin / "tallowen-window.so").string() +
                       " could not be loaded: "),
              std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace tallowen::shell
