/*
 * Enters the five attachment commands into the command table, all in Mode::Async. The listed names
 * cover the parameters after the pool and the data folder, and must stay in the order in which
 * each function takes them.
 */
#include "application/attachments/attachments.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::attachments {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&attachment_add>("attachment_add", Mode::Async, {"input"});
  table.add<&attachment_export>("attachment_export", Mode::Async, {"companyId", "attachmentId"});
  table.add<&attachment_missing_list>("attachment_missing_list", Mode::Async,
                                      {"companyId", "entityType", "entityId"});
  table.add<&attachment_remove>("attachment_remove", Mode::Async, {"companyId", "attachmentId"});
  table.add<&attachment_replace>("attachment_replace", Mode::Async, {"input"});
}

}  // namespace tallowen::attachments
