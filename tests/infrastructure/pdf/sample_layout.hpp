#pragma once
// Layouts of printed documents for the page plan and writer tests, built
// with the document labels and money formatting the document builders use.

#include <cstdint>
#include <string>

#include "domain/printing/document_labels.hpp"
#include "domain/printing/document_text.hpp"
#include "infrastructure/pdf/pdf_layout.hpp"

namespace tallowen::testing {

inline const printing::DocumentLabels& labels_of(std::string_view locale) {
  static const printing::DocumentLabels en = *printing::document_labels("en");
  static const printing::DocumentLabels zh = *printing::document_labels("zh-CN");
  static const printing::DocumentLabels ms = *printing::document_labels("ms-MY");
  return locale == "zh-CN" ? zh : locale == "ms-MY" ? ms : en;
}

// An invoice of `lines` rows in MYR, for a customer with a Chinese name.
inline pdf::PdfLayout sample_invoice(std::size_t lines, std::string_view locale = "en") {
  const printing::DocumentLabels& l = labels_of(locale);
  pdf::PdfLayout layout;
  layout.title = l.invoice;
  layout.number = "INV-2024-0007";
  layout.status_label = printing::status_label(l.locale, "partially_paid");
  layout.company_name = "Tallowen Trading Sdn. Bhd.";
  layout.company_details =
      printing::join_contact_lines({"12 Jalan Ampang, 50450 Kuala Lumpur", "+60 3-2161 0000", "billing@example.com"});
  layout.party_label = l.bill_to;
  layout.party_name = "上海明辉贸易有限公司";
  layout.party_details = printing::join_contact_lines({"上海市浦东新区世纪大道100号", "+86 21 5888 0000"});
  layout.meta_rows = {{std::string(l.issue_date), "2024-03-01"},
                      {std::string(l.due_date), "2024-03-31"},
                      {std::string(l.currency), "MYR"}};
  layout.description_heading = l.description;
  layout.quantity_heading = l.quantity;
  layout.rate_heading = l.rate;
  layout.amount_heading = l.amount;
  std::int64_t subtotal = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::int64_t price = 1'250 + static_cast<std::int64_t>(i) * 37;
    const std::int64_t quantity = 1'000 + static_cast<std::int64_t>(i % 7) * 500;
    const std::int64_t amount = price * quantity / 1'000;
    subtotal += amount;
    layout.rows.push_back({"Line " + std::to_string(i + 1) + " consulting hours 咨询服务",
                           printing::format_line_detail(std::nullopt, "hour", "SST", 600, "exclusive", l),
                           printing::format_quantity(quantity, 1'000, "hour"), printing::format_money(price, "MYR"),
                           printing::format_money(amount, "MYR")});
  }
  const std::int64_t tax = subtotal * 6 / 100;
  layout.totals = {pdf::new_totals_row(l.subtotal, subtotal, "MYR", false),
                   pdf::new_totals_row(l.tax, tax, "MYR", false),
                   pdf::new_totals_row(l.total, subtotal + tax, "MYR", true),
                   pdf::new_totals_row(l.paid, -5'000, "MYR", false),
                   pdf::new_totals_row(l.balance_due, subtotal + tax - 5'000, "MYR", true)};
  layout.notes_heading = l.notes;
  layout.terms_heading = l.terms;
  layout.page_label = l.page;
  layout.company_tax_line = printing::format_tax_number_line("C2584563200", l);
  layout.party_tax_line = printing::format_tax_number_line("91310000MA1FL0000X", l);
  layout.notes = "Thank you for your business. 感谢您的惠顾。";
  layout.terms = "Payment within 30 days.";
  return layout;
}

}  // namespace tallowen::testing
