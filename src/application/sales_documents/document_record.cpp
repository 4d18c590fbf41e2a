/*
 * Reads and writes quotes and invoices through one shared record shape, although each kind has its
 * own tables. The SELECT statements rename the columns of both kinds to the field names of
 * SalesDocumentHead and DocumentLineRecord, so the code after them only picks a statement by kind.
 * Loading checks the ids, reads the head within its company and only then the lines; writing
 * stores one line at a time on the caller's connection. The presentation settings travel
 * separately, as JSON text inside the head, and are turned into a struct on request.
 */
#include "application/sales_documents/document_record.hpp"
#include "application/financial_common/invoice_status.hpp"

#include "application/financial_common/audit_log.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/json/records.hpp"

namespace tallowen::sales_documents {

namespace {

// Each alias must equal a field name of SalesDocumentHead, and the placeholders take the document
// id first, then the company id. An invoice has no converted_invoice_id, so NULL fills that field.
// The line discount is not read from the invoice row but added up from its items: discounts of 150
// and 50 give 200, and COALESCE turns the NULL of an invoice without items into 0. checked_sum is
// not a built-in SQL function, so the connection has to provide it.
constexpr std::string_view invoice_head_sql =
    "SELECT id, 'invoice' AS kind, invoice_number AS number, "
    TALLOWEN_SHOWN_INVOICE_STATUS " AS status, "
    "company_id, customer_id, source_quote_id, NULL AS converted_invoice_id, issue_date, due_date, "
    "customer_reference, currency_code, customer_name_snapshot AS customer_name, "
    "customer_address_snapshot AS customer_address, customer_tax_number_snapshot AS customer_tax_number, "
    "customer_email_snapshot AS customer_email, customer_phone_snapshot AS customer_phone, "
    "company_name_snapshot AS company_name, company_address_snapshot AS company_address, "
    "company_address_html_snapshot AS company_address_html, company_tax_number_snapshot AS company_tax_number, "
    "company_email_snapshot AS company_email, company_phone_snapshot AS company_phone, "
    "company_website_snapshot AS company_website, "
    "company_registration_number_snapshot AS company_registration_number, company_logo_snapshot AS company_logo, "
    "company_invoice_footer_html_snapshot AS company_invoice_footer_html, "
    "company_terms_html_snapshot AS company_terms_html, "
    "company_bank_details_html_snapshot AS company_bank_details_html, "
    "company_signature_snapshot AS company_signature, company_chop_snapshot AS company_chop, "
    "show_invoice_qr_snapshot AS show_invoice_qr, presentation_json, verification_code, "
    "COALESCE(company_custom_fields_json_snapshot, '[]') AS company_custom_fields_json, invoice_template_id, "
    "invoice_template_html_snapshot AS invoice_template_html, invoice_template_css_snapshot AS invoice_template_css, "
    "document_discount_type, document_discount_value, subtotal_minor, "
    "(SELECT COALESCE(checked_sum(line_discount_minor), 0) FROM invoice_items WHERE invoice_id = invoices.id) "
    "AS line_discount_minor, "
    "discount_minor AS document_discount_minor, tax_minor, shipping_minor, rounding_minor, total_minor, "
    "paid_minor, credit_minor, balance_minor, customer_notes, internal_notes, terms, revision, issued_at, "
    "voided_at, created_at, updated_at "
    "FROM invoices WHERE id = ? AND company_id = ? AND deleted_at IS NULL";

// Yields the same names as the invoice head, with expiry_date standing in as due_date. The
// comparison is strict: an issued quote expiring on the 10th still reads "issued" that day and
// "expired" from the 11th. It compares text, so expiry_date has to be stored as YYYY-MM-DD, the
// form date('now') returns. Quotes take no payments or credits here, hence the two zeros and a
// balance equal to the total. An absent company name becomes empty text because its field is not
// optional.
constexpr std::string_view quote_head_sql =
    "SELECT id, 'quote' AS kind, quote_number AS number, "
    "CASE WHEN status = 'issued' AND expiry_date < date('now') THEN 'expired' ELSE status END AS status, "
    "company_id, customer_id, NULL AS source_quote_id, converted_invoice_id, issue_date, expiry_date AS due_date, "
    "customer_reference, currency_code, customer_name_snapshot AS customer_name, "
    "customer_address_snapshot AS customer_address, customer_tax_number_snapshot AS customer_tax_number, "
    "customer_email_snapshot AS customer_email, customer_phone_snapshot AS customer_phone, "
    "COALESCE(company_name_snapshot, '') AS company_name, company_address_snapshot AS company_address, "
    "company_address_html_snapshot AS company_address_html, company_tax_number_snapshot AS company_tax_number, "
    "company_email_snapshot AS company_email, company_phone_snapshot AS company_phone, "
    "company_website_snapshot AS company_website, "
    "company_registration_number_snapshot AS company_registration_number, company_logo_snapshot AS company_logo, "
    "company_invoice_footer_html_snapshot AS company_invoice_footer_html, "
    "company_terms_html_snapshot AS company_terms_html, "
    "company_bank_details_html_snapshot AS company_bank_details_html, "
    "company_signature_snapshot AS company_signature, company_chop_snapshot AS company_chop, "
    "show_invoice_qr_snapshot AS show_invoice_qr, presentation_json, verification_code, "
    "COALESCE(company_custom_fields_json_snapshot, '[]') AS company_custom_fields_json, invoice_template_id, "
    "invoice_template_html_snapshot AS invoice_template_html, invoice_template_css_snapshot AS invoice_template_css, "
    "document_discount_type, document_discount_value, subtotal_minor, "
    "(SELECT COALESCE(checked_sum(line_discount_minor), 0) FROM quote_items WHERE quote_id = quotes.id) "
    "AS line_discount_minor, "
    "discount_minor AS document_discount_minor, tax_minor, shipping_minor, rounding_minor, total_minor, "
    "0 AS paid_minor, 0 AS credit_minor, total_minor AS balance_minor, notes AS customer_notes, internal_notes, "
    "terms, revision, issued_at, NULL AS voided_at, created_at, updated_at "
    "FROM quotes WHERE id = ? AND company_id = ? AND deleted_at IS NULL";

// The id breaks ties between equal positions, so repeated reads give the same order. A line
// without a calculation type reads as "exclusive", since the record's field cannot be absent.
constexpr std::string_view invoice_lines_sql =
    "SELECT id, item_id, description_snapshot AS description, sub_description_snapshot AS sub_description, "
    "unit_snapshot AS unit, quantity_scaled, quantity_scale, unit_price_minor, discount_basis_points, tax_id, "
    "tax_name_snapshot AS tax_name, tax_rate_basis_points, "
    "COALESCE(tax_calculation_type, 'exclusive') AS tax_calculation_type, line_subtotal_minor AS subtotal_minor, "
    "line_discount_minor, line_document_discount_minor AS document_discount_minor, "
    "line_taxable_minor AS taxable_minor, line_tax_minor AS tax_minor, line_total_minor AS total_minor "
    "FROM invoice_items WHERE invoice_id = ? ORDER BY position, id";

// Differs from the invoice statement only in table and key column. Both fill DocumentLineRecord,
// so a column added to one is needed in the other.
constexpr std::string_view quote_lines_sql =
    "SELECT id, item_id, description_snapshot AS description, sub_description_snapshot AS sub_description, "
    "unit_snapshot AS unit, quantity_scaled, quantity_scale, unit_price_minor, discount_basis_points, tax_id, "
    "tax_name_snapshot AS tax_name, tax_rate_basis_points, "
    "COALESCE(tax_calculation_type, 'exclusive') AS tax_calculation_type, line_subtotal_minor AS subtotal_minor, "
    "line_discount_minor, line_document_discount_minor AS document_discount_minor, "
    "line_taxable_minor AS taxable_minor, line_tax_minor AS tax_minor, line_total_minor AS total_minor "
    "FROM quote_items WHERE quote_id = ? ORDER BY position, id";

// The 21 placeholders are filled by position from the argument list in insert_document_line;
// moving a column here means moving its argument there.
constexpr std::string_view invoice_line_insert_sql =
    "INSERT INTO invoice_items (id, invoice_id, item_id, position, description_snapshot, sub_description_snapshot, "
    "unit_snapshot, quantity_scaled, quantity_scale, unit_price_minor, discount_basis_points, tax_id, "
    "tax_name_snapshot, tax_rate_basis_points, tax_calculation_type, line_subtotal_minor, line_discount_minor, "
    "line_document_discount_minor, line_taxable_minor, line_tax_minor, line_total_minor) VALUES (?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Keeps the column order of the invoice insert, because one argument list serves both statements.
constexpr std::string_view quote_line_insert_sql =
    "INSERT INTO quote_items (id, quote_id, item_id, position, description_snapshot, sub_description_snapshot, "
    "unit_snapshot, quantity_scaled, quantity_scale, unit_price_minor, discount_basis_points, tax_id, "
    "tax_name_snapshot, tax_rate_basis_points, tax_calculation_type, line_subtotal_minor, line_discount_minor, "
    "line_document_discount_minor, line_taxable_minor, line_tax_minor, line_total_minor) VALUES (?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

// The texts come from the EnumTexts table of DocumentKind. The head statements spell the same
// words as literals in their kind column, so the two must stay equal.
std::string_view kind_text(DocumentKind kind) { return fields::enum_text(kind); }

std::string serialize_document_presentation(const DocumentPresentation& presentation) {
  return json::write_text(presentation);
}

// The reason for a failed read is dropped: the caller only learns that there is no usable
// presentation and decides what to do then.
std::optional<DocumentPresentation> read_document_presentation(std::string_view stored_text) {
  auto presentation = json::read_text<DocumentPresentation>(stored_text);
  if (!presentation) return std::nullopt;
  return std::move(*presentation);
}

Result<SalesDocument> load_sales_document(db::Connection& conn, std::string_view company_id, DocumentKind kind,
                                          std::string_view document_id) {
  // The company id is checked first, so when both ids are bad the error is about companyId. The
  // queries use the values these checks return, not the raw arguments.
  const std::string company = TRY(validation::required_id("companyId", company_id));
  const std::string id = TRY(validation::required_id("documentId", document_id));
  const bool invoice = kind == DocumentKind::Invoice;
  // The id is bound before the company, the reverse of this function's parameters. Both are
  // strings, so a swap would compile and simply find no document.
  auto head = TRY(db::query_optional<SalesDocumentHead>(conn, invoice ? invoice_head_sql : quote_head_sql, id, company));
  // A document of another company, a deleted one and an unknown id all end in the same error. The
  // line query does not filter by company, so this return must stay ahead of it.
  if (!head) return fail(AppError::not_found());
  SalesDocument document{std::move(*head), {}};
  document.lines = TRY(load_document_lines(conn, kind, id));
  return document;
}

// Looks only at the document id: an unknown document gives an empty list, not an error, and
// company or deletion is left for the caller to check first.
Result<std::vector<DocumentLineRecord>> load_document_lines(db::Connection& conn, DocumentKind kind,
                                                            std::string_view document_id) {
  return db::query_all<DocumentLineRecord>(conn, kind == DocumentKind::Invoice ? invoice_lines_sql : quote_lines_sql,
                                           document_id);
}

// Stores the amounts exactly as given and recalculates nothing. The position is a separate
// argument because DocumentLineRecord has no such field; after reading, it survives only as the
// order of the lines.
Status insert_document_line(db::Connection& conn, DocumentKind kind, std::string_view document_id,
                            std::int64_t position, const DocumentLineRecord& l) {
  // These arguments follow the column order of both insert statements. Many neighbours are plain
  // integers, so two exchanged amounts would be stored without a compile error.
  TRY(db::execute(conn, kind == DocumentKind::Invoice ? invoice_line_insert_sql : quote_line_insert_sql, l.id,
                  document_id, l.item_id, position, l.description, l.sub_description, l.unit, l.quantity_scaled,
                  l.quantity_scale, l.unit_price_minor, l.discount_basis_points, l.tax_id, l.tax_name,
                  l.tax_rate_basis_points, l.tax_calculation_type, l.subtotal_minor, l.line_discount_minor,
                  l.document_discount_minor, l.taxable_minor, l.tax_minor, l.total_minor));
  return {};
}

Result<SalesDocument> load_sales_document(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                          std::string_view document_id) {
  // The connection is held until the function returns, so the head and the lines are read through
  // the same one.
  auto conn = TRY(pool.acquire());
  return load_sales_document(*conn, company_id, kind, document_id);
}

// Takes the kind before the company id, whereas load_sales_document takes it after.
Result<SalesDocument> get_document(db::Pool& pool, DocumentKind kind, std::string_view company_id,
                                   std::string_view document_id) {
  return load_sales_document(pool, company_id, kind, document_id);
}

// Writes on the connection passed in, so inside an open transaction the audit row is kept or
// rolled back together with the change it describes. A failure comes back as the status, for the
// caller to act on.
Status insert_document_audit_log(db::Connection& conn, std::string_view company_id, DocumentKind kind,
                                 std::string_view document_id, std::string_view action, std::string_view summary) {
  return financial_common::insert_audit_log(conn, company_id, kind_text(kind), document_id, action, summary);
}

}  // namespace tallowen::sales_documents
