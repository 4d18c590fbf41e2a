/*
 * Registers the preferences update as an asynchronous command that takes one argument named input.
 */
#include "application/preferences/preferences.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::preferences {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&update_preferences>("preferences_update", Mode::Async, {"input"});
}

}  // namespace tallowen::preferences
