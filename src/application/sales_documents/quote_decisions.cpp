/*
 * Records the customer's decision on an issued quote and turns an accepted quote into a draft
 * invoice. A quote moves from issued to accepted or rejected, and from accepted to converted; both
 * steps raise the revision, so the caller must send the one returned by the step before.
 * Conversion copies the head inside the database, then replaces the template where needed, copies
 * the lines and marks the quote last. Each operation runs in one write transaction, and a state or
 * revision that does not match is answered as a conflict.
 */
#include "application/sales_documents/document_lifecycle.hpp"
#include "application/sales_documents/draft_building.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

namespace {

// The expiry day itself still counts: a quote expiring 2025-03-31 can be decided throughout that
// day, which SQLite's date('now') measures in UTC. The test applies to a rejection as well, and a
// null expiry_date matches nothing.
constexpr std::string_view decision_sql =
    "UPDATE quotes SET status = ?, revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND "
    "company_id = ? AND status = 'issued' AND expiry_date >= date('now') AND revision = ? AND deleted_at IS NULL";

// What conversion needs to know before the copy: the date that bounds the due date, and the
// template that may have to be replaced.
struct AcceptedQuote {
  std::string issue_date;
  std::optional<std::string> invoice_template_id;
  static constexpr auto fields = std::make_tuple(db::field("issue_date", &AcceptedQuote::issue_date),
                                                 db::field("invoice_template_id", &AcceptedQuote::invoice_template_id));
};

// The revision is the one after acceptance: a quote accepted at revision 2 is now at 3, and 3 must
// be sent here.
constexpr std::string_view accepted_quote_sql =
    "SELECT issue_date, invoice_template_id FROM quotes WHERE id = ? AND company_id = ? AND status = 'accepted' AND "
    "converted_invoice_id IS NULL AND revision = ? AND deleted_at IS NULL";

// Bound: new id, due date, origin, verification code, quote id, company,
// revision.
constexpr std::string_view invoice_from_quote_sql =
    "INSERT INTO invoices (id, company_id, customer_id, source_quote_id, status, issue_date, due_date, "
    "customer_reference, currency_code, customer_name_snapshot, customer_address_snapshot, "
    "customer_tax_number_snapshot, customer_email_snapshot, customer_phone_snapshot, company_name_snapshot, "
    "company_address_snapshot, company_tax_number_snapshot, company_email_snapshot, company_phone_snapshot, "
    "company_website_snapshot, company_registration_number_snapshot, company_logo_snapshot, "
    "company_custom_fields_json_snapshot, company_address_html_snapshot, company_invoice_footer_html_snapshot, "
    "company_terms_html_snapshot, company_bank_details_html_snapshot, company_signature_snapshot, "
    "company_chop_snapshot, show_invoice_qr_snapshot, invoice_template_id, invoice_template_html_snapshot, "
    "invoice_template_css_snapshot, presentation_json, document_discount_type, document_discount_value, "
    "subtotal_minor, discount_minor, tax_minor, shipping_minor, rounding_minor, total_minor, paid_minor, "
    "credit_minor, balance_minor, customer_notes, internal_notes, terms, revision, origin_device_id, "
    "verification_code, created_at, updated_at) "
    "SELECT ?, company_id, customer_id, id, 'draft', issue_date, ?, customer_reference, currency_code, "
    "customer_name_snapshot, customer_address_snapshot, customer_tax_number_snapshot, customer_email_snapshot, "
    "customer_phone_snapshot, COALESCE(company_name_snapshot, ''), company_address_snapshot, "
    "company_tax_number_snapshot, company_email_snapshot, company_phone_snapshot, company_website_snapshot, "
    "company_registration_number_snapshot, company_logo_snapshot, company_custom_fields_json_snapshot, "
    "company_address_html_snapshot, company_invoice_footer_html_snapshot, company_terms_html_snapshot, "
    "company_bank_details_html_snapshot, company_signature_snapshot, company_chop_snapshot, "
    "show_invoice_qr_snapshot, invoice_template_id, invoice_template_html_snapshot, invoice_template_css_snapshot, "
    "presentation_json, document_discount_type, document_discount_value, subtotal_minor, discount_minor, tax_minor, "
    "shipping_minor, rounding_minor, total_minor, 0, 0, total_minor, notes, internal_notes, terms, 1, ?, ?, "
    "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM quotes WHERE id = ? AND company_id = ? AND status = 'accepted' AND "
    "converted_invoice_id IS NULL AND revision = ? AND deleted_at IS NULL";

// The test for a null converted_invoice_id, together with the status, lets a quote be converted
// once.
constexpr std::string_view mark_converted_sql =
    "UPDATE quotes SET status = 'converted', converted_invoice_id = ?, revision = revision + 1, updated_at = "
    "CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND status = 'accepted' AND converted_invoice_id IS NULL AND "
    "revision = ?";

constexpr std::string_view default_invoice_template_sql =
    "SELECT default_invoice_template_id FROM company_settings WHERE company_id = ?";

// Sets the id and both snapshots together, so that no html or css copied from the quote's template
// stays beside another template id.
constexpr std::string_view set_template_sql =
    "UPDATE invoices SET invoice_template_id = ?, invoice_template_html_snapshot = ?, "
    "invoice_template_css_snapshot = ? WHERE id = ?";

// A quote's template that an invoice cannot use (a custom quote template, a
// built-in quote design) would make the new invoice's first save fail: it
// takes the company's default invoice template instead, copied as a draft
// save would copy it.
Status give_invoice_template(db::Connection& conn, std::string_view company_id, std::string_view invoice_id,
                             const std::optional<std::string>& quote_template_id) {
  // A quote without a template, or with a built-in one that invoices also have, keeps what the
  // INSERT copied.
  if (!quote_template_id || is_builtin_template(*quote_template_id, DocumentKind::Invoice)) return {};
  // Two levels of optional: the outer one is empty when the company has no settings row, the inner
  // one when the column is null. The next line folds both into no template.
  auto chosen = TRY(db::query_value<std::optional<std::string>>(conn, default_invoice_template_sql, company_id));
  std::optional<std::string> id = chosen ? *chosen : std::nullopt;
  std::optional<std::string> html;
  std::optional<std::string> css;
  // A built-in default is stored by its id alone, with null snapshots; another template has its
  // html and css copied at this moment.
  if (id && !is_builtin_template(*id, DocumentKind::Invoice)) {
    auto copy = TRY(load_template_copy(conn, *id, company_id, DocumentKind::Invoice));
    if (copy) {
      html = std::move(copy->html_content);
      css = std::move(copy->css_content);
    }
  }
  // Runs even when no default was found: the nulls then clear the quote's template from the
  // invoice.
  TRY(db::execute(conn, set_template_sql, id, html, css, invoice_id));
  return {};
}

}  // namespace

