/*
 * Previews document numbers, issues drafts of both kinds and voids invoices. The two state changes
 * work alike: an UPDATE names the status and revision it expects, and a changed-row count other
 * than one is a conflict, so two callers holding the same revision cannot both succeed. Stock
 * movements, the audit row and the reload then follow in the same transaction. issue_stored_draft
 * holds the issuing steps without opening a transaction, so that a caller with one already open
 * can use it.
 */
#include <fmt/format.h>

#include "application/financial_common/document_numbers.hpp"
#include "application/operations/stock_movements.hpp"
#include "application/sales_documents/document_lifecycle.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

namespace {

financial_common::NumberedDocument numbered(DocumentKind kind) {
  return kind == DocumentKind::Invoice ? financial_common::NumberedDocument::invoice
                                       : financial_common::NumberedDocument::quote;
}

// Bound in the order id, company, revision, as is the quote version below. The date it returns
// decides the year of the document number.
constexpr std::string_view invoice_draft_sql =
    "SELECT issue_date FROM invoices WHERE id = ? AND company_id = ? AND status = 'draft' AND revision = ? AND "
    "deleted_at IS NULL";
constexpr std::string_view quote_draft_sql =
    "SELECT issue_date FROM quotes WHERE id = ? AND company_id = ? AND status = 'draft' AND revision = ? AND "
    "deleted_at IS NULL";

// An invoice and the currency its customer pays in: payments are recorded in
// the customer's currency and allocated only to invoices of that currency.
struct InvoiceCurrencies {
  // These names match the column aliases in invoice_currencies_sql; change the two together.
  std::string invoice_currency;
  std::string customer_currency;
  std::string customer_name;
  static constexpr auto fields = std::make_tuple(db::field("invoice_currency", &InvoiceCurrencies::invoice_currency),
                                                 db::field("customer_currency", &InvoiceCurrencies::customer_currency),
                                                 db::field("customer_name", &InvoiceCurrencies::customer_name));
};

// The inner join gives no row when the invoice has no customer or the customer belongs to another
// company.
constexpr std::string_view invoice_currencies_sql =
    "SELECT i.currency_code AS invoice_currency, c.currency_code AS customer_currency, i.customer_name_snapshot AS "
    "customer_name FROM invoices i JOIN customers c ON c.id = i.customer_id AND c.company_id = i.company_id WHERE "
    "i.id = ? AND i.company_id = ?";

// An invoice in another currency than its customer's could never be paid.
Status check_payable_currency(db::Connection& conn, std::string_view company, std::string_view id) {
  const auto found = TRY(db::query_optional<InvoiceCurrencies>(conn, invoice_currencies_sql, id, company));
  // No row means there is no customer currency to compare with, and the invoice passes. An invoice
  // in EUR for a customer in EUR passes too; one in EUR for a customer in USD is refused.
  if (!found || found->invoice_currency == found->customer_currency) return {};
  return fail(AppError::validation(
      "currencyCode", fmt::format("The invoice is in {} but {} pays in {}, and payments are recorded in the "
                                  "customer's currency. Change the invoice's currency to {} before issuing it.",
                                  found->invoice_currency, found->customer_name, found->customer_currency,
                                  found->customer_currency)));
}

// Repeats the status and revision tests of the draft lookup, so the row count proves that this
// very revision was issued. The revision moves on by one: a draft at 1 is issued as 2.
constexpr std::string_view invoice_issue_sql =
    "UPDATE invoices SET status = 'issued', invoice_number = ?, issued_at = CURRENT_TIMESTAMP, revision = revision + "
    "1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND status = 'draft' AND revision = ?";
constexpr std::string_view quote_issue_sql =
    "UPDATE quotes SET status = 'issued', quote_number = ?, issued_at = CURRENT_TIMESTAMP, revision = revision + 1, "
    "updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND status = 'draft' AND revision = ?";

// An invoice with a payment or credit, or with a credit note in one of the listed statuses,
// matches no row. A credit note in another status, or a deleted one, does not stand in the way.
constexpr std::string_view void_sql =
    "UPDATE invoices SET status = 'void', voided_at = CURRENT_TIMESTAMP, revision = revision + 1, updated_at = "
    "CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND status = 'issued' AND paid_minor = 0 AND credit_minor = 0 "
    "AND revision = ? AND deleted_at IS NULL AND NOT EXISTS(SELECT 1 FROM credit_notes WHERE invoice_id=invoices.id "
    "AND status IN ('issued','partially_applied','applied') AND deleted_at IS NULL)";

}  // namespace

