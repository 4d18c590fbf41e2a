/*
 * Adds the expense, vendor and category commands to the table, each name tied to its handler and
 * argument keys.
 */
#include "application/expenses/expense_lookups.hpp"
#include "application/expenses/expenses.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::expenses {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&expense_vendor_save>("expense_vendor_save", Mode::Async, {"input"});
  table.add<&expense_category_save>("expense_category_save", Mode::Async, {"input"});
  table.add<&expense_lookups>("expense_lookups", Mode::Async, {"companyId"});
  table.add<&expense_save>("expense_save", Mode::Async, {"input"});
  // The keys leave out the pool: expense_list takes a pool and an input but names only the input.
  table.add<&expense_list>("expense_list", Mode::Async, {"input"});
  table.add<&expense_archive>("expense_archive", Mode::Async, {"companyId", "expenseId", "revision"});
}

}  // namespace tallowen::expenses
