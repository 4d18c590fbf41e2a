/*
 * Turns the result of a detached launch into success or plain error text.
 */
#include "shell/process.hpp"

#include "infrastructure/system_opener.hpp"

namespace tallowen::shell {

std::expected<void, std::string> open_with_default_application(const std::string& target) {
  auto started = platform::spawn_detached({"xdg-open", target});
  // Success means only that xdg-open started, not that the target opened.
  if (!started) return std::unexpected(started.error().diagnostic());
  return {};
}

}  // namespace tallowen::shell
