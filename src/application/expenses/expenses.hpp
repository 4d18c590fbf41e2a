#pragma once
// Expenses: the business costs of a company, each with its date, what it
// was, its amount and tax in minor units of its currency, how it was paid,
// and optionally its vendor, category, customer and project, and whether it
// may be billed on to that customer. Receipts are its attachments.
//
// States, as every reader applies them: live while deleted_at is NULL;
// archived (final) once expense_archive set it; billable when is_billable is
// 1; unbilled while invoice_id is NULL (only project invoicing sets it, and
// nothing clears it). A billed expense can no longer be saved, only
// archived. The amount that counts everywhere is amount_minor + tax_minor.
//
// Writers check their input first (validation errors naming the fields
// below; nothing read or written), then work in one BEGIN IMMEDIATE
// transaction: link checks, the write guarded by revision (a miss is the
// conflict error), the audit row, and the answer read inside the
// transaction, so a saved expense is always answered as saved and a failure
// leaves nothing behind. The list reads on a pooled connection without a
// transaction. Failures: validation, not found, conflict, database (and
// internal when a currency's total does not fit 64 bits). Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "application/attachments/attachments.hpp"
#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "infrastructure/database/connection.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::expenses {

using fields::field;

// One expense as stored, with the current names of its vendor and category.
struct ExpenseRow {
  std::string id;
  std::optional<std::string> vendor_id;
  std::optional<std::string> vendor_name;
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  std::optional<std::string> customer_id;
  std::optional<std::string> project_id;
  std::string expense_date;
  std::string description;
  std::int64_t amount_minor = 0;
  std::int64_t tax_minor = 0;
  std::string currency_code;
  std::optional<std::string> payment_method;
  bool is_billable = false;
  std::int64_t revision = 0;
  std::string updated_at;

  using R = ExpenseRow;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("vendor_id", &R::vendor_id), field("vendor_name", &R::vendor_name),
      field("category_id", &R::category_id), field("category_name", &R::category_name),
      field("customer_id", &R::customer_id), field("project_id", &R::project_id),
      field("expense_date", &R::expense_date), field("description", &R::description),
      field("amount_minor", &R::amount_minor), field("tax_minor", &R::tax_minor),
      field("currency_code", &R::currency_code), field("payment_method", &R::payment_method),
      field("is_billable", &R::is_billable), field("revision", &R::revision), field("updated_at", &R::updated_at));
};

// The expense as commands answer it: the row and its live attachments,
// newest first.
struct ExpenseRecord : ExpenseRow {
  std::vector<attachments::AttachmentRecord> attachments;

  static constexpr auto fields =
      std::tuple_cat(ExpenseRow::fields, std::make_tuple(field("attachments", &ExpenseRecord::attachments)));
};

struct SaveExpenseInput {
  std::string company_id;
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;  // present: update at this revision; absent: create
  std::optional<std::string> vendor_id;
  std::optional<std::string> category_id;
  std::optional<std::string> customer_id;
  std::optional<std::string> project_id;
  std::string expense_date;
  std::string description;
  std::int64_t amount_minor = 0;
  std::int64_t tax_minor = 0;
  std::string currency_code;
  std::optional<std::string> payment_method;
  bool is_billable = false;

  using I = SaveExpenseInput;
  static constexpr std::string_view record_name = "SaveExpenseInput";
  static constexpr auto fields = std::make_tuple(
      field("company_id", &I::company_id).as(fields::id()), field("id", &I::id),
      field("revision", &I::revision), field("vendor_id", &I::vendor_id), field("category_id", &I::category_id),
      field("customer_id", &I::customer_id), field("project_id", &I::project_id),
      field("expense_date", &I::expense_date), field("description", &I::description).as(fields::single_line(500)),
      field("amount_minor", &I::amount_minor), field("tax_minor", &I::tax_minor),
      field("currency_code", &I::currency_code), field("payment_method", &I::payment_method),
      field("is_billable", &I::is_billable));
};

struct ListExpensesInput {
  std::string company_id;
  std::optional<std::string> search;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;

  using I = ListExpensesInput;
  static constexpr std::string_view record_name = "ListExpensesInput";
  static constexpr auto fields =
      std::make_tuple(field("company_id", &I::company_id).as(fields::id()), field("search", &I::search),
                      field("start_date", &I::start_date), field("end_date", &I::end_date),
                      field("limit", &I::limit), field("offset", &I::offset));
};

// The sum of amount and tax of the listed expenses in one currency.
struct CurrencyTotal {
  std::string currency_code;
  std::int64_t total_minor = 0;

  static constexpr auto fields = std::make_tuple(field("currency_code", &CurrencyTotal::currency_code),
                                                 field("total_minor", &CurrencyTotal::total_minor));
};

// One page of expenses. `total` counts every matching expense; `totalMinor`
// sums amount plus tax of those in the company's currency, and
// `otherCurrencyTotals` does the same for each other currency among them
// (by code), so that no sum mixes currencies.
struct ExpenseList {
  std::vector<ExpenseRecord> items;
  std::int64_t total = 0;
  std::int64_t total_minor = 0;
  std::vector<CurrencyTotal> other_currency_totals;
  std::int64_t limit = 0;
  std::int64_t offset = 0;

  using R = ExpenseList;
  static constexpr auto fields =
      std::make_tuple(field("items", &R::items), field("total", &R::total), field("total_minor", &R::total_minor),
                      field("other_currency_totals", &R::other_currency_totals), field("limit", &R::limit),
                      field("offset", &R::offset));
};

// Command expense_save. Checks in this order, the first failure answered:
// the rules declared beside the input's fields: companyId (64), description
// (500, stored trimmed); expenseDate an entered date (validate_entry_date, stored as given);
// currencyCode three letters (stored trimmed, upper-case); amountMinor at
// least 1 ("amount"); taxMinor at least 0 ("tax"); a billable expense names
// a customer ("customerId"). Then, in the transaction: each given link
// (vendor, category, customer, project; ids used exactly as given) must be a
// live row of the company, and a project not archived (else not found); a
// billable expense with a project must have the project's customer
// ("customerId") and currency ("currencyCode"); paymentMethod, the shared
// method rule (80, optional). With a revision, the live, unbilled expense at
// that revision is updated; without one, a new expense is made under the
// given id or a new one (an id already taken is the conflict error).
// Answers the saved expense.
Result<ExpenseRecord> expense_save(db::Pool& pool, SaveExpenseInput input);

// Command expense_list: the company's live expenses, newest expense date
// first (then the latest change), filtered by a search text (trimmed; found
// literally, ASCII case aside, in the description or the vendor's name) and
// inclusive "YYYY-MM-DD" bounds (an empty bound is none; "startDate",
// "endDate", and "dateRange" when the start is after the end). The limit is
// held to 1..100 (25 when absent), a negative offset is 0.
Result<ExpenseList> expense_list(db::Pool& pool, ListExpensesInput input);

// Command expense_archive: archives the live expense of the company at that
// revision (billed or not; arguments used as given; else conflict).
Status expense_archive(db::Pool& pool, std::string_view company_id, std::string_view expense_id,
                       std::int64_t revision);

// The live expense of the company with its attachments, on the caller's
// connection; not found otherwise.
Result<ExpenseRecord> load_expense(db::Connection& conn, std::string_view company_id, std::string_view expense_id);

}  // namespace tallowen::expenses
