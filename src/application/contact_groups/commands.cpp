/*
 * Registers the contact group functions under their command names, each in async mode and with the
 * name of the argument it takes.
 */
#include "application/contact_groups/contact_groups.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::contact_groups {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&list_contact_groups>("contact_group_list", Mode::Async, {"companyId"});
  table.add<&save_contact_group>("contact_group_save", Mode::Async, {"input"});
  table.add<&delete_contact_group>("contact_group_delete", Mode::Async, {"input"});
}

}  // namespace tallowen::contact_groups
