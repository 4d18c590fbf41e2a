/*
 * Turns the input of an invoice or quote into a complete draft, reading the database and writing
 * nothing. One DocumentDraft is passed from helper to helper and filled as it goes, so the order
 * of calls matters: the customer lookup needs draft.company_id, while the template and
 * presentation steps read draft.company and must follow the company lookup. Line amounts are not
 * worked out here but gathered into a second list, parallel to draft.lines, for the calculator.
 * The first failure ends the build and the partly filled draft is dropped.
 */
#include "application/sales_documents/draft_building.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "application/financial_common/billing_address.hpp"
#include "domain/customers/customer_fields.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::sales_documents {

namespace {

// The column names and the address alias must match the field names declared in CustomerSnapshot.
// The company id in the WHERE clause makes another company's customer look the same as a missing
// one.
constexpr std::string_view customer_sql =
    "SELECT c.display_name,c.tax_number,c.email,c.phone," TALLOWEN_BILLING_ADDRESS_TEXT(
        "c.id") " AS address FROM customers c WHERE c.id = ? AND c.company_id = ? AND "
    "c.deleted_at IS NULL AND c.is_archived = FALSE";

// The inner join means a company without a settings row yields no row at all, which the build
// answers as not found. logo_path is renamed to logo to fit the snapshot's field.
constexpr std::string_view company_sql =
    "SELECT c.name,c.tax_number,c.business_address,c.business_address_html,c.email,c.phone,c.website,"
    "c.registration_number,c.logo_path AS logo,s.invoice_footer_html,s.terms_and_conditions_html,"
    "s.bank_details_html,s.signature_data_url,s.company_chop_data_url,CAST(s.show_invoice_qr AS BOOLEAN) AS "
    "show_invoice_qr,s.custom_fields_json,s.default_invoice_template_id,s.default_quote_template_id FROM "
    "companies c JOIN company_settings s ON s.company_id=c.id WHERE c.id = ? AND c.deleted_at IS NULL";

// document_type is part of the match, so an invoice template's id does not resolve for a quote, or
// the reverse.
constexpr std::string_view template_sql =
    "SELECT html_content,css_content FROM invoice_templates WHERE id=? AND company_id=? AND document_type=? AND "
    "deleted_at IS NULL";

constexpr std::string_view installation_sql = "SELECT value FROM app_settings WHERE key = 'installation_id'";

constexpr std::string_view taxes_sql =
    "SELECT id, name, rate_basis_points, calculation_type FROM taxes WHERE company_id = ? AND is_active = TRUE AND "
    "deleted_at IS NULL";

constexpr std::string_view item_exists_sql =
    "SELECT EXISTS(SELECT 1 FROM items WHERE id = ? AND company_id = ? AND deleted_at IS NULL)";

constexpr std::string_view invoice_verification_sql = "SELECT verification_code FROM invoices WHERE id=? AND company_id=?";
constexpr std::string_view quote_verification_sql = "SELECT verification_code FROM quotes WHERE id=? AND company_id=?";

// A customer rule's refusal, named after the draft's own input key.
AppError on_field(AppError error, std::string_view field) {
  // Other kinds of error keep their own field or code; only a validation refusal points at an
  // input field.
  if (error.kind == AppError::Kind::Validation) error.field_or_code = std::string(field);
  return error;
}

// Steps 10 and 11: the customer id, the new-customer flag and the snapshot.
Status resolve_customer(db::Connection& conn, const SaveDocumentDraftInput& input, DocumentDraft& draft) {
  if (!input.customer_id) {
    // A contact made from a draft keeps to the rules of the contact editor.
    auto names = customers::validate_customer_names(input.customer_name.value_or(""), "", "", false);
    if (!names) return fail(on_field(names.error(), "customerName"));
    auto email = customers::validate_customer_email(input.customer_email);
    if (!email) return fail(on_field(email.error(), "customerEmail"));
    auto phone = customers::validate_customer_phone(input.customer_phone);
    if (!phone) return fail(on_field(phone.error(), "customerPhone"));
    // The id is fixed before the customer row exists, so the document head and the later customer
    // insert carry the same one.
    draft.customer_id = crypto::uuid_v7();
    draft.new_customer = true;
    // Name, e-mail and phone come from the validators' results. Tax number and address are taken
    // from the input as they stand, because build_document_draft has already applied their field
    // rules.
    draft.customer = CustomerSnapshot{std::move(names->display_name), input.customer_tax_number, std::move(*email),
                                      std::move(*phone), input.customer_address};
    return {};
  }
  auto saved = TRY(db::query_optional<CustomerSnapshot>(conn, customer_sql, *input.customer_id, draft.company_id));
  if (!saved) return fail(AppError::not_found());
  draft.customer_id = *input.customer_id;
  draft.customer = std::move(*saved);
  // Typed values overlay this document's snapshot and leave the saved customer row as it is, since
  // a customer is written only when new_customer is set. An absent value keeps the saved one: with
  // a typed phone and no typed e-mail, the snapshot has the new phone and the stored e-mail.
  if (input.customer_name) draft.customer.name = *input.customer_name;
  if (input.customer_tax_number) draft.customer.tax_number = input.customer_tax_number;
  if (input.customer_email) draft.customer.email = input.customer_email;
  if (input.customer_phone) draft.customer.phone = input.customer_phone;
  if (input.customer_address) draft.customer.address = input.customer_address;
  return {};
}

// Step 13.
Status resolve_template(db::Connection& conn, const std::optional<std::string>& input_template_id,
                        DocumentDraft& draft) {
  // The choice comes before the clean-up on purpose: a blank id sent by the caller beats the
  // company's default, then becomes absent, so the document has no template. Cleaning first would
  // bring the default back.
  auto id = TRY(validation::optional_text("invoiceTemplateId",
                                          choose_document_template_id(input_template_id, draft.kind, draft.company),
                                          160));
  if (!id) return {};
  // A built-in design has no row to copy, so template_html and template_css stay absent and just
  // the id is kept. For a custom template the copied text goes into the draft along with the id.
  if (!is_builtin_template(*id, draft.kind)) {
    auto copy = TRY(load_template_copy(conn, *id, draft.company_id, draft.kind));
    if (!copy) return fail(AppError::not_found());
    draft.template_html = std::move(copy->html_content);
    draft.template_css = std::move(copy->css_content);
  }
  // Moved last, because the lookup above still reads the id.
  draft.template_id = std::move(id);
  return {};
}

// Steps 21 to 23.
Status resolve_presentation(DocumentPresentation presentation, DocumentDraft& draft) {
  // Trimming comes before counting, so a label of 40 characters with a space at either end passes
  // although 42 were sent.
  presentation.chop_label = std::string(validation::trim_white_space(presentation.chop_label));
  if (validation::count_characters(presentation.chop_label) > fields::rule_of<&DocumentPresentation::chop_label>.max)
    return fail(AppError::validation("chopLabel", "Use a chop label up to 40 characters."));
  const auto chop_style = fields::enum_from_text<printing::ChopStyle>(presentation.chop_style);
  if (!chop_style) return fail(AppError::validation("chopStyle", "Choose a supported chop design."));
  // Reads the company snapshot, so the company must already be loaded into the draft.
  if (*chop_style == printing::ChopStyle::Company && !draft.company.company_chop_data_url)
    return fail(AppError::validation("chopStyle", "Upload a company chop before selecting Company Chop."));
  // Serialise before the move below, which leaves presentation without its texts. The JSON
  // therefore holds the trimmed label.
  draft.presentation_json = serialize_document_presentation(presentation);
  draft.presentation = std::move(presentation);
  return {};
}

}  // namespace

