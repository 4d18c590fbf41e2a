/*
 * Starts programs detached from this process and opens web addresses through a replaceable
 * function. open_url calls the installed opener or falls back to xdg_open_url, which goes through
 * spawn_detached. keep_created_files_private stores the earlier file-creation mask, which
 * spawn_detached later tries to give back to the children.
 */
#include "infrastructure/system_opener.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace tallowen::platform {

namespace {

std::mutex opener_mutex;
UrlOpener current_opener;

// The file-creation mask that started programs get; -1 while the process
// keeps its own.
std::atomic<int> child_mask{-1};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool ok = true;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    ok = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
#endif
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // Blocked and ignored signals survive exec, so the child is given an empty mask and the
    // default SIGPIPE action.
    ok = ok && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
         posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
         posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) == 0;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

Result<pid_t> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return fail(AppError::file("no program to start"));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  SpawnSetup setup;
  if (!setup.ok) return fail(AppError::file("the program start could not be prepared"));
  pid_t pid = 0;
  int rc = 0;
  if (const int mask = child_mask.load(); mask < 0) {
    rc = posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
  } else {
    // The child inherits the mask of the thread that starts it: a thread
    // whose file-system attributes (the mask among them) are its own.
    std::thread([&] {
      // Only with a private copy may the mask change; otherwise umask would act on the whole
      // process. join() makes rc and pid ready to read.
      if (::unshare(CLONE_FS) == 0) ::umask(static_cast<mode_t>(mask));
      rc = posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
    }).join();
  }
  // posix_spawnp returns the error number itself rather than setting errno.
  if (rc != 0) return fail(AppError::file("could not start " + argv[0] + ": " + std::strerror(rc)));
  // Collects the exit status so that the child does not stay a zombie; an interrupting signal
  // merely restarts the wait.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

void keep_created_files_private() {
  const mode_t before = ::umask(077);
  // With an earlier mask of 022, new files here lose all group and other rights, while children
  // can get 022 back. A second call would store 077 instead.
  child_mask = static_cast<int>(before);
}

Status xdg_open_url(const std::string& url) {
  TRY(spawn_detached({"xdg-open", url}));
  return {};
}

void set_url_opener(UrlOpener opener) {
  std::lock_guard guard(opener_mutex);
  current_opener = std::move(opener);
}

Status open_url(const std::string& url) {
  UrlOpener opener;
  {
    std::lock_guard guard(opener_mutex);
    // Copied so that the opener runs without the lock and may itself call set_url_opener.
    opener = current_opener;
  }
  return opener ? opener(url) : xdg_open_url(url);
}

}  // namespace tallowen::platform
