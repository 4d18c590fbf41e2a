#include "application/projects/projects.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/rfc3339.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/constraint_errors.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::projects {

namespace {

constexpr std::int64_t longest_entry_seconds = 31'536'000;  // one year of 365 days

// Entries are read with their project's and task's names. The lists order
// by the instant of the start (julianday reads both stored forms), the
// newest first, the identifier breaking ties; the indexes on
// (project or company, julianday(started_at) DESC, id DESC) serve them.
#define TALLOWEN_ENTRY_SELECT                                                                                   \
  "SELECT t.id, t.project_id, p.name AS project_name, t.task_id, pt.name AS task_name, t.started_at, "         \
  "t.ended_at, t.duration_seconds, t.notes, t.is_billable, t.invoice_id, t.revision FROM time_entries t JOIN " \
  "projects p ON p.id = t.project_id LEFT JOIN project_tasks pt ON pt.id = t.task_id"
#define TALLOWEN_ENTRY_ORDER " ORDER BY julianday(t.started_at) DESC, t.id DESC LIMIT 200"

constexpr std::string_view company_entries_sql =
    TALLOWEN_ENTRY_SELECT " WHERE t.company_id = ? AND t.deleted_at IS NULL" TALLOWEN_ENTRY_ORDER;
constexpr std::string_view project_entries_sql = TALLOWEN_ENTRY_SELECT
    " WHERE t.project_id = ? AND t.company_id = ? AND t.deleted_at IS NULL" TALLOWEN_ENTRY_ORDER;
constexpr std::string_view one_entry_sql =
    TALLOWEN_ENTRY_SELECT " WHERE t.id = ? AND t.company_id = ? AND t.deleted_at IS NULL";

#undef TALLOWEN_ENTRY_ORDER
#undef TALLOWEN_ENTRY_SELECT

constexpr std::string_view manual_insert_sql =
    "INSERT INTO time_entries (id, company_id, project_id, task_id, started_at, ended_at, duration_seconds, notes, "
    "is_billable, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";

constexpr std::string_view timer_insert_sql =
    "INSERT INTO time_entries (id, company_id, project_id, task_id, started_at, notes, is_billable, created_at, "
    "updated_at) SELECT ?, ?, ?, ?, CURRENT_TIMESTAMP, ?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP WHERE EXISTS "
    "(SELECT 1 FROM projects WHERE id = ? AND company_id = ? AND status = 'active' AND deleted_at IS NULL)";

// Both ends are whole database seconds; the rounding only removes
// julianday's floating-point error.
constexpr std::string_view stop_sql =
    "UPDATE time_entries SET ended_at = CURRENT_TIMESTAMP, duration_seconds = MAX(1, CAST(ROUND((julianday("
    "CURRENT_TIMESTAMP) - julianday(started_at)) * 86400) AS INTEGER)), revision = revision + 1, updated_at = "
    "CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND ended_at IS NULL AND deleted_at IS NULL";

// The project (active, or any status but archived) and the optional task
// that an entry is written for; not found otherwise. A task's own status
// does not matter.
Status check_entry_target(db::Connection& conn, std::string_view company_id, std::string_view project_id,
                          const std::optional<std::string>& task_id, bool require_active) {
  const bool project_ok =
      TRY(db::query_value<bool>(conn,
                                "SELECT EXISTS(SELECT 1 FROM projects WHERE id = ? AND company_id = ? AND deleted_at "
                                "IS NULL AND ((? = 1 AND status = 'active') OR (? = 0 AND status <> 'archived')))",
                                project_id, company_id, require_active, require_active))
          .value_or(false);
  if (!project_ok) return fail(AppError::not_found());
  if (!task_id) return {};
  const bool task_ok = TRY(db::query_value<bool>(
                               conn,
                               "SELECT EXISTS(SELECT 1 FROM project_tasks WHERE id = ? AND project_id = ? AND "
                               "deleted_at IS NULL)",
                               *task_id, project_id))
                           .value_or(false);
  if (!task_ok) return fail(AppError::not_found());
  return {};
}

// The entry as the lists show it, found by its id (on the caller's
// connection, inside the writer's transaction).
Result<TimeEntryRecord> load_entry(db::Connection& conn, std::string_view company_id, std::string_view entry_id) {
  auto entry = TRY(db::query_optional<TimeEntryRecord>(conn, one_entry_sql, entry_id, company_id));
  if (!entry) return fail(AppError::not_found());
  return std::move(*entry);
}

}  // namespace

Result<TimeEntryRecord> time_entry_add(db::Pool& pool, ManualTimeInput input) {
  if (input.duration_seconds < 1 || input.duration_seconds > longest_entry_seconds)
    return fail(AppError::validation("duration", "Enter a duration between one second and one year."));
  auto end = rfc3339::parse_offset_date_time(input.started_at);
  if (end) end->second += std::chrono::seconds{input.duration_seconds};
  // An end past the year 9999 could not be written as a date-time text.
  if (!end || !rfc3339::in_four_digit_years(*end))
    return fail(AppError::validation("startedAt", "Use a valid timestamp."));
  // The day it started, on the clock the person gave it in, is a date they entered.
  TRY(validation::validate_entry_date("startedAt", std::string_view(input.started_at).substr(0, 10)));
  const std::string ended_at = rfc3339::format_offset_date_time(*end);
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<TimeEntryRecord> {
    TRY(check_entry_target(conn, input.company_id, input.project_id, input.task_id, false));
    // The notes come last, after the entry's project and task.
    TRY(validation::apply_rules_of<&ManualTimeInput::notes>(input));
    const std::string id = crypto::uuid_v7();
    TRY(db::execute(conn, manual_insert_sql, id, input.company_id, input.project_id, input.task_id,
                    input.started_at, ended_at, input.duration_seconds, input.notes, input.is_billable));
    return load_entry(conn, input.company_id, id);
  });
}

Result<TimeEntryRecord> timer_start(db::Pool& pool, StartTimerInput input) {
  TRY(validation::apply_field_rules(input));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<TimeEntryRecord> {
    TRY(check_entry_target(conn, input.company_id, input.project_id, input.task_id, true));
    const std::string id = crypto::uuid_v7();
    // No look for a running entry first: the unique index on the company's
    // running entry refuses the second, however the starts interleave.
    auto inserted = db::execute(conn, timer_insert_sql, id, input.company_id, input.project_id, input.task_id,
                                input.notes, input.is_billable, input.project_id, input.company_id);
    if (!inserted) {
      if (db::last_error_is_unique_violation(conn)) return fail(AppError::conflict());
      return fail(inserted.error());
    }
    if (*inserted != 1) return fail(AppError::not_found());
    return load_entry(conn, input.company_id, id);
  });
}

Result<TimeEntryRecord> timer_stop(db::Pool& pool, std::string_view company_id, std::string_view entry_id) {
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<TimeEntryRecord> {
    const auto changed = TRY(db::execute(conn, stop_sql, entry_id, company_id));
    if (changed != 1) return fail(AppError::conflict());
    return load_entry(conn, company_id, entry_id);
  });
}

Result<std::vector<TimeEntryRecord>> time_entry_list(db::Pool& pool, std::string_view company_id,
                                                     std::optional<std::string> project_id) {
  auto conn = TRY(pool.acquire());
  if (project_id) return db::query_all<TimeEntryRecord>(*conn, project_entries_sql, *project_id, company_id);
  return db::query_all<TimeEntryRecord>(*conn, company_entries_sql, company_id);
}

}  // namespace tallowen::projects
