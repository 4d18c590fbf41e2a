/*
 * Registers the preview calculation as a synchronous command: it asks for no application state,
 * reads its one argument from `input` and answers on the caller's thread.
 */
#include "commands/invoice_commands.hpp"

#include "domain/invoice/calculator.hpp"

namespace tallowen::cmd {

namespace {

Result<invoice::DocumentCalculation> invoice_calculate_preview(invoice::CalculateInvoiceInput input) {
  return invoice::calculate_document(std::move(input));
}

}  // namespace

void register_invoice_commands(CommandTable& table) {
  table.add<&invoice_calculate_preview>("invoice_calculate_preview", Mode::Sync,
                                        std::array<std::string_view, 1>{"input"});
}

}  // namespace tallowen::cmd
