/*
 * Creates, updates, archives and loads single expenses. A save first checks its input without
 * touching the database, then does the rest in one write transaction: company, links, billable
 * project, payment method, the write, the audit row and the reload that forms the answer. The
 * write statements carry their own guards in the WHERE or ON CONFLICT clause, so a row count other
 * than 1 is how a stale revision, a billed expense or a taken id shows up, and it is answered as a
 * conflict. Archiving follows the same pattern with a single guarded update.
 */
#include "application/expenses/expenses.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/record_identity.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::expenses {

namespace {

// The LEFT JOINs keep an expense that has no vendor or category, with the name left NULL. They
// don't test the joined row's deleted_at, so a vendor deleted later still lends its name to old
// expenses.
constexpr std::string_view expense_sql =
    "SELECT e.id, e.vendor_id, v.name AS vendor_name, e.category_id, c.name AS category_name, e.customer_id, "
    "e.project_id, e.expense_date, e.description, e.amount_minor, e.tax_minor, e.currency_code, e.payment_method, "
    "e.is_billable, e.revision, e.updated_at FROM expenses e LEFT JOIN vendors v ON v.id = e.vendor_id LEFT JOIN "
    "expense_categories c ON c.id = e.category_id WHERE e.id = ? AND e.company_id = ? AND e.deleted_at IS NULL";

// The link checks, in their order: (id, company) to whether a live row is there.
constexpr std::string_view vendor_exists_sql =
    "SELECT EXISTS(SELECT 1 FROM vendors WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
constexpr std::string_view category_exists_sql =
    "SELECT EXISTS(SELECT 1 FROM expense_categories WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
constexpr std::string_view customer_exists_sql =
    "SELECT EXISTS(SELECT 1 FROM customers WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";
constexpr std::string_view project_exists_sql =
    "SELECT EXISTS(SELECT 1 FROM projects WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND status <> "
    "'archived')";

// What a billable expense has to agree with; either value may be NULL in the project, and
// check_billable_project then refuses the expense.
struct ProjectTerms {
  std::optional<std::string> customer_id;
  std::optional<std::string> currency_code;

  static constexpr auto fields = std::make_tuple(field("customer_id", &ProjectTerms::customer_id),
                                                 field("currency_code", &ProjectTerms::currency_code));
};

// Repeats the conditions of project_exists_sql, so that a project accepted by the link check is
// also found here.
constexpr std::string_view project_terms_sql =
    "SELECT customer_id, currency_code FROM projects WHERE id = ? AND company_id = ? AND deleted_at IS NULL AND "
    "status <> 'archived'";

// The revision test stops one save from overwriting another: two callers both hold revision 4, the
// first update matches and raises it to 5, the second still asks for 4 and changes 0 rows. The
// invoice_id test keeps billed expenses as they are.
constexpr std::string_view update_sql =
    "UPDATE expenses SET vendor_id = ?, category_id = ?, customer_id = ?, project_id = ?, expense_date = ?, "
    "description = ?, amount_minor = ?, tax_minor = ?, currency_code = ?, payment_method = ?, is_billable = ?, "
    "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND revision = ? AND "
    "invoice_id IS NULL AND deleted_at IS NULL";

// DO NOTHING turns an id that is already taken into 0 changed rows instead of a database error.
// That covers an id held by an archived expense or by another company too, since the clause looks
// at id alone.
constexpr std::string_view insert_sql =
    "INSERT INTO expenses (id, company_id, vendor_id, category_id, customer_id, project_id, expense_date, "
    "description, amount_minor, tax_minor, currency_code, payment_method, is_billable, origin_device_id, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP, "
    "CURRENT_TIMESTAMP) ON CONFLICT(id) DO NOTHING";

// Has no invoice_id test, unlike update_sql, so billed expenses can be archived. Archiving twice
// changes 0 rows the second time because deleted_at is then set.
constexpr std::string_view archive_sql =
    "UPDATE expenses SET deleted_at = CURRENT_TIMESTAMP, updated_at = CURRENT_TIMESTAMP, revision = revision + 1 "
    "WHERE id = ? AND company_id = ? AND revision = ? AND deleted_at IS NULL";

// The input's checks before any database work, with the cleaned values.
struct CheckedExpense {
  std::string company_id;
  std::string id;
  std::string description;
  std::string currency_code;
};

// Takes the input by mutable reference because the field rules work on it in place; company_id and
// description are therefore copied only after they have run.
Result<CheckedExpense> check_expense(SaveExpenseInput& input) {
  TRY(validation::apply_field_rules(input));
  CheckedExpense checked;
  checked.company_id = input.company_id;
  checked.description = input.description;
  TRY(validation::validate_entry_date("expenseDate", input.expense_date));
  checked.currency_code = TRY(validation::normalize_currency_code(input.currency_code));
  if (input.amount_minor < 1) return fail(AppError::validation("amount", "Enter an amount greater than zero."));
  if (input.tax_minor < 0) return fail(AppError::validation("tax", "Tax cannot be negative."));
  // Each part is checked alone before the sum: amount 1000 and tax 200 are tested as 1000, as 200,
  // then as 1200. A sum over the limit is reported on the tax field.
  TRY(money::check_amount_limit("amount", input.amount_minor));
  TRY(money::check_amount_limit("tax", input.tax_minor));
  // Both are within the limit, so their sum cannot overflow.
  TRY(money::check_amount_limit("tax", input.amount_minor + input.tax_minor));
  if (input.is_billable && !input.customer_id)
    return fail(AppError::validation("customerId", "Choose a customer for a billable expense."));
  checked.id = financial_common::take_or_generate_id(input.id);
  return checked;
}

// A link that is given must name a live row of the company.
Status check_link(db::Connection& conn, std::string_view sql, const std::optional<std::string>& id,
                  std::string_view company_id) {
  if (!id) return {};
  // An id that is present but empty still counts as given and is looked up.
  if (!TRY(db::query_value<bool>(conn, sql, *id, company_id)).value_or(false)) return fail(AppError::not_found());
  return {};
}

// A billable expense with a project takes the project's customer and currency.
Status check_billable_project(db::Connection& conn, const SaveExpenseInput& input, const CheckedExpense& checked) {
  // Expenses that are not billable may name a project with another customer or currency; nothing
  // is compared for them.
  if (!input.is_billable || !input.project_id) return {};
  auto project = TRY(db::query_optional<ProjectTerms>(conn, project_terms_sql, *input.project_id, checked.company_id));
  if (!project) return fail(AppError::not_found());
  // A billable expense has a customer by now, as check_expense requires one, so a mismatch here
  // means a different customer or a project without one.
  if (!project->customer_id || project->customer_id != input.customer_id)
    return fail(
        AppError::validation("customerId", "The billable expense customer must match the project customer."));
  // The comparison is exact and uses the normalized code from check_expense, not the text as it
  // was sent.
  if (!project->currency_code || *project->currency_code != checked.currency_code)
    return fail(
        AppError::validation("currencyCode", "The billable expense currency must match the project currency."));
  return {};
}

}  // namespace

