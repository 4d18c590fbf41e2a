/*
 * Holds the fixed table of companion applications and looks for their executables under the
 * platform roots. The roots are worked out from the environment on each call, unless a scoped
 * override is in place. That override is one process-wide value behind a mutex, set and restored
 * by ScopedPlatformRoots and read by platform_roots, through which both the installed test and the
 * maker's folder get their paths.
 */
#include "infrastructure/files/companion_apps.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace tallowen::files {

namespace fs = std::filesystem;

namespace {

constexpr std::array<CompanionApp, 6> table{{
    {"tallowen", "Tallowen", "Tallowen.exe"},
    {"crateholm", "Crateholm", "crateholm.exe"},
    {"scoutfen", "Scoutfen", "Scoutfen.exe"},
    {"postlark", "Postlark", "Postlark.exe"},
    {"relaykite", "Relaykite", "Relaykite.exe"},
    {"chirpwell", "Chirpwell", "Chirpwell.exe"},
}};

std::mutex& roots_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the shared value, so callers hold roots_mutex for as long as they use it.
std::optional<PlatformRoots>& test_roots() {
  static std::optional<PlatformRoots> roots;
  return roots;
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::span<const CompanionApp> companion_apps() { return table; }

const CompanionApp* find_companion_app(std::string_view id) {
  for (const auto& app : table)
    if (app.id == id) return &app;
  return nullptr;
}

PlatformRoots platform_roots() {
  {
    std::lock_guard lock(roots_mutex());
    // The copy is made while the lock is held, so the caller's roots don't change if the override
    // ends.
    if (test_roots()) return *test_roots();
  }
  PlatformRoots roots;
  roots.application_folders.emplace_back("/Applications");
  const auto home = env_text("HOME");
  if (home) roots.application_folders.push_back(fs::path(*home) / "Applications");
  if (auto xdg = env_text("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) roots.data_home = *xdg;
  else if (home) roots.data_home = fs::path(*home) / ".local" / "share";
  else roots.data_home = env_text("TMPDIR").value_or("/tmp");
  return roots;
}

ScopedPlatformRoots::ScopedPlatformRoots(PlatformRoots roots) {
  std::lock_guard lock(roots_mutex());
  // Keeping the earlier value lets scopes nest, provided they end in the reverse order of their
  // start.
  previous_ = std::exchange(test_roots(), std::move(roots));
}

ScopedPlatformRoots::~ScopedPlatformRoots() {
  std::lock_guard lock(roots_mutex());
  test_roots() = std::move(previous_);
}

bool companion_app_installed(std::string_view id) {
  const CompanionApp* app = find_companion_app(id);
  if (app == nullptr) return false;
  std::string_view stem = app->executable_name;
  while (stem.ends_with(".exe")) stem.remove_suffix(4);
  // For "crateholm" this gives Crateholm.app/Contents/MacOS/crateholm: the bundle takes the
  // display name, the file inside it the executable name without its suffix.
  const fs::path relative =
      fs::path(std::string(app->display_name) + ".app") / "Contents" / "MacOS" / std::string(stem);
  for (const auto& folder : platform_roots().application_folders) {
    struct stat st {};
    // stat follows links, so a link to a regular file counts; a failed stat just moves on to the
    // next folder.
    if (::stat((folder / relative).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

fs::path maker_folder() { return platform_roots().data_home / "Quenmark"; }

}  // namespace tallowen::files
