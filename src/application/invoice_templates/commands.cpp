/*
 * Maps three command names to the invoice template use cases, all in Async mode, and names the
 * argument keys each one takes.
 */
#include "application/invoice_templates/invoice_templates.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::invoice_templates {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&list_invoice_templates>("invoice_template_list", Mode::Async, {"companyId", "documentType"});
  table.add<&save_invoice_template>("invoice_template_save", Mode::Async, {"input"});
  table.add<&archive_invoice_template>("invoice_template_archive", Mode::Async, {"input"});
}

}  // namespace tallowen::invoice_templates
