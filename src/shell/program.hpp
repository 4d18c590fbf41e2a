#pragma once
// Program start: the set-up step, the loopback server, and the page shown
// in the native window, in the default browser, or not at all.

#include <optional>
#include <string>

#include "shell/asset_store.hpp"

namespace tallowen::shell {

enum class ShowMode {
  Default,   // the native window when built with it and a display exists, else Browser
  Browser,   // the default browser, through a private redirect file
  Headless,  // serve only
};

struct ProgramOptions {
  ShowMode mode = ShowMode::Default;
  std::optional<std::string> data_dir;
  int port = 0;
};

// Runs until the window closes or the process is asked to stop (SIGINT,
// SIGTERM). Every start-up failure ends the process at once with its message
// on standard error.
int run_program(ProgramOptions options, const AssetStore& assets, int& argc, char**& argv);

// The XDG cache home's com.tallowen.app ($APPCACHE).
std::string app_cache_folder();

}  // namespace tallowen::shell
