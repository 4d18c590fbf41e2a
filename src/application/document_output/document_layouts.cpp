#include "application/document_output/document_layouts.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>
#include <limits>
#include <optional>
#include <string_view>

#include "domain/printing/document_text.hpp"

namespace tallowen::document_output {

namespace {

bool is_quote(const sales_documents::SalesDocument& document) {
  return document.kind == sales_documents::DocumentKind::Quote;
}

// Minus an amount (the most negative amount, which no record holds, stays
// the most positive one).
std::int64_t negated(std::int64_t amount) {
  return amount == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -amount;
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// The printed number: the record's number, or the label "DRAFT" without one.
std::string number_or_draft(const std::optional<std::string>& number, const printing::DocumentLabels& labels) {
  return number && !number->empty() ? *number : std::string(labels.draft);
}

// What a line's printed amount is: its quantity times its price less its own
// discount. The document discount and the taxes are rows of the totals block.
std::int64_t line_amount(const sales_documents::DocumentLineRecord& line) {
  return line.subtotal_minor - line.line_discount_minor;
}
std::int64_t line_amount(const credit_notes::CreditNoteLineRecord& line) {
  return line.subtotal_minor - line.discount_minor;
}

// The table row of a document or credit-note line: its description; the
// sub-description (when given), unit, tax and the line's discount rate as
// the detail; the quantity with its unit; the unit price and the line amount.
template <class Line>
pdf::PdfRow printed_line(const Line& line, std::optional<std::string_view> sub_description, std::string_view currency,
                         const printing::DocumentLabels& labels) {
  std::string detail = printing::format_line_detail(sub_description, view(line.unit), view(line.tax_name),
                                                    line.tax_rate_basis_points, fields::enum_text(line.tax_calculation_type), labels);
  if (line.discount_basis_points > 0) {
    if (!detail.empty()) detail += " \u00b7 ";
    detail += std::string(labels.line_discount) + " " + printing::format_tax_rate(line.discount_basis_points) + "%";
  }
  return {line.description, std::move(detail),
          printing::format_quantity(line.quantity_scaled, line.quantity_scale, view(line.unit)),
          printing::format_money(line.unit_price_minor, currency), printing::format_money(line_amount(line), currency)};
}

// The tax of the lines that share one tax (name, rate and calculation type),
// in the order the taxes first appear; taxes that come to 0 are left out.
struct TaxRow {
  std::optional<std::string> name;
  std::int64_t rate_basis_points = 0;
  bool inclusive = false;
  std::int64_t amount_minor = 0;
};

template <class Line>
std::vector<TaxRow> tax_rows(const std::vector<Line>& lines) {
  std::vector<TaxRow> rows;
  for (const Line& line : lines) {
    const bool inclusive = line.tax_calculation_type == invoice::TaxCalculationType::Inclusive;
    auto same = [&](const TaxRow& row) {
      return row.name == line.tax_name && row.rate_basis_points == line.tax_rate_basis_points &&
             row.inclusive == inclusive;
    };
    auto found = std::find_if(rows.begin(), rows.end(), same);
    if (found == rows.end()) {
      rows.push_back({line.tax_name, line.tax_rate_basis_points, inclusive, 0});
      found = std::prev(rows.end());
    }
    found->amount_minor += line.tax_minor;
  }
  std::erase_if(rows, [](const TaxRow& row) { return row.amount_minor == 0; });
  return rows;
}

// A tax row's label: "Tax" when the document has one tax and adds it; else
// the tax's name (or "Tax") and rate, and "inclusive" for a tax the prices
// already hold ("SST 6%", "Service tax 8% inclusive").
std::string tax_row_label(const TaxRow& row, std::size_t tax_count, const printing::DocumentLabels& labels) {
  if (tax_count == 1 && !row.inclusive) return std::string(labels.tax);
  std::string label = row.name && !row.name->empty() ? *row.name : std::string(labels.tax);
  label += " " + printing::format_tax_rate(row.rate_basis_points) + "%";
  if (row.inclusive) label += " " + std::string(labels.inclusive);
  return label;
}

// The totals rows of the lines' taxes: the added (exclusive) taxes, which
// come between the discounts and the total, and the taxes the prices
// already include, which are printed after the total and add nothing.
struct PrintedTaxes {
  std::vector<pdf::PdfTotalRow> added;
  std::vector<pdf::PdfTotalRow> included;
};

template <class Line>
PrintedTaxes printed_taxes(const std::vector<Line>& lines, std::string_view currency,
                           const printing::DocumentLabels& labels) {
  const std::vector<TaxRow> rows = tax_rows(lines);
  PrintedTaxes printed;
  for (const TaxRow& row : rows) {
    pdf::PdfTotalRow total = pdf::new_totals_row(tax_row_label(row, rows.size(), labels), row.amount_minor, currency, false);
    (row.inclusive ? printed.included : printed.added).push_back(std::move(total));
  }
  return printed;
}

template <class Line>
std::int64_t sum_of_line_amounts(const std::vector<Line>& lines) {
  std::int64_t sum = 0;
  for (const Line& line : lines) sum += line_amount(line);
  return sum;
}

// The issuer and counter-party blocks of a receipt or a credit note: the
// company name, its address as stored (empty when absent) and its tax-number
// line; `party_label`, the customer name, address as stored and tax-number
// line.
template <class Record>
void print_stored_parties(pdf::PdfLayout& layout, const Record& r, std::string_view party_label,
                          const printing::DocumentLabels& labels) {
  layout.company_name = r.company_name;
  layout.company_details = r.company_address.value_or(std::string());
  layout.company_tax_line = printing::format_tax_number_line(view(r.company_tax_number), labels);
  layout.party_label = party_label;
  layout.party_name = r.customer_name;
  layout.party_details = r.customer_address.value_or(std::string());
  layout.party_tax_line = printing::format_tax_number_line(view(r.customer_tax_number), labels);
}

// The layout fields every kind fills the same way from the labels.
pdf::PdfLayout layout_with_labels(const printing::DocumentLabels& labels) {
  pdf::PdfLayout layout;
  layout.description_heading = labels.description;
  layout.quantity_heading = labels.quantity;
  layout.rate_heading = labels.rate;
  layout.amount_heading = labels.amount;
  layout.notes_heading = labels.notes;
  layout.terms_heading = labels.terms;
  layout.page_label = labels.page;
  return layout;
}

}  // namespace

pdf::PdfLayout build_sales_document_layout(const sales_documents::SalesDocument& d,
                                           const printing::DocumentLabels& labels) {
  const bool quote = is_quote(d);
  const std::string_view currency = d.currency_code;
  pdf::PdfLayout layout = layout_with_labels(labels);

  layout.title = quote ? labels.quote : labels.invoice;
  layout.number = number_or_draft(d.number, labels);
  layout.status_label = printing::status_label(labels.locale, fields::enum_text(d.status));
  layout.company_name = d.company_name;
  layout.company_details = printing::join_contact_lines(
      {view(d.company_address), view(d.company_phone), view(d.company_email), view(d.company_website)});
  layout.party_label = labels.bill_to;
  layout.party_name = d.customer_name;
  layout.party_details =
      printing::join_contact_lines({view(d.customer_address), view(d.customer_phone), view(d.customer_email)});

  layout.meta_rows.push_back({std::string(labels.issue_date), d.issue_date});
  layout.meta_rows.push_back({std::string(quote ? labels.expiry_date : labels.due_date), d.due_date});
  layout.meta_rows.push_back({std::string(labels.currency), d.currency_code});
  if (d.customer_reference && !d.customer_reference->empty())
    layout.meta_rows.push_back({std::string(labels.reference), *d.customer_reference});

  layout.rows.reserve(d.lines.size());
  for (const sales_documents::DocumentLineRecord& line : d.lines)
    layout.rows.push_back(printed_line(line, view(line.sub_description), currency, labels));

  auto add_total = [&](std::string_view label, std::int64_t amount, bool emphasised = false) {
    layout.totals.push_back(pdf::new_totals_row(label, amount, currency, emphasised));
  };
  // The block reads down to the total: the sum of the printed line amounts,
  // less the document discount, plus each added tax, shipping and rounding.
  PrintedTaxes taxes = printed_taxes(d.lines, currency, labels);
  add_total(labels.subtotal, sum_of_line_amounts(d.lines));
  if (d.document_discount_minor != 0) add_total(labels.document_discount, negated(d.document_discount_minor));
  for (pdf::PdfTotalRow& row : taxes.added) layout.totals.push_back(std::move(row));
  if (d.shipping_minor != 0) add_total(labels.shipping_charges, d.shipping_minor);
  if (d.rounding_minor != 0) add_total(labels.rounding, d.rounding_minor);
  add_total(labels.total, d.total_minor, true);
  for (pdf::PdfTotalRow& row : taxes.included) layout.totals.push_back(std::move(row));
  if (!quote) {
    if (d.paid_minor != 0) add_total(labels.paid, negated(d.paid_minor));
    if (d.credit_minor != 0) add_total(labels.credit, negated(d.credit_minor));
    if (d.balance_minor != d.total_minor) add_total(labels.balance_due, d.balance_minor, true);
  }

  layout.company_tax_line = printing::format_tax_number_line(view(d.company_tax_number), labels);
  layout.party_tax_line = printing::format_tax_number_line(view(d.customer_tax_number), labels);
  layout.notes = d.customer_notes;
  layout.terms = d.terms;
  return layout;
}

std::string sales_document_file_stem(const sales_documents::SalesDocument& document) {
  return printing::document_file_stem(view(document.number), is_quote(document) ? "quote-draft-" : "invoice-draft-",
                                      document.id);
}

pdf::PdfLayout build_receipt_layout(const payments::PaymentDetail& p, const printing::DocumentLabels& labels) {
  const std::string_view currency = p.currency_code;
  pdf::PdfLayout layout = layout_with_labels(labels);
  layout.rate_heading = labels.amount;
  layout.title = labels.payment_receipt;
  layout.number = p.payment_number;
  layout.status_label = printing::status_label(labels.locale, fields::enum_text(p.status));
  print_stored_parties(layout, p, labels.received_from, labels);

  layout.meta_rows.push_back({std::string(labels.payment_date), p.payment_date});
  layout.meta_rows.push_back(
      {std::string(labels.payment_method), printing::payment_method_label(labels.locale, p.method)});
  layout.meta_rows.push_back({std::string(labels.currency), p.currency_code});
  if (p.reference && !p.reference->empty()) layout.meta_rows.push_back({std::string(labels.reference), *p.reference});

  for (const payments::AllocationRecord& allocation : p.allocations) {
    const std::string amount = printing::format_money(allocation.amount_minor, currency);
    layout.rows.push_back({std::string(labels.invoice) + " " + allocation.invoice_number,
                           std::string(labels.invoice_allocation), "1", amount, amount});
  }
  if (p.unallocated_minor != 0 || p.allocations.empty()) {
    const std::string amount = printing::format_money(p.unallocated_minor, currency);
    layout.rows.push_back({std::string(labels.unallocated_customer_credit),
                           std::string(labels.available_customer_credit), "1", amount, amount});
  }
  layout.totals = {pdf::new_totals_row(labels.allocated, p.allocated_minor, currency, false),
                   pdf::new_totals_row(labels.unallocated, p.unallocated_minor, currency, false),
                   pdf::new_totals_row(labels.amount_received, p.amount_minor, currency, true)};
  layout.notes = p.notes;
  return layout;
}

pdf::PdfLayout build_credit_note_layout(const credit_notes::CreditNoteDetail& c,
                                        const printing::DocumentLabels& labels) {
  const std::string_view currency = c.currency_code;
  pdf::PdfLayout layout = layout_with_labels(labels);
  layout.title = labels.credit_note;
  layout.number = number_or_draft(c.credit_note_number, labels);
  layout.status_label = printing::status_label(labels.locale, fields::enum_text(c.status));
  print_stored_parties(layout, c, labels.credit_to, labels);

  layout.meta_rows.push_back({std::string(labels.issue_date), c.issue_date});
  layout.meta_rows.push_back({std::string(labels.currency), c.currency_code});
  if (c.invoice_number && !c.invoice_number->empty())
    layout.meta_rows.push_back({std::string(labels.source_invoice), *c.invoice_number});
  if (c.reason && !c.reason->empty()) layout.meta_rows.push_back({std::string(labels.reason), *c.reason});

  layout.rows.reserve(c.lines.size());
  for (const credit_notes::CreditNoteLineRecord& line : c.lines)
    layout.rows.push_back(printed_line(line, std::nullopt, currency, labels));

  // Subtotal, the added taxes (one "Tax" row of 0 without any) and the total
  // credit, then the included taxes, what was used of it and what is left.
  PrintedTaxes taxes = printed_taxes(c.lines, currency, labels);
  layout.totals.push_back(pdf::new_totals_row(labels.subtotal, sum_of_line_amounts(c.lines), currency, false));
  if (taxes.added.empty()) taxes.added.push_back(pdf::new_totals_row(labels.tax, 0, currency, false));
  for (pdf::PdfTotalRow& row : taxes.added) layout.totals.push_back(std::move(row));
  layout.totals.push_back(pdf::new_totals_row(labels.total_credit, c.total_minor, currency, true));
  for (pdf::PdfTotalRow& row : taxes.included) layout.totals.push_back(std::move(row));
  layout.totals.push_back(pdf::new_totals_row(labels.applied, negated(c.applied_minor), currency, false));
  layout.totals.push_back(pdf::new_totals_row(labels.refunded, negated(c.refunded_minor), currency, false));
  layout.totals.push_back(pdf::new_totals_row(labels.available_credit, c.available_minor, currency, true));
  layout.notes = c.notes;
  return layout;
}

std::string credit_note_file_stem(const credit_notes::CreditNoteDetail& credit_note) {
  return printing::document_file_stem(view(credit_note.credit_note_number), "credit-note-draft-", credit_note.id);
}

}  // namespace tallowen::document_output
