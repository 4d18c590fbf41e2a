/*
 * Checks how stored invoices, quotes, payments and credit notes become the texts of a printable
 * page, and which file stem sales documents and credit notes get. Builder functions return a
 * complete sample record; a test changes a few fields, passes the record with the labels of one
 * locale to a layout function and compares the resulting strings exactly. Small helpers copy the
 * layout's rows into plain values so that content and order are compared together. Amounts are
 * integers in the currency's minor unit and become text only in the layout. One invoice takes its
 * amounts from the real calculator, to show that the printed rows add up to the printed total.
 */
#include "application/document_output/document_layouts.hpp"

#include "domain/invoice/calculator.hpp"
#include "domain/printing/document_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowen::document_output {
namespace {

using sales_documents::DocumentLineRecord;
using sales_documents::SalesDocument;

// One line of 1.5 hours at 200.00: 1,500 / 1,000 x 20,000 = 30,000 minor units. The line names a
// 6% tax, but no tax amount is set, so the plain document prints no tax row. Many expectations
// below rest on these values, so a change here reaches most sales document tests.
SalesDocument sample_document(sales_documents::DocumentKind kind) {
  SalesDocument d;
  d.id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  d.kind = kind;
  d.number = "INV/2025/0007";
  d.status = financial_common::DocumentStatus::Issued;
  d.issue_date = "2025-03-01";
  d.due_date = "2025-03-31";
  d.currency_code = "MYR";
  d.company_name = "Acme Trading";
  d.company_address = "1 Main Road\nKuala Lumpur";
  // Blank on purpose: the layout must leave it out of the company details instead of printing an
  // empty line.
  d.company_phone = "  ";
  d.company_email = "billing@acme.test";
  d.company_website = "https://acme.test";
  d.company_tax_number = "C-123";
  d.customer_name = "上海明辉贸易有限公司";
  d.customer_address = "上海市浦东新区世纪大道100号";
  d.customer_email = "buyer@example.test";
  // Empty rather than absent; the layout must give no tax line for the customer in this case.
  d.customer_tax_number = "";
  d.subtotal_minor = 30'000;
  d.total_minor = 30'000;
  // Equal to the total, meaning nothing has been paid, so neither Paid nor Balance due is printed
  // unless a test changes the amounts.
  d.balance_minor = 30'000;
  DocumentLineRecord line;
  line.description = "Consulting";
  line.sub_description = "March";
  line.unit = "hr";
  line.quantity_scaled = 1'500;
  line.quantity_scale = 1'000;
  line.unit_price_minor = 20'000;
  line.tax_name = "SST";
  // Basis points, hundredths of a percent: 600 prints as 6%.
  line.tax_rate_basis_points = 600;
  line.tax_calculation_type = invoice::TaxCalculationType::Exclusive;
  line.subtotal_minor = 30'000;
  line.total_minor = 30'000;
  d.lines = {line};
  return d;
}

// A comparable copy of one totals row. The defaulted equality lets a test check labels, amounts,
// emphasis and order in one vector comparison.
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

// Looked up once and shared by the tests that print in English. The result is dereferenced while
// the program starts, so the "en" labels have to exist.
const printing::DocumentLabels en = *printing::document_labels("en");

// Keeps the rows in layout order, so a comparison also fails when two rows change places.
std::vector<std::pair<std::string, std::string>> meta_of(const pdf::PdfLayout& layout) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& row : layout.meta_rows) out.emplace_back(row.label, row.value);
  return out;
}

