#pragma once
// Runs the built program as a child process and reads its output lines.
// Stopping it sends SIGTERM; a program that has not ended 20 seconds later
// fails the test (and is killed).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>
#include "support/build_paths.hpp"

extern char** environ;

namespace tallowen::testing {

inline std::string program_path() { return (binary_dir() / "tallowen").string(); }

class ChildProcess {
 public:
  // `env` entries replace or add to the test's own environment; an empty
  // value removes the variable. The child starts in `folder` when one is
  // given, else in the test's own working folder.
  ChildProcess(std::vector<std::string> args, std::map<std::string, std::string> env = {},
               std::string program = program_path(), std::string folder = {}) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> argv_store{program};
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      const auto eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
      if (v.empty()) merged.erase(k);
      else merged[k] = v;
    }
    std::vector<std::string> env_store;
    for (const auto& [k, v] : merged) env_store.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    program_ = program;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~ChildProcess() {
    stop();
    ::close(out_);
    ::close(err_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard output, or nothing on time-out or end. The
  // default bound only keeps a broken start from hanging the run: a
  // sanitizer build on a busy machine can take a minute to start.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(300)) {
    return line_from(out_, out_buffer_, timeout);
  }

  // Waits for the process to end by itself; its exit status.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(300)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (exited()) return exit_code_;
      drain();
      ::usleep(20000);
    }
    return std::nullopt;
  }

  // Everything written to standard error so far.
  const std::string& stderr_text() {
    drain();
    return err_buffer_;
  }
  const std::string& stdout_text() {
    drain();
    return out_buffer_;
  }

  void stop(int signal = SIGTERM) {
    if (pid_ <= 0 || exited()) return;
    ::kill(pid_, signal);
    if (!wait_exit(std::chrono::seconds(20))) {
      ADD_FAILURE() << program_ << " did not end within 20 s of signal " << signal;
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  // Sends the signal and returns at once.
  void signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  pid_t pid() const { return pid_; }

 private:
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      drain();
      return true;
    }
    return false;
  }
  void drain() {
    char buf[4096];
    for (int fd : {out_, err_}) {
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        (fd == out_ ? out_buffer_ : err_buffer_).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  std::optional<std::string> line_from(int fd, std::string& buffer, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto nl = buffer.find('\n', consumed_); nl != std::string::npos) {
        std::string line = buffer.substr(consumed_, nl - consumed_);
        consumed_ = nl + 1;
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 200))) > 0) {
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        buffer.append(buf, static_cast<std::size_t>(n));
      }
      drain_err();
    }
  }
  void drain_err() {
    char buf[4096];
    pollfd p{err_, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(err_, buf, sizeof buf);
      if (n <= 0) break;
      err_buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  std::string program_;
  int out_ = -1, err_ = -1;
  int exit_code_ = -1;
  std::string out_buffer_, err_buffer_;
  std::size_t consumed_ = 0;
};

// The files a running process has mapped (from /proc/PID/maps).
inline std::set<std::string> mapped_files(pid_t pid) {
  std::set<std::string> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(in, line)) {
    if (const auto slash = line.find('/'); slash != std::string::npos) out.insert(line.substr(slash));
  }
  return out;
}

// Those of them that belong to the native window: its module, GTK, GDK,
// WebKitGTK and its script engine.
inline std::vector<std::string> mapped_window_libraries(pid_t pid) {
  std::vector<std::string> out;
  for (const auto& file : mapped_files(pid)) {
    const std::string name = file.substr(file.rfind('/') + 1);
    for (const char* prefix : {"tallowen-window", "libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"}) {
      if (name.starts_with(prefix)) out.push_back(file);
    }
  }
  return out;
}

// "Tallowen is ready at http://127.0.0.1:PORT/?token=TOKEN" -> its parts.
struct ReadyLine {
  int port = 0;
  std::string path_and_query;  // "/?token=..."
};

inline std::optional<ReadyLine> parse_ready_line(const std::string& line) {
  const std::string prefix = "Tallowen is ready at http://127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  const auto slash = line.find('/', prefix.size());
  if (slash == std::string::npos) return std::nullopt;
  ReadyLine r;
  r.port = std::stoi(line.substr(prefix.size(), slash - prefix.size()));
  r.path_and_query = line.substr(slash);
  if (r.path_and_query.rfind("/?token=", 0) != 0) return std::nullopt;
  return r;
}

}  // namespace tallowen::testing