Result<SalesDocument> set_quote_decision(db::Pool& pool, std::string_view company_id, DocumentKind kind,
                                         std::string_view document_id, std::int64_t revision,
                                         std::string_view status) {
  using financial_common::DocumentStatus;
  const auto decision = fields::enum_from_text<DocumentStatus>(status);
  // Text that names no status fails both comparisons and is refused here, as is any other status.
  // That makes the dereference of decision below valid. A wrong document kind gets the same
  // message.
  if (kind != DocumentKind::Quote || (decision != DocumentStatus::Accepted && decision != DocumentStatus::Rejected))
    return fail(AppError::validation("status", "Choose accepted or rejected."));
  const std::string company = TRY(validation::required_id("companyId", company_id));
  const std::string id = TRY(validation::required_id("documentId", document_id));
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<SalesDocument> {
    if (TRY(db::execute(conn, decision_sql, *decision, id, company, revision)) != 1) return fail(AppError::conflict());
    // The decision's text doubles as the audit action, so the row reads accepted or rejected.
    TRY(insert_document_audit_log(conn, company, DocumentKind::Quote, id, status,
                                  decision == DocumentStatus::Accepted ? "Quote accepted" : "Quote rejected"));
    return load_sales_document(conn, company, DocumentKind::Quote, id);
  });
}

