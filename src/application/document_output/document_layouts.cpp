#include "application/document_output/document_layouts.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "domain/printing/document_text.hpp"

namespace tallowen::document_output {

namespace {

bool is_quote(const sales_documents::SalesDocument& document) { return document.kind == "quote"; }

// Minus an amount (the most negative amount, which no record holds, stays
// the most positive one).
std::int64_t negated(std::int64_t amount) {
  return amount == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -amount;
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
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
  layout.number = d.number && !d.number->empty() ? *d.number : std::string(labels.draft);
  layout.status_label = printing::status_label(labels.locale, d.status);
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
  for (const sales_documents::DocumentLineRecord& line : d.lines) {
    layout.rows.push_back(
        {line.description,
         printing::format_line_detail(view(line.sub_description), view(line.unit), view(line.tax_name),
                                      line.tax_rate_basis_points, line.tax_calculation_type, labels),
         printing::format_quantity(line.quantity_scaled, line.quantity_scale, view(line.unit)),
         printing::format_money(line.unit_price_minor, currency), printing::format_money(line.total_minor, currency)});
  }

  auto add_total = [&](std::string_view label, std::int64_t amount, bool emphasised = false) {
    layout.totals.push_back(pdf::new_totals_row(label, amount, currency, emphasised));
  };
  add_total(labels.subtotal, d.subtotal_minor);
  if (d.line_discount_minor != 0) add_total(labels.line_discount, negated(d.line_discount_minor));
  if (d.document_discount_minor != 0) add_total(labels.document_discount, negated(d.document_discount_minor));
  if (d.tax_minor != 0) add_total(labels.tax, d.tax_minor);
  if (d.shipping_minor != 0) add_total(labels.shipping_charges, d.shipping_minor);
  if (d.rounding_minor != 0) add_total(labels.rounding, d.rounding_minor);
  add_total(labels.total, d.total_minor, true);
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
  layout.status_label = printing::status_label(labels.locale, p.status);
  layout.company_name = p.company_name;
  layout.company_details = p.company_address.value_or(std::string());
  layout.party_label = labels.received_from;
  layout.party_name = p.customer_name;
  layout.party_details = p.customer_address.value_or(std::string());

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
  layout.company_tax_line = printing::format_tax_number_line(view(p.company_tax_number), labels);
  layout.party_tax_line = printing::format_tax_number_line(view(p.customer_tax_number), labels);
  layout.notes = p.notes;
  return layout;
}

}  // namespace tallowen::document_output
