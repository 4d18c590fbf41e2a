#pragma once

#include "commands/dispatcher.hpp"

namespace tallowen::cmd {

// Companies, their profiles and number sequences, preferences, the active
// company and the start-up payload.
void register_company_commands(CommandTable& table);

}  // namespace tallowen::cmd
