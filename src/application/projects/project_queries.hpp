#pragma once
// The statements and checks that several use cases of the module share.

#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::projects {

// The project record's columns, for a list or one project (the caller adds
// the WHERE clause). Its unbilled work comes from the figures kept beside the
// time entries and expenses (project_unbilled, one row per project, held
// within 2^53 - 1 as every sum the page reads), its running entry from the
// partial index of running entries: the list's time grows with the projects
// it answers, not with the work behind them.
inline constexpr std::string_view project_select =
    "SELECT p.id, p.customer_id, c.display_name AS customer_name, p.name, p.status, p.hourly_rate_minor, "
    "p.currency_code, p.revision, min(coalesce(u.seconds, 0), 9007199254740991) AS unbilled_seconds, "
    "min(coalesce(u.expense_minor, 0), 9007199254740991) AS unbilled_expense_minor, "
    "coalesce(u.expense_count, 0) AS unbilled_expense_count, "
    "(SELECT t.id FROM time_entries t WHERE t.project_id = p.id AND t.ended_at IS NULL AND t.deleted_at IS NULL "
    "LIMIT 1) AS running_entry_id, "
    "p.updated_at FROM projects p LEFT JOIN customers c ON c.id = p.customer_id "
    "LEFT JOIN project_unbilled u ON u.project_id = p.id";

// The two lists' filters, fixed texts so that each meets the index on
// (company, status, updated_at); one parameter, the company.
inline constexpr std::string_view archived_projects_filter =
    " WHERE p.company_id = ? AND p.deleted_at IS NULL AND p.status = 'archived' ORDER BY p.updated_at DESC";
inline constexpr std::string_view working_projects_filter =
    " WHERE p.company_id = ? AND p.deleted_at IS NULL AND p.status <> 'archived' ORDER BY p.updated_at DESC";

// Whether an entry of the project runs (on the caller's connection).
Result<bool> timer_runs_on(db::Connection& conn, std::string_view company_id, std::string_view project_id);

}  // namespace tallowen::projects
