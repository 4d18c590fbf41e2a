#pragma once
// The statements and checks that several use cases of the module share.

#include <string_view>

#include "domain/app_error.hpp"
#include "infrastructure/database/connection.hpp"

namespace tallowen::projects {

// The project record's columns, for a list or one project (the caller adds
// the WHERE clause). Its unbilled work comes from the figures kept beside the
// time entries and expenses (project_unbilled, one row per project), its
// running entry from the partial index of running entries: the list's time
// grows with the projects it answers, not with the work behind them. The
// sums are held within 2^53 - 1, as every sum the page reads; a kept sum that
// left the 64-bit range (a real number) is summed over the project's entries
// instead.
#define TALLOWEN_UNBILLED_TIME                                                                                 \
  "(SELECT checked_sum(t.duration_seconds) FROM time_entries t WHERE t.project_id = p.id AND t.is_billable = 1 " \
  "AND t.invoice_id IS NULL AND t.deleted_at IS NULL)"
#define TALLOWEN_UNBILLED_EXPENSES                                                                             \
  "(SELECT checked_sum(e.amount_minor + e.tax_minor) FROM expenses e WHERE e.project_id = p.id AND "           \
  "e.is_billable = 1 AND e.invoice_id IS NULL AND e.deleted_at IS NULL)"
inline constexpr std::string_view project_select =
    "SELECT p.id, p.customer_id, c.display_name AS customer_name, p.name, p.status, p.hourly_rate_minor, "
    "p.currency_code, p.revision, "
    "CASE WHEN typeof(u.seconds) = 'real' THEN COALESCE(" TALLOWEN_UNBILLED_TIME ", 0) "
    "ELSE min(coalesce(u.seconds, 0), 9007199254740991) END AS unbilled_seconds, "
    "CASE WHEN typeof(u.expense_minor) = 'real' THEN COALESCE(" TALLOWEN_UNBILLED_EXPENSES ", 0) "
    "ELSE min(coalesce(u.expense_minor, 0), 9007199254740991) END AS unbilled_expense_minor, "
    "coalesce(u.expense_count, 0) AS unbilled_expense_count, "
    "(SELECT t.id FROM time_entries t WHERE t.project_id = p.id AND t.ended_at IS NULL AND t.deleted_at IS NULL "
    "LIMIT 1) AS running_entry_id, "
    "p.updated_at FROM projects p LEFT JOIN customers c ON c.id = p.customer_id "
    "LEFT JOIN project_unbilled u ON u.project_id = p.id";
#undef TALLOWEN_UNBILLED_EXPENSES
#undef TALLOWEN_UNBILLED_TIME

// The two lists' filters, fixed texts so that each meets the index on
// (company, status, updated_at); one parameter, the company.
inline constexpr std::string_view archived_projects_filter =
    " WHERE p.company_id = ? AND p.deleted_at IS NULL AND p.status = 'archived' ORDER BY p.updated_at DESC";
inline constexpr std::string_view working_projects_filter =
    " WHERE p.company_id = ? AND p.deleted_at IS NULL AND p.status <> 'archived' ORDER BY p.updated_at DESC";

// Whether an entry of the project runs (on the caller's connection).
Result<bool> timer_runs_on(db::Connection& conn, std::string_view company_id, std::string_view project_id);

}  // namespace tallowen::projects