TEST(SalesDocumentLayout, HeaderPartyMetaAndRowsComeFromTheRecord) {
  SalesDocument d = sample_document(sales_documents::DocumentKind::Invoice);
  // The sample leaves this unset; setting it is what adds the fourth meta row, Reference.
  d.customer_reference = "PO-77";
  const pdf::PdfLayout layout = build_sales_document_layout(d, en);
  EXPECT_EQ(layout.title, "INVOICE");
  EXPECT_EQ(layout.number, "INV/2025/0007");
  EXPECT_EQ(layout.status_label, "ISSUED");
  EXPECT_EQ(layout.company_name, "Acme Trading");
  // Address, e-mail and website are joined by line breaks in that order, and the blank phone
  // leaves no gap between them.
  EXPECT_EQ(layout.company_details, "1 Main Road\nKuala Lumpur\nbilling@acme.test\nhttps://acme.test");
  EXPECT_EQ(layout.company_tax_line, "Tax no. C-123");
  EXPECT_EQ(layout.party_label, "BILL TO");
  EXPECT_EQ(layout.party_name, "上海明辉贸易有限公司");
  EXPECT_EQ(layout.party_details, "上海市浦东新区世纪大道100号\nbuyer@example.test");
  // No value at all, not an empty string, so the "Tax no." prefix does not appear without a
  // number.
  EXPECT_EQ(layout.party_tax_line, std::nullopt);
  const std::vector<std::pair<std::string, std::string>> meta = {
      {"Issue date", "2025-03-01"}, {"Due date", "2025-03-31"}, {"Currency", "MYR"}, {"Reference", "PO-77"}};
  EXPECT_EQ(meta_of(layout), meta);
  EXPECT_EQ(layout.description_heading, "Description");
  EXPECT_EQ(layout.quantity_heading, "Qty");
  EXPECT_EQ(layout.rate_heading, "Rate");
  EXPECT_EQ(layout.amount_heading, "Amount");
  ASSERT_EQ(layout.rows.size(), 1u);
  EXPECT_EQ(layout.rows[0].description, "Consulting");
  // The parts are the sub-description, the unit and the tax with its rate and type, joined by a
  // middle dot.
  EXPECT_EQ(layout.rows[0].detail, "March · hr · SST 6% exclusive");
  // The scaled quantity 1,500 / 1,000 is printed without trailing zeros, followed by the unit.
  EXPECT_EQ(layout.rows[0].quantity, "1.5 hr");
  EXPECT_EQ(layout.rows[0].unit_price, "MYR 200.00");
  EXPECT_EQ(layout.rows[0].amount, "MYR 300.00");
  EXPECT_EQ(layout.page_label, "Page");
  EXPECT_EQ(layout.notes, std::nullopt);
  // With a number present, the stem is that number unchanged, slashes included.
  EXPECT_EQ(sales_document_file_stem(d), "INV/2025/0007");
}

TEST(SalesDocumentLayout, QuoteInChineseWithoutNumberIsADraft) {
  SalesDocument d = sample_document(sales_documents::DocumentKind::Quote);
  // Without a number the layout prints the locale's word for draft, and the file stem has to be
  // built from the kind and the id.
  d.number.reset();
  d.status = financial_common::DocumentStatus::Accepted;
  d.customer_notes = "感谢惠顾";
  d.terms = "30 天内付款";
  const pdf::PdfLayout layout = build_sales_document_layout(d, *printing::document_labels("zh-CN"));
  EXPECT_EQ(layout.title, "报价单");
  EXPECT_EQ(layout.number, "草稿");
  // This status appears as its plain lower-case text even with Chinese labels, unlike the title
  // and the number.
  EXPECT_EQ(layout.status_label, "accepted");
  // Date, due date and currency; no customer reference is set, so there is no row for it.
  EXPECT_EQ(layout.meta_rows.size(), 3u);
  EXPECT_EQ(layout.meta_rows[1].label, "到期日期");
  // The stored texts and the tax name stay as they are; only the word for the tax type follows the
  // locale.
  EXPECT_EQ(layout.rows[0].detail, "March · hr · SST 6% 不含税");
  EXPECT_EQ(layout.page_label, "第");
  EXPECT_EQ(layout.notes, "感谢惠顾");
  EXPECT_EQ(layout.terms, "30 天内付款");
  // The draft stem is the kind, the word draft and the first eight characters of the id, here
  // 0190a1b2. It stays in English although the labels are Chinese.
  EXPECT_EQ(sales_document_file_stem(d), "quote-draft-0190a1b2");
  d.kind = sales_documents::DocumentKind::Invoice;
  EXPECT_EQ(sales_document_file_stem(d), "invoice-draft-0190a1b2");
}

