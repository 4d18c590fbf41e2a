#include "commands/dispatcher.hpp"
#include "domain/invoice/calculator.hpp"

namespace tallowen::sales_documents {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&invoice::calculate_document>("invoice_calculate_preview", Mode::Sync, {"input"});
}

}  // namespace tallowen::sales_documents
