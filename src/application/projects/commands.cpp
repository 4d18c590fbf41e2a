/*
 * Puts the module's project, task, time and invoice functions into the command table, each as an
 * async command under the function's own name.
 */
#include "application/projects/projects.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::projects {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  // The names in braces follow the function's parameters after the pool, so a changed parameter
  // order has to be changed here too: project_set_archived takes company, project, revision and
  // archived in just that order.
  table.add<&project_save>("project_save", Mode::Async, {"input"});
  table.add<&project_list>("project_list", Mode::Async, {"companyId", "archived"});
  table.add<&project_set_archived>("project_set_archived", Mode::Async,
                                   {"companyId", "projectId", "revision", "archived"});
  table.add<&project_task_save>("project_task_save", Mode::Async, {"input"});
  table.add<&project_task_list>("project_task_list", Mode::Async, {"companyId", "projectId"});
  table.add<&time_entry_add>("time_entry_add", Mode::Async, {"input"});
  table.add<&timer_start>("timer_start", Mode::Async, {"input"});
  table.add<&timer_stop>("timer_stop", Mode::Async, {"companyId", "entryId"});
  table.add<&project_invoice_create>("project_invoice_create", Mode::Async,
                                     {"companyId", "projectId", "issueDate", "dueDate"});
  table.add<&time_entry_list>("time_entry_list", Mode::Async, {"companyId", "projectId"});
}

}  // namespace tallowen::projects
