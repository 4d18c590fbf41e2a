#pragma once
// The maker's companion applications on this computer: their table, the
// test whether one is installed, and the maker's shared exchange folder.
//
// Where applications are installed and where shared data lives come from the
// platform roots: read from the environment on every call (HOME, XDG_DATA_HOME,
// TMPDIR), unless a test put its own in place with ScopedPlatformRoots.
// Nothing here is cached, created or written. Any thread.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tallowen::files {

struct CompanionApp {
  std::string_view id;               // "crateholm"
  std::string_view display_name;     // "Crateholm"
  std::string_view executable_name;  // "crateholm.exe"
};

// The six applications of the maker, Tallowen's own row ("tallowen") first.
std::span<const CompanionApp> companion_apps();

// The row of that identifier (exact bytes), or nullptr.
const CompanionApp* find_companion_app(std::string_view id);

struct PlatformRoots {
  // Folders that hold application bundles, searched in order.
  std::vector<std::filesystem::path> application_folders;
  // The folder that holds the users' shared application data; the maker's
  // folder lies in it.
  std::filesystem::path data_home;
};

// The roots of this computer: applications in /Applications, then in
// $HOME/Applications when HOME is set; shared data in $XDG_DATA_HOME (when
// absolute), else $HOME/.local/share, else the temporary folder ($TMPDIR,
// else /tmp). A test's roots while a ScopedPlatformRoots lives.
PlatformRoots platform_roots();

// Puts test roots in place for the process while it lives.
class ScopedPlatformRoots {
 public:
  explicit ScopedPlatformRoots(PlatformRoots roots);
  ~ScopedPlatformRoots();
  ScopedPlatformRoots(const ScopedPlatformRoots&) = delete;
  ScopedPlatformRoots& operator=(const ScopedPlatformRoots&) = delete;

 private:
  std::optional<PlatformRoots> previous_;
};

// True when the application of that identifier is installed: its executable
// <display name>.app/Contents/MacOS/<executable name less ".exe"> is a
// regular file (links followed) in one of the application folders. An
// identifier outside the table is false without looking; any error is false.
bool companion_app_installed(std::string_view id);

// The maker's folder shared by all exchanges: <data home>/Quenmark.
std::filesystem::path maker_folder();

}  // namespace tallowen::files
