#pragma once
// A company's own document templates: a name, an optional description, an
// HTML body and a CSS text for quotes, invoices, payment receipts or credit
// notes (table invoice_templates). The built-in designs are not stored; the
// page merges these templates with them.
//
// Every use case validates its input first (AppError::Validation naming the
// input key; nothing read or written). Writers run in one BEGIN IMMEDIATE
// transaction with their audit row and read their answer inside it.
// Concurrent edits are settled by the revision: a stale, unknown, archived or
// other-type template is the conflict error and nothing changes. Other
// failures: the database error. Use cases take a pool connection each and
// may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"
#include "domain/shared_field_rules.hpp"
#include "domain/templates/template_rules.hpp"
#include "infrastructure/database/pool.hpp"

namespace tallowen::invoice_templates {

using fields::field;

// One stored template as the list and the save answer it.
struct InvoiceTemplateRecord {
  std::string id;
  std::string company_id;
  templates::TemplateDocumentType document_type = templates::TemplateDocumentType::Invoice;
  std::string name;
  std::optional<std::string> description;
  std::string html_content;
  std::string css_content;
  std::int64_t revision = 0;
  std::string updated_at;

  using R = InvoiceTemplateRecord;
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("company_id", &R::company_id), field("document_type", &R::document_type),
      field("name", &R::name), field("description", &R::description), field("html_content", &R::html_content),
      field("css_content", &R::css_content), field("revision", &R::revision), field("updated_at", &R::updated_at));
};

struct SaveInvoiceTemplateInput {
  std::optional<std::string> id;
  std::optional<std::int64_t> revision;
  std::string company_id;
  std::string document_type;
  std::string name;
  std::optional<std::string> description;
  std::string html_content;
  std::string css_content;

  using I = SaveInvoiceTemplateInput;
  static constexpr std::string_view record_name = "SaveInvoiceTemplateInput";
  // The save checks the rules of the keys that say which template it is,
  // then the document type, then the rules of the content.
  static constexpr auto id_fields =
      std::make_tuple(field("id", &I::id), field("revision", &I::revision),
                      field("company_id", &I::company_id).as(fields::id()),
                      field("document_type", &I::document_type).as(templates::document_type_rule).texts_of<templates::TemplateDocumentType>());
  static constexpr auto content_fields = std::make_tuple(
      field("name", &I::name).as(fields::single_line(120)),
      field("description", &I::description).as(fields::single_line(500)),
      field("html_content", &I::html_content).as(fields::multi_line(200000)), field("css_content", &I::css_content));
  static constexpr auto fields = std::tuple_cat(id_fields, content_fields);
};

struct ArchiveInvoiceTemplateInput {
  std::string company_id;
  std::string template_id;
  std::int64_t revision = 0;

  using I = ArchiveInvoiceTemplateInput;
  static constexpr std::string_view record_name = "ArchiveInvoiceTemplateInput";
  static constexpr auto fields = std::make_tuple(field("company_id", &I::company_id).as(fields::id()),
                                                 field("template_id", &I::template_id).as(fields::id()),
                                                 field("revision", &I::revision));
};

// The company's live templates of one type, most recently changed first,
// ties by name; read without a transaction. Refusals: companyId (64), the
// document type.
Result<std::vector<InvoiceTemplateRecord>> list_invoice_templates(db::Pool& pool, std::string_view company_id,
                                                                  std::string_view document_type);

// Creates a template (no id: a new version 7 id, revision 1) or updates one
// (its id and revision; name, description, HTML and CSS change, the type
// never does). Checks in this order: the rule declared beside companyId,
// documentType, the rules declared beside the content (name, description:
// blank is absent, htmlContent: several lines, only NUL is refused),
// cssContent (100,000 bytes), the markup check, id (64); an
// update without revision is refused on revision. Texts are stored trimmed.
// Audit row "created" or "updated".
Result<InvoiceTemplateRecord> save_invoice_template(db::Pool& pool, SaveInvoiceTemplateInput input);

// Archives a live template at its revision (the revision is raised and the
// row is never listed, read or changed again), clears the company's default
// of the template's type where it names the template, and writes the audit
// row "archived". Refusals: companyId, templateId (64 each).
Status archive_invoice_template(db::Pool& pool, ArchiveInvoiceTemplateInput input);

}  // namespace tallowen::invoice_templates
