#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
}  // namespace tallowen::shell
