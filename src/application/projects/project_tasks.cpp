/*
 * Saves and lists the tasks of a project. The task statements have no company test of their own,
 * so both functions first ask the projects table whether the project belongs to the company and is
 * not deleted; without that step a project id of another company would reach its tasks.
 */
#include "application/projects/projects.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::projects {

namespace {

constexpr std::string_view task_select = "SELECT id, project_id, name, status FROM project_tasks";

}  // namespace

Result<ProjectTaskRecord> project_task_save(db::Pool& pool, SaveProjectTaskInput input) {
  TRY(validation::apply_field_rules(input));
  const std::string& name = input.name;
  const auto status = fields::enum_from_text<ProjectTaskStatus>(input.status);
  if (!status) return fail(AppError::validation("status", "Choose a valid task status."));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<ProjectTaskRecord> {
    // An archived project takes no new or changed tasks, while project_task_list still shows the
    // ones it has.
    const bool project_open =
        TRY(db::query_value<bool>(conn,
                                  "SELECT EXISTS(SELECT 1 FROM projects WHERE id = ? AND company_id = ? AND status <> "
                                  "'archived' AND deleted_at IS NULL)",
                                  input.project_id, input.company_id))
            .value_or(false);
    if (!project_open) return fail(AppError::not_found());
    std::string id;
    // An id means an update, no id a new task. An id that matches no live task of this project is
    // therefore a conflict and does not create one.
    if (input.id) {
      id = *input.id;
      const auto changed = TRY(db::execute(conn,
                                           "UPDATE project_tasks SET name = ?, status = ?, updated_at = "
                                           "CURRENT_TIMESTAMP WHERE id = ? AND project_id = ? AND deleted_at IS NULL",
                                           name, *status, id, input.project_id));
      if (changed != 1) return fail(AppError::conflict());
    } else {
      id = crypto::uuid_v7();
      TRY(db::execute(conn,
                      "INSERT INTO project_tasks (id, project_id, name, status, created_at, updated_at) VALUES (?, ?, "
                      "?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                      id, input.project_id, name, *status));
    }
    // The id alone is enough here, as the row was just updated or inserted under it in this
    // transaction.
    auto task = TRY(db::query_optional<ProjectTaskRecord>(conn, std::string(task_select) + " WHERE id = ?", id));
    if (!task) return fail(AppError::not_found());
    return std::move(*task);
  });
}

Result<std::vector<ProjectTaskRecord>> project_task_list(db::Pool& pool, std::string_view company_id,
                                                         std::string_view project_id) {
  auto conn = TRY(pool.acquire());
  const bool project_live = TRY(db::query_value<bool>(
                                    *conn,
                                    "SELECT EXISTS(SELECT 1 FROM projects WHERE id = ? AND company_id = ? AND "
                                    "deleted_at IS NULL)",
                                    project_id, company_id))
                                .value_or(false);
  // An unknown project is an error, so an empty list means a project without tasks.
  if (!project_live) return fail(AppError::not_found());
  // Status sorts by its stored text, thus by alphabet and not by progress, and tasks of one status
  // by name.
  return db::query_all<ProjectTaskRecord>(
      *conn, std::string(task_select) + " WHERE project_id = ? AND deleted_at IS NULL ORDER BY status, name",
      project_id);
}

}  // namespace tallowen::projects
