/*
 * Builds a camelCase copy in one pass: app_version becomes appVersion, and leading underscores are
 * dropped without raising the letter after them.
 */
#include "commands/json_output.hpp"

namespace tallowen::cmd {

std::string camel_case(std::string_view snake) {
  std::string out;
  out.reserve(snake.size());
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = !out.empty();
      continue;
    }
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace tallowen::cmd
