/*
 * Binds six command names to the company use cases in the dispatcher's table, all of them
 * asynchronous.
 */
#include "application/companies/companies.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::companies {

// The listed argument names stand for the parameters after the pool: either one input record or a
// bare company id.
void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&create_company>("company_create", Mode::Async, {"input"});
  table.add<&load_company_profile>("company_profile_get", Mode::Async, {"companyId"});
  table.add<&update_company_profile>("company_profile_update", Mode::Async, {"input"});
  table.add<&list_number_sequences>("company_number_sequences_list", Mode::Async, {"companyId"});
  table.add<&update_number_sequence>("company_number_sequence_update", Mode::Async, {"input"});
  table.add<&set_active_company>("company_set_active", Mode::Async, {"companyId"});
}

}  // namespace tallowen::companies
