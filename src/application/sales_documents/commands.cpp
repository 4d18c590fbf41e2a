#include "application/sales_documents/document_record.hpp"
#include "application/sales_documents/draft_saving.hpp"
#include "application/sales_documents/group_batches.hpp"
#include "commands/dispatcher.hpp"
#include "domain/invoice/calculator.hpp"

namespace tallowen::sales_documents {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  table.add<&invoice::calculate_document>("invoice_calculate_preview", Mode::Sync, {"input"});
  table.add<&get_document>("document_get", Mode::Async, {"kind", "companyId", "documentId"});
  table.add<&document_save_draft>("document_save_draft", Mode::Async, {"input"});
  table.add<&document_create_group_drafts>("document_create_group_drafts", Mode::Async, {"input"});
}

}  // namespace tallowen::sales_documents
