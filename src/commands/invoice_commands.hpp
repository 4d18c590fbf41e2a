#pragma once

#include "commands/dispatcher.hpp"

namespace tallowen::cmd {

// Quotes and invoices, and the calculation preview of the document editor.
void register_invoice_commands(CommandTable& table);

}  // namespace tallowen::cmd
