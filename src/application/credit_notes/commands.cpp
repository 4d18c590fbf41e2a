/*
 * Binds thirteen credit-note command names to their handler functions in one dispatcher table.
 * Each entry is asynchronous and pairs a handler, given as a template argument, with the argument
 * names its caller sends. It holds no logic of its own.
 */
#include "application/credit_notes/credit_notes.hpp"
#include "commands/dispatcher.hpp"

namespace tallowen::credit_notes {

void register_commands(cmd::CommandTable& table) {
  using cmd::Mode;
  // The names stand in the order of the handler's parameters after the pool, so swapping two of
  // them would pass the wrong string to each.
  table.add<&credit_note_get>("credit_note_get", Mode::Async, {"companyId", "creditNoteId"});
  table.add<&credit_note_create_from_invoice>("credit_note_create_from_invoice", Mode::Async,
                                              {"companyId", "invoiceId", "issueDate"});
  // credit_note_save_draft takes one struct after the pool, so a single name covers the whole
  // payload.
  table.add<&credit_note_save_draft>("credit_note_save_draft", Mode::Async, {"input"});
  table.add<&credit_note_issue>("credit_note_issue", Mode::Async, {"input"});
  table.add<&credit_note_void>("credit_note_void", Mode::Async, {"input"});
  table.add<&credit_note_apply>("credit_note_apply", Mode::Async, {"input"});
  table.add<&credit_note_refund>("credit_note_refund", Mode::Async, {"input"});
  table.add<&credit_note_refund_reverse>("credit_note_refund_reverse", Mode::Async, {"input"});
  table.add<&credit_note_list>("credit_note_list", Mode::Async, {"input"});
  table.add<&credit_note_archive>("credit_note_archive", Mode::Async, {"input"});
  table.add<&credit_note_restore>("credit_note_restore", Mode::Async, {"input"});
  table.add<&credit_note_archive_many>("credit_note_archive_many", Mode::Async, {"input"});
  table.add<&credit_note_restore_many>("credit_note_restore_many", Mode::Async, {"input"});
}

}  // namespace tallowen::credit_notes