// The outer optional is absent when there is no row and the inner one when the stored value is
// null; both come back as absent.
Result<std::optional<std::string>> load_installation_id(db::Connection& conn) {
  auto value = TRY(db::query_value<std::optional<std::string>>(conn, installation_sql));
  return value ? std::move(*value) : std::nullopt;
}

Result<std::optional<TemplateCopy>> load_template_copy(db::Connection& conn, std::string_view template_id,
                                                       std::string_view company_id, DocumentKind kind) {
  return db::query_optional<TemplateCopy>(conn, template_sql, template_id, company_id, kind_text(kind));
}

// The kind matters for the second prefix: "quote:x" on an invoice is not built in and goes to the
// template lookup as a custom id.
bool is_builtin_template(std::string_view template_id, DocumentKind kind) {
  return template_id.starts_with("builtin:") || (kind == DocumentKind::Quote && template_id.starts_with("quote:"));
}

Status validate_document_date(std::string_view field, std::string_view date) {
  return validation::validate_entry_date(field, date);
}

std::optional<std::string> choose_document_template_id(const std::optional<std::string>& input_template_id,
                                                       DocumentKind kind, const CompanySnapshot& company) {
  if (input_template_id) return input_template_id;
  return kind == DocumentKind::Invoice ? company.default_invoice_template_id : company.default_quote_template_id;
}

