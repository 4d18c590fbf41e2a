/*
 * Fills the caller's command table, binding each catalogue handler to a command name, a mode and
 * its argument names.
 */
#include "application/catalog/catalog.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::catalog {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&get_catalog>("catalog_get", Mode::Async, {"companyId"});
  table.add<&save_unit>("unit_save", Mode::Async, {"input"});
  table.add<&save_category>("category_save", Mode::Async, {"input"});
  table.add<&save_tax>("tax_save", Mode::Async, {"input"});
  table.add<&clear_default_tax>("tax_clear_default", Mode::Async, {"companyId"});
  table.add<&delete_catalog_entry>("catalog_delete", Mode::Async, {"companyId", "kind", "id"});
  table.add<&save_item>("item_save", Mode::Async, {"input"});
  table.add<&list_items>("item_list", Mode::Async, {"input"});
  // The names follow the handler's parameter order after the pool; both parameters are string
  // views, so the compiler cannot catch a swap.
  table.add<&archive_item>("item_archive", Mode::Async, {"companyId", "itemId"});
  table.add<&restore_item>("item_restore", Mode::Async, {"companyId", "itemId"});
  // Sets deleted_at and keeps the row, so a second call answers not found.
  table.add<&delete_item>("item_delete", Mode::Async, {"companyId", "itemId"});
}

}  // namespace tallowen::catalog
