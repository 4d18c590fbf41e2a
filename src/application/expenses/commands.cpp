#include "application/expenses/expense_lookups.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::expenses {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&expense_vendor_save>("expense_vendor_save", Mode::Async, {"input"});
  table.add<&expense_category_save>("expense_category_save", Mode::Async, {"input"});
  table.add<&expense_lookups>("expense_lookups", Mode::Async, {"companyId"});
}

}  // namespace tallowen::expenses
