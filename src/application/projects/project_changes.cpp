/*
 * Saves, lists, archives and restores projects. Each change runs in one write transaction: it
 * checks what the change depends on, runs a single guarded UPDATE or INSERT, takes any row count
 * but 1 as a conflict, and reads the record back through load_project on the same connection. The
 * revision settles the matter between two editors: each update matches the revision the caller
 * last read and raises it by one, so a caller has to go on with the record it gets back.
 */
#include <algorithm>
#include <array>

#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/financial_common/record_identity.hpp"
#include "application/projects/project_queries.hpp"
#include "application/projects/projects.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::projects {

namespace {


// The WHERE clause carries the guard: a save that read revision 4 matches while the row is at 4
// and leaves it at 5, so a second save with 4 changes no row. An archived project matches nothing
// and has to be restored first.
constexpr std::string_view update_sql =
    "UPDATE projects SET customer_id = ?, name = ?, status = ?, hourly_rate_minor = ?, currency_code = ?, "
    "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ? AND "
    "status <> 'archived' AND deleted_at IS NULL";

// A taken id inserts nothing instead of failing the statement, so project_save sees 0 changed rows
// and answers with a conflict.
constexpr std::string_view insert_sql =
    "INSERT INTO projects (id, company_id, customer_id, name, status, hourly_rate_minor, currency_code, created_at, "
    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) ON CONFLICT(id) DO NOTHING";

constexpr std::string_view archive_sql =
    "UPDATE projects SET status = 'archived', revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? "
    "AND company_id = ? AND revision = ? AND deleted_at IS NULL AND status <> 'archived'";

// Restoring sets 'active' whatever the status was before, as archive_sql has overwritten it.
constexpr std::string_view restore_sql =
    "UPDATE projects SET status = 'active', revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? "
    "AND company_id = ? AND revision = ? AND deleted_at IS NULL AND status = 'archived'";

}  // namespace

Result<ProjectRecord> project_save(db::Pool& pool, SaveProjectInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& company = input.company_id;
  const std::string& name = input.name;
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<ProjectRecord> {
    TRY(financial_common::ensure_company_exists(conn, company));
    // Any status but "archived", which only archiving sets.
    const auto status = fields::enum_from_text<ProjectStatus>(input.status);
    if (!status || *status == ProjectStatus::Archived)
      return fail(AppError::validation("status", "Choose a valid project status."));
    // A rate of 0 passes, and an unset rate skips both this check and the limit below.
    if (input.hourly_rate_minor && *input.hourly_rate_minor < 0)
      return fail(AppError::validation("hourlyRate", "Hourly rate cannot be negative."));
    if (input.hourly_rate_minor) TRY(money::check_amount_limit("hourlyRate", *input.hourly_rate_minor));
    // Stays empty when no code is given: such a project can be saved, but project_invoice_create
    // refuses it until it has a currency.
    std::optional<std::string> currency;
    if (input.currency_code) currency = TRY(validation::normalize_currency_code(*input.currency_code));
    // Runs on each save that names a customer, so one archived since the last save has the project
    // refused. A save without a customer clears the link.
    if (input.customer_id) {
      const bool customer_ok =
          TRY(db::query_value<bool>(conn,
                                    "SELECT EXISTS(SELECT 1 FROM customers WHERE id = ? AND company_id = ? AND "
                                    "is_archived = 0 AND deleted_at IS NULL)",
                                    *input.customer_id, company))
              .value_or(false);
      if (!customer_ok) return fail(AppError::not_found());
    }
    // Read before std::move takes the id, so the test below does not lean on a moved-from
    // optional.
    const bool id_given = input.id.has_value();
    const std::string id = financial_common::take_or_generate_id(std::move(input.id));
    if (*status != ProjectStatus::Active && id_given && TRY(timer_runs_on(conn, company, id)))
      return fail(AppError::validation("status", "Stop the running timer before changing this project status."));
    // A revision chooses the update, its absence the insert. A revision without an id ends as a
    // conflict, for the generated id matches no row.
    const auto changed =
        input.revision
            ? TRY(db::execute(conn, update_sql, input.customer_id, name, *status, input.hourly_rate_minor,
                              currency, id, company, *input.revision))
            : TRY(db::execute(conn, insert_sql, id, company, input.customer_id, name, *status,
                              input.hourly_rate_minor, currency));
    if (changed != 1) return fail(AppError::conflict());
    return load_project(conn, company, id);
  });
}

Result<std::vector<ProjectRecord>> project_list(db::Pool& pool, std::string_view company_id,
                                                std::optional<bool> archived) {
  auto conn = TRY(pool.acquire());
  TRY(financial_common::ensure_company_exists(*conn, company_id));
  // No value lists the working projects, as false does. Both filters take the company as their one
  // parameter, so the same binding fits either.
  const std::string_view filter = archived.value_or(false) ? archived_projects_filter : working_projects_filter;
  const std::string sql = std::string(project_select) + std::string(filter);
  return db::query_all<ProjectRecord>(*conn, sql, company_id);
}

Result<ProjectRecord> project_set_archived(db::Pool& pool, std::string_view company_id,
                                           std::string_view project_id, std::int64_t revision, bool archived) {
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<ProjectRecord> {
    if (archived && TRY(timer_runs_on(conn, company_id, project_id)))
      return fail(AppError::validation("project", "Stop the running timer before archiving this project."));
    const auto changed = TRY(db::execute(conn, archived ? archive_sql : restore_sql, project_id, company_id, revision));
    // Zero rows can mean a stale revision, an unknown project or one already in the wanted state.
    // All three answer as a conflict, before an audit entry is written.
    if (changed != 1) return fail(AppError::conflict());
    TRY(financial_common::insert_audit_log(conn, company_id, "project", project_id, archived ? "archived" : "restored",
                                           archived ? "Project archived" : "Project restored"));
    return load_project(conn, company_id, project_id);
  });
}

}  // namespace tallowen::projects
