#include "commands/command_list.hpp"

#include "commands/system_commands.hpp"

namespace tallowen::cmd {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_system_commands(t);
    return t;
  }();
  return table;
}

}  // namespace tallowen::cmd