TEST(SalesDocumentLayout, TotalsShowTheAmountsThatAreNotZero) {
  // Deductions are printed with the minus sign U+2212, not the ASCII hyphen; the two look alike in
  // a failure message but do not compare equal.
  const std::string minus = "\u2212";
  struct Case {
    const char* name;
    sales_documents::DocumentKind kind;
    // A plain function pointer is enough because the lambdas capture nothing; each one edits a
    // fresh sample document.
    void (*change)(SalesDocument&);
    std::vector<Total> totals;
  };
  const std::vector<Case> cases = {
      {"plain invoice",
       sales_documents::DocumentKind::Invoice,
       [](SalesDocument&) {},
       {{"Subtotal", "MYR 300.00", false}, {"Total", "MYR 300.00", true}}},
      {"partly paid invoice",
       sales_documents::DocumentKind::Invoice,
       [](SalesDocument& d) {
         // 30,000 - 10,000 leaves 20,000. The payment is what brings in the last two rows, Paid
         // and Balance due.
         d.paid_minor = 10'000;
         d.balance_minor = 20'000;
       },
       {{"Subtotal", "MYR 300.00", false},
        {"Total", "MYR 300.00", true},
        {"Paid", "MYR " + minus + "100.00", false},
        {"Balance due", "MYR 200.00", true}}},
      {"every amount",
       sales_documents::DocumentKind::Invoice,
       [](SalesDocument& d) {
         // The amounts agree with each other: 10% of 30,000 is 3,000; 30,000 - 3,000 - 500 =
         // 26,500; 6% of that is 1,590; and 26,500 + 1,590 + 1,500 - 10 = 29,580. The printed
         // subtotal is already net of the line discount, 270.00. With only one tax on the document
         // its row is labelled just "Tax".
         d.lines[0].discount_basis_points = 1'000;
         d.lines[0].line_discount_minor = 3'000;
         d.lines[0].document_discount_minor = 500;
         d.lines[0].tax_minor = 1'590;
         d.line_discount_minor = 3'000;
         d.document_discount_minor = 500;
         d.tax_minor = 1'590;
         d.shipping_minor = 1'500;
         d.rounding_minor = -10;
         d.total_minor = 29'580;
         // 1,700 + 27,880 covers the whole 29,580. Balance due is still printed, at zero, because
         // something has been paid or credited.
         d.paid_minor = 1'700;
         d.credit_minor = 27'880;
         d.balance_minor = 0;
       },
       {{"Subtotal", "MYR 270.00", false},
        {"Document discount", "MYR " + minus + "5.00", false},
        {"Tax", "MYR 15.90", false},
        {"Shipping / charges", "MYR 15.00", false},
        {"Rounding", "MYR " + minus + "0.10", false},
        {"Total", "MYR 295.80", true},
        {"Paid", "MYR " + minus + "17.00", false},
        {"Credit", "MYR " + minus + "278.80", false},
        {"Balance due", "MYR 0.00", true}}},
      {"a quote never shows payments",
       sales_documents::DocumentKind::Quote,
       [](SalesDocument& d) {
         // On an invoice these amounts would add Paid, Credit and Balance due; on a quote the
         // layout has to ignore them.
         d.paid_minor = 10'000;
         d.credit_minor = 5'000;
         d.balance_minor = 15'000;
       },
       {{"Subtotal", "MYR 300.00", false}, {"Total", "MYR 300.00", true}}},
      {"currency without minor units",
       sales_documents::DocumentKind::Invoice,
       [](SalesDocument& d) {
         // The yen has no minor unit, so 1,234,567 is printed whole, with separators and no
         // decimals. The line and the document are changed together so that their subtotals still
         // agree.
         d.currency_code = "JPY";
         d.lines[0].subtotal_minor = 1'234'567;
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

// A document whose amounts come from the calculator: SST 6% and service tax
// 8% added, VAT 10% included, a line discount, a document discount,
// shipping and rounding.
SalesDocument calculated_document() {
  // The price is in minor units; the discount and the rate are in basis points. A null tax means
  // the line gets no tax name.
  struct Spec {
    const char* description;
    std::int64_t quantity;  // whole units
    std::int64_t price;
    std::int64_t discount;
    const char* tax;
    std::int64_t rate;
    const char* type;
  };
  const Spec specs[] = {
      {"Fittings", 10, 2'690, 1'000, "SST", 600, "exclusive"},
      {"Installation", 3, 4'550, 0, "Service tax", 800, "exclusive"},
      {"Brackets", 7, 1'215, 500, "SST", 600, "exclusive"},
      {"Cable", 4, 1'999, 0, "VAT", 1'000, "inclusive"},
      {"Advice", 1, 5'000, 0, nullptr, 0, "exclusive"},
  };
  invoice::CalculateInvoiceInput input;
  input.currency_code = "MYR";
  input.document_discount_type = invoice::DiscountType::Fixed;
  // A fixed discount is an amount in minor units, so this is 12.34.
  input.document_discount_value = 1'234;
  input.shipping_minor = 1'500;
  input.rounding_minor = -3;
  // The values are positional: scaled quantity, scale, unit price, discount, tax rate, tax type.
  // The quantity is multiplied by 1,000 to match the scale beside it.
  for (const Spec& spec : specs)
    input.lines.push_back({spec.quantity * 1'000, 1'000, spec.price, spec.discount, spec.rate,
                           std::string_view(spec.type) == "inclusive" ? invoice::TaxCalculationType::Inclusive
                                                                      : invoice::TaxCalculationType::Exclusive});
  // Dereferenced without a check, so the specs above must remain input that the calculator
  // accepts.
  const invoice::DocumentCalculation calc = *invoice::calculate_document(input);
  SalesDocument d = sample_document(sales_documents::DocumentKind::Invoice);
  d.lines.clear();
  // Result i is matched with spec i by position: the calculator supplies the amounts, while
  // description, quantity, price and tax name come from the spec.
  for (std::size_t i = 0; i < calc.lines.size(); ++i) {
    DocumentLineRecord line;
    line.description = specs[i].description;
    line.quantity_scaled = specs[i].quantity * 1'000;
    line.quantity_scale = 1'000;
    line.unit_price_minor = specs[i].price;
    line.discount_basis_points = specs[i].discount;
    if (specs[i].tax != nullptr) line.tax_name = specs[i].tax;
    line.tax_rate_basis_points = specs[i].rate;
    // Reads the same type text that the input above compared with "inclusive", so record and
    // calculation agree on how the line is taxed.
    line.tax_calculation_type = *fields::enum_from_text<invoice::TaxCalculationType>(specs[i].type);
    line.subtotal_minor = calc.lines[i].subtotal_minor;
    line.line_discount_minor = calc.lines[i].discount_minor;
    line.document_discount_minor = calc.lines[i].document_discount_minor;
    line.taxable_minor = calc.lines[i].taxable_minor;
    line.tax_minor = calc.lines[i].tax_minor;
    line.total_minor = calc.lines[i].total_minor;
    d.lines.push_back(line);
  }
  d.subtotal_minor = calc.subtotal_minor;
  d.line_discount_minor = calc.line_discount_minor;
  d.document_discount_minor = calc.document_discount_minor;
  d.tax_minor = calc.tax_minor;
  d.shipping_minor = calc.shipping_minor;
  d.rounding_minor = calc.rounding_minor;
  d.total_minor = calc.total_minor;
  // Nothing is paid, so the balance equals the total and no payment rows join the totals.
  d.balance_minor = calc.total_minor;
  return d;
}

TEST(SalesDocumentLayout, LineAmountsAndTotalsReadDownToTheTotalWithARowPerTax) {
  const std::string minus = "\u2212";
  const SalesDocument d = calculated_document();
  const pdf::PdfLayout layout = build_sales_document_layout(d, en);
  std::vector<std::string> amounts;
  for (const auto& row : layout.rows) amounts.push_back(row.amount);
  // 10 x 26.90 less 10%; 3 x 45.50; 7 x 12.15 less 5%; 4 x 19.99; 1 x 50.00.
  EXPECT_EQ(amounts, (std::vector<std::string>{"MYR 242.10", "MYR 136.50", "MYR 80.80", "MYR 79.96", "MYR 50.00"}));
  // These lines have no sub-description or unit, so the detail starts with the tax. The line
  // discount is named here because the amount column already has it taken off.
  EXPECT_EQ(layout.rows[0].detail, "SST 6% exclusive · Line discount 10%");
  EXPECT_EQ(layout.rows[2].detail, "SST 6% exclusive · Line discount 5%");
  // No tax name and no discount leave an empty detail, with no stray separator.
  EXPECT_EQ(layout.rows[4].detail, "");
  const std::vector<Total> totals = totals_of(layout);
  // Subtotal, document discount, two added taxes, shipping, rounding, total and the included tax.
  ASSERT_EQ(totals.size(), 8u);
  // The sum of the printed row amounts: 24,210 + 13,650 + 8,080 + 7,996 + 5,000 = 58,936.
  EXPECT_EQ(totals[0], (Total{"Subtotal", "MYR 589.36", false}));
  EXPECT_EQ(totals[1], (Total{"Document discount", "MYR " + minus + "12.34", false}));
  EXPECT_EQ(totals[2].label, "SST 6%");
  EXPECT_EQ(totals[3].label, "Service tax 8%");
  EXPECT_EQ(totals[4], (Total{"Shipping / charges", "MYR 15.00", false}));
  EXPECT_EQ(totals[5], (Total{"Rounding", "MYR " + minus + "0.03", false}));
  EXPECT_EQ(totals[6], (Total{"Total", printing::format_money(d.total_minor, "MYR"), true}));
  // The included tax stands below the total because the prices already contain it; placed above,
  // it would read as one more amount to add.
  EXPECT_EQ(totals[7].label, "VAT 10% inclusive");
  // Every printed row before the total adds up to it; the taxes per rate add
  // up to the document's tax.
  std::int64_t line_sum = 0;
  std::int64_t tax_sum = 0;
  for (const DocumentLineRecord& line : d.lines) line_sum += line.subtotal_minor - line.line_discount_minor;
  for (const DocumentLineRecord& line : d.lines) tax_sum += line.tax_minor;
  EXPECT_EQ(line_sum, 58'936);
  EXPECT_EQ(tax_sum, d.tax_minor);
  // Recomputed from the lines by tax name. SST is on two lines, Fittings and Brackets, so its
  // printed row must be the sum of both.
  std::int64_t sst = 0, service = 0, vat = 0;
  for (const DocumentLineRecord& line : d.lines) {
    if (line.tax_name == "SST") sst += line.tax_minor;
    if (line.tax_name == "Service tax") service += line.tax_minor;
    if (line.tax_name == "VAT") vat += line.tax_minor;
  }
  EXPECT_EQ(totals[2].value, printing::format_money(sst, "MYR"));
  EXPECT_EQ(totals[3].value, printing::format_money(service, "MYR"));
  EXPECT_EQ(totals[7].value, printing::format_money(vat, "MYR"));
  // VAT is missing from this sum on purpose: the Cable line's 79.96 already includes it, and
  // adding it would count it twice.
  EXPECT_EQ(line_sum - d.document_discount_minor + sst + service + d.shipping_minor + d.rounding_minor,
            d.total_minor);

  // The same document in Chinese: added taxes carry no type word in the totals, while the included
  // one gets the translated word. Tax names are not translated.
  const pdf::PdfLayout zh = build_sales_document_layout(d, *printing::document_labels("zh-CN"));
  EXPECT_EQ(zh.totals[2].label, "SST 6%");
  EXPECT_EQ(zh.totals[7].label, "VAT 10% 含税");
  EXPECT_EQ(zh.rows[0].detail, "SST 6% 不含税 · 行项目折扣 10%");
}

// The parts add up: allocations of 30,000 and 15,000 make the 45,000 allocated, and 5,000
// unallocated completes the 50,000 received. A test that changes one of them has to change the
// others to keep that true.
payments::PaymentDetail sample_payment() {
  payments::PaymentDetail p;
  p.id = "0190a1b2-0000-7000-8000-000000000001";
  p.payment_number = "REC-2025-0003";
  p.payment_date = "2025-03-10";
  // A stored code, not display text; the layout turns it into "Bank transfer" through the labels.
  p.method = "bank_transfer";
  p.amount_minor = 50'000;
  p.allocated_minor = 45'000;
  p.unallocated_minor = 5'000;
  p.currency_code = "MYR";
  p.reference = "TT-1";
  p.notes = "Thank you";
  p.status = payments::PaymentStatus::Posted;
  p.customer_name = "上海明辉贸易有限公司";
  // The blanks at both ends, like the empty line in the company address below, show that a receipt
  // prints addresses exactly as they are stored.
  p.customer_address = " 上海市浦东新区\n世纪大道100号 ";
  p.customer_tax_number = "T-9";
  p.company_name = "Acme Trading";
  p.company_address = "1 Main Road\n\nKuala Lumpur";
  p.company_tax_number = "C-123";
  p.allocations = {{"a1", "i1", "INV-0001", 30'000, "2025-03-10"}, {"a2", "i2", "INV-0002", 15'000, "2025-03-10"}};
  return p;
}

// A comparable copy of one table row with its five texts, used for receipts and credit notes,
// where whole tables are compared.
struct Row {
  std::string description;
  std::string detail;
  std::string quantity;
  std::string unit_price;
  std::string amount;
  bool operator==(const Row&) const = default;
};

std::vector<Row> rows_of(const pdf::PdfLayout& layout) {
  std::vector<Row> out;
  for (const auto& r : layout.rows) out.push_back({r.description, r.detail, r.quantity, r.unit_price, r.amount});
  return out;
}

TEST(ReceiptLayout, PrintsThePaymentItsAllocationsAndWhatIsLeft) {
  const pdf::PdfLayout layout = build_receipt_layout(sample_payment(), en);
  EXPECT_EQ(layout.title, "PAYMENT RECEIPT");
  EXPECT_EQ(layout.number, "REC-2025-0003");
  EXPECT_EQ(layout.status_label, "POSTED");
  EXPECT_EQ(layout.company_name, "Acme Trading");
  EXPECT_EQ(layout.company_details, "1 Main Road\n\nKuala Lumpur");  // as stored
  EXPECT_EQ(layout.company_tax_line, "Tax no. C-123");
  EXPECT_EQ(layout.party_label, "RECEIVED FROM");
  EXPECT_EQ(layout.party_name, "上海明辉贸易有限公司");
  EXPECT_EQ(layout.party_details, " 上海市浦东新区\n世纪大道100号 ");
  EXPECT_EQ(layout.party_tax_line, "Tax no. T-9");
  const std::vector<std::pair<std::string, std::string>> meta = {
      {"Payment date", "2025-03-10"}, {"Payment method", "Bank transfer"}, {"Currency", "MYR"}, {"Reference", "TT-1"}};
  EXPECT_EQ(meta_of(layout), meta);
  EXPECT_EQ(layout.description_heading, "Description");
  EXPECT_EQ(layout.quantity_heading, "Qty");
  // The rate column is headed Amount too: a receipt row has quantity 1, so both columns show the
  // same figure.
  EXPECT_EQ(layout.rate_heading, "Amount");
  EXPECT_EQ(layout.amount_heading, "Amount");
  // One row per allocation in stored order, then a last row for the 50.00 not yet allocated to an
  // invoice.
  EXPECT_EQ(rows_of(layout),
            (std::vector<Row>{
                {"INVOICE INV-0001", "Invoice allocation", "1", "MYR 300.00", "MYR 300.00"},
                {"INVOICE INV-0002", "Invoice allocation", "1", "MYR 150.00", "MYR 150.00"},
                {"Unallocated customer credit", "Available customer credit", "1", "MYR 50.00", "MYR 50.00"},
            }));
  EXPECT_EQ(totals_of(layout), (std::vector<Total>{{"Allocated", "MYR 450.00", false},
                                                   {"Unallocated", "MYR 50.00", false},
                                                   {"Amount received", "MYR 500.00", true}}));
  EXPECT_EQ(layout.notes, "Thank you");
  EXPECT_EQ(layout.terms, std::nullopt);
}

// Checks which rows appear as the allocations change, while the totals keep their three rows in
// every case.
TEST(ReceiptLayout, RowsFollowTheAllocations) {
  struct Case {
    const char* name;
    void (*change)(payments::PaymentDetail&);
    std::vector<std::string> descriptions;
  };
  const std::vector<Case> cases = {
      {"wholly allocated: no credit row",
       [](payments::PaymentDetail& p) {
         // 30,000 + 20,000 uses up the 50,000 received, so the credit row must disappear.
         p.allocated_minor = 50'000;
         p.unallocated_minor = 0;
         p.allocations[1].amount_minor = 20'000;
       },
       {"INVOICE INV-0001", "INVOICE INV-0002"}},
      {"nothing allocated and nothing left: one credit row at zero",
       [](payments::PaymentDetail& p) {
         // With no allocations the credit row is printed even at zero, so the receipt's table is
         // not left empty.
         p.allocations.clear();
         p.allocated_minor = 0;
         p.unallocated_minor = 0;
       },
       {"Unallocated customer credit"}},
      {"an invoice without a number",
       [](payments::PaymentDetail& p) {
         // Only the first allocation is kept. The unallocated 5,000 is untouched, which is why a
         // credit row is still expected.
         p.allocations.resize(1);
         // An empty number leaves the word INVOICE and its trailing space; the row is not dropped.
         p.allocations[0].invoice_number = "";
       },
       {"INVOICE ", "Unallocated customer credit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    payments::PaymentDetail p = sample_payment();
    c.change(p);
    const pdf::PdfLayout layout = build_receipt_layout(p, en);
    std::vector<std::string> descriptions;
    for (const auto& row : layout.rows) descriptions.push_back(row.description);
    EXPECT_EQ(descriptions, c.descriptions);
    EXPECT_EQ(layout.totals.size(), 3u);
  }
}

TEST(ReceiptLayout, LabelsMethodsAndStatusesFollowTheLocale) {
  payments::PaymentDetail p = sample_payment();
  p.status = payments::PaymentStatus::Reversed;
  p.method = "cash";
  // Without a reference the meta rows shrink from four to three.
  p.reference.reset();
  p.company_address.reset();
  const pdf::PdfLayout zh = build_receipt_layout(p, *printing::document_labels("zh-CN"));
  EXPECT_EQ(zh.title, "收款收据");
  EXPECT_EQ(zh.status_label, "已冲销");
  EXPECT_EQ(zh.party_label, "付款方");
  // A missing company address gives an empty string here, not an absent value.
  EXPECT_EQ(zh.company_details, "");
  ASSERT_EQ(zh.meta_rows.size(), 3u);
  EXPECT_EQ(zh.meta_rows[1].label, "付款方式");
  EXPECT_EQ(zh.meta_rows[1].value, "现金");
  EXPECT_EQ(zh.rows[0].description, "发票 INV-0001");
  EXPECT_EQ(zh.rows[0].detail, "发票分配");
  EXPECT_EQ(zh.totals[2].label, "收到金额");
  // The remaining checks use Malay labels: the code paypal prints as the brand name, and "other"
  // comes out as its own code.
  p.method = "paypal";
  EXPECT_EQ(build_receipt_layout(p, *printing::document_labels("ms-MY")).meta_rows[1].value, "PayPal");
  p.method = "other";
  EXPECT_EQ(build_receipt_layout(p, *printing::document_labels("ms-MY")).meta_rows[1].value, "other");
}

// The amounts agree: 2.5 x 120.00 = 300.00, less 0.03 for charges, is 299.97; with 18.00 tax the
// total is 317.97; less 100.00 applied and 18.00 refunded, 199.97 is still available.
credit_notes::CreditNoteDetail sample_credit_note() {
  credit_notes::CreditNoteDetail c;
  c.id = "0190ffee-0000-7000-8000-000000000009";
  c.invoice_id = "i1";
  c.invoice_number = "INV/2025/0007";
  c.credit_note_number = "CN-2025-0002";
  c.status = credit_notes::CreditNoteStatus::PartiallyApplied;
  c.issue_date = "2025-04-01";
  c.currency_code = "MYR";
  c.customer_name = "上海明辉贸易有限公司";
  c.customer_address = "上海市浦东新区\n世纪大道100号";
  c.customer_tax_number = "T-9";
  c.company_name = "Acme Trading";
  c.company_address = "1 Main Road\nKuala Lumpur";
  c.company_tax_number = "C-123";
  c.reason = "Returned goods";
  c.notes = "Credit for the returned fittings";
  // Worded differently from the notes above, so that printing the wrong field would make the
  // comparison fail.
  c.internal_notes = "Warehouse checked the boxes";
  c.subtotal_minor = 29'997;
  c.tax_minor = 1'800;
  c.total_minor = 31'797;
  c.applied_minor = 10'000;
  c.refunded_minor = 1'800;
  c.available_minor = 19'997;
  credit_notes::CreditNoteLineRecord line;
  line.description = "Stainless fitting";
  line.unit = "pcs";
  line.quantity_scaled = 2'500;
  line.quantity_scale = 1'000;
  line.unit_price_minor = 12'000;
  line.tax_name = "SST";
  line.tax_rate_basis_points = 600;
  line.tax_calculation_type = invoice::TaxCalculationType::Exclusive;
  line.subtotal_minor = 30'000;
  line.tax_minor = 1'800;
  line.total_minor = 31'800;
  // A line with a negative price and neither unit nor tax name. It covers the minus sign in the
  // rate and amount columns, a bare quantity of "1" and an empty detail.
  credit_notes::CreditNoteLineRecord charges;
  charges.description = "Invoice charges and rounding";
  charges.quantity_scaled = 1'000;
  charges.quantity_scale = 1'000;
  charges.unit_price_minor = -3;
  charges.tax_calculation_type = invoice::TaxCalculationType::Exclusive;
  charges.subtotal_minor = -3;
  charges.total_minor = -3;
  c.lines = {line, charges};
  return c;
}

TEST(CreditNoteLayout, PrintsTheNoteItsSourceInvoiceLinesAndAllSixTotals) {
  const std::string minus = "\u2212";
  const pdf::PdfLayout layout = build_credit_note_layout(sample_credit_note(), en);
  EXPECT_EQ(layout.title, "CREDIT NOTE");
  EXPECT_EQ(layout.number, "CN-2025-0002");
  EXPECT_EQ(layout.status_label, "PARTIALLY APPLIED");
  EXPECT_EQ(layout.company_name, "Acme Trading");
  EXPECT_EQ(layout.company_details, "1 Main Road\nKuala Lumpur");
  EXPECT_EQ(layout.company_tax_line, "Tax no. C-123");
  EXPECT_EQ(layout.party_label, "CREDIT TO");
  EXPECT_EQ(layout.party_name, "上海明辉贸易有限公司");
  EXPECT_EQ(layout.party_details, "上海市浦东新区\n世纪大道100号");
  EXPECT_EQ(layout.party_tax_line, "Tax no. T-9");
  // Source invoice and Reason appear because the sample has both; the draft test below removes
  // them and expects only the first two rows.
  const std::vector<std::pair<std::string, std::string>> meta = {{"Issue date", "2025-04-01"},
                                                                 {"Currency", "MYR"},
                                                                 {"Source invoice", "INV/2025/0007"},
                                                                 {"Reason", "Returned goods"}};
  EXPECT_EQ(meta_of(layout), meta);
  EXPECT_EQ(layout.description_heading, "Description");
  EXPECT_EQ(layout.quantity_heading, "Qty");
  EXPECT_EQ(layout.rate_heading, "Rate");
  EXPECT_EQ(layout.amount_heading, "Amount");
  EXPECT_EQ(rows_of(layout),
            (std::vector<Row>{
                {"Stainless fitting", "pcs · SST 6% exclusive", "2.5 pcs", "MYR 120.00", "MYR 300.00"},
                {"Invoice charges and rounding", "", "1", "MYR " + minus + "0.03", "MYR " + minus + "0.03"},
            }));
  // Applied and refunded amounts are printed as deductions from the total credit, and what remains
  // is emphasised like the total itself.
  EXPECT_EQ(totals_of(layout), (std::vector<Total>{{"Subtotal", "MYR 299.97", false},
                                                   {"Tax", "MYR 18.00", false},
                                                   {"Total credit", "MYR 317.97", true},
                                                   {"Applied", "MYR " + minus + "100.00", false},
                                                   {"Refunded", "MYR " + minus + "18.00", false},
                                                   {"Available credit", "MYR 199.97", true}}));
  EXPECT_EQ(layout.notes, "Credit for the returned fittings");  // never the internal notes
  EXPECT_EQ(layout.terms, std::nullopt);
  EXPECT_EQ(layout.page_label, "Page");
  EXPECT_EQ(credit_note_file_stem(sample_credit_note()), "CN-2025-0002");
}

// Strips the sample of its optional values and prints it in three locales, to show which parts
// disappear and which remain with an empty or zero value.
TEST(CreditNoteLayout, ADraftWithoutInvoiceOrReasonInEachLocale) {
  credit_notes::CreditNoteDetail c = sample_credit_note();
  c.credit_note_number.reset();
  c.invoice_number.reset();
  // The reason is emptied while the invoice number is reset; both ways of being missing must drop
  // the meta row.
  c.reason = "";
  c.notes.reset();
  c.status = credit_notes::CreditNoteStatus::Draft;
  c.company_address.reset();
  c.customer_tax_number.reset();
  // The total is left at 31,797 although the tax is now zero: the layout prints stored amounts and
  // does not recompute them.
  c.tax_minor = 0;
  c.lines[0].tax_minor = 0;
  c.applied_minor = 0;
  c.refunded_minor = 0;
  // With nothing applied or refunded, the whole total is available.
  c.available_minor = c.total_minor;
  struct Case {
    std::string locale;
    std::vector<std::string> header;  // title, number, status, party label
    std::vector<std::string> meta_labels;
    std::vector<std::string> total_labels;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"en",
       {"CREDIT NOTE", "DRAFT", "DRAFT", "CREDIT TO"},
       {"Issue date", "Currency"},
       {"Subtotal", "Tax", "Total credit", "Applied", "Refunded", "Available credit"},
       "pcs · SST 6% exclusive"},
      {"zh-CN",
       {"贷项通知单", "草稿", "草稿", "贷记给"},
       {"开具日期", "货币"},
       {"小计", "税额", "贷项总额", "已使用", "已退款", "可用贷项"},
       "pcs · SST 6% 不含税"},
      {"ms-MY",
       {"NOTA KREDIT", "DRAF", "Draf", "KREDIT KEPADA"},
       {"Tarikh keluaran", "Mata wang"},
       {"Subjumlah", "Cukai", "Jumlah kredit", "Digunakan", "Dibayar balik", "Kredit tersedia"},
       "pcs · SST 6% eksklusif"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.locale);
    const pdf::PdfLayout layout = build_credit_note_layout(c, *printing::document_labels(k.locale));
    EXPECT_EQ((std::vector<std::string>{layout.title, layout.number, layout.status_label, layout.party_label}),
              k.header);
    std::vector<std::string> meta_labels;
    for (const auto& row : layout.meta_rows) meta_labels.push_back(row.label);
    EXPECT_EQ(meta_labels, k.meta_labels);
    std::vector<std::string> total_labels;
    for (const auto& row : layout.totals) total_labels.push_back(row.label);
    EXPECT_EQ(total_labels, k.total_labels);
    // Zero amounts are printed too.
    EXPECT_EQ(layout.totals[1].value, "MYR 0.00");
    EXPECT_EQ(layout.totals[3].value, "MYR 0.00");
    EXPECT_EQ(layout.totals[4].value, "MYR 0.00");
    // The tax is still named although its amount is zero, since the detail follows the line's tax
    // name and rate.
    EXPECT_EQ(layout.rows[0].detail, k.detail);
    // A missing address gives an empty string, while a missing tax number or note gives no value
    // at all.
    EXPECT_EQ(layout.company_details, "");
    EXPECT_EQ(layout.party_tax_line, std::nullopt);
    EXPECT_EQ(layout.notes, std::nullopt);
  }
  // Built like the stem of a draft invoice: the kind, the word draft and the first eight
  // characters of the id, whatever the locale of the page.
  EXPECT_EQ(credit_note_file_stem(c), "credit-note-draft-0190ffee");
}

}  // namespace
}  // namespace tallowen::document_output