Result<DocumentNumberPreview> document_number_preview(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                                      std::string_view issue_date) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  const int year = TRY(financial_common::document_year("issueDate", issue_date));
  auto conn = TRY(pool.acquire());
  // Opens no write transaction and reserves nothing for the caller: issue_stored_draft allocates
  // its own number, which can differ if another document is issued in between.
  return DocumentNumberPreview{kind, TRY(financial_common::preview_sequence_number(*conn, company, numbered(kind), year))};
}

Result<SalesDocument> issue_draft_document(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                           std::string_view document_id, std::int64_t revision) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  const std::string id = TRY(validation::required_id("documentId", document_id));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<SalesDocument> {
    TRY(issue_stored_draft(conn, company, kind, id, revision, "Document issued"));
    // Read inside the transaction, so the answer carries the new number, status and revision as
    // this call stored them.
    return load_sales_document(conn, company, kind, id);
  });
}

// Expects an open write transaction on conn, which the caller must drop on any error: a late
// failure can come after the number was allocated and the row updated. The checks that can refuse
// the draft come first, then the number, the status change, the stock and the audit row.
Status issue_stored_draft(db::Connection& conn, std::string_view company, DocumentKind kind, std::string_view id,
                          std::int64_t revision, std::string_view audit_summary) {
  const bool invoice = kind == DocumentKind::Invoice;
  auto issue_date =
      TRY(db::query_value<std::string>(conn, invoice ? invoice_draft_sql : quote_draft_sql, id, company, revision));
  // One answer for several cases: an unknown id, another company, a stale revision, a deleted
  // document or one that is no longer a draft.
  if (!issue_date) return fail(AppError::conflict());
  if (invoice) TRY(check_payable_currency(conn, company, id));
  // The year comes from the document's own date, not from today: a draft dated 2024-12-31 and
  // issued in January 2025 is numbered for 2024.
  const int year = TRY(financial_common::document_year("issueDate", *issue_date));
  const std::string number = TRY(financial_common::allocate_sequence_number(conn, company, numbered(kind), year));
  if (TRY(db::execute(conn, invoice ? invoice_issue_sql : quote_issue_sql, number, id, company, revision)) != 1)
    return fail(AppError::conflict());
  // The factor -1 takes stock out; invoice_void passes 1 to put it back. Quotes move no stock.
  if (invoice) TRY(operations::apply_invoice_stock_movements(conn, company, id, "invoice", -1));
  return insert_document_audit_log(conn, company, kind, id, "issued", audit_summary);
}

Result<SalesDocument> document_issue(db::Pool& pool, DocumentActionInput input) {
  return issue_draft_document(pool, input.company_id, input.kind, input.document_id, input.revision);
}

Result<SalesDocument> invoice_void(db::Pool& pool, DocumentActionInput input) {
  // void_sql touches only the invoices table, so a quote's id would otherwise end as a misleading
  // conflict.
  if (input.kind != DocumentKind::Invoice)
    return fail(AppError::validation("kind", "Only invoices can be voided."));
  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  const std::string id = TRY(validation::required_id("documentId", input.document_id));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<SalesDocument> {
    // The status change comes before the stock return and guards it: a second void with the old
    // revision changes no row and leaves here, so stock is not put back twice.
    if (TRY(db::execute(conn, void_sql, id, company, input.revision)) != 1) return fail(AppError::conflict());
    TRY(operations::apply_invoice_stock_movements(conn, company, id, "invoice_void", 1));
    TRY(insert_document_audit_log(conn, company, DocumentKind::Invoice, id, "voided", "Invoice voided"));
    return load_sales_document(conn, company, DocumentKind::Invoice, id);
  });
}

}  // namespace tallowen::sales_documents
