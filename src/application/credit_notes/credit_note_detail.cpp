/*
 * Reads one credit note with its lines, allocations and refunds into a single detail record. The
 * head query runs first and settles that the note exists, belongs to the company and is not
 * deleted; the three child queries then rely on its id. One overload works on a caller's
 * connection, the other takes one from the pool and delegates to it.
 */
#include "application/credit_notes/credit_notes.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::credit_notes {

namespace {

// A note without a company name snapshot shows the company's current name. The LEFT JOIN keeps a
// note that has no invoice, with a null invoice number.
constexpr std::string_view head_sql =
    "SELECT cn.id, cn.company_id, cn.customer_id, cn.invoice_id, i.invoice_number, cn.credit_note_number, cn.status, "
    "cn.issue_date, cn.currency_code, cn.customer_name_snapshot AS customer_name, "
    "cn.customer_address_snapshot AS customer_address, cn.customer_tax_number_snapshot AS customer_tax_number, "
    "COALESCE(cn.company_name_snapshot, co.name) AS company_name, cn.company_address_snapshot AS company_address, "
    "cn.company_tax_number_snapshot AS company_tax_number, cn.reason, cn.notes, cn.internal_notes, "
    "cn.subtotal_minor, cn.tax_minor, cn.total_minor, cn.applied_minor, cn.refunded_minor, cn.available_minor, "
    "cn.issued_at, cn.voided_at, cn.revision, cn.created_at, cn.updated_at, "
    "(cn.archived_at IS NOT NULL) AS is_archived "
    "FROM credit_notes cn JOIN companies co ON co.id = cn.company_id LEFT JOIN invoices i ON i.id = cn.invoice_id "
    "WHERE cn.id = ? AND cn.company_id = ? AND cn.deleted_at IS NULL";

// The id breaks ties between equal positions, so the order is the same on each read.
constexpr std::string_view lines_sql =
    "SELECT id, invoice_item_id, description_snapshot AS description, unit_snapshot AS unit, quantity_scaled, "
    "quantity_scale, unit_price_minor, discount_basis_points, tax_id, tax_name_snapshot AS tax_name, "
    "tax_rate_basis_points, tax_calculation_type, line_subtotal_minor AS subtotal_minor, "
    "line_discount_minor AS discount_minor, line_taxable_minor AS taxable_minor, line_tax_minor AS tax_minor, "
    "line_total_minor AS total_minor FROM credit_note_items WHERE credit_note_id = ? ORDER BY position, id";

constexpr std::string_view allocations_sql =
    "SELECT ca.id, ca.invoice_id, COALESCE(i.invoice_number, '') AS invoice_number, ca.amount_minor, ca.created_at "
    "FROM credit_allocations ca JOIN invoices i ON i.id = ca.invoice_id WHERE ca.credit_note_id = ? "
    "ORDER BY ca.created_at, ca.id";

// Reversed refunds are returned too, told apart by status and reversed_at.
constexpr std::string_view refunds_sql =
    "SELECT id, refund_date, amount_minor, method, reference, notes, status, reversed_at, revision, created_at "
    "FROM refunds WHERE credit_note_id = ? ORDER BY refund_date DESC, created_at DESC";

}  // namespace

// Running on the caller's connection lets the draft functions read back their own writes before
// the transaction ends.
Result<CreditNoteDetail> load_credit_note_detail(db::Connection& conn, std::string_view company_id,
                                                 std::string_view credit_note_id) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  const std::string credit_note = TRY(validation::required_id("creditNoteId", credit_note_id));
  // The id is bound before the company, matching the WHERE clause. A note of another company gives
  // the same not-found error as a missing one.
  auto head = TRY(db::query_optional<CreditNoteHead>(conn, head_sql, credit_note, company));
  if (!head) return fail(AppError::not_found());
  CreditNoteDetail detail;
  // Moves the head into the base part of the detail. This must precede the child queries, which
  // bind detail.id and do not test the company themselves.
  static_cast<CreditNoteHead&>(detail) = std::move(*head);
  detail.lines = TRY(db::query_all<CreditNoteLineRecord>(conn, lines_sql, detail.id));
  detail.allocations = TRY(db::query_all<AllocationRecord>(conn, allocations_sql, detail.id));
  detail.refunds = TRY(db::query_all<RefundRecord>(conn, refunds_sql, detail.id));
  return detail;
}

Result<CreditNoteDetail> load_credit_note_detail(db::Pool& pool, std::string_view company_id,
                                                 std::string_view credit_note_id) {
  // The identifiers are checked before a connection is taken.
  TRY(validation::required_id("companyId", company_id));
  TRY(validation::required_id("creditNoteId", credit_note_id));
  // The connection is held in conn until the whole detail has been read.
  auto conn = TRY(pool.acquire());
  return load_credit_note_detail(*conn, company_id, credit_note_id);
}

Result<CreditNoteDetail> credit_note_get(db::Pool& pool, std::string_view company_id,
                                         std::string_view credit_note_id) {
  return load_credit_note_detail(pool, company_id, credit_note_id);
}

}  // namespace tallowen::credit_notes
