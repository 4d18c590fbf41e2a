/*
 * Reads on the caller's connection, so that a change can check its project first and then return
 * the record as its own writes left it, within one transaction.
 */
#include "application/projects/projects.hpp"
#include "application/projects/project_queries.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::projects {

Result<ProjectRecord> load_project(db::Connection& conn, std::string_view company_id, std::string_view project_id) {
  auto project = TRY(db::query_optional<ProjectRecord>(
      conn, std::string(project_select) + " WHERE p.id = ? AND p.company_id = ? AND p.deleted_at IS NULL",
      project_id, company_id));
  // A deleted project and one of another company answer alike, as not found; an archived one is
  // still loaded.
  if (!project) return fail(AppError::not_found());
  return std::move(*project);
}

Result<bool> timer_runs_on(db::Connection& conn, std::string_view company_id, std::string_view project_id) {
  return TRY(db::query_value<bool>(conn,
                                   "SELECT EXISTS(SELECT 1 FROM time_entries WHERE project_id = ? AND company_id = ? "
                                   "AND ended_at IS NULL AND deleted_at IS NULL)",
                                   project_id, company_id))
      .value_or(false);
}

}  // namespace tallowen::projects
