/*
 * Lists, saves and archives a company's document templates. Input is checked before a connection
 * is taken. Both writers then follow one path inside a transaction: change the row under its
 * expected revision, write the audit row, and commit last, so that a return on the way commits
 * nothing. Archiving also clears the company setting that names the template as its default.
 */
#include "application/invoice_templates/invoice_templates.hpp"

#include <array>
#include <utility>

#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/company_exists.hpp"
#include "application/financial_common/record_identity.hpp"
#include "domain/templates/template_rules.hpp"
#include "domain/validation/field_rules.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::invoice_templates {

namespace {

using validation::required_text;

// Both reads fill the same record, so they share one column list. The closing space separates it
// from the WHERE that is joined on as a literal.
#define TALLOWEN_TEMPLATE_COLUMNS                                                                       \
  "SELECT id, company_id, document_type, name, description, html_content, css_content, revision, "      \
  "updated_at FROM invoice_templates "

constexpr std::string_view list_sql = TALLOWEN_TEMPLATE_COLUMNS
    "WHERE company_id = ? AND document_type = ? AND deleted_at IS NULL ORDER BY updated_at DESC, name";
constexpr std::string_view one_sql = TALLOWEN_TEMPLATE_COLUMNS
    "WHERE id = ? AND company_id = ? AND document_type = ? AND deleted_at IS NULL";

#undef TALLOWEN_TEMPLATE_COLUMNS

constexpr std::string_view audit_entity = "invoice_template";

// The company default that names a template of each type.
struct DefaultColumn {
  // Compared with the document_type text read from the template's row.
  std::string_view document_type;
  // Binds the company id, then the template id. The second condition leaves a default alone when
  // it names another template.
  std::string_view clear_sql;
};
// A new document type needs an entry here; without one, archiving such a template would leave the
// company default pointing at it.
constexpr std::array<DefaultColumn, 4> default_columns = {{
    {"quote",
     "UPDATE company_settings SET default_quote_template_id = NULL, updated_at = CURRENT_TIMESTAMP "
     "WHERE company_id = ? AND default_quote_template_id = ?"},
    {"invoice",
     "UPDATE company_settings SET default_invoice_template_id = NULL, updated_at = CURRENT_TIMESTAMP "
     "WHERE company_id = ? AND default_invoice_template_id = ?"},
    {"receipt",
     "UPDATE company_settings SET default_receipt_template_id = NULL, updated_at = CURRENT_TIMESTAMP "
     "WHERE company_id = ? AND default_receipt_template_id = ?"},
    {"credit_note",
     "UPDATE company_settings SET default_credit_note_template_id = NULL, updated_at = CURRENT_TIMESTAMP "
     "WHERE company_id = ? AND default_credit_note_template_id = ?"},
}};

// The checked content of a save, before anything is read or written.
struct CheckedSave {
  std::string company_id;
  std::string document_type;
  std::string name;
  std::optional<std::string> description;
  std::string html;
  std::string css;
  // Absent means create. The revision is filled only together with the id, so a revision sent
  // without an id is dropped.
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;
};

// Runs the rules on the input in place and moves the texts out afterwards, so the result holds
// what the rules left. The first failure ends the check.
Result<CheckedSave> check_save(SaveInvoiceTemplateInput input) {
  TRY(validation::apply_field_rules(input, SaveInvoiceTemplateInput::id_fields));
  CheckedSave checked;
  checked.document_type = TRY(templates::validate_document_type(input.document_type));
  TRY(validation::apply_field_rules(input, SaveInvoiceTemplateInput::content_fields));
  checked.company_id = std::move(input.company_id);
  checked.name = std::move(input.name);
  checked.description = std::move(input.description);
  checked.html = std::move(input.html_content);
  // The CSS has no rule among the content fields; this call is its check.
  checked.css = TRY(templates::validate_template_css(input.css_content));
  // Takes the markup and the style sheet together, so it waits until both have passed their own
  // checks.
  TRY(templates::check_template_markup(checked.html, checked.css));
  if (input.id) {
    checked.id = TRY(validation::required_id("id", *input.id));
    if (!input.revision)
      return fail(AppError::validation("revision", "An existing template requires its revision."));
    checked.revision = input.revision;
  }
  return checked;
}

}  // namespace

