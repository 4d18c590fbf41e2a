/*
 * Builds and saves credit-note drafts against an invoice that is open or paid. One path copies all
 * of the invoice's lines and adds a balancing line where they do not sum to its total; the other
 * takes lines from the caller, works out their amounts, and inserts a note or updates one at a
 * known revision. Both read the invoice, write the note and its lines, add an audit row and reload
 * the detail inside one write transaction. Amounts are integers in minor units, and quantities are
 * integers paired with a scale.
 */
#include <map>

#include <nlohmann/json.hpp>

#include "application/credit_notes/credit_notes.hpp"
#include "application/financial_common/audit_log.hpp"
#include "application/financial_common/invoice_status.hpp"
#include "application/financial_common/record_identity.hpp"
#include "application/sales_documents/draft_building.hpp"
#include "infrastructure/database/write_transaction.hpp"
#include "domain/invoice/calculator.hpp"
#include "domain/money/limits.hpp"
#include "domain/validation/field_rules.hpp"
#include "domain/validation/validators.hpp"
#include "infrastructure/crypto/ids.hpp"
#include "infrastructure/database/records.hpp"

namespace tallowen::credit_notes {

namespace {

// What a draft takes from its source invoice.
struct CreditSourceInvoice {
  std::string customer_id;
  std::string currency_code;
  // Read only to decide whether the invoice may be credited; it is not copied to the note.
  financial_common::DocumentStatus status{};
  // The draft made from the invoice takes this as its own total, and a saved draft may not exceed
  // it.
  std::int64_t total_minor = 0;
  std::string customer_name;
  std::optional<std::string> customer_address;
  std::optional<std::string> customer_tax_number;
  // Stays null when the invoice has no snapshot, and is copied to the note as null.
  std::optional<std::string> company_name;
  std::optional<std::string> company_address;
  std::optional<std::string> company_tax_number;

  using R = CreditSourceInvoice;
  // These names are the column aliases of source_invoice_sql, so an alias and its entry here must
  // change together.
  static constexpr auto fields = std::make_tuple(
      field("customer_id", &R::customer_id), field("currency_code", &R::currency_code), field("status", &R::status),
      field("total_minor", &R::total_minor), field("customer_name", &R::customer_name),
      field("customer_address", &R::customer_address), field("customer_tax_number", &R::customer_tax_number),
      field("company_name", &R::company_name), field("company_address", &R::company_address),
      field("company_tax_number", &R::company_tax_number));
};

// An invoice line as a credit line copies it: the charged amounts, its share
// of a document discount counted in its discount.
struct CreditableInvoiceLine {
  std::string invoice_item_id;
  // Copied to the credit line when a draft is made from the invoice; a saved draft numbers its
  // lines anew from 0.
  std::int64_t position = 0;
  std::string description;
  std::optional<std::string> unit;
  // The real quantity is this divided by quantity_scale: 2500 with a scale of 1000 is 2.5.
  std::int64_t quantity_scaled = 0;
  std::int64_t quantity_scale = 0;
  std::int64_t unit_price_minor = 0;
  std::int64_t discount_basis_points = 0;
  std::optional<std::string> tax_id;
  std::optional<std::string> tax_name;
  std::int64_t tax_rate_basis_points = 0;
  invoice::TaxCalculationType tax_calculation_type{};
  std::int64_t subtotal_minor = 0;
  // Holds two invoice columns added together. With a line discount of 300 and a document share of
  // 200, this is 500, while discount_basis_points still describes the line discount alone.
  std::int64_t discount_minor = 0;
  std::int64_t taxable_minor = 0;
  std::int64_t tax_minor = 0;
  std::int64_t total_minor = 0;

