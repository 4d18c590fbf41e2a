/*
 * Copies one source document to the members of a contact group, in two phases joined by
 * PreparedGroupBatch. prepare_group_batch checks the input and builds the drafts, whose ids are
 * fixed from then on; write_group_batch takes that value and stores the drafts in one transaction.
 * The batch kind travels inside the prepared value and decides both the texts and whether a draft
 * is issued after its write. Validation errors met while building or writing a member's document
 * pass through naming_member.
 */
#include "application/sales_documents/group_batches.hpp"

#include <string_view>
#include <utility>

#include "application/contact_groups/contact_groups.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/sales_documents/draft_building.hpp"
#include "application/sales_documents/document_lifecycle.hpp"
#include "application/sales_documents/draft_saving.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

namespace {

// What differs between the two batches.
struct BatchTexts {
  std::string_view new_only_message;
  std::string_view batch_action;
  // Starts with a space because write_group_batch appends it straight to the kind's text.
  std::string_view batch_summary_tail;
};

constexpr BatchTexts drafts_texts{"A group batch can only create new drafts.", "documents_created", " drafts created"};
constexpr BatchTexts issued_texts{"A group batch can only create new documents.", "documents_issued",
                                  " documents issued"};

// The reference outlives the call: both tables are constants at namespace scope.
const BatchTexts& texts_of(GroupBatchKind batch) {
  return batch == GroupBatchKind::Issued ? issued_texts : drafts_texts;
}

// One member's document in the write transaction: the new draft, and for
// the issued batch its issue right after (revision 1, as just written).
Status write_member_document(db::Connection& conn, const DocumentDraft& draft, GroupBatchKind batch) {
  // The draft must be stored first, since issue_stored_draft looks it up by id, company and
  // revision on this same connection. The literal 1 below holds because member_copy clears the
  // revision, which makes this write an insert.
  TRY(write_document_draft(conn, draft));
  if (batch == GroupBatchKind::Issued)
    TRY(issue_stored_draft(conn, draft.company_id, draft.kind, draft.id, 1, "Document issued in contact-group batch"));
  return {};
}

// A member's validation error, naming the member; other errors unchanged.
AppError naming_member(AppError error, std::string_view member_name) {
  if (error.kind == AppError::Kind::Validation) error.message = std::string(member_name) + ": " + error.message;
  return error;
}

// The source copied for one member: addressed to the saved customer, as a
// new document, with no line id of the source.
SaveDocumentDraftInput member_copy(const SaveDocumentDraftInput& source, std::string_view company_id,
                                   const std::string& member_id) {
  SaveDocumentDraftInput copy = source;
  copy.company_id = std::string(company_id);
  copy.customer_id = member_id;
  copy.customer_name.reset();
  copy.customer_email.reset();
  copy.customer_phone.reset();
  copy.customer_address.reset();
  copy.customer_tax_number.reset();
  copy.id.reset();
  // A revision left here would make write_document_draft look for a stored draft to update instead
  // of inserting a new one.
  copy.revision.reset();
  // A line id kept here would be shared by the copies of several members, and write_document_draft
  // refuses a line id that another document's line bears.
  for (auto& line : copy.lines) line.id.reset();
  return copy;
}

// Phase 1: every member's draft, built and checked before anything is
// written.
Result<std::vector<DocumentDraft>> build_member_drafts(db::Pool& pool, const SaveDocumentDraftInput& source,
                                                       std::string_view company_id,
                                                       const std::vector<std::string>& members) {
  auto conn = TRY(pool.acquire());
  std::vector<DocumentDraft> drafts;
  drafts.reserve(members.size());
  for (const auto& member : members) {
    auto draft = build_document_draft(*conn, member_copy(source, company_id, member));
    if (!draft) {
      // Errors of another kind leave at once, without the name lookup below.
      if (draft.error().kind != AppError::Kind::Validation) return fail(std::move(draft).error());
      // There is no built draft to take the name from, so it is read from the customers table. If
      // no row is found, the message starts with the member id instead.
      const auto name = TRY(db::query_value<std::string>(*conn, "SELECT display_name FROM customers WHERE id = ?",
                                                         member));
      return fail(naming_member(std::move(draft).error(), name.value_or(member)));
    }
    drafts.push_back(std::move(*draft));
  }
  return drafts;
}

}  // namespace

Result<PreparedGroupBatch> prepare_group_batch(db::Pool& pool, CreateGroupDocumentsInput input, GroupBatchKind batch) {
  PreparedGroupBatch prepared;
  prepared.batch = batch;
  prepared.kind = input.draft.kind;
  prepared.company_id = TRY(validation::required_id("companyId", input.draft.company_id));
  prepared.group_id = TRY(validation::required_id("groupId", input.group_id));
  // Has to come before the copying: member_copy clears both values, so a saved document sent as
  // the source would otherwise be duplicated without any refusal.
  if (input.draft.id || input.draft.revision)
    return fail(AppError::validation("draft", texts_of(batch).new_only_message));
  const auto members = TRY(contact_groups::load_contact_group_member_ids(pool, prepared.company_id, prepared.group_id));
  prepared.drafts = TRY(build_member_drafts(pool, input.draft, prepared.company_id, members));
  return prepared;
}

Result<GroupDocumentResult> write_group_batch(db::Pool& pool, const PreparedGroupBatch& prepared) {
  const BatchTexts& texts = texts_of(prepared.batch);
  GroupDocumentResult result;
  result.ids.reserve(prepared.drafts.size());
  // The ids were chosen during the build, so the answer can be filled before the transaction
  // opens; it is returned only when the transaction succeeds.
  for (const auto& draft : prepared.drafts) result.ids.push_back(draft.id);
  result.count = static_cast<std::int64_t>(prepared.drafts.size());
  const std::string summary = std::to_string(result.count) + " " + std::string(kind_text(prepared.kind)) +
                              std::string(texts.batch_summary_tail);

  TRY(db::in_write_transaction(pool, [&](db::Connection& conn) -> Status {
    for (const auto& draft : prepared.drafts) {
      auto written = write_member_document(conn, draft, prepared.batch);
      // Here the built draft supplies the name, so no query is needed. Returning ends the loop,
      // and later members are not attempted.
      if (!written) return fail(naming_member(std::move(written).error(), draft.customer.name));
    }
    // Written on the same connection after the last document, so the count in the summary and the
    // stored documents stand or fall together.
    return financial_common::insert_audit_log(conn, prepared.company_id, "contact_group", prepared.group_id,
                                              texts.batch_action, summary);
  }));
  return result;
}

Result<GroupDocumentResult> document_create_group_drafts(db::Pool& pool, CreateGroupDocumentsInput input) {
  return write_group_batch(pool, TRY(prepare_group_batch(pool, std::move(input), GroupBatchKind::Drafts)));
}

Result<GroupDocumentResult> document_create_group_issued(db::Pool& pool, CreateGroupDocumentsInput input) {
  return write_group_batch(pool, TRY(prepare_group_batch(pool, std::move(input), GroupBatchKind::Issued)));
}

}  // namespace tallowen::sales_documents
