/*
 * Keeps the stored recurring profiles: lists them, creates or updates one, and archives or
 * restores one. A save first passes check_profile_input, which needs no database, then turns the
 * template into JSON, and only then opens a write transaction that checks the customer, works out
 * the next run date, writes the row and reads it back. Writers of an existing row match on its
 * revision and raise it by one, so a caller holding an old revision changes no row and gets the
 * conflict error. Callers must therefore carry the latest revision from one change to the next.
 */
#include "application/financial_common/audit_log.hpp"
#include "application/recurring/recurring.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/money/limits.hpp"
#include "domain/recurring/schedule.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::recurring {

namespace {

// Shared by the list and the single read so both yield the columns of RecurringProfileRecord, in
// the order of its fields; change the two together. The trailing space lets a WHERE clause follow
// directly. The inner join drops a profile whose customer row does not exist.
#define TALLOWEN_PROFILE_SELECT                                                                                  \
  "SELECT rp.id, rp.customer_id, c.display_name AS customer_name, rp.name, rp.frequency, rp.interval_value, "  \
  "rp.start_date, rp.end_date, rp.next_run_date, rp.last_run_date, rp.status, rp.auto_issue, rp.revision, "    \
  "rp.template_json, (SELECT COUNT(*) FROM recurring_runs rr WHERE rr.profile_id = rp.id) AS run_count, "       \
  "rp.updated_at, (rp.deleted_at IS NOT NULL) AS is_archived "                                                   \
  "FROM recurring_profiles rp JOIN customers c ON c.id = rp.customer_id "

// The archived flag is bound twice, after the company: 1 opens the first arm of the OR, 0 the
// second.
constexpr std::string_view list_sql =
    TALLOWEN_PROFILE_SELECT
    "WHERE rp.company_id = ? AND ((? = 1 AND rp.deleted_at IS NOT NULL) OR (? = 0 AND rp.deleted_at IS NULL)) "
    "ORDER BY CASE rp.status WHEN 'active' THEN 0 WHEN 'paused' THEN 1 ELSE 2 END, rp.next_run_date";

constexpr std::string_view one_live_sql =
    TALLOWEN_PROFILE_SELECT "WHERE rp.id = ? AND rp.company_id = ? AND rp.deleted_at IS NULL";

#undef TALLOWEN_PROFILE_SELECT

// A customer of another company, an archived one and a deleted one all give 0, so the caller
// cannot tell them apart.
constexpr std::string_view customer_usable_sql =
    "SELECT EXISTS(SELECT 1 FROM customers WHERE id = ? AND company_id = ? AND is_archived = 0 AND "
    "deleted_at IS NULL)";

constexpr std::string_view last_run_sql =
    "SELECT last_run_date FROM recurring_profiles WHERE id = ? AND company_id = ? AND deleted_at IS NULL";

// The revision in the WHERE clause is the lock against lost updates: with revision 4 stored, a
// save sending 3 matches no row, while one sending 4 stores 5. last_run_date is left alone, as the
// save counts the next date from it.
constexpr std::string_view update_sql =
    "UPDATE recurring_profiles SET customer_id = ?, name = ?, frequency = ?, interval_value = ?, start_date = ?, "
    "end_date = ?, next_run_date = ?, status = ?, auto_issue = ?, template_json = ?, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ? AND deleted_at IS NULL";

// A taken id changes nothing (and is the conflict error); every other
// constraint still fails the statement.
constexpr std::string_view insert_sql =
    "INSERT INTO recurring_profiles (id, company_id, customer_id, name, frequency, interval_value, start_date, "
    "end_date, next_run_date, status, template_json, auto_issue, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) ON CONFLICT(id) DO NOTHING";

// Pausing as well as setting deleted_at means the profile does not become due again merely by
// being restored.
constexpr std::string_view archive_sql =
    "UPDATE recurring_profiles SET deleted_at = CURRENT_TIMESTAMP, status = 'paused', revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ? AND deleted_at IS NULL";

// The status held before archiving is not kept, so a profile that was active comes back paused and
// needs a save to become active. Archiving at revision 5 stores 6, and the restore must then send
// 6.
constexpr std::string_view restore_sql =
    "UPDATE recurring_profiles SET deleted_at = NULL, status = 'paused', revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ? AND deleted_at IS NOT NULL";

// What check_profile_input answers: the trimmed company id and name, the
// frequency and the status.
struct CheckedProfile {
  std::string company;
  std::string name;
  RecurringFrequency frequency{};
  RecurringStatus status{};
};

// The checks that need no database, in order.
Result<CheckedProfile> check_profile_input(const SaveRecurringProfileInput& input) {
  CheckedProfile checked;
  checked.company = TRY(validation::required_id("companyId", input.company_id));
  checked.name = TRY(validation::required_text("name", input.name, profile_name_rule.max));
  TRY(validation::validate_entry_date("startDate", input.start_date));
  if (input.end_date) {
    TRY(validation::validate_entry_date("endDate", *input.end_date));
    // Compares the texts, which for ISO dates gives calendar order. Equal dates pass, so a profile
    // may start and end on the same day.
    if (*input.end_date < input.start_date)
      return fail(AppError::validation("endDate", "End date must not be before the start date."));
  }
  const auto frequency = fields::enum_from_text<RecurringFrequency>(input.frequency);
  if (!frequency) return fail(AppError::validation("frequency", "Choose a valid recurring frequency."));
  checked.frequency = *frequency;
  // Both bounds are allowed: 1 and 365 pass, 0 and 366 are refused.
  if (input.interval_value < 1 || input.interval_value > 365)
    return fail(AppError::validation("intervalValue", "Interval must be between 1 and 365."));
  const auto status = fields::enum_from_text<RecurringStatus>(input.status);
  if (!status) return fail(AppError::validation("status", "Choose a valid recurring status."));
  checked.status = *status;
  const auto& contents = input.template_;
  // A due offset of 0 or 3650 days passes. A bad offset and an empty list of lines share one
  // error, placed on the template as a whole.
  if (contents.due_days < 0 || contents.due_days > 3650 || contents.lines.empty())
    return fail(AppError::validation("template", "Add at least one line and a valid due-day offset."));
  // Counts bytes only: "EUR" has 3 and passes, "EURO" has 4 and is refused.
  if (contents.currency_code.size() != 3)
    return fail(AppError::validation("currencyCode", "Use a three-letter currency code."));
  // The rest of a line is checked when a draft is made from it; its figures
  // are held to the limits now, so that the page reads the template exactly.
  for (const auto& line : contents.lines) {
    TRY(money::check_quantity_limit("quantity", line.quantity_scaled));
    TRY(money::check_amount_limit("unitPriceMinor", line.unit_price_minor));
  }
  return checked;
}

}  // namespace

