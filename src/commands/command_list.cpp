/*
 * Builds the program's command table from one list of module names, expanded twice: first to
 * declare each module's register_commands, then to call it. A module left out of the list adds
 * nothing here, and the list's order is the order of registration.
 */
#include "commands/command_list.hpp"

// Every module registers its own commands from the commands.cpp in its folder;
// this list names each module once.
#define TALLOWEN_MODULES(X) \
  X(system_info)            \
  X(updates)                \
  X(bootstrap)              \
  X(companies)              \
  X(preferences)            \
  X(sales_documents)        \
  X(customers)              \
  X(contact_groups)         \
  X(catalog)                \
  X(invoice_templates)      \
  X(document_output)        \
  X(payments)               \
  X(credit_notes)           \
  X(projects)               \
  X(operations)             \
  X(security)               \
  X(recurring)              \
  X(reminders)              \
  X(notifications)          \
  X(backups)                \
  X(csv_transfer)           \
  X(expenses)               \
  X(attachments)            \
  X(integrations)           \
  X(product_sync)           \
  X(contact_sync)

namespace tallowen {
// Each listed name must be a namespace directly inside tallowen that defines register_commands; a
// name without that definition fails at link time.
#define TALLOWEN_DECLARE_MODULE(name) \
  namespace name {                    \
  void register_commands(cmd::CommandTable& table);  \
  }
TALLOWEN_MODULES(TALLOWEN_DECLARE_MODULE)
#undef TALLOWEN_DECLARE_MODULE
}  // namespace tallowen

namespace tallowen::cmd {

const CommandTable& command_table() {
  // Built on the first call and const afterwards; the language makes concurrent first calls wait
  // for the one initialisation, so callers share the same table.
  static const CommandTable table = [] {
    CommandTable t;
#define TALLOWEN_REGISTER_MODULE(name) ::tallowen::name::register_commands(t);
    TALLOWEN_MODULES(TALLOWEN_REGISTER_MODULE)
#undef TALLOWEN_REGISTER_MODULE
    return t;
  }();
  return table;
}

}  // namespace tallowen::cmd