  using R = CreditableInvoiceLine;
  static constexpr auto fields = std::make_tuple(
      field("invoice_item_id", &R::invoice_item_id), field("position", &R::position),
      field("description", &R::description), field("unit", &R::unit), field("quantity_scaled", &R::quantity_scaled),
      field("quantity_scale", &R::quantity_scale), field("unit_price_minor", &R::unit_price_minor),
      field("discount_basis_points", &R::discount_basis_points), field("tax_id", &R::tax_id),
      field("tax_name", &R::tax_name), field("tax_rate_basis_points", &R::tax_rate_basis_points),
      field("tax_calculation_type", &R::tax_calculation_type), field("subtotal_minor", &R::subtotal_minor),
      field("discount_minor", &R::discount_minor), field("taxable_minor", &R::taxable_minor),
      field("tax_minor", &R::tax_minor), field("total_minor", &R::total_minor));
};

using sales_documents::TaxRateRecord;

// The company test stops a draft from being built on another company's invoice, which is reported
// as not found.
constexpr std::string_view source_invoice_sql =
    "SELECT customer_id, currency_code, status, total_minor, customer_name_snapshot AS customer_name, "
    "customer_address_snapshot AS customer_address, customer_tax_number_snapshot AS customer_tax_number, "
    "company_name_snapshot AS company_name, company_address_snapshot AS company_address, "
    "company_tax_number_snapshot AS company_tax_number FROM invoices WHERE id = ? AND company_id = ? AND "
    "deleted_at IS NULL";

// An invoice's lines as a credit note copies them: what each line charged.
#define TALLOWEN_CREDITABLE_LINE_SELECT                                                                          \
  "SELECT id AS invoice_item_id, position, description_snapshot AS description, unit_snapshot AS unit, "         \
  "quantity_scaled, quantity_scale, unit_price_minor, discount_basis_points, tax_id, tax_name_snapshot AS "      \
  "tax_name, tax_rate_basis_points, COALESCE(tax_calculation_type, 'exclusive') AS tax_calculation_type, "       \
  "line_subtotal_minor AS subtotal_minor, line_discount_minor + line_document_discount_minor AS discount_minor, " \
  "line_taxable_minor AS taxable_minor, line_tax_minor AS tax_minor, line_total_minor AS total_minor "          \
  "FROM invoice_items "

constexpr std::string_view invoice_lines_sql =
    TALLOWEN_CREDITABLE_LINE_SELECT "WHERE invoice_id = ? ORDER BY position, id";

// Binding the invoice id as well means a line of a different invoice is not found, even when its
// id exists.
constexpr std::string_view invoice_line_sql = TALLOWEN_CREDITABLE_LINE_SELECT "WHERE id = ? AND invoice_id = ?";

#undef TALLOWEN_CREDITABLE_LINE_SELECT

// Leaves out deleted taxes; one that the invoice used can still come in through invoice_taxes_sql.
constexpr std::string_view company_taxes_sql =
    "SELECT id, name, rate_basis_points, calculation_type FROM taxes WHERE company_id = ? AND deleted_at IS NULL";

// Rebuilds tax rates from what the invoice's lines recorded, with the same 'exclusive' default as
// the line query, so both agree on lines that have no stored calculation type.
constexpr std::string_view invoice_taxes_sql =
    "SELECT tax_id AS id, COALESCE(tax_name_snapshot, 'Tax') AS name, tax_rate_basis_points AS rate_basis_points, "
    "COALESCE(tax_calculation_type, 'exclusive') AS calculation_type FROM invoice_items WHERE invoice_id = ? AND "
    "tax_id IS NOT NULL GROUP BY tax_id, tax_name_snapshot, tax_rate_basis_points, tax_calculation_type";

// Fixed values start the note as an unapplied, unrefunded draft at revision 1. On a taken id the
// insert writes nothing instead of raising a database error, and insert_note turns the zero row
// count into a conflict.
constexpr std::string_view insert_note_sql =
    "INSERT INTO credit_notes (id, company_id, customer_id, invoice_id, status, issue_date, currency_code, "
    "customer_name_snapshot, customer_address_snapshot, customer_tax_number_snapshot, company_name_snapshot, "
    "company_address_snapshot, company_tax_number_snapshot, reason, notes, internal_notes, subtotal_minor, "
    "tax_minor, total_minor, applied_minor, refunded_minor, available_minor, revision, origin_device_id, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, 'draft', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 1, ?, "
    "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) ON CONFLICT(id) DO NOTHING";

// Only an unarchived draft at the expected revision matches, so an issued note cannot be
// rewritten. The invoice id is a condition and not a new value: a draft cannot be moved to another
// invoice. Customer and company snapshots keep what the insert stored.
constexpr std::string_view update_note_sql =
    "UPDATE credit_notes SET issue_date = ?, reason = ?, notes = ?, internal_notes = ?, subtotal_minor = ?, "
    "tax_minor = ?, total_minor = ?, available_minor = ?, revision = revision + 1, updated_at = CURRENT_TIMESTAMP "
    "WHERE id = ? AND company_id = ? AND invoice_id = ? AND status = 'draft' AND revision = ? AND archived_at IS "
    "NULL AND deleted_at IS NULL";

constexpr std::string_view delete_lines_sql = "DELETE FROM credit_note_items WHERE credit_note_id = ?";
// Run after the note's own lines are removed: a sent line id still in use
// belongs to another note.
constexpr std::string_view line_taken_sql =
    "SELECT EXISTS(SELECT 1 FROM credit_note_items WHERE id IN (SELECT value FROM json_each(?)))";

// The placeholders follow this column order, and insert_line must bind its values in the same
// order.
constexpr std::string_view insert_line_sql =
    "INSERT INTO credit_note_items (id, credit_note_id, invoice_item_id, position, description_snapshot, "
    "unit_snapshot, quantity_scaled, quantity_scale, unit_price_minor, discount_basis_points, tax_id, "
    "tax_name_snapshot, tax_rate_basis_points, tax_calculation_type, line_subtotal_minor, line_discount_minor, "
    "line_taxable_minor, line_tax_minor, line_total_minor) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?)";

// A paid invoice is not in the open group but can still be credited, so it is added here. Any
// other status outside that group is refused.
bool creditable(financial_common::DocumentStatus status) {
  return financial_common::is_open_invoice_status(status) || status == financial_common::DocumentStatus::Paid;
}

// Both draft paths call this inside their write transaction, so the status and total they use are
// read together with the changes that depend on them. A missing invoice gives not found; one in
// the wrong status gives a conflict.
Result<CreditSourceInvoice> load_credit_source_invoice(db::Connection& conn, std::string_view invoice_id,
                                                       std::string_view company_id) {
  auto invoice = TRY(db::query_optional<CreditSourceInvoice>(conn, source_invoice_sql, invoice_id, company_id));
  if (!invoice) return fail(AppError::not_found());
  if (!creditable(invoice->status)) return fail(AppError::conflict());
  return std::move(*invoice);
}

// The position comes from the caller and not from the record, since the two draft paths number
// lines differently.
Status insert_line(db::Connection& conn, std::string_view credit_note_id, std::int64_t position,
                   const CreditNoteLineRecord& l) {
  TRY(db::execute(conn, insert_line_sql, l.id, credit_note_id, l.invoice_item_id, position, l.description, l.unit,
                  l.quantity_scaled, l.quantity_scale, l.unit_price_minor, l.discount_basis_points, l.tax_id,
                  l.tax_name, l.tax_rate_basis_points, l.tax_calculation_type, l.subtotal_minor, l.discount_minor,
                  l.taxable_minor, l.tax_minor, l.total_minor));
  return {};
}

// Customer, currency and company details come from the invoice snapshot, never from the caller's
// input.
Status insert_note(db::Connection& conn, const std::string& id, const std::string& company,
                   const std::string& invoice_id, const CreditSourceInvoice& source, const std::string& issue_date,
                   const std::optional<std::string>& reason, const std::optional<std::string>& notes,
                   const std::optional<std::string>& internal_notes, std::int64_t subtotal, std::int64_t tax,
                   std::int64_t total) {
  const auto device = TRY(financial_common::load_device_id(conn));
  // The total is bound twice, for total_minor and available_minor: with nothing applied or
  // refunded, the whole amount is available.
  const auto inserted =
      TRY(db::execute(conn, insert_note_sql, id, company, source.customer_id, invoice_id, issue_date,
                      source.currency_code, source.customer_name, source.customer_address, source.customer_tax_number,
                      source.company_name, source.company_address, source.company_tax_number, reason, notes,
                      internal_notes, subtotal, tax, total, total, device));
  // An id already taken, by any note of any company.
  if (inserted != 1) return fail(AppError::conflict());
  return {};
}

// Signed overflow is undefined in C++, so sums of stored amounts go through the builtin, which
// reports a result that does not fit. That becomes an internal error instead of a wrapped total.
Result<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return fail(AppError::internal());
  return sum;
}

// The invoice line's charged amount scaled to the credited quantity.
AppError credit_total_refusal() {
  // Shared by the per-line bound and the final total check, so the caller sees one message for
  // both.
  return AppError::validation("total", "The credit total must be positive and cannot exceed the source invoice total.");
}

// A line amount beyond what one document may hold: no credit total of it can
// be within its invoice's (refused as such, not as an overflow).
Result<std::int64_t> held_line_amount(money::int128 numerator, money::int128 divisor) {
  // Tests the quotient while it is still 128 bits wide, on both the positive and negative side.
  // The divisor test guards the division here; the conditions in credit_note_save_draft already
  // ensure positive divisors for both uses.
  if (divisor > 0 && (numerator / divisor > money::kMaxAmountMinor || numerator / divisor < -money::kMaxAmountMinor))
    return fail(credit_total_refusal());
  return invoice::divide_rounded(numerator, divisor);
}

// Computes amount times credited quantity over invoiced quantity, with each quantity divided by
// its own scale. For an amount of 900 on an invoiced 3000/1000, crediting 1000/1000 gives 900 *
// 1000 * 1000 over 3000 * 1000, which is 300.
Result<std::int64_t> share_of(std::int64_t amount, const SaveCreditLineInput& line,
                              const CreditableInvoiceLine& invoice_line) {
  // Crediting the full quantity returns the charged amount itself, with no rounding step.
  if (line.quantity_scaled == invoice_line.quantity_scaled && line.quantity_scale == invoice_line.quantity_scale)
    return amount;
  // The product of three 64-bit values can exceed 64 bits, so the first factor is widened before
  // multiplying.
  const money::int128 numerator = money::int128{amount} * line.quantity_scaled * invoice_line.quantity_scale;
  const money::int128 divisor = money::int128{invoice_line.quantity_scaled} * line.quantity_scale;
  return held_line_amount(numerator, divisor);
}

}  // namespace

