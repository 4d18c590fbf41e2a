/*
 * Archives or restores credit notes, singly or in batches, by setting or clearing a timestamp. All
 * four entry points funnel into set_credit_notes_archived, which picks a direction and runs its
 * statement and audit row for each selected note in one write transaction. The caller's revision
 * must match the stored one.
 */
#include "application/credit_notes/credit_notes.hpp"
#include "application/financial_common/audit_log.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::credit_notes {

namespace {

// One direction of the archive flag: its statement (bound: id, company,
// revision) and its audit row.
struct ArchiveDirection {
  std::string_view sql;
  std::string_view audit_action;
  std::string_view audit_summary;
};

// The archived_at test makes archiving an already archived note match no row. restore_direction
// holds the opposite test.
constexpr ArchiveDirection archive_direction = {
    "UPDATE credit_notes SET archived_at=CURRENT_TIMESTAMP,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE "
    "id=? AND company_id=? AND revision=? AND archived_at IS NULL AND deleted_at IS NULL",
    "archived", "Credit note archived"};

constexpr ArchiveDirection restore_direction = {
    "UPDATE credit_notes SET archived_at=NULL,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE id=? AND "
    "company_id=? AND revision=? AND archived_at IS NOT NULL AND deleted_at IS NULL",
    "restored", "Credit note restored"};

// The refusal message repeats this number, so change both together.
constexpr std::size_t selection_limit = 100;

}  // namespace

Result<std::int64_t> set_credit_notes_archived(db::Pool& pool, BulkCreditArchiveInput input, bool archived) {
  // Each selection's id is checked at its turn, inside the transaction.
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  std::vector<CreditSelectionInput>& credits = input.credits;
  if (credits.empty() || credits.size() > selection_limit)
    return fail(AppError::validation("credits", "Select between 1 and 100 credit notes."));

  // Both directions bind the same three values in the same order, which lets one loop serve
  // either.
  const ArchiveDirection& direction = archived ? archive_direction : restore_direction;
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    for (auto& selection : credits) {
      TRY(validation::apply_rules_of<&CreditSelectionInput::credit_note_id>(selection));
      // No row matches when the id is unknown, the company differs, the revision is stale, or the
      // flag is already set that way. The same note selected twice also ends here: the first pass
      // moves revision 4 to 5, so the second finds no revision 4.
      if (TRY(db::execute(conn, direction.sql, selection.credit_note_id, company, selection.revision)) != 1)
        return fail(AppError::conflict());
      TRY(financial_common::insert_audit_log(conn, company, "credit_note", selection.credit_note_id,
                                             direction.audit_action, direction.audit_summary));
    }
    return static_cast<std::int64_t>(credits.size());
  });
}

// Wraps the one note in a batch of one, so the single and bulk paths share their checks. The count
// is dropped.
Status set_credit_note_archived(db::Pool& pool, const CreditActionInput& input, bool archived) {
  TRY(set_credit_notes_archived(pool, {input.company_id, {{input.credit_note_id, input.revision}}}, archived));
  return {};
}

Status credit_note_archive(db::Pool& pool, CreditActionInput input) {
  return set_credit_note_archived(pool, input, true);
}
Status credit_note_restore(db::Pool& pool, CreditActionInput input) {
  return set_credit_note_archived(pool, input, false);
}
Result<std::int64_t> credit_note_archive_many(db::Pool& pool, BulkCreditArchiveInput input) {
  return set_credit_notes_archived(pool, std::move(input), true);
}
Result<std::int64_t> credit_note_restore_many(db::Pool& pool, BulkCreditArchiveInput input) {
  return set_credit_notes_archived(pool, std::move(input), false);
}

}  // namespace tallowen::credit_notes
