/*
 * Turns a project's unbilled billable time and expenses into one invoice draft and marks them as
 * invoiced. After the date checks everything runs in one write transaction: read the project with
 * its customer, read the open entries and expenses, refuse what cannot be invoiced, build the
 * lines, calculate the totals from those lines, write the draft, then mark each source row with
 * the draft's id. That id links the steps: a row that carries an invoice_id is no longer picked up
 * by the next run.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/financial_common/record_identity.hpp"
#include "application/projects/projects.hpp"
#include "application/sales_documents/draft_saving.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/money/arithmetic.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::projects {

namespace {

// The project with what its invoice copies of the customer.
struct InvoicedProject {
  std::string customer_id;
  std::optional<std::int64_t> hourly_rate_minor;
  std::string currency_code;
  std::string project_name;
  std::string customer_name;
  std::optional<std::string> customer_tax_number;
  std::optional<std::string> customer_address;

  using R = InvoicedProject;
  static constexpr auto fields = std::make_tuple(
      field("customer_id", &R::customer_id), field("hourly_rate_minor", &R::hourly_rate_minor),
      field("currency_code", &R::currency_code), field("project_name", &R::project_name),
      field("customer_name", &R::customer_name), field("customer_tax_number", &R::customer_tax_number),
      field("customer_address", &R::customer_address));
};

struct UnbilledTime {
  std::string id;
  // None for an entry without a task, which the LEFT JOIN keeps; it becomes the line's
  // sub-description.
  std::optional<std::string> task_name;
  std::int64_t duration_seconds = 0;

  using R = UnbilledTime;
  static constexpr auto fields = std::make_tuple(field("id", &R::id), field("task_name", &R::task_name),
                                                 field("duration_seconds", &R::duration_seconds));
};

struct UnbilledExpense {
  std::string id;
  std::string description;
  std::int64_t amount_minor = 0;
  std::int64_t tax_minor = 0;
  std::string currency_code;

  using R = UnbilledExpense;
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("description", &R::description),
                      field("amount_minor", &R::amount_minor), field("tax_minor", &R::tax_minor),
                      field("currency_code", &R::currency_code));
};

struct InvoicingCompany {
  std::string name;
  std::optional<std::string> business_address;
  std::optional<std::string> tax_number;

  using R = InvoicingCompany;
  static constexpr auto fields = std::make_tuple(field("name", &R::name),
                                                 field("business_address", &R::business_address),
                                                 field("tax_number", &R::tax_number));
};

// The inner join and the WHERE clause drop a project without a customer or currency as well as an
// archived or deleted one, so one empty result covers all of these. The address is the primary
// billing one, else the oldest. A missing city takes its comma along: 'Main St 1' with city 'Graz'
// gives 'Main St 1, Graz', without a city just 'Main St 1'.
constexpr std::string_view project_sql =
    "SELECT p.customer_id,p.hourly_rate_minor,p.currency_code,p.name AS project_name,c.display_name AS "
    "customer_name,c.tax_number AS customer_tax_number,(SELECT line_1||COALESCE(', '||city,'') FROM "
    "customer_addresses WHERE customer_id=c.id AND address_type='billing' AND deleted_at IS NULL ORDER BY "
    "is_primary DESC, created_at LIMIT 1) AS customer_address FROM projects p JOIN customers c ON "
    "c.id=p.customer_id WHERE p.id=? AND p.company_id=? AND p.status<>'archived' AND p.currency_code IS NOT NULL "
    "AND p.deleted_at IS NULL";

// In the order of the instants the entries started: a timer's start is
// stored as "YYYY-MM-DD HH:MM:SS" in UTC and a manual one as an offset
// date-time, whose texts do not sort as their instants do.
constexpr std::string_view unbilled_time_sql =
    "SELECT t.id,pt.name AS task_name,t.duration_seconds FROM time_entries t LEFT JOIN project_tasks pt ON "
    "pt.id=t.task_id WHERE t.project_id=? AND t.company_id=? AND t.is_billable=1 AND t.invoice_id IS NULL AND "
    "t.duration_seconds>0 AND t.ended_at IS NOT NULL AND t.deleted_at IS NULL ORDER BY julianday(t.started_at),t.id";

constexpr std::string_view unbilled_expenses_sql =
    "SELECT id,description,amount_minor,tax_minor,currency_code FROM expenses WHERE project_id=? AND company_id=? "
    "AND is_billable=1 AND invoice_id IS NULL AND deleted_at IS NULL ORDER BY expense_date,created_at";

constexpr std::string_view company_sql =
    "SELECT name,business_address,tax_number FROM companies WHERE id=? AND deleted_at IS NULL";

// The invoice_id test keeps a row that already belongs to an invoice from being moved to another,
// and the revision rises as with other changes to a row.
constexpr std::string_view mark_time_sql =
    "UPDATE time_entries SET invoice_id=?,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE id=? AND "
    "invoice_id IS NULL";
constexpr std::string_view mark_expense_sql =
    "UPDATE expenses SET invoice_id=?,revision=revision+1,updated_at=CURRENT_TIMESTAMP WHERE id=? AND invoice_id IS "
    "NULL";

// Quantities are whole numbers of thousandths: 1500 is 1.5 hours and 1000 is one piece.
constexpr std::int64_t quantity_scale = 1000;
constexpr std::int64_t seconds_per_hour = 3600;

// Hours in thousandths, to the nearest, never below one thousandth.
std::int64_t thousandths_of_hours(std::int64_t seconds) {
  // Adding half the divisor before the integer division rounds to the nearest: 100 seconds give
  // (100000 + 1800) / 3600 = 28. The product is formed in 128 bits, as seconds times 1000 could
  // leave the 64-bit range.
  const auto scaled = (static_cast<money::int128>(seconds) * quantity_scale + seconds_per_hour / 2) / seconds_per_hour;
  // One second comes out as (1000 + 1800) / 3600 = 0 and would bill nothing, hence the floor of 1.
  return std::max<std::int64_t>(static_cast<std::int64_t>(scaled), 1);
}

// Gives the line a new id and the common scale, so a caller has to pass the quantity already in
// thousandths.
sales_documents::DraftLine new_line(const std::string& description, std::optional<std::string> sub_description,
                                    std::string unit, std::int64_t quantity_scaled, std::int64_t unit_price_minor) {
  sales_documents::DraftLine line;
  line.id = crypto::uuid_v7();
  line.description = description;
  line.sub_description = std::move(sub_description);
  line.unit = std::move(unit);
  line.quantity_scaled = quantity_scaled;
  line.quantity_scale = quantity_scale;
  line.unit_price_minor = unit_price_minor;
  return line;
}

}  // namespace

Result<std::string> project_invoice_create(db::Pool& pool, std::string_view company_id, std::string_view project_id,
                                           std::string_view issue_date, std::string_view due_date) {
  TRY(validation::validate_entry_date("issueDate", issue_date));
  TRY(validation::validate_entry_date("dueDate", due_date));
  // Compares the texts themselves, once both have passed the date check. The same day for both is
  // allowed.
  if (due_date < issue_date) return fail(AppError::validation("dueDate", "Due date must not be before issue date."));

  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<std::string> {
    auto project = TRY(db::query_optional<InvoicedProject>(conn, project_sql, project_id, company_id));
    if (!project)
      return fail(AppError::validation("project", "The project needs a customer and currency before invoicing."));
    const auto entries = TRY(db::query_all<UnbilledTime>(conn, unbilled_time_sql, project_id, company_id));
    const auto expenses = TRY(db::query_all<UnbilledExpense>(conn, unbilled_expenses_sql, project_id, company_id));
    // Has to come before the lines are built, where the rate is dereferenced for each entry. A
    // project with expenses alone can be invoiced without a rate.
    if (!entries.empty() && !project->hourly_rate_minor)
      return fail(AppError::validation("hourlyRate", "Set an hourly rate before invoicing billable time."));
    if (entries.empty() && expenses.empty())
      return fail(AppError::validation("project", "There is no unbilled time or billable expense to invoice."));
    // Nothing here converts between currencies, so a single expense in another one refuses the
    // whole invoice instead of being left out of it.
    for (const auto& expense : expenses)
      if (expense.currency_code != project->currency_code)
        return fail(AppError::validation("currency", "Billable project expenses must use the project currency."));

    sales_documents::DocumentDraft draft;
    std::vector<invoice::CalculateLineInput> calculator_lines;
    // One line for each entry, not for each task: 5400 seconds at a rate of 6000 become quantity
    // 1500 at scale 1000, that is 1.5 hours for 9000 minor units.
    for (const auto& entry : entries)
      draft.lines.push_back(new_line(project->project_name, entry.task_name, "hour",
                                     thousandths_of_hours(entry.duration_seconds), *project->hourly_rate_minor));
    // An expense is one piece priced at its amount plus tax: 10000 and 2000 give a unit price of
    // 12000. A sum that checked_add refuses ends the whole run before anything is written.
    for (const auto& expense : expenses)
      draft.lines.push_back(new_line(project->project_name, expense.description, "expense", quantity_scale,
                                     TRY(money::checked_add(expense.amount_minor, expense.tax_minor))));
    // Fed from the finished draft lines, so the totals rest on the same quantities and prices as
    // the lines that are stored. An expense's tax is already inside its price and must not be
    // added again here.
    for (const auto& line : draft.lines)
      calculator_lines.push_back({line.quantity_scaled, line.quantity_scale, line.unit_price_minor, 0, 0,
                                  invoice::TaxCalculationType::Exclusive});
    draft.calculation = TRY(invoice::calculate_document({project->currency_code, std::move(calculator_lines),
                                                         invoice::DiscountType::None, 0, 0, 0}));

    auto company = TRY(db::query_optional<InvoicingCompany>(conn, company_sql, company_id));
    if (!company) return fail(AppError::not_found());

    draft.id = crypto::uuid_v7();
    draft.company_id = std::string(company_id);
    draft.kind = sales_documents::DocumentKind::Invoice;
    draft.customer_id = project->customer_id;
    draft.customer.name = project->customer_name;
    draft.customer.tax_number = project->customer_tax_number;
    draft.customer.address = project->customer_address;
    draft.company.name = std::move(company->name);
    draft.company.business_address = std::move(company->business_address);
    draft.company.tax_number = std::move(company->tax_number);
    // An empty JSON array, as company_sql reads no custom fields to copy.
    draft.company.custom_fields_json = "[]";
    draft.issue_date = std::string(issue_date);
    draft.due_date = std::string(due_date);
    draft.currency_code = project->currency_code;
    draft.internal_notes = "Created from project " + project->project_name;
    // Serialized from the draft's default presentation, which nothing above has changed.
    draft.presentation_json = sales_documents::serialize_document_presentation(draft.presentation);
    draft.verification_code = crypto::uuid_v7();
    draft.origin_device_id = TRY(financial_common::load_device_id(conn));
    TRY(sales_documents::write_document_draft(
        conn, draft,
        sales_documents::DraftAuditEntry{"created_from_project",
                                         "Invoice draft created from billable project time and expenses"}));

    // Goes over the rows read above instead of running the filters again, so the rows marked are
    // the very ones that have a line. It stays in the draft's transaction, so that the invoice and
    // its marks belong to one change.
    for (const auto& entry : entries) TRY(db::execute(conn, mark_time_sql, draft.id, entry.id));
    for (const auto& expense : expenses) TRY(db::execute(conn, mark_expense_sql, draft.id, expense.id));
    return draft.id;
  });
}

}  // namespace tallowen::projects
