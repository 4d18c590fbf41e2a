/*
 * Puts the product workspace call in the command table, run asynchronously with one argument,
 * input.
 */
#include "application/product_sync/workspace.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::product_sync {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&product_workspace>("product_workspace", Mode::Async, {"input"});
}

}  // namespace tallowen::product_sync
