#include "commands/command_list.hpp"

#include "commands/company_commands.hpp"
#include "commands/invoice_commands.hpp"
#include "commands/system_commands.hpp"
#include "commands/update_commands.hpp"

namespace tallowen::cmd {

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_system_commands(t);
    register_update_commands(t);
    register_company_commands(t);
    register_invoice_commands(t);
    return t;
  }();
  return table;
}

}  // namespace tallowen::cmd