std::string serialize_recurring_template(const RecurringTemplate& recurring_template) {
  return json::write_text(recurring_template);
}

std::expected<RecurringTemplate, std::string> read_recurring_template(std::string_view stored_text) {
  return json::read_text<RecurringTemplate>(stored_text);
}

Result<std::vector<RecurringProfileRecord>> load_recurring_profiles(db::Pool& pool, std::string_view company_id,
                                                                    bool archived) {
  auto conn = TRY(pool.acquire());
  return db::query_all<RecurringProfileRecord>(*conn, list_sql, company_id, archived, archived);
}

Result<std::vector<RecurringProfileRecord>> recurring_profile_list(db::Pool& pool, std::string_view company_id,
                                                                   std::optional<bool> archived) {
  return load_recurring_profiles(pool, company_id, archived.value_or(false));
}

Result<RecurringProfileRecord> recurring_profile_save(db::Pool& pool, SaveRecurringProfileInput input) {
  // Runs before a connection is taken, so refused input never waits for the database. From here on
  // use the trimmed company and name, not the ones in input.
  const auto [company, name, frequency, status] = TRY(check_profile_input(input));
  const std::string template_json = serialize_recurring_template(input.template_);
  const std::string profile_id = input.id ? *input.id : crypto::uuid_v7();

  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<RecurringProfileRecord> {
    const bool usable =
        TRY(db::query_value<bool>(conn, customer_usable_sql, input.customer_id, company)).value_or(false);
    if (!usable) return fail(AppError::not_found());

    std::string next_run_date = input.start_date;
    if (input.id) {
      // Two levels of optional: the outer is empty when no live profile has this id, the inner
      // when the profile has not run yet. In both cases the start date stands.
      const auto last_run = TRY(db::query_value<std::optional<std::string>>(conn, last_run_sql, profile_id, company));
      if (last_run && *last_run)
        next_run_date = TRY(advance_recurring_date(**last_run, frequency, input.interval_value));
    }

    std::int64_t changed = 0;
    // The revision, not the id, chooses between update and insert, since a new profile may arrive
    // with an id picked by the caller.
    if (input.revision) {
      changed = TRY(db::execute(conn, update_sql, input.customer_id, name, frequency, input.interval_value,
                                input.start_date, input.end_date, next_run_date, status, input.auto_issue,
                                template_json, profile_id, company, *input.revision));
    } else {
      // The start date is bound twice, the second time as the next run date. The template comes
      // before auto_issue here but after it in the update, so the two argument lists cannot be
      // copied from one another.
      changed = TRY(db::execute(conn, insert_sql, profile_id, company, input.customer_id, name, frequency,
                                input.interval_value, input.start_date, input.end_date, input.start_date, status,
                                template_json, input.auto_issue));
    }
    // Zero rows means a stale revision, or no live profile of this company under that id, for an
    // update, and an id already taken for an insert.
    if (changed != 1) return fail(AppError::conflict());

    // Read inside the same transaction, so the answer carries the new revision, the customer's
    // name and the run count with no other writer in between.
    auto saved = TRY(db::query_optional<RecurringProfileRecord>(conn, one_live_sql, profile_id, company));
    if (!saved) return fail(input.id ? AppError::conflict() : AppError::not_found());
    return std::move(*saved);
  });
}

Status set_recurring_profile_archived(db::Pool& pool, RecurringArchiveInput input, bool archived) {
  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  const std::string profile_id = TRY(validation::required_id("id", input.id));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Status {
    const auto changed =
        TRY(db::execute(conn, archived ? archive_sql : restore_sql, profile_id, company, input.revision));
    if (changed != 1) return fail(AppError::conflict());
    // Its result is the transaction's result, so a failed audit write also undoes the archive or
    // restore.
    return financial_common::insert_audit_log(
        conn, company, "recurring_profile", profile_id, archived ? "archived" : "restored",
        archived ? "Recurring profile archived" : "Recurring profile restored in paused state");
  });
}

Status recurring_profile_archive(db::Pool& pool, RecurringArchiveInput input) {
  return set_recurring_profile_archived(pool, std::move(input), true);
}

Status recurring_profile_restore(db::Pool& pool, RecurringArchiveInput input) {
  return set_recurring_profile_archived(pool, std::move(input), false);
}

}  // namespace tallowen::recurring
