#pragma once
// Starting other programs: an argument vector, never a shell.

#include <expected>
#include <string>
#include <vector>

namespace tallowen::shell {

// Starts the program (looked up in PATH) with the arguments and reaps it when
// it ends; its standard output goes to standard error, so that nothing but
// the program's own lines reach standard output.
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

// Opens a file or address with the desktop's default application (xdg-open).
std::expected<void, std::string> open_with_default_application(const std::string& target);

}  // namespace tallowen::shell
