/*
 * Binds the company, numbering, preference and start-up commands to the use cases behind them.
 * Each handler takes what it needs from the shared AppState, passes the argument on and returns
 * the use case's Result unchanged, so no business rule is decided here. The registration at the
 * end ties each handler to its public name and argument key.
 */
#include "commands/company_commands.hpp"

#include "application/bootstrap/maintenance.hpp"
#include "application/companies/companies.hpp"
#include "application/preferences/preferences.hpp"

namespace tallowen::cmd {

namespace {

using bootstrap::BootstrapPayload;
using companies::CompanyProfile;
using companies::NumberSequenceRecord;

// The one handler here that needs the data folder as well as the database pool.
Result<BootstrapPayload> bootstrap_get(AppState& state) { return bootstrap::bootstrap_get(*state.pool, state.data_dir); }

// Answers with the whole bootstrap payload, as company_set_active and preferences_update do,
// rather than with the changed record alone.
Result<BootstrapPayload> company_create(AppState& state, companies::CreateCompanyInput input) {
  return companies::create_company(*state.pool, std::move(input));
}

Result<CompanyProfile> company_profile_get(AppState& state, std::string company_id) {
  return companies::load_company_profile(*state.pool, company_id);
}

Result<CompanyProfile> company_profile_update(AppState& state, companies::UpdateCompanyProfileInput input) {
  return companies::update_company_profile(*state.pool, std::move(input));
}

Result<std::vector<NumberSequenceRecord>> company_number_sequences_list(AppState& state, std::string company_id) {
  return companies::list_number_sequences(*state.pool, company_id);
}

Result<NumberSequenceRecord> company_number_sequence_update(AppState& state,
                                                            companies::UpdateNumberSequenceInput input) {
  return companies::update_number_sequence(*state.pool, std::move(input));
}

Result<BootstrapPayload> company_set_active(AppState& state, std::string company_id) {
  return companies::set_active_company(*state.pool, company_id);
}

Result<BootstrapPayload> preferences_update(AppState& state, preferences::UpdatePreferencesInput input) {
  return preferences::update_preferences(*state.pool, input);
}

using Keys1 = std::array<std::string_view, 1>;

}  // namespace

void register_company_commands(CommandTable& table) {
  // No keys, since the state is its only parameter and does not come from the page.
  table.add<&bootstrap_get>("bootstrap_get", Mode::Async);
  // Keys pair by position with the parameters after the state. The page's contract is written from
  // these names and keys, so changing a string here changes what the page must send, even if the
  // C++ function keeps its name.
  table.add<&company_create>("company_create", Mode::Async, Keys1{"input"});
  table.add<&company_profile_get>("company_profile_get", Mode::Async, Keys1{"companyId"});
  table.add<&company_profile_update>("company_profile_update", Mode::Async, Keys1{"input"});
  table.add<&company_number_sequences_list>("company_number_sequences_list", Mode::Async, Keys1{"companyId"});
  table.add<&company_number_sequence_update>("company_number_sequence_update", Mode::Async, Keys1{"input"});
  table.add<&company_set_active>("company_set_active", Mode::Async, Keys1{"companyId"});
  table.add<&preferences_update>("preferences_update", Mode::Async, Keys1{"input"});
}

}  // namespace tallowen::cmd