Result<ExpenseRecord> load_expense(db::Connection& conn, std::string_view company_id, std::string_view expense_id) {
  // The statement binds the expense id first and the company second, the reverse of this
  // function's parameters; both are strings, so a swap would still compile.
  auto row = TRY(db::query_optional<ExpenseRow>(conn, expense_sql, expense_id, company_id));
  if (!row) return fail(AppError::not_found());
  ExpenseRecord record{std::move(*row), {}};
  record.attachments = TRY(attachments::load_entity_attachments(conn, company_id, "expense", record.id));
  return record;
}

Result<ExpenseRecord> expense_save(db::Pool& pool, SaveExpenseInput input) {
  const CheckedExpense checked = TRY(check_expense(input));
  // Any failure returned from this lambda, even after the write, ends the transaction without
  // leaving changes behind.
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<ExpenseRecord> {
    TRY(financial_common::ensure_company_exists(conn, checked.company_id));
    TRY(check_link(conn, vendor_exists_sql, input.vendor_id, checked.company_id));
    TRY(check_link(conn, category_exists_sql, input.category_id, checked.company_id));
    TRY(check_link(conn, customer_exists_sql, input.customer_id, checked.company_id));
    TRY(check_link(conn, project_exists_sql, input.project_id, checked.company_id));
    TRY(check_billable_project(conn, input, checked));
    // Runs after the link checks, so a missing vendor is answered before a bad payment method. The
    // rule works on input itself, and the reference below then reads the result.
    TRY(validation::apply_text_rule(fields::method_rule, "paymentMethod", input.payment_method));
    const auto& payment_method = input.payment_method;

    std::int64_t changed = 0;
    // The revision, not the id, chooses between update and insert: an id sent without a revision
    // is used for a new expense.
    if (input.revision) {
      changed = TRY(db::execute(conn, update_sql, input.vendor_id, input.category_id, input.customer_id,
                                input.project_id, input.expense_date, checked.description, input.amount_minor,
                                input.tax_minor, checked.currency_code, payment_method, input.is_billable,
                                checked.id, checked.company_id, *input.revision));
    } else {
      const auto device = TRY(financial_common::load_device_id(conn));
      changed = TRY(db::execute(conn, insert_sql, checked.id, checked.company_id, input.vendor_id,
                                input.category_id, input.customer_id, input.project_id, input.expense_date,
                                checked.description, input.amount_minor, input.tax_minor, checked.currency_code,
                                payment_method, input.is_billable, device));
    }
    // Must stay ahead of the audit row, so that a write that matched nothing is not logged as a
    // save.
    if (changed != 1) return fail(AppError::conflict());
    TRY(financial_common::insert_audit_log(conn, checked.company_id, "expense", checked.id,
                                           input.revision ? "updated" : "created", "Expense saved"));
    // Reading on the transaction's own connection returns the new revision and the joined names
    // before another writer can change them.
    return load_expense(conn, checked.company_id, checked.id);
  });
}

Status expense_archive(db::Pool& pool, std::string_view company_id, std::string_view expense_id,
                       std::int64_t revision) {
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Status {
    // A missing, already archived or foreign expense and an outdated revision all give 0 rows, so
    // callers see one conflict error for all four.
    if (TRY(db::execute(conn, archive_sql, expense_id, company_id, revision)) != 1) return fail(AppError::conflict());
    return financial_common::insert_audit_log(conn, company_id, "expense", expense_id, "archived",
                                              "Expense archived");
  });
}

}  // namespace tallowen::expenses
