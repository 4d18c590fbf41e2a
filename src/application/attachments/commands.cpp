#include "application/attachments/attachments.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::attachments {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&attachment_add>("attachment_add", Mode::Async, {"input"});
  table.add<&attachment_export>("attachment_export", Mode::Async, {"companyId", "attachmentId"});
}

}  // namespace tallowen::attachments
