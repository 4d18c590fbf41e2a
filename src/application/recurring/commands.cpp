/*
 * Enters the recurring-invoice use cases in the command table under their text names, all in Async
 * mode.
 */
#include "application/recurring/recurring.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::recurring {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&recurring_profile_save>("recurring_profile_save", Mode::Async, {"input"});
  table.add<&recurring_profile_list>("recurring_profile_list", Mode::Async, {"companyId", "archived"});
  table.add<&recurring_profile_archive>("recurring_profile_archive", Mode::Async, {"input"});
  table.add<&recurring_profile_restore>("recurring_profile_restore", Mode::Async, {"input"});
  // Argument names follow the function's parameter order after the pool; both are text, so
  // swapping them would still compile.
  table.add<&recurring_evaluate>("recurring_evaluate", Mode::Async, {"companyId", "throughDate"});
  table.add<&recurring_run_list>("recurring_run_list", Mode::Async, {"companyId"});
}

}  // namespace tallowen::recurring