// The input is taken by value because its texts are moved out piece by piece. The customer fields
// are left in place until resolve_customer has read them.
Result<DocumentDraft> build_document_draft(db::Connection& conn, SaveDocumentDraftInput input) {
  DocumentDraft draft;
  draft.kind = input.kind;

  // Header fields (steps 1 to 9): the rules declared beside the input's
  // fields. Each line's own are applied at its turn (step 17), after the
  // lookups.
  using I = SaveDocumentDraftInput;
  // From here on the lines live in this local, and input.lines must not be read again.
  std::vector<SaveDocumentLineInput> lines = std::move(input.lines);
  TRY(validation::apply_rules_of<&I::company_id, &I::issue_date, &I::due_date>(input));
  draft.company_id = input.company_id;
  draft.issue_date = input.issue_date;
  draft.due_date = input.due_date;
  // Both dates have passed the ISO date check, so comparing them as text gives calendar order:
  // "2024-03-09" sorts before "2024-03-10". Equal dates are accepted.
  if (draft.due_date < draft.issue_date)
    return fail(AppError::validation("dueDate", "The due or expiry date cannot be before the issue date."));
  draft.currency_code = TRY(validation::require_currency_code(input.currency_code));
  TRY(validation::apply_rules_of<&I::customer_reference, &I::customer_notes, &I::internal_notes, &I::terms>(input));
  draft.customer_reference = std::move(input.customer_reference);
  draft.customer_notes = std::move(input.customer_notes);
  draft.internal_notes = std::move(input.internal_notes);
  draft.terms = std::move(input.terms);
  if (input.customer_id) input.customer_id = TRY(validation::required_id("customerId", *input.customer_id));
  TRY(validation::apply_rules_of<&I::customer_name, &I::customer_email, &I::customer_phone, &I::customer_address,
                                 &I::customer_tax_number>(input));
  // Past this check a missing customer id implies a present name, which resolve_customer relies on
  // when it makes a new contact.
  if (!input.customer_id && !input.customer_name)
    return fail(AppError::validation("customerName", "Enter a customer name or choose a saved customer."));

  // Customer, company, template, installation (steps 10 to 14).
  TRY(resolve_customer(conn, input, draft));
  auto company = TRY(db::query_optional<CompanySnapshot>(conn, company_sql, draft.company_id));
  if (!company) return fail(AppError::not_found());
  draft.company = std::move(*company);
  TRY(resolve_template(conn, input.invoice_template_id, draft));
  draft.origin_device_id = TRY(load_installation_id(conn));

  // Taxes and items (steps 15 and 16).
  std::unordered_map<std::string, TaxRateRecord> taxes;
  // All active taxes are read once, so a line needs a map lookup instead of a query. The key is
  // copied before the record is moved, since a pair builds its first member first.
  for (auto& tax : TRY(db::query_all<TaxRateRecord>(conn, taxes_sql, draft.company_id)))
    taxes.emplace(tax.id, std::move(tax));
  // These views point into the item ids held by lines. They are good until the line loop below
  // moves those strings away, so the set must not be used after that.
  std::unordered_set<std::string_view> checked_items;
  for (const auto& line : lines) {
    // Lines without an item, and items already looked up, are skipped: lines with items A, B, A
    // cost two queries.
    if (!line.item_id || !checked_items.insert(*line.item_id).second) continue;
    const bool exists = TRY(db::query_value<bool>(conn, item_exists_sql, *line.item_id, draft.company_id)).value_or(false);
    if (!exists) return fail(AppError::not_found());
  }

  // Lines (steps 17 to 19).
  std::unordered_set<std::string> sent_line_ids;
  // Each pass of the loop adds one entry here and one to draft.lines, so the same index means the
  // same line in both. The writer depends on this when it pairs lines with calculated amounts.
  std::vector<invoice::CalculateLineInput> calculator_lines;
  draft.lines.reserve(lines.size());
  calculator_lines.reserve(lines.size());
  for (auto& line : lines) {
    DraftLine out;
    using L = SaveDocumentLineInput;
    TRY(validation::apply_rules_of<&L::description, &L::sub_description, &L::item_id, &L::unit, &L::tax_id>(line));
    out.description = std::move(line.description);
    out.sub_description = std::move(line.sub_description);
    out.item_id = std::move(line.item_id);
    out.unit = std::move(line.unit);
    auto tax_id = std::move(line.tax_id);
    // Without a tax the calculator gets a rate of zero and this type.
    auto calculation_type = invoice::TaxCalculationType::Exclusive;
    if (tax_id) {
      auto found = taxes.find(*tax_id);
      if (found == taxes.end()) return fail(AppError::not_found());
      // Copied, not moved, because several lines may use the same tax.
      out.tax = found->second;
      out.tax_rate_basis_points = found->second.rate_basis_points;
      calculation_type = found->second.calculation_type;
    }
    if (line.id) {
      // A line id names one line: the same id twice would make two rows
      // claim it.
      if (!sent_line_ids.insert(*line.id).second)
        return fail(AppError::validation("lines", "Each line item can appear only once."));
      out.id = std::move(*line.id);
      // Tells the writer which ids to check against other documents' lines; ids made here are left
      // out of that check.
      out.id_sent = true;
    } else {
      out.id = crypto::uuid_v7();
    }
    out.quantity_scaled = line.quantity_scaled;
    out.quantity_scale = line.quantity_scale;
    out.unit_price_minor = line.unit_price_minor;
    out.discount_basis_points = line.discount_basis_points;
    // The values are positional and are read from out, so this must come before out is moved into
    // the draft. Rates and discounts are in basis points: 250 means 2.5 percent.
    calculator_lines.push_back({out.quantity_scaled, out.quantity_scale, out.unit_price_minor,
                                out.discount_basis_points, out.tax_rate_basis_points, calculation_type});
    draft.lines.push_back(std::move(out));
  }

  // Money (step 20): the one calculator.
  draft.document_discount_type = input.document_discount_type;
  draft.document_discount_value = input.document_discount_value;
  draft.shipping_minor = input.shipping_minor;
  draft.rounding_minor = input.rounding_minor;
  draft.calculation = TRY(invoice::calculate_document({draft.currency_code, std::move(calculator_lines),
                                                       input.document_discount_type, input.document_discount_value,
                                                       input.shipping_minor, input.rounding_minor}));

  TRY(resolve_presentation(std::move(input.presentation), draft));

  // Identity (step 24).
  draft.revision = input.revision;
  if (!input.id) {
    // A revision without an id names no stored draft: the writer's update
    // then finds no row and answers the conflict error.
    draft.id = crypto::uuid_v7();
    draft.verification_code = crypto::uuid_v7();
    return draft;
  }
  draft.id = TRY(validation::required_id("id", *input.id));
  // The writer chooses between update and insert by whether a revision is present, so an id
  // without one would be sent down the insert path.
  if (!input.revision)
    return fail(AppError::validation("revision", "An existing draft requires its current revision."));
  // If the draft has no row, no error is raised here: a fresh code is made and the writer's update
  // then matches nothing and answers the conflict.
  auto code = TRY(db::query_value<std::optional<std::string>>(
      conn, draft.kind == DocumentKind::Invoice ? invoice_verification_sql : quote_verification_sql, draft.id,
      draft.company_id));
  // Absent covers both no row and a null code. A stored draft with a null code gains a new one,
  // which the update saves.
  draft.verification_code = code && *code ? std::move(**code) : crypto::uuid_v7();
  return draft;
}

}  // namespace tallowen::sales_documents
