#include "infrastructure/system_opener.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace tallowen::platform {
namespace {

using namespace std::chrono_literals;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SpawnDetached, PassesArgumentsVerbatimWithoutAShell) {
  testing::TempDir dir;
  const std::string odd = "a; touch pwned $(id) `id` & 'q' \"d\" * ?.txt";
  const auto target = dir.path() / odd;
  auto pid = spawn_detached({"touch", target.string()});
  ASSERT_TRUE(pid) << pid.error().diagnostic();
  for (int i = 0; i < 400 && !std::filesystem::exists(target); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(std::filesystem::exists(target));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(SpawnDetached, ChildGetsNullOutputAndNoInheritedDescriptors) {
  testing::TempDir dir;
  // A descriptor of ours without close-on-exec.
  const int leaky = ::open(dir.file("held").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(leaky, 0);
  // A child that lives until the test ends it, so that its descriptors can
  // be read however slowly this test runs.
  auto pid = spawn_detached({"sleep", "infinity"});
  ::close(leaky);
  ASSERT_TRUE(pid) << pid.error().diagnostic();
  struct EndChild {
    pid_t pid;
    ~EndChild() { ::kill(pid, SIGKILL); }  // reaped in the background
  } end_child{*pid};
  const auto proc = std::filesystem::path("/proc") / std::to_string(*pid);
  // The start returns once the child has begun running the new program
  // (posix_spawn reports a failed exec); its name follows a moment later.
  // Nothing here depends on how long that takes: the child never ends.
  for (int i = 0; i < 10'000 && read_file(proc / "comm") != "sleep\n"; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(read_file(proc / "comm"), "sleep\n");
  // Right after the exec the dynamic loader and the locale set-up still hold
  // files of their own for a moment; an inherited descriptor never goes away.
  const std::set<std::string> standard{"0", "1", "2"};
  std::set<std::string> names;
  for (int i = 0; i < 5'000; ++i) {
    names.clear();
    for (const auto& e : std::filesystem::directory_iterator(proc / "fd")) names.insert(e.path().filename().string());
    if (names == standard) break;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(names, standard);
  EXPECT_EQ(std::filesystem::read_symlink(proc / "fd" / "0"), "/dev/null");
  EXPECT_EQ(std::filesystem::read_symlink(proc / "fd" / "1"), "/dev/null");
}

TEST(SpawnDetached, ReturnsAtOnceAndReapsTheChild) {
  // The child would run far longer than any start takes: the call has
  // returned while it still runs, so it did not wait for it.
  auto pid = spawn_detached({"sleep", "60"});
  ASSERT_TRUE(pid);
  const auto proc = std::filesystem::path("/proc") / std::to_string(*pid);
  EXPECT_TRUE(std::filesystem::exists(proc));
  ::kill(*pid, SIGTERM);
  // Once it has ended it is reaped in the background: no zombie remains.
  bool gone = false;
  for (int i = 0; i < 6'000 && !gone; ++i) {
    gone = !std::filesystem::exists(proc);
    if (!gone) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(gone);
}

TEST(SpawnDetached, AMissingProgramIsAnError) {
  auto pid = spawn_detached({"tallowen-no-such-program-here", "x"});
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error().code(), "file");
  EXPECT_FALSE(spawn_detached({}));
}

TEST(UrlOpener, TheShellCanReplaceTheOpener) {
  std::vector<std::string> opened;
  set_url_opener([&](const std::string& url) -> Status {
    opened.push_back(url);
    return {};
  });
  EXPECT_TRUE(open_url("https://tallowen.example/contact"));
  set_url_opener([&](const std::string&) -> Status { return fail(AppError::file("no browser")); });
  EXPECT_FALSE(open_url("https://tallowen.example/contact"));
  set_url_opener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"https://tallowen.example/contact"});
}

}  // namespace
}  // namespace tallowen::platform
