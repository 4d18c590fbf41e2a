#include "application/document_output/delivery.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::document_output {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&record_delivery>("document_delivery_record", Mode::Async, {"input"});
}

}  // namespace tallowen::document_output
