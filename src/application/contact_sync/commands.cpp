/*
 * Exposes contact sync to the command dispatcher and hooks its automatic pass to contact changes.
 */
#include <mutex>

#include "application/contact_sync/contact_sync.hpp"
#include "application/financial_common/contact_change_hooks.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::contact_sync {

namespace {

// Default arguments are not part of a function's type, so this wrapper hides the environment
// parameter, which the command's argument names do not cover.
Result<ContactSyncRunResult> run(db::Pool& pool, std::string_view company_id, bool automatic) {
  return run_contact_sync(pool, company_id, automatic);
}

}  // namespace

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  // All three on the runtime's workers: their file work may wait on a slow
  // exchange folder.
  table.add<&load_contact_sync_status>("contact_sync_status", Mode::Async, {"companyId"});
  table.add<&update_contact_sync>("contact_sync_update", Mode::Async, {"input"});
  table.add<&run>("contact_sync_run", Mode::Async, {"companyId", "automatic"});

  // Filling a further command table adds the commands there but does not register the hook again.
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    financial_common::register_contact_change_hook(
        [](db::Pool& pool, std::string_view company_id) { sync_contacts_after_change(pool, company_id); });
  });
}

}  // namespace tallowen::contact_sync
