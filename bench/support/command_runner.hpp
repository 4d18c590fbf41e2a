#pragma once
// What command benchmarks share: a data folder of their own, removed at the
// end, and a call of a command by name through the dispatcher that stops the
// run when the command does not succeed.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "commands/dispatcher.hpp"

namespace tallowen::bench {

struct BenchFolder {
  std::filesystem::path path;
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowen-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
};

// The command's JSON answer; a failure is printed and aborts the run.
inline std::string call(cmd::Dispatcher& d, const std::string& name, const std::string& args) {
  std::promise<cmd::CommandAnswer> done;
  auto future = done.get_future();
  d.invoke_text(name, args, [&](cmd::CommandAnswer a) { done.set_value(std::move(a)); });
  cmd::CommandAnswer answer = future.get();
  if (answer.kind != cmd::CommandAnswer::Kind::Success) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(), answer.body.c_str());
    std::abort();
  }
  return answer.body;
}

}  // namespace tallowen::bench
