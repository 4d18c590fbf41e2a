/*
 * Writes a built draft to the database and answers the document as stored. The build runs first on
 * a pooled connection; then one write transaction stores the new customer if any, the head, the
 * lines and an audit entry, and reads the document back. Throughout, the presence of a revision
 * decides between updating and inserting. The head's SQL text and the code that binds its values
 * are tied together by position alone, so a column must be added to both, in the same place.
 */
#include "application/sales_documents/draft_saving.hpp"

#include <nlohmann/json.hpp>

#include "application/financial_common/contact_change_hooks.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

namespace {

// The whole name goes into both first_name and display_name, with last_name left empty. The
// customer's currency is the one chosen for the document.
constexpr std::string_view customer_insert_sql =
    "INSERT INTO customers(id,company_id,customer_type,first_name,last_name,display_name,email,phone,tax_number,"
    "currency_code,payment_terms_days,is_archived,revision,origin_device_id,created_at,updated_at) "
    "VALUES(?,?,'individual',?,'',?,?,?,?,?,30,FALSE,1,?,CURRENT_TIMESTAMP,CURRENT_TIMESTAMP)";

// The typed address is stored whole in line_1, even when it has several lines.
constexpr std::string_view address_insert_sql =
    "INSERT INTO customer_addresses(id,customer_id,address_type,line_1,is_primary,created_at,updated_at) "
    "VALUES(?,?,'billing',?,TRUE,CURRENT_TIMESTAMP,CURRENT_TIMESTAMP)";

// The head columns every save writes, in the order of bind_content.
#define TALLOWEN_DRAFT_COLUMNS(due_date, customer_notes)                                                         \
  "customer_id, issue_date, " due_date ", customer_reference, currency_code, customer_name_snapshot, "          \
  "customer_address_snapshot, customer_tax_number_snapshot, customer_email_snapshot, customer_phone_snapshot, " \
  "company_name_snapshot, company_address_snapshot, company_tax_number_snapshot, company_email_snapshot, "     \
  "company_phone_snapshot, company_website_snapshot, company_registration_number_snapshot, "                   \
  "company_logo_snapshot, company_custom_fields_json_snapshot, invoice_template_id, "                          \
  "invoice_template_html_snapshot, invoice_template_css_snapshot, document_discount_type, "                     \
  "document_discount_value, subtotal_minor, discount_minor, tax_minor, shipping_minor, rounding_minor, "        \
  "total_minor, " customer_notes ", internal_notes, terms, company_address_html_snapshot, "                     \
  "company_invoice_footer_html_snapshot, company_terms_html_snapshot, company_bank_details_html_snapshot, "     \
  "company_signature_snapshot, company_chop_snapshot, show_invoice_qr_snapshot, presentation_json, "           \
  "verification_code"
// Needs exactly one placeholder for each column listed above; the insert statements add their own
// after these.
#define TALLOWEN_DRAFT_VALUES \
  "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"
// The same columns in the same order as the insert list, which lets bind_content serve both
// inserts and updates. The two macro arguments carry the column names that differ between the
// tables: due_date and customer_notes for invoices, expiry_date and notes for quotes.
#define TALLOWEN_DRAFT_ASSIGNMENTS(due_date, customer_notes)                                                       \
  "customer_id = ?, issue_date = ?, " due_date " = ?, customer_reference = ?, currency_code = ?, "                \
  "customer_name_snapshot = ?, customer_address_snapshot = ?, customer_tax_number_snapshot = ?, "               \
  "customer_email_snapshot = ?, customer_phone_snapshot = ?, company_name_snapshot = ?, "                        \
  "company_address_snapshot = ?, company_tax_number_snapshot = ?, company_email_snapshot = ?, "                  \
  "company_phone_snapshot = ?, company_website_snapshot = ?, company_registration_number_snapshot = ?, "          \
  "company_logo_snapshot = ?, company_custom_fields_json_snapshot = ?, invoice_template_id = ?, "               \
  "invoice_template_html_snapshot = ?, invoice_template_css_snapshot = ?, document_discount_type = ?, "          \
  "document_discount_value = ?, subtotal_minor = ?, discount_minor = ?, tax_minor = ?, shipping_minor = ?, "     \
  "rounding_minor = ?, total_minor = ?, " customer_notes " = ?, internal_notes = ?, terms = ?, "                 \
  "company_address_html_snapshot = ?, company_invoice_footer_html_snapshot = ?, company_terms_html_snapshot = ?, " \
  "company_bank_details_html_snapshot = ?, company_signature_snapshot = ?, company_chop_snapshot = ?, "          \
  "show_invoice_qr_snapshot = ?, presentation_json = ?, verification_code = ?"

// Compared with the number of values bound, so it must change together with the column macros and
// bind_content.
constexpr int draft_column_count = 42;

// After the 42 shared values come balance_minor as parameter 43, then id, company_id and
// origin_device_id as 44 to 46. Nothing is paid or credited yet, so the balance bound is the full
// total.
constexpr std::string_view invoice_insert_sql =
    "INSERT INTO invoices (" TALLOWEN_DRAFT_COLUMNS("due_date", "customer_notes") ", balance_minor, id, company_id, "
    "origin_device_id, status, paid_minor, credit_minor, revision, created_at, updated_at) VALUES (" TALLOWEN_DRAFT_VALUES
    ", ?, ?, ?, ?, 'draft', 0, 0, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";
// Quotes have no balance column, so their id is parameter 43, one earlier than for invoices.
constexpr std::string_view quote_insert_sql =
    "INSERT INTO quotes (" TALLOWEN_DRAFT_COLUMNS("expiry_date", "notes") ", id, company_id, origin_device_id, status, "
    "revision, created_at, updated_at) VALUES (" TALLOWEN_DRAFT_VALUES
    ", ?, ?, ?, 'draft', 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)";
// The revision in the WHERE clause guards against lost edits. If two people open revision 3, the
// first save makes it 4 and the second matches no row. The status test likewise keeps a document
// that has left draft from being overwritten. origin_device_id is not assigned, so it stays as
// first inserted.
constexpr std::string_view invoice_update_sql =
    "UPDATE invoices SET " TALLOWEN_DRAFT_ASSIGNMENTS("due_date", "customer_notes") ", balance_minor = ?, "
    "revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id=? AND company_id=? AND status='draft' AND revision=? AND deleted_at IS NULL";
constexpr std::string_view quote_update_sql =
    "UPDATE quotes SET " TALLOWEN_DRAFT_ASSIGNMENTS("expiry_date", "notes") ", "
    "revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id=? AND company_id=? AND status='draft' AND revision=? AND deleted_at IS NULL";

#undef TALLOWEN_DRAFT_COLUMNS
#undef TALLOWEN_DRAFT_VALUES
#undef TALLOWEN_DRAFT_ASSIGNMENTS

constexpr std::string_view invoice_lines_delete_sql = "DELETE FROM invoice_items WHERE invoice_id = ?";
constexpr std::string_view quote_lines_delete_sql = "DELETE FROM quote_items WHERE quote_id = ?";

// json_each unpacks one bound JSON array, so a single fixed statement handles a list of ids of
// varying length.
constexpr std::string_view invoice_line_taken_sql =
    "SELECT EXISTS(SELECT 1 FROM invoice_items WHERE id IN (SELECT value FROM json_each(?)))";
constexpr std::string_view quote_line_taken_sql =
    "SELECT EXISTS(SELECT 1 FROM quote_items WHERE id IN (SELECT value FROM json_each(?)))";

// Binds the values in order from parameter `first` on; answers the next one.
template <class... Args>
Result<int> bind_from(db::Statement& stmt, int first, const Args&... args) {
  // The fold runs left to right, and after the first failure the remaining binds are skipped, so
  // the first error is the one answered. With first = 1 and 19 values, the result is 20.
  Status status;
  int index = first;
  ((status = status ? stmt.bind(index++, args) : status), ...);
  if (!status) return fail(status.error());
  return index;
}

Result<int> bind_content(db::Statement& stmt, const DocumentDraft& d) {
  const auto& customer = d.customer;
  const auto& company = d.company;
  const auto& money = d.calculation;
  const std::string_view discount_type = fields::enum_text(d.document_discount_type);
  // The order here must follow the column macros; a swapped pair would bind without complaint and
  // land in the wrong columns. This call fills parameters 1 to 19 and the next one fills 20 to 42.
  int next = TRY(bind_from(stmt, 1, d.customer_id, d.issue_date, d.due_date, d.customer_reference, d.currency_code,
                           customer.name, customer.address, customer.tax_number, customer.email, customer.phone,
                           company.name, company.business_address, company.tax_number, company.email, company.phone,
                           company.website, company.registration_number, company.logo, company.custom_fields_json));
  next = TRY(bind_from(stmt, next, d.template_id, d.template_html, d.template_css, discount_type,
                       d.document_discount_value, money.subtotal_minor, money.document_discount_minor,
                       money.tax_minor, d.shipping_minor, d.rounding_minor, money.total_minor, d.customer_notes,
                       d.internal_notes, d.terms, company.business_address_html, company.invoice_footer_html,
                       company.terms_and_conditions_html, company.bank_details_html, company.signature_data_url,
                       company.company_chop_data_url, company.show_invoice_qr, d.presentation_json,
                       d.verification_code));
  // With 42 values bound from 1, next is 43. Another result means the value list and the declared
  // count have drifted apart, and the save stops before the statement runs. The check covers the
  // count, not the order.
  if (next != draft_column_count + 1) return fail(AppError::internal());
  return next;
}

Status write_new_customer(db::Connection& conn, const DocumentDraft& d) {
  TRY(db::execute(conn, customer_insert_sql, d.customer_id, d.company_id, d.customer.name, d.customer.name,
                  d.customer.email, d.customer.phone, d.customer.tax_number, d.currency_code, d.origin_device_id));
  // No address row is made when none was typed.
  if (d.customer.address)
    TRY(db::execute(conn, address_insert_sql, crypto::uuid_v7(), d.customer_id, *d.customer.address));
  return {};
}

Status write_head(db::Connection& conn, const DocumentDraft& d) {
  const bool invoice = d.kind == DocumentKind::Invoice;
  // A draft with a revision updates its row; one without inserts a new row with the id made during
  // the build.
  std::string_view sql = invoice ? (d.revision ? invoice_update_sql : invoice_insert_sql)
                                 : (d.revision ? quote_update_sql : quote_insert_sql);
  auto stmt = TRY(conn.prepare(sql));
  int next = TRY(bind_content(stmt, d));
  // balance_minor follows the shared columns in both invoice statements, so it is bound before the
  // ids.
  if (invoice) next = TRY(bind_from(stmt, next, d.calculation.total_minor));
  // Both branches bind id and company first but differ in the last value: the update ends with the
  // expected revision, the insert with the origin device.
  if (d.revision)
    TRY(bind_from(stmt, next, d.id, d.company_id, *d.revision));
  else
    TRY(bind_from(stmt, next, d.id, d.company_id, d.origin_device_id));
  TRY(stmt.run());
  // An update that matches no row is not a database error, so the count has to be checked, and
  // before another statement changes it. Zero means the draft is gone, deleted, no longer a draft,
  // in another company or at a different revision.
  if (conn.changes() != 1) return fail(AppError::conflict());
  return {};
}

Status write_lines(db::Connection& conn, const DocumentDraft& d) {
  const bool invoice = d.kind == DocumentKind::Invoice;
  // Lines are replaced as a whole, not compared one by one. The delete goes by document id alone,
  // so it must follow write_head, whose update has confirmed the company, the draft status and the
  // revision. For a new document it finds nothing to remove.
  TRY(db::execute(conn, invoice ? invoice_lines_delete_sql : quote_lines_delete_sql, d.id));

  // Only this document's own lines were removed: a sent id still in use
  // belongs to another document.
  nlohmann::json sent_ids = nlohmann::json::array();
  for (const auto& line : d.lines)
    if (line.id_sent) sent_ids.push_back(line.id);
  // Checked after the delete, because the document's own kept line ids would otherwise count as
  // taken. By the time of a refusal the head and the delete have already run, so the caller's
  // transaction must undo them.
  if (!sent_ids.empty()) {
    const bool taken =
        TRY(db::query_value<bool>(conn, invoice ? invoice_line_taken_sql : quote_line_taken_sql, sent_ids.dump()))
            .value_or(false);
    if (taken)
      return fail(AppError::validation(
          "lines", "A line item belongs to another document. Reload the document and try again."));
  }

  for (std::size_t position = 0; position < d.lines.size(); ++position) {
    const DraftLine& line = d.lines[position];
    // The calculator's lines are matched by position. at() throws if there are fewer of them than
    // draft lines, where plain indexing would read past the end.
    const invoice::LineAmounts& amounts = d.calculation.lines.at(position);
    // A positional list that must keep the member order of DocumentLineRecord. The tax's name,
    // rate and type are stored beside its id; a line without a tax gets no id or name, a zero rate
    // and Exclusive.
    const DocumentLineRecord stored{
        line.id, line.item_id, line.description, line.sub_description, line.unit, line.quantity_scaled,
        line.quantity_scale, line.unit_price_minor, line.discount_basis_points,
        line.tax ? std::optional<std::string>(line.tax->id) : std::nullopt,
        line.tax ? std::optional<std::string>(line.tax->name) : std::nullopt, line.tax_rate_basis_points,
        line.tax ? line.tax->calculation_type : invoice::TaxCalculationType::Exclusive, amounts.subtotal_minor,
        amounts.discount_minor, amounts.document_discount_minor, amounts.taxable_minor, amounts.tax_minor,
        amounts.total_minor};
    TRY(insert_document_line(conn, d.kind, d.id, static_cast<std::int64_t>(position), stored));
  }
  return {};
}

}  // namespace