Result<SalesDocument> quote_accept(db::Pool& pool, DocumentActionInput input) {
  return set_quote_decision(pool, input.company_id, input.kind, input.document_id, input.revision, "accepted");
}

Result<SalesDocument> quote_reject(db::Pool& pool, DocumentActionInput input) {
  return set_quote_decision(pool, input.company_id, input.kind, input.document_id, input.revision, "rejected");
}

// Checks the input and gathers the new id and origin first, then does the rest in one write
// transaction. A failure at any step, even on the last line or audit row, leaves the quote
// accepted and no invoice behind.
Result<SalesDocument> quote_convert(db::Pool& pool, ConvertQuoteInput input) {
  const std::string company = TRY(validation::required_id("companyId", input.company_id));
  const std::string quote_id = TRY(validation::required_id("quoteId", input.quote_id));
  TRY(validate_document_date("dueDate", input.due_date));
  // Chosen up front because the head, the lines, the quote's link, the audit row and the final
  // load all refer to it.
  const std::string invoice_id = crypto::uuid_v7();
  std::optional<std::string> origin;
  {
    // The inner scope gives this connection back before the write transaction takes its own, so
    // one conversion does not hold two at once.
    auto conn = TRY(pool.acquire());
    origin = TRY(load_installation_id(*conn));
  }
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<SalesDocument> {
    auto quote = TRY(db::query_optional<AcceptedQuote>(conn, accepted_quote_sql, quote_id, company, input.revision));
    if (!quote) return fail(AppError::conflict());
    // Compared as text, which follows date order for dates written year first. For a quote issued
    // 2025-04-10, a due date of 2025-04-09 is refused and 2025-04-10 passes.
    if (input.due_date < quote->issue_date)
      return fail(AppError::validation("dueDate", "Due date cannot be before issue date."));
    // The SELECT part repeats the conditions of accepted_quote_sql, so a quote that fails them
    // inserts nothing and the count is 0. The invoice keeps the quote's issue date and amounts,
    // starts at revision 1 with nothing paid or credited, and so has a balance equal to its total.
    if (TRY(db::execute(conn, invoice_from_quote_sql, invoice_id, input.due_date, origin, crypto::uuid_v7(), quote_id,
                        company, input.revision)) != 1)
      return fail(AppError::conflict());
    // Must follow the INSERT, because it updates the invoice row by id.
    TRY(give_invoice_template(conn, company, invoice_id, quote->invoice_template_id));
    auto lines = TRY(load_document_lines(conn, DocumentKind::Quote, quote_id));
    for (std::size_t position = 0; position < lines.size(); ++position) {
      // The quote keeps its own lines, so the copies need new ids. Positions are counted afresh
      // from 0 in the loaded order, and the other values go over as loaded, to match the totals
      // copied with the head.
      lines[position].id = crypto::uuid_v7();
      TRY(insert_document_line(conn, DocumentKind::Invoice, invoice_id, static_cast<std::int64_t>(position),
                               lines[position]));
    }
    // Comes after the copy because it ends the accepted state and raises the revision: run
    // earlier, it would leave the INSERT with no matching quote.
    if (TRY(db::execute(conn, mark_converted_sql, invoice_id, quote_id, company, input.revision)) != 1)
      return fail(AppError::conflict());
    // Both documents get a row, so the conversion shows in the history of the quote and of the
    // invoice.
    TRY(insert_document_audit_log(conn, company, DocumentKind::Quote, quote_id, "converted",
                                  "Quote converted to invoice"));
    TRY(insert_document_audit_log(conn, company, DocumentKind::Invoice, invoice_id, "created_from_quote",
                                  "Invoice draft created from quote"));
    return load_sales_document(conn, company, DocumentKind::Invoice, invoice_id);
  });
}

}  // namespace tallowen::sales_documents