// Credits the invoice in full, down to its exact total. Line amounts are copied as stored and not
// recalculated, so later changes to tax rates have no effect on them.
Result<CreditNoteDetail> credit_note_create_from_invoice(db::Pool& pool, std::string_view company_id,
                                                         std::string_view invoice_id, std::string_view issue_date) {
  const std::string company = TRY(validation::required_id("companyId", company_id));
  const std::string invoice = TRY(validation::required_id("invoiceId", invoice_id));
  const std::string date = TRY(validation::required_entry_date("issueDate", issue_date));
  // Fixed before the transaction because the note, its lines, the audit row and the reload all
  // refer to it.
  const std::string id = crypto::uuid_v7();
  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<CreditNoteDetail> {
    const auto source = TRY(load_credit_source_invoice(conn, invoice, company));
    const auto lines = TRY(db::query_all<CreditableInvoiceLine>(conn, invoice_lines_sql, invoice));
    // An invoice without lines leaves nothing to copy, and is refused before anything is written.
    if (lines.empty()) return fail(AppError::conflict());
    std::int64_t subtotal = 0, tax = 0, line_totals = 0;
    for (const auto& line : lines) {
      subtotal = TRY(checked_add(subtotal, line.subtotal_minor));
      tax = TRY(checked_add(tax, line.tax_minor));
      line_totals = TRY(checked_add(line_totals, line.total_minor));
    }
    // What the invoice total holds beyond its lines, of either sign. A total of 10005 over lines
    // summing to 10000 gives 5; a total of 9998 gives -2.
    const std::int64_t adjustment = TRY(checked_add(source.total_minor, -line_totals));
    // The draft must stay savable: with the adjustment line it may hold no more lines than any document.
    if (lines.size() + (adjustment != 0 ? 1 : 0) > invoice::kMaxLines) {
      return fail(AppError::validation("lines", "A document cannot contain more than 1000 line items."));
    }
    // The adjustment goes into the subtotal, because its line is untaxed. With line subtotals of
    // 9000, tax of 1000 and an adjustment of 5, the note stores 9005 and 1000, which meet the
    // invoice total of 10005.
    TRY(insert_note(conn, id, company, invoice, source, date, std::string("Credit for invoice"), std::nullopt,
                    std::nullopt, TRY(checked_add(subtotal, adjustment)), tax, source.total_minor));
    // Each credit line gets a fresh id and keeps the invoice line's id as its link, which lets a
    // later save find the charged amounts again.
    for (const auto& l : lines) {
      TRY(insert_line(conn, id, l.position,
                      {crypto::uuid_v7(), l.invoice_item_id, l.description, l.unit, l.quantity_scaled,
                       l.quantity_scale, l.unit_price_minor, l.discount_basis_points, l.tax_id, l.tax_name,
                       l.tax_rate_basis_points, l.tax_calculation_type, l.subtotal_minor, l.discount_minor,
                       l.taxable_minor, l.tax_minor, l.total_minor}));
    }
    if (adjustment != 0) {
      // The difference is stored as one unit (1000 over 1000) priced at the adjustment, with no
      // invoice line and no tax. On a later save, a negative one takes the plain_charge branch,
      // while a positive one goes to the calculator.
      TRY(insert_line(conn, id, static_cast<std::int64_t>(lines.size()),
                      {crypto::uuid_v7(), std::nullopt, "Invoice charges and rounding", std::nullopt, 1000, 1000,
                       adjustment, 0, std::nullopt, std::nullopt, 0, invoice::TaxCalculationType::Exclusive, adjustment, 0, adjustment, 0,
                       adjustment}));
    }
    TRY(financial_common::insert_audit_log(conn, company, "credit_note", id, "created",
                                           "Credit-note draft created from invoice"));
    // Reads on the same connection, so the reply includes the rows just written.
    return load_credit_note_detail(conn, company, id);
  });
}

