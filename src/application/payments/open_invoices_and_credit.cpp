#include "application/payments/payments.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::payments {

namespace {

constexpr std::string_view open_invoices_sql =
    "SELECT id, COALESCE(invoice_number, '') AS invoice_number, customer_id, customer_name_snapshot AS "
    "customer_name, issue_date, due_date, currency_code, total_minor, balance_minor FROM invoices WHERE company_id = "
    "? AND deleted_at IS NULL AND status IN ('issued', 'partially_paid', 'overdue') AND balance_minor > 0 AND (? = "
    "'' OR customer_id = ?) ORDER BY due_date, issue_date, id";

// ?1 company, ?2 customer, ?3 the trimmed code, upper-cased here (SQLite's
// upper() maps ASCII letters only).
constexpr std::string_view credit_sql =
    "SELECT (SELECT COALESCE(SUM(amount_minor - allocated_minor), 0) FROM payments WHERE company_id = ?1 AND "
    "customer_id = ?2 AND currency_code = upper(?3) AND status = 'posted' AND deleted_at IS NULL) AS "
    "unallocated_payment_minor, (SELECT COALESCE(SUM(available_minor), 0) FROM credit_notes WHERE company_id = ?1 "
    "AND customer_id = ?2 AND currency_code = upper(?3) AND status IN ('issued', 'partially_applied') AND "
    "deleted_at IS NULL) AS available_credit_note_minor, 0 AS total_credit_minor, upper(?3) AS currency_code";

}  // namespace

Result<std::vector<OpenInvoiceRecord>> payment_open_invoices(db::Pool& pool, std::string_view company_id,
                                                             std::optional<std::string> customer_id) {
  const std::string company = TRY(validation::required_text("companyId", company_id, 64));
  const std::string customer =
      TRY(validation::optional_text("customerId", std::move(customer_id), 64)).value_or(std::string());
  auto conn = TRY(pool.acquire());
  return db::query_all<OpenInvoiceRecord>(*conn, open_invoices_sql, company, customer, customer);
}

Result<CustomerCreditSummary> customer_credit_get(db::Pool& pool, std::string_view company_id,
                                                  std::string_view customer_id, std::string_view currency_code) {
  const std::string company = TRY(validation::required_text("companyId", company_id, 64));
  const std::string customer = TRY(validation::required_text("customerId", customer_id, 64));
  const std::string currency = TRY(validation::required_text("currencyCode", currency_code, 3));
  auto conn = TRY(pool.acquire());
  auto summary = TRY(db::query_optional<CustomerCreditSummary>(*conn, credit_sql, company, customer, currency));
  if (!summary) return fail(AppError::database("no credit row"));
  // Each sum is of stored non-negative amounts; their total is checked.
  if (__builtin_add_overflow(summary->unallocated_payment_minor, summary->available_credit_note_minor,
                             &summary->total_credit_minor))
    return fail(AppError::internal());
  return std::move(*summary);
}

}  // namespace tallowen::payments
