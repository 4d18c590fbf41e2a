/*
 * Reads one payment and its allocations into a single detail record. The overload on a connection
 * does the work, so that code inside a write transaction can read back its own changes; the
 * overload on the pool takes a connection and passes it on. The payment row is read first, because
 * that read also proves that the payment belongs to the company.
 */
#include "application/payments/payments.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::payments {

namespace {

// A stored snapshot wins over today's customer or company row. Only the two names and the email
// fall back to the current row when the snapshot is NULL; addresses and tax numbers stay NULL.
constexpr std::string_view head_sql =
    "SELECT p.id, p.company_id, p.customer_id, COALESCE(p.payment_number, '') AS payment_number, p.payment_date, "
    "p.method, p.amount_minor, p.allocated_minor, p.amount_minor - p.allocated_minor AS unallocated_minor, "
    "p.currency_code, p.reference, p.notes, p.status, "
    "COALESCE(p.customer_name_snapshot, (SELECT display_name FROM customers WHERE id = p.customer_id)) AS "
    "customer_name, "
    "COALESCE(p.customer_email_snapshot, (SELECT email FROM customers WHERE id = p.customer_id)) AS customer_email, "
    "p.customer_address_snapshot AS customer_address, p.customer_tax_number_snapshot AS customer_tax_number, "
    "COALESCE(p.company_name_snapshot, (SELECT name FROM companies WHERE id = p.company_id)) AS company_name, "
    "p.company_address_snapshot AS company_address, p.company_tax_number_snapshot AS company_tax_number, "
    "p.reversed_at, p.revision, p.created_at, p.updated_at, (p.archived_at IS NOT NULL) AS is_archived "
    "FROM payments p WHERE p.id = ? AND p.company_id = ? AND p.deleted_at IS NULL";

// There is no company condition here, so this may only run with the id of a payment already found
// through head_sql. An allocation to an invoice marked as deleted is still listed.
constexpr std::string_view allocations_sql =
    "SELECT pa.id, pa.invoice_id, COALESCE(i.invoice_number, '') AS invoice_number, pa.amount_minor, pa.created_at "
    "FROM payment_allocations pa JOIN invoices i ON i.id = pa.invoice_id WHERE pa.payment_id = ? "
    "ORDER BY pa.created_at, pa.id";

}  // namespace

Result<PaymentDetail> load_payment_detail(db::Connection& conn, std::string_view company_id,
                                          std::string_view payment_id) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  const std::string payment = TRY(validation::required_id("paymentId", payment_id));
  auto head = TRY(db::query_optional<PaymentHead>(conn, head_sql, payment, company));
  // An archived payment is still found and flagged; a deleted one, or one of another company, ends
  // here.
  if (!head) return fail(AppError::not_found());
  PaymentDetail detail;
  // Fills only the PaymentHead part of the detail. The head is moved from, so the id is taken from
  // detail below.
  static_cast<PaymentHead&>(detail) = std::move(*head);
  detail.allocations = TRY(db::query_all<AllocationRecord>(conn, allocations_sql, detail.id));
  return detail;
}

Result<PaymentDetail> load_payment_detail(db::Pool& pool, std::string_view company_id, std::string_view payment_id) {
  // The identifiers are checked before a connection is taken.
  TRY(validation::required_id("companyId", company_id));
  TRY(validation::required_id("paymentId", payment_id));
  auto conn = TRY(pool.acquire());
  return load_payment_detail(*conn, company_id, payment_id);
}

Result<PaymentDetail> payment_get(db::Pool& pool, std::string_view company_id, std::string_view payment_id) {
  return load_payment_detail(pool, company_id, payment_id);
}

}  // namespace tallowen::payments