Result<std::vector<InvoiceTemplateRecord>> list_invoice_templates(db::Pool& pool, std::string_view company_id_arg,
                                                                  std::string_view document_type_arg) {
  const std::string company_id = TRY(validation::required_id("companyId", company_id_arg));
  const std::string document_type = TRY(templates::validate_document_type(document_type_arg));
  auto conn = TRY(pool.acquire());
  return db::query_all<InvoiceTemplateRecord>(*conn, list_sql, company_id, document_type);
}

Result<InvoiceTemplateRecord> save_invoice_template(db::Pool& pool, SaveInvoiceTemplateInput input) {
  const CheckedSave t = TRY(check_save(std::move(input)));
  // Decided from the input, because the id below is filled in either case.
  const bool created = !t.id;
  const std::string id = financial_common::take_or_generate_id(t.id);

  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  TRY(financial_common::ensure_company_exists(*conn, t.company_id));
  if (created) {
    TRY(db::execute(*conn,
                    "INSERT INTO invoice_templates (id, company_id, document_type, name, description, html_content, "
                    "css_content, revision, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
                    id, t.company_id, t.document_type, t.name, t.description, t.html, t.css));
  } else {
    // The revision in the WHERE settles concurrent edits. With revision 4 stored, the first save
    // that brings 4 raises it to 5; a second one that also brings 4 matches no row and gets the
    // conflict. check_save has made sure that an update has a revision to dereference.
    const auto changed = TRY(db::execute(
        *conn,
        "UPDATE invoice_templates SET name = ?, description = ?, html_content = ?, css_content = ?, "
        "revision = revision + 1, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND company_id = ? AND "
        "document_type = ? AND revision = ? AND deleted_at IS NULL",
        t.name, t.description, t.html, t.css, id, t.company_id, t.document_type, *t.revision));
    if (changed != 1) return fail(AppError::conflict());
  }
  TRY(financial_common::insert_audit_log(*conn, t.company_id, audit_entity, id, created ? "created" : "updated",
                                         created ? "Invoice template created" : "Invoice template updated"));
  // Reads the row back before the commit, so the answer holds the revision and time of this very
  // write and not those of a later one.
  auto record = TRY(db::query_optional<InvoiceTemplateRecord>(*conn, one_sql, id, t.company_id, t.document_type));
  if (!record) return fail(AppError::not_found());
  TRY(tx.commit());
  return std::move(*record);
}

Status archive_invoice_template(db::Pool& pool, ArchiveInvoiceTemplateInput input) {
  TRY(validation::apply_field_rules(input));
  // Bound after the rules have run, so both names refer to the checked values.
  const std::string& company_id = input.company_id;
  const std::string& template_id = input.template_id;

  auto conn = TRY(pool.acquire());
  auto tx = TRY(db::Transaction::begin(*conn));
  // Raising the revision as well makes the revision held by an open editor stale.
  const auto changed = TRY(db::execute(*conn,
                                       "UPDATE invoice_templates SET deleted_at = CURRENT_TIMESTAMP, "
                                       "updated_at = CURRENT_TIMESTAMP, revision = revision + 1 WHERE id = ? AND "
                                       "company_id = ? AND revision = ? AND deleted_at IS NULL",
                                       template_id, company_id, input.revision));
  if (changed != 1) return fail(AppError::conflict());
  // Leaves out the deleted_at condition of the other reads, because the row was archived just
  // above.
  const auto document_type = TRY(db::query_value<std::string>(
      *conn, "SELECT document_type FROM invoice_templates WHERE id = ? AND company_id = ?", template_id, company_id));
  if (!document_type) return fail(AppError::database("the archived template was not found"));
  // The types in the table differ, so at most one statement runs, and it may change no row.
  for (const auto& column : default_columns)
    if (column.document_type == *document_type) TRY(db::execute(*conn, column.clear_sql, company_id, template_id));
  TRY(financial_common::insert_audit_log(*conn, company_id, audit_entity, template_id, "archived",
                                         "Invoice template archived"));
  return tx.commit();
}

}  // namespace tallowen::invoice_templates