// Replaces a draft's lines as a whole: a line left out of the input is gone after the save.
// Amounts are worked out here from quantities, prices and the invoice, and the caller supplies no
// totals.
Result<CreditNoteDetail> credit_note_save_draft(db::Pool& pool, SaveCreditDraftInput input) {
  using I = SaveCreditDraftInput;
  using L = SaveCreditLineInput;
  // Each line's own rules are applied at its turn, after the invoice is read.
  TRY(validation::apply_rules_of<&I::company_id, &I::invoice_id, &I::issue_date, &I::reason, &I::notes,
                                 &I::internal_notes>(input));
  const std::string& company = input.company_id;
  const std::string& invoice = input.invoice_id;
  const std::string& date = input.issue_date;
  const auto& reason = input.reason;
  const auto& notes = input.notes;
  const auto& internal_notes = input.internal_notes;
  // Refused before the transaction starts, since an empty draft needs no database read to reject.
  if (input.lines.empty()) return fail(AppError::validation("lines", "Add at least one credit-note line."));

  return db::in_write_transaction(pool, [&](db::Connection& conn) -> Result<CreditNoteDetail> {
    const auto source = TRY(load_credit_source_invoice(conn, invoice, company));
    std::map<std::string, TaxRateRecord> taxes;
    for (auto& tax : TRY(db::query_all<TaxRateRecord>(conn, company_taxes_sql, company))) taxes[tax.id] = tax;
    // Runs second so that the invoice's recorded terms replace the company's current ones under
    // the same id. If a tax was 2000 basis points on the invoice and is 2500 now, the credit uses
    // 2000.
    for (auto& tax : TRY(db::query_all<TaxRateRecord>(conn, invoice_taxes_sql, invoice))) taxes[tax.id] = tax;

    // Each line, and for the ones the calculator works out, their place in
    // its input.
    std::vector<CreditNoteLineRecord> lines;
    nlohmann::json sent_line_ids = nlohmann::json::array();
    std::vector<std::size_t> calculated;
    invoice::CalculateInvoiceInput calculation_input{source.currency_code, {}};
    for (auto& given : input.lines) {
      CreditNoteLineRecord line;
      TRY(validation::apply_rules_of<&L::description>(given));
      line.description = std::move(given.description);
      // Rules run field by field, in step with the lookups, so the first problem in this order is
      // the one reported.
      TRY(validation::apply_rules_of<&L::invoice_item_id>(given));
      line.invoice_item_id = std::move(given.invoice_item_id);
      std::optional<CreditableInvoiceLine> invoice_line;
      if (line.invoice_item_id) {
        // A line may name an invoice line only if it belongs to the invoice being credited.
        invoice_line = TRY(db::query_optional<CreditableInvoiceLine>(conn, invoice_line_sql, *line.invoice_item_id,
                                                                      invoice));
        if (!invoice_line) return fail(AppError::not_found());
      }
      TRY(validation::apply_rules_of<&L::tax_id>(given));
      line.tax_id = std::move(given.tax_id);
      // An untaxed line counts as exclusive unless a tax found below says otherwise.
      line.tax_calculation_type = invoice::TaxCalculationType::Exclusive;
      if (line.tax_id) {
        const auto tax = taxes.find(*line.tax_id);
        // The id is neither a current tax of the company nor one used on this invoice.
        if (tax == taxes.end()) return fail(AppError::not_found());
        line.tax_name = tax->second.name;
        line.tax_rate_basis_points = tax->second.rate_basis_points;
        line.tax_calculation_type = tax->second.calculation_type;
      }
      // The quantity bound of every document line, whichever way the line is worked out.
      TRY(money::check_quantity_limit("quantity", given.quantity_scaled));
      // Must come before the next line, which moves the id out. Only ids sent by the caller are
      // collected, as these may already be in use.
      if (given.id) sent_line_ids.push_back(*given.id);
      line.id = financial_common::take_or_generate_id(std::move(given.id));
      TRY(validation::apply_rules_of<&L::unit>(given));
      line.unit = std::move(given.unit);
      line.quantity_scaled = given.quantity_scaled;
      line.quantity_scale = given.quantity_scale;
      line.unit_price_minor = given.unit_price_minor;
      line.discount_basis_points = given.discount_basis_points;

      // True when price, discount and tax are all unchanged from the invoice line, so that only
      // the quantity may differ. The credit then follows what was really charged, including any
      // share of a document discount, which the calculator input does not carry. Changing one of
      // these terms sends the line to the calculator instead.
      const bool charged_terms = invoice_line && invoice_line->unit_price_minor == line.unit_price_minor &&
                                 invoice_line->discount_basis_points == line.discount_basis_points &&
                                 invoice_line->tax_id == line.tax_id && invoice_line->quantity_scaled > 0 &&
                                 line.quantity_scaled > 0 && line.quantity_scale > 0;
      // Limited to negative prices with no invoice line, tax or discount. A positive free-standing
      // charge goes to the calculator.
      const bool plain_charge = !invoice_line && !line.tax_id && line.discount_basis_points == 0 &&
                                line.unit_price_minor < 0 && line.quantity_scaled > 0 && line.quantity_scale > 0;
      if (charged_terms) {
        // What the invoice line charged, in proportion to the quantity.
        line.subtotal_minor = TRY(share_of(invoice_line->subtotal_minor, given, *invoice_line));
        line.tax_minor = TRY(share_of(invoice_line->tax_minor, given, *invoice_line));
        line.total_minor = TRY(share_of(invoice_line->total_minor, given, *invoice_line));
        // The invoice line's own tax terms replace those from the map, which keeps one entry per
        // tax id even if the invoice recorded several versions.
        line.tax_name = invoice_line->tax_name;
        line.tax_rate_basis_points = invoice_line->tax_rate_basis_points;
        line.tax_calculation_type = invoice_line->tax_calculation_type;
        // Exclusive: total = taxable + tax; inclusive: total = taxable + tax
        // = what is left after the discounts.
        line.taxable_minor = line.total_minor - line.tax_minor;
        // The base is the amount left after discounts. Exclusive: subtotal 10000, tax 1800 and
        // total 10800 give taxable 9000, base 9000 and discount 1000. Inclusive: subtotal 12000,
        // tax 1800 and total 10800 give taxable 9000, base 10800 and discount 1200.
        const std::int64_t base = line.tax_calculation_type == invoice::TaxCalculationType::Inclusive ? line.total_minor : line.taxable_minor;
        line.discount_minor = line.subtotal_minor - base;
      } else if (plain_charge) {
        // A negative charge (the charges-and-rounding line of a negative
        // rounding): quantity times price, untaxed.
        const money::int128 amount = money::int128{line.unit_price_minor} * line.quantity_scaled;
        line.subtotal_minor = TRY(held_line_amount(amount, line.quantity_scale));
        line.taxable_minor = line.total_minor = line.subtotal_minor;
      } else {
        // The current size is the index this line will get, because it is appended only at the end
        // of the loop pass.
        calculated.push_back(lines.size());
        calculation_input.lines.push_back(
            {line.quantity_scaled, line.quantity_scale, line.unit_price_minor, line.discount_basis_points,
             line.tax_rate_basis_points, line.tax_calculation_type});
      }
      lines.push_back(std::move(line));
    }
    // Skipped when all lines were settled from the invoice or as plain charges, which leaves the
    // calculator with no input.
    if (!calculated.empty()) {
      const auto calculation = TRY(invoice::calculate_document(std::move(calculation_input)));
      for (std::size_t i = 0; i < calculated.size(); ++i) {
        auto& line = lines[calculated[i]];
        const auto& amounts = calculation.lines[i];
        line.subtotal_minor = amounts.subtotal_minor;
        line.discount_minor = amounts.discount_minor;
        line.taxable_minor = amounts.taxable_minor;
        line.tax_minor = amounts.tax_minor;
        line.total_minor = amounts.total_minor;
      }
    }
    // The note's totals are summed from the finished lines, whichever of the three ways each was
    // worked out, so header and lines agree.
    std::int64_t subtotal = 0, tax = 0, total = 0;
    for (const auto& line : lines) {
      subtotal = TRY(checked_add(subtotal, line.subtotal_minor));
      tax = TRY(checked_add(tax, line.tax_minor));
      total = TRY(checked_add(total, line.total_minor));
    }
    // Individual lines may be negative, so the bounds apply to the sum. Against an invoice of
    // 10000, a total of 10000 passes, while 0 and 10001 are refused.
    if (total <= 0 || total > source.total_minor) return fail(credit_total_refusal());

    const std::string id = financial_common::take_or_generate_id(std::move(input.id));
    // A revision marks an edit of an existing draft; without one, the note is inserted as new.
    if (input.revision) {
      // The total is bound twice here as well, so the available amount follows the edited total.
      const auto changed = TRY(db::execute(conn, update_note_sql, date, reason, notes, internal_notes, subtotal, tax,
                                           total, total, id, company, invoice, *input.revision));
      // Covers a stale revision, a note that is no longer a draft, one that is archived or
      // deleted, and an id under another company or invoice.
      if (changed != 1) return fail(AppError::conflict());
    } else {
      TRY(insert_note(conn, id, company, invoice, source, date, reason, notes, internal_notes, subtotal, tax, total));
    }
    // Comes after the header write, which establishes that the id is this company's editable
    // draft. For a new note it removes nothing. It must also precede the id check, or the draft's
    // own kept line ids would count as taken.
    TRY(db::execute(conn, delete_lines_sql, id));
    if (!sent_line_ids.empty()) {
      const bool taken = TRY(db::query_value<bool>(conn, line_taken_sql, sent_line_ids.dump())).value_or(false);
      if (taken)
        return fail(AppError::validation(
            "lines", "A line item belongs to another document. Reload the document and try again."));
    }
    // Positions follow the order of the input, starting at 0.
    for (std::size_t position = 0; position < lines.size(); ++position)
      TRY(insert_line(conn, id, static_cast<std::int64_t>(position), lines[position]));
    // The action tells an edit from a creation, though both share one summary.
    TRY(financial_common::insert_audit_log(conn, company, "credit_note", id,
                                           input.revision ? "draft_updated" : "created", "Credit-note draft saved"));
    return load_credit_note_detail(conn, company, id);
  });
}

}  // namespace tallowen::credit_notes
