#include "application/document_output/document_layouts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowen::document_output {
namespace {

using sales_documents::DocumentLineRecord;
using sales_documents::SalesDocument;

SalesDocument sample_document(std::string kind) {
  SalesDocument d;
  d.id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  d.kind = std::move(kind);
  d.number = "INV/2025/0007";
  d.status = "issued";
  d.issue_date = "2025-03-01";
  d.due_date = "2025-03-31";
  d.currency_code = "MYR";
  d.company_name = "Acme Trading";
  d.company_address = "1 Main Road\nKuala Lumpur";
  d.company_phone = "  ";
  d.company_email = "billing@acme.test";
  d.company_website = "https://acme.test";
  d.company_tax_number = "C-123";
  d.customer_name = "上海明辉贸易有限公司";
  d.customer_address = "上海市浦东新区世纪大道100号";
  d.customer_email = "buyer@example.test";
  d.customer_tax_number = "";
  d.subtotal_minor = 30'000;
  d.total_minor = 30'000;
  d.balance_minor = 30'000;
  DocumentLineRecord line;
  line.description = "Consulting";
  line.sub_description = "March";
  line.unit = "hr";
  line.quantity_scaled = 1'500;
  line.quantity_scale = 1'000;
  line.unit_price_minor = 20'000;
  line.tax_name = "SST";
  line.tax_rate_basis_points = 600;
  line.tax_calculation_type = "exclusive";
  line.total_minor = 30'000;
  d.lines = {line};
  return d;
}

struct Total {
  std::string label;
  std::string value;
  bool emphasised;
  bool operator==(const Total&) const = default;
};

std::vector<Total> totals_of(const pdf::PdfLayout& layout) {
  std::vector<Total> out;
  for (const auto& row : layout.totals) out.push_back({row.label, row.value, row.emphasised});
  return out;
}

const printing::DocumentLabels en = *printing::document_labels("en");

TEST(SalesDocumentLayout, HeaderPartyMetaAndRowsComeFromTheRecord) {
  SalesDocument d = sample_document("invoice");
  d.customer_reference = "PO-77";
  const pdf::PdfLayout layout = build_sales_document_layout(d, en);
  EXPECT_EQ(layout.title, "INVOICE");
  EXPECT_EQ(layout.number, "INV/2025/0007");
  EXPECT_EQ(layout.status_label, "ISSUED");
  EXPECT_EQ(layout.company_name, "Acme Trading");
  EXPECT_EQ(layout.company_details, "1 Main Road\nKuala Lumpur\nbilling@acme.test\nhttps://acme.test");
  EXPECT_EQ(layout.company_tax_line, "Tax no. C-123");
  EXPECT_EQ(layout.party_label, "BILL TO");
  EXPECT_EQ(layout.party_name, "上海明辉贸易有限公司");
  EXPECT_EQ(layout.party_details, "上海市浦东新区世纪大道100号\nbuyer@example.test");
  EXPECT_EQ(layout.party_tax_line, std::nullopt);
  ASSERT_EQ(layout.meta_rows.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> meta = {
      {"Issue date", "2025-03-01"}, {"Due date", "2025-03-31"}, {"Currency", "MYR"}, {"Reference", "PO-77"}};
  for (std::size_t i = 0; i < meta.size(); ++i) {
    EXPECT_EQ(layout.meta_rows[i].label, meta[i].first);
    EXPECT_EQ(layout.meta_rows[i].value, meta[i].second);
  }
  EXPECT_EQ(layout.description_heading, "Description");
  EXPECT_EQ(layout.quantity_heading, "Qty");
  EXPECT_EQ(layout.rate_heading, "Rate");
  EXPECT_EQ(layout.amount_heading, "Amount");
  ASSERT_EQ(layout.rows.size(), 1u);
  EXPECT_EQ(layout.rows[0].description, "Consulting");
  EXPECT_EQ(layout.rows[0].detail, "March · hr · SST 6% exclusive");
  EXPECT_EQ(layout.rows[0].quantity, "1.5 hr");
  EXPECT_EQ(layout.rows[0].unit_price, "MYR 200.00");
  EXPECT_EQ(layout.rows[0].amount, "MYR 300.00");
  EXPECT_EQ(layout.page_label, "Page");
  EXPECT_EQ(layout.notes, std::nullopt);
  EXPECT_EQ(sales_document_file_stem(d), "INV/2025/0007");
}

TEST(SalesDocumentLayout, QuoteInChineseWithoutNumberIsADraft) {
  SalesDocument d = sample_document("quote");
  d.number.reset();
  d.status = "accepted";
  d.customer_notes = "感谢惠顾";
  d.terms = "30 天内付款";
  const pdf::PdfLayout layout = build_sales_document_layout(d, *printing::document_labels("zh-CN"));
  EXPECT_EQ(layout.title, "报价单");
  EXPECT_EQ(layout.number, "草稿");
  EXPECT_EQ(layout.status_label, "accepted");
  EXPECT_EQ(layout.meta_rows.size(), 3u);
  EXPECT_EQ(layout.meta_rows[1].label, "到期日期");
  EXPECT_EQ(layout.rows[0].detail, "March · hr · SST 6% 不含税");
  EXPECT_EQ(layout.page_label, "第");
  EXPECT_EQ(layout.notes, "感谢惠顾");
  EXPECT_EQ(layout.terms, "30 天内付款");
  EXPECT_EQ(sales_document_file_stem(d), "quote-draft-0190a1b2");
  d.kind = "invoice";
  EXPECT_EQ(sales_document_file_stem(d), "invoice-draft-0190a1b2");
}

TEST(SalesDocumentLayout, TotalsShowTheAmountsThatAreNotZero) {
  const std::string minus = "\u2212";
  struct Case {
    const char* name;
    std::string kind;
    void (*change)(SalesDocument&);
    std::vector<Total> totals;
  };
  const std::vector<Case> cases = {
      {"plain invoice",
       "invoice",
       [](SalesDocument&) {},
       {{"Subtotal", "MYR 300.00", false}, {"Total", "MYR 300.00", true}}},
      {"partly paid invoice",
       "invoice",
       [](SalesDocument& d) {
         d.paid_minor = 10'000;
         d.balance_minor = 20'000;
       },
       {{"Subtotal", "MYR 300.00", false},
        {"Total", "MYR 300.00", true},
        {"Paid", "MYR " + minus + "100.00", false},
        {"Balance due", "MYR 200.00", true}}},
      {"every amount",
       "invoice",
       [](SalesDocument& d) {
         d.line_discount_minor = 1'000;
         d.document_discount_minor = 500;
         d.tax_minor = 1'710;
         d.shipping_minor = 1'500;
         d.rounding_minor = -10;
         d.total_minor = 31'700;
         d.paid_minor = 1'700;
         d.credit_minor = 30'000;
         d.balance_minor = 0;
       },
       {{"Subtotal", "MYR 300.00", false},
        {"Line discount", "MYR " + minus + "10.00", false},
        {"Document discount", "MYR " + minus + "5.00", false},
        {"Tax", "MYR 17.10", false},
        {"Shipping / charges", "MYR 15.00", false},
        {"Rounding", "MYR " + minus + "0.10", false},
        {"Total", "MYR 317.00", true},
        {"Paid", "MYR " + minus + "17.00", false},
        {"Credit", "MYR " + minus + "300.00", false},
        {"Balance due", "MYR 0.00", true}}},
      {"a quote never shows payments",
       "quote",
       [](SalesDocument& d) {
         d.paid_minor = 10'000;
         d.credit_minor = 5'000;
         d.balance_minor = 15'000;
       },
       {{"Subtotal", "MYR 300.00", false}, {"Total", "MYR 300.00", true}}},
      {"currency without minor units",
       "invoice",
       [](SalesDocument& d) {
         d.currency_code = "JPY";
         d.subtotal_minor = 1'234'567;
         d.total_minor = 1'234'567;
         d.balance_minor = 1'234'567;
       },
       {{"Subtotal", "JPY 1,234,567", false}, {"Total", "JPY 1,234,567", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesDocument d = sample_document(c.kind);
    c.change(d);
    EXPECT_EQ(totals_of(build_sales_document_layout(d, en)), c.totals);
  }
}

}  // namespace
}  // namespace tallowen::document_output
