#pragma once

#include "commands/dispatcher.hpp"

namespace tallowen::cmd {

// The table of every command the program serves.
const CommandTable& command_table();

}  // namespace tallowen::cmd
