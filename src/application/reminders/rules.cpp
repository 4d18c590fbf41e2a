/*
 * Stores, lists, archives and restores reminder rules. Writes are guarded by the statements
 * themselves: each change of an existing rule matches on id, company, revision and live or
 * archived state, and a count other than one becomes the conflict error. Every successful change
 * raises the revision, so a caller needs the new one for its next write. Archive and restore share
 * one helper and leave an audit row, while a save reads the stored rule back and returns it.
 */
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/reminders/reminders.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::reminders {

namespace {

// is_archived is derived from deleted_at and has no column of its own. Both reading statements
// share this list, so a rule looks the same whether it was listed or just saved.
#define TALLOWEN_RULE_COLUMNS                                                                \
  "SELECT id, name, offset_days, is_active, message_template, revision, updated_at, " \
  "(deleted_at IS NOT NULL) AS is_archived FROM reminder_rules "

// Parameters: company, the archived flag twice (1 or 0).
constexpr std::string_view list_sql = TALLOWEN_RULE_COLUMNS
    "WHERE company_id = ? AND ((? = 1 AND deleted_at IS NOT NULL) OR (? = 0 AND deleted_at IS NULL)) "
    "ORDER BY offset_days, name";

// A live rule; parameters: id, company.
constexpr std::string_view live_rule_sql = TALLOWEN_RULE_COLUMNS
    "WHERE id = ? AND company_id = ? AND deleted_at IS NULL";

#undef TALLOWEN_RULE_COLUMNS

// The revision in the WHERE clause stops one edit from overwriting another: of two saves sent with
// revision 4, the first stores 5 and the second finds no row.
constexpr std::string_view update_sql =
    "UPDATE reminder_rules SET name = ?, offset_days = ?, is_active = ?, message_template = ?, "
    "revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND revision = ? AND deleted_at IS NULL";

// A taken id changes nothing (and is the conflict error).
constexpr std::string_view insert_sql =
    "INSERT INTO reminder_rules (id, company_id, name, offset_days, is_active, message_template, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) ON CONFLICT(id) DO NOTHING";

// Parameters: id, company, revision.
constexpr std::string_view archive_sql =
    "UPDATE reminder_rules SET deleted_at = CURRENT_TIMESTAMP, is_active = 0, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ? AND deleted_at IS NULL";
// Clears the archive mark but keeps the rule paused, so restoring alone does not make it produce
// reminders.
constexpr std::string_view restore_sql =
    "UPDATE reminder_rules SET deleted_at = NULL, is_active = 0, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ? AND deleted_at IS NOT NULL";

// The flag picks the statement and the audit texts; the rest is common to both directions. Ids are
// validated before the transaction opens, so bad input takes no write lock.
Status set_reminder_rule_archived(db::Pool& pool, const RecurringArchiveInput& input, bool archive) {
  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  const std::string id = TRY(validation::required_id("id", input.id));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Status {
    // One argument list serves both statements, so their placeholders must stay in the same order:
    // id, company, revision.
    const auto changed = TRY(db::execute(conn, archive ? archive_sql : restore_sql, id, company, input.revision));
    // Zero rows covers an unknown id, another company, an old revision and a rule already in the
    // wanted state; the caller cannot tell these apart.
    if (changed != 1) return fail(AppError::conflict());
    return financial_common::insert_audit_log(conn, company, "reminder_rule", id, archive ? "archived" : "restored",
                                              archive ? "Reminder rule archived"
                                                      : "Reminder rule restored in inactive state");
  });
}

}  // namespace

Result<std::vector<ReminderRuleRecord>> load_reminder_rules(db::Connection& conn, std::string_view company_id,
                                                            bool archived) {
  const std::int64_t flag = archived ? 1 : 0;
  // The flag is bound twice because list_sql has a placeholder in each half of its condition. With
  // 0 only the deleted_at IS NULL half can hold.
  return db::query_all<ReminderRuleRecord>(conn, list_sql, company_id, flag, flag);
}

Result<std::vector<ReminderRuleRecord>> reminder_rule_list(db::Pool& pool, std::string_view company_id,
                                                           std::optional<bool> archived) {
  auto conn = TRY(pool.acquire());
  return load_reminder_rules(*conn, company_id, archived.value_or(false));
}

Result<ReminderRuleRecord> reminder_rule_save(db::Pool& pool, SaveReminderRuleInput input) {
  // The text is moved out and checked in this local, so the statements below must bind name and
  // message, not the emptied input fields.
  std::string name = std::move(input.name);
  TRY(validation::apply_text_rule(rule_name_rule, "name", name));
  std::string message = std::move(input.message_template);
  TRY(validation::apply_text_rule(message_template_rule, "messageTemplate", message));
  // Both limits are allowed: -365 and 365 pass, 366 is refused.
  if (input.offset_days < -offset_limit_days || input.offset_days > offset_limit_days)
    return fail(AppError::validation("offsetDays", offset_message));
  // An update sent without an id also gets a fresh one here, which matches no rule and so ends as
  // a conflict.
  const std::string id = input.id ? *input.id : crypto::uuid_v7();
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<ReminderRuleRecord> {
    // An unknown company is not found, never a broken reference.
    TRY(financial_common::ensure_company_exists(conn, input.company_id));
    // The presence of a revision, not of an id, decides between update and insert. The two
    // statements take their values in different orders: the id comes first for the insert, but
    // after the message for the update.
    const auto changed =
        input.revision ? TRY(db::execute(conn, update_sql, name, input.offset_days, input.is_active, message, id,
                                         input.company_id, *input.revision))
                       : TRY(db::execute(conn, insert_sql, id, input.company_id, name, input.offset_days,
                                         input.is_active, message));
    if (changed != 1) return fail(AppError::conflict());
    // Read back in the same transaction, so the revision and updated_at returned are the ones this
    // save produced, with no other writer in between.
    auto rule = TRY(db::query_optional<ReminderRuleRecord>(conn, live_rule_sql, id, input.company_id));
    if (!rule) return fail(AppError::not_found());
    return std::move(*rule);
  });
}

Status reminder_rule_archive(db::Pool& pool, RecurringArchiveInput input) {
  return set_reminder_rule_archived(pool, input, true);
}

// The revision goes up here as well: a rule restored at revision 5 is at 6, and the save that
// activates it again must send 6.
Status reminder_rule_restore(db::Pool& pool, RecurringArchiveInput input) {
  return set_reminder_rule_archived(pool, input, false);
}

}  // namespace tallowen::reminders
