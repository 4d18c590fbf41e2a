#pragma once
// Opening files with the desktop's default application.

#include <expected>
#include <string>

namespace tallowen::shell {

// Starts xdg-open with the target as its one argument (never through a
// shell, as platform::spawn_detached starts programs); the error text when
// it cannot be started. Does not wait for it.
std::expected<void, std::string> open_with_default_application(const std::string& target);

}  // namespace tallowen::shell
