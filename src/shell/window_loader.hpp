#pragma once
// Finds and opens the window module. It is looked for only in the folder of
// the program file that runs (/proc/self/exe), never in a place named by the
// environment or in the working folder. Once opened it stays loaded until
// the process ends (GTK cannot be unloaded).

#include <expected>
#include <filesystem>
#include <string>

#include "shell/window_module.hpp"

namespace tallowen::shell {

// The module's path beside the running program.
std::expected<std::filesystem::path, std::string> window_module_path();

// Opens the module at `path` and checks that it was built with this
// program's version and interface. A failure is a message naming the file.
std::expected<const WindowModule*, std::string> load_window_module(const std::filesystem::path& path);

// Both of the above.
std::expected<const WindowModule*, std::string> load_window_module();

}  // namespace tallowen::shell
