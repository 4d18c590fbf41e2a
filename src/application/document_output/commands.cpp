/*
 * Enters the two document output commands in the dispatcher's table, each run in async mode with a
 * single argument named input.
 */
#include "application/document_output/delivery.hpp"
#include "application/document_output/document_pdf.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::document_output {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&record_delivery>("document_delivery_record", Mode::Async, {"input"});
  table.add<&document_pdf_generate>("document_pdf_generate", Mode::Async, {"input"});
}

}  // namespace tallowen::document_output
