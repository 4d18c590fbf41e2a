/*
 * Binds the command names of invoices, quotes and other sales documents to the functions that
 * carry them out. It holds no logic of its own: each entry gives the name, the run mode and the
 * names of the arguments, and the table does the rest.
 */
#include "application/sales_documents/document_lifecycle.hpp"
#include "application/sales_documents/document_list.hpp"
#include "application/sales_documents/document_record.hpp"
#include "application/sales_documents/draft_saving.hpp"
#include "application/sales_documents/group_batches.hpp"
#include "commands/dispatcher.hpp"
#include "domain/invoice/calculator.hpp"

namespace tallowen::sales_documents {

// Each function is given as a template argument, so its name must stand for a single function;
// adding an overload would make the address ambiguous.
void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  // The only entry run in Sync mode; the others are Async.
  table.add<&invoice::calculate_document>("invoice_calculate_preview", Mode::Sync, {"input"});
  table.add<&get_document>("document_get", Mode::Async, {"kind", "companyId", "documentId"});
  table.add<&document_save_draft>("document_save_draft", Mode::Async, {"input"});
  table.add<&document_create_group_drafts>("document_create_group_drafts", Mode::Async, {"input"});
  table.add<&document_create_group_issued>("document_create_group_issued", Mode::Async, {"input"});
  // The company comes first here, whereas document_get lists the kind first, so the argument lists
  // are not interchangeable.
  table.add<&document_number_preview>("document_number_preview", Mode::Async, {"companyId", "kind", "issueDate"});
  table.add<&document_issue>("document_issue", Mode::Async, {"input"});
  table.add<&document_list>("document_list", Mode::Async, {"input"});
  table.add<&quote_accept>("quote_accept", Mode::Async, {"input"});
  table.add<&quote_reject>("quote_reject", Mode::Async, {"input"});
  table.add<&quote_convert>("quote_convert", Mode::Async, {"input"});
  table.add<&invoice_void>("invoice_void", Mode::Async, {"input"});
  table.add<&document_archive>("document_archive", Mode::Async, {"input"});
  table.add<&document_restore>("document_restore", Mode::Async, {"input"});
  table.add<&document_delete>("document_delete", Mode::Async, {"input"});
  // The batch forms are commands of their own, separate from the single ones above.
  table.add<&document_archive_many>("document_archive_many", Mode::Async, {"input"});
  table.add<&document_restore_many>("document_restore_many", Mode::Async, {"input"});
  table.add<&document_delete_many>("document_delete_many", Mode::Async, {"input"});
  table.add<&document_duplicate>("document_duplicate", Mode::Async, {"input"});
}

}  // namespace tallowen::sales_documents
