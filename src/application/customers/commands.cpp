#include "application/customers/customers.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::customers {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&create_customer>("customer_create", Mode::Async, {"input"});
  table.add<&update_customer>("customer_update", Mode::Async, {"input"});
  table.add<&list_customers>("customer_list", Mode::Async, {"input"});
  table.add<&archive_customer>("customer_archive", Mode::Async, {"companyId", "customerId"});
  table.add<&restore_customer>("customer_restore", Mode::Async, {"companyId", "customerId"});
  table.add<&delete_customer>("customer_delete", Mode::Async, {"companyId", "customerId"});
  table.add<&delete_customers>("customer_delete_many", Mode::Async, {"input"});
  table.add<&bulk_update_customers>("customer_bulk_update", Mode::Async, {"input"});
  table.add<&list_contact_variables>("contact_variable_list", Mode::Async, {"companyId", "includeArchived"});
  table.add<&save_contact_variable>("contact_variable_save", Mode::Async, {"input"});
  table.add<&set_contact_variable_archived>("contact_variable_set_archived", Mode::Async,
                                            {"companyId", "variableId", "archived"});
  table.add<&delete_contact_variable>("contact_variable_delete", Mode::Async, {"companyId", "variableId"});
}

}  // namespace tallowen::customers
