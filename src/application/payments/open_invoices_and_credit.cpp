/*
 * Reads the open invoices of a company, for one customer or for all of them, and the unspent
 * credit of one customer in one currency. Both functions check their text inputs before taking a
 * connection from the pool, then run one SELECT and hand back records. They write nothing and
 * share no state.
 */
#include "application/payments/payments.hpp"
#include "application/financial_common/invoice_status.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::payments {

namespace {

// The parameters are numbered so that ?1 stays the company and ?2 can be added for the customer
// without touching this shared text. An invoice without a number is read with an empty one.
#define TALLOWEN_OPEN_INVOICES_SELECT                                                                          \
  "SELECT id, COALESCE(invoice_number, '') AS invoice_number, customer_id, customer_name_snapshot AS "          \
  "customer_name, issue_date, due_date, currency_code, total_minor, balance_minor FROM invoices WHERE company_id = " \
  "?1 AND deleted_at IS NULL AND status IN " TALLOWEN_OPEN_INVOICE_STATUSES " AND balance_minor > 0"
// The id settles ties between invoices with the same due and issue dates, so the order does not
// vary from read to read.
#define TALLOWEN_OPEN_INVOICES_ORDER " ORDER BY due_date, issue_date, id"

// Two statements rather than one with an optional condition, so that a given
// customer is found through the customer index instead of every open invoice
// of the company.
constexpr std::string_view open_invoices_sql = TALLOWEN_OPEN_INVOICES_SELECT TALLOWEN_OPEN_INVOICES_ORDER;
// The customer condition has to stand between the WHERE and the ORDER BY, which is why the shared
// text is kept in two halves.
constexpr std::string_view customer_open_invoices_sql =
    TALLOWEN_OPEN_INVOICES_SELECT " AND customer_id = ?2" TALLOWEN_OPEN_INVOICES_ORDER;
#undef TALLOWEN_OPEN_INVOICES_SELECT
#undef TALLOWEN_OPEN_INVOICES_ORDER

// ?1 company, ?2 customer, ?3 the trimmed code, upper-cased here (SQLite's
// upper() maps ASCII letters only).
constexpr std::string_view credit_sql =
    "SELECT (SELECT COALESCE(checked_sum(amount_minor - allocated_minor), 0) FROM payments WHERE company_id = ?1 AND "
    "customer_id = ?2 AND currency_code = upper(?3) AND status = 'posted' AND deleted_at IS NULL) AS "
    "unallocated_payment_minor, (SELECT COALESCE(checked_sum(available_minor), 0) FROM credit_notes WHERE company_id = ?1 "
    "AND customer_id = ?2 AND currency_code = upper(?3) AND status IN ('issued', 'partially_applied') AND "
    "deleted_at IS NULL) AS available_credit_note_minor, 0 AS total_credit_minor, upper(?3) AS currency_code";

}  // namespace

Result<std::vector<OpenInvoiceRecord>> payment_open_invoices(db::Pool& pool, std::string_view company_id,
                                                             std::optional<std::string> customer_id) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  // From here on an empty string means that no customer was given, and it selects the company-wide
  // statement below.
  const std::string customer =
      TRY(validation::optional_id("customerId", std::move(customer_id))).value_or(std::string());
  auto conn = TRY(pool.acquire());
  if (customer.empty()) return db::query_all<OpenInvoiceRecord>(*conn, open_invoices_sql, company);
  return db::query_all<OpenInvoiceRecord>(*conn, customer_open_invoices_sql, company, customer);
}

// A posted payment of 10000 with 7500 allocated leaves 2500, and a credit note with 1000 available
// brings the total to 3500. The SELECT returns 0 as the total only to fill the record's column;
// the sum is made here.
Result<CustomerCreditSummary> customer_credit_get(db::Pool& pool, std::string_view company_id,
                                                  std::string_view customer_id, std::string_view currency_code) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  const std::string customer = TRY(validation::required_id("customerId", customer_id));
  const std::string currency = TRY(validation::required_text("currencyCode", currency_code, fields::currency_code_rule.max));
  auto conn = TRY(pool.acquire());
  auto summary = TRY(db::query_optional<CustomerCreditSummary>(*conn, credit_sql, company, customer, currency));
  // The outer SELECT has no FROM, so it gives one row even when no payment or credit note matches.
  // A missing row is therefore a database error, not an unknown customer.
  if (!summary) return fail(AppError::database("no credit row"));
  // Each sum is held by checked_sum; so is their total.
  summary->total_credit_minor =
      money::held_add(summary->unallocated_payment_minor, summary->available_credit_note_minor);
  return std::move(*summary);
}

}  // namespace tallowen::payments
