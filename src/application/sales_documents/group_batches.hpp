#pragma once
// Contact-group batches: one quote or invoice prepared in the editor is
// copied once per active member of a contact group, each copy addressed to
// that member as a saved customer (the member's own saved details in the
// snapshot, typed customer details dropped), with its own document id,
// verification code and fresh line ids (line ids sent with the source are
// never copied, so a batch made from a saved draft works).
//
// Both commands are all or nothing, in two phases:
//  1. building (reads only, no transaction held): the company and group ids
//     (required_text 64, on companyId then groupId); a source with an id or
//     a revision is refused on draft; the group's active members
//     (contact_groups::load_contact_group_member_ids, its error unchanged);
//     then every member's draft is built and checked (build_document_draft).
//     The first failing build ends the command with nothing written;
//  2. writing, in one short write transaction: each draft in member order
//     (write_document_draft), for the issued batch each issued right after
//     its write (its number from the sequence, so numbers follow member
//     order and a randomised sequence never hands out a number that an
//     earlier member of the batch took; an invoice's tracked stock taken
//     out), then the batch's audit row. Any failure drops the transaction:
//     no document of the batch remains.
// A validation error caused by one member (its build, or the stock its
// invoice would take out) names that member: its message is the member's
// display name, ": " and the sentence; the field is kept. Other errors are
// answered unchanged.
// Threads: any; the builds use one pool connection, the writes another.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "application/sales_documents/document_inputs.hpp"
#include "application/sales_documents/draft_building.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::sales_documents {

struct CreateGroupDocumentsInput {
  std::string group_id;
  SaveDocumentDraftInput draft;

  using I = CreateGroupDocumentsInput;
  static constexpr std::string_view record_name = "CreateGroupDocumentDraftsInput";
  static constexpr bool refuse_duplicate_keys = true;
  static constexpr auto fields = std::make_tuple(field("group_id", &I::group_id), field("draft", &I::draft));
};

// The created documents' ids in member order, and their number.
struct GroupDocumentResult {
  std::vector<std::string> ids;
  std::int64_t count = 0;

  using R = GroupDocumentResult;
  static constexpr auto fields = std::make_tuple(field("ids", &R::ids), field("count", &R::count));
};

// One draft (revision 1, "Draft created" audit row) per member, and the
// group's "documents_created" audit row. A source with an id or revision:
// "A group batch can only create new drafts." on draft.
Result<GroupDocumentResult> document_create_group_drafts(db::Pool& pool, CreateGroupDocumentsInput input);

// One issued document (revision 2, numbered, issued_at set, an invoice's
// tracked stock taken out; "Draft created" and "issued"/"Document issued in
// contact-group batch" audit rows) per member, and the group's
// "documents_issued" audit row. A source with an id or revision: "A group
// batch can only create new documents." on draft. No number sequence: not
// found; no free number: conflict; stock going negative: the stock
// sentence on inventory, naming the member.
Result<GroupDocumentResult> document_create_group_issued(db::Pool& pool, CreateGroupDocumentsInput input);

// The two phases of a batch, which the commands run one after the other
// (apart for measuring the write).
enum class GroupBatchKind { Drafts, Issued };

struct PreparedGroupBatch {
  GroupBatchKind batch = GroupBatchKind::Drafts;
  std::string company_id;
  std::string group_id;
  DocumentKind kind = DocumentKind::Invoice;
  std::vector<DocumentDraft> drafts;  // in member order
};

// Phase 1 (reads only): every refusal before the write.
Result<PreparedGroupBatch> prepare_group_batch(db::Pool& pool, CreateGroupDocumentsInput input, GroupBatchKind batch);

// Phase 2: the one write transaction; answers the ids in member order.
Result<GroupDocumentResult> write_group_batch(db::Pool& pool, const PreparedGroupBatch& prepared);

}  // namespace tallowen::sales_documents
