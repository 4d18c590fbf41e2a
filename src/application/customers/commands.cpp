/*
 * Binds the names of the contact and contact variable commands to their use cases in one command
 * table. A use case that writes goes in through the changing wrapper, while the two list commands
 * go in bare because they only read. Each entry also names the arguments the command takes.
 */
#include "application/customers/customers.hpp"
#include "application/financial_common/contact_change_hooks.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::customers {

namespace {
// The commands that change contacts run the contact-change hooks after their commit.
template <auto UseCase>
constexpr auto changing = &financial_common::AfterContactChange<UseCase>::run;
}  // namespace

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  // A use case that takes one input struct has the single argument name "input".
  table.add<changing<&create_customer>>("customer_create", Mode::Async, {"input"});
  table.add<changing<&update_customer>>("customer_update", Mode::Async, {"input"});
  table.add<&list_customers>("customer_list", Mode::Async, {"input"});
  // The names stand in the order of the use case's parameters after the pool: company first, then
  // customer. Both are strings, so swapping them would still compile.
  table.add<changing<&archive_customer>>("customer_archive", Mode::Async, {"companyId", "customerId"});
  table.add<changing<&restore_customer>>("customer_restore", Mode::Async, {"companyId", "customerId"});
  table.add<changing<&delete_customer>>("customer_delete", Mode::Async, {"companyId", "customerId"});
  table.add<changing<&delete_customers>>("customer_delete_many", Mode::Async, {"input"});
  table.add<changing<&bulk_update_customers>>("customer_bulk_update", Mode::Async, {"input"});
  table.add<&list_contact_variables>("contact_variable_list", Mode::Async, {"companyId", "includeArchived"});
  table.add<changing<&save_contact_variable>>("contact_variable_save", Mode::Async, {"input"});
  table.add<changing<&set_contact_variable_archived>>("contact_variable_set_archived", Mode::Async,
                                                      {"companyId", "variableId", "archived"});
  table.add<changing<&delete_contact_variable>>("contact_variable_delete", Mode::Async, {"companyId", "variableId"});
}

}  // namespace tallowen::customers