// Expects an open write transaction on conn, since a failure in a later step leaves the earlier
// writes to be rolled back. The new customer goes first because the head refers to its id. An
// audit failure fails the save too.
Status write_document_draft(db::Connection& conn, const DocumentDraft& draft, std::optional<DraftAuditEntry> audit) {
  if (draft.new_customer) TRY(write_new_customer(conn, draft));
  TRY(write_head(conn, draft));
  TRY(write_lines(conn, draft));
  const bool created = !draft.revision;
  // An entry passed by the caller wins; otherwise the wording depends on whether the draft was
  // inserted or updated.
  if (!audit) audit = created ? DraftAuditEntry{"created", "Draft created"} : DraftAuditEntry{"updated", "Draft updated"};
  return insert_document_audit_log(conn, draft.company_id, draft.kind, draft.id, audit->action, audit->summary);
}

Result<SalesDocument> save_document_draft(db::Pool& pool, SaveDocumentDraftInput input) {
  DocumentDraft draft;
  {
    // The inner scope gives the reading connection back before the write transaction starts, so
    // one save does not hold both. A draft changed by someone else in between is caught by the
    // revision test in the update.
    auto conn = TRY(pool.acquire());
    draft = TRY(build_document_draft(*conn, std::move(input)));
  }
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<SalesDocument> {
    TRY(write_document_draft(conn, draft));
    // Read inside the same transaction, so the answer shows what the statements themselves set,
    // such as the raised revision and the timestamps.
    return load_sales_document(conn, draft.company_id, draft.kind, draft.id);
  });
}

Result<SalesDocument> document_save_draft(db::Pool& pool, SaveDocumentDraftInput input) {
  // Copied first, because the input is moved away by the next call and the hooks still need the
  // company.
  const std::string company_id = input.company_id;
  auto saved = TRY(save_document_draft(pool, std::move(input)));
  // Reached after the transaction has succeeded; a failed save returns above without running the
  // hooks. They run for each successful save, whether or not it created a customer.
  financial_common::run_contact_change_hooks(pool, company_id);
  return saved;
}

}  // namespace tallowen::sales_documents
