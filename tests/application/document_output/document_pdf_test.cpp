// document_pdf_generate through the command table: what a reader of each
// written file gets back (qpdf, pdffonts, pdfinfo, pdftotext), the answer's
// shape, and the command's failures.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "application/payments/payment_test_support.hpp"
#include "domain/printing/document_text.hpp"
#include "infrastructure/pdf/pdf_tools.hpp"

namespace tallowen::testing::documents {
namespace {

// Drives PDF generation end to end and judges each file by what outside tools read from it.
// Records are saved through commands, then numbered, dated or marked deleted by SQL; a helper
// generates the file, decodes its base64 and returns the text and properties read back. The tests
// search that reading for labels, amounts and numbers, or parse the printed rows and add them up
// again. The two failure tests look at the reply alone: an error object for bad values and unknown
// records, a text message for arguments that do not parse. A record has to be saved before its id
// can be requested.
std::string decode_base64(const std::string& text) {
  // Four base64 characters carry three bytes, so this is the largest size the text can decode to;
  // the buffer must exist before the call, which writes straight into it.
  std::string bytes(text.size() / 4 * 3, '\0');
  const int written =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0) return {};
  // The decoder counts padding as zero bytes, so the length is still a multiple of three here.
  // "QQ==" gives 3 at this point and 1 after the two padding bytes are cut below.
  bytes.resize(static_cast<std::size_t>(written));
  // The double sign has to be tested first, since text ending in "==" also ends in "=" and would
  // lose one byte too few.
  if (text.ends_with("=="))
    bytes.resize(bytes.size() - 2);
  else if (text.ends_with("="))
    bytes.resize(bytes.size() - 1);
  return bytes;
}

// Expected amounts go through the same formatter as the domain code, so searches follow its
// grouping and minus sign; 5'000 becomes "MYR 50.00".
std::string money(std::int64_t minor) { return printing::format_money(minor, "MYR"); }

// Builds on the payments fixture, which supplies the command harness `h`, the company and the
// default customer. The helpers here add requests for a PDF and records in the state a printed
// document needs.
class DocumentPdfTest : public payments::PaymentsTest {
 protected:
  // Arguments are positional, so a test that picks a style must also spell out paper size and
  // locale. The result is a fresh object that failure tests can damage freely.
  Json pdf_input(const std::string& kind, const std::string& id, const std::string& page_size = "a4",
                 const std::string& locale = "en", const std::string& style = "modern") const {
    return {{"companyId", company}, {"sourceKind", kind},    {"sourceId", id},
            {"template", style},    {"pageSize", page_size}, {"locale", locale}};
  }

  Reply generate(const Json& input) { return h.call("document_pdf_generate", {{"input", input}}); }

  // Generates, checks the answer's shape and reads the file back.
  Reading generated(const Json& input, OJson* answer = nullptr) {
    // The checks are EXPECTs because ASSERT macros cannot be used in a function that returns a
    // value. A failed reply therefore leaves by hand with an empty reading, before its missing
    // fields are touched.
    const Reply r = generate(input);
    EXPECT_TRUE(r.ok()) << r.text;
    if (!r.ok()) return {};
    // Vectors compare element by element, so an extra, missing or reordered key fails here.
    EXPECT_EQ(keys_of(r.json),
              (std::vector<std::string>{"fileName", "mediaType", "dataBase64", "pageCount", "template", "pageSize"}));
    EXPECT_EQ(r.json["mediaType"], "application/pdf");
    EXPECT_EQ(r.json["template"], input["template"]);
    EXPECT_EQ(r.json["pageSize"], input["pageSize"]);
    const std::string bytes = decode_base64(r.json["dataBase64"].get<std::string>());
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
    // From here on the file is judged by the external tools: a zero exit from qpdf, the font
    // check, and the page count below.
    Reading reading = read_back(dir, bytes);
    EXPECT_EQ(reading.qpdf_exit, 0);
    expect_one_subset_font(reading);
    const std::string pages = std::to_string(r.json["pageCount"].get<std::int64_t>());
    // The blanks copy pdfinfo's column layout, and the newline ends the number so that an answer
    // of 1 cannot match a file of 1 followed by more digits.
    EXPECT_NE(reading.info.find("Pages:           " + pages + "\n"), std::string::npos) << reading.info;
    // Filled in on success alone; after a failed reply the caller's object keeps the value it had.
    if (answer != nullptr) *answer = r.json;
    return reading;
  }

  // A saved draft of the kind for `customer_id`, given a number, the status
  // and a due or expiry date a month ahead by hand (as issuing would);
  // answers its id. A credit note is the issued credit of such an invoice,
  // renumbered by hand, with a reason.
  std::string issued(const std::string& kind, const std::string& number, const std::string& customer_id,
                     Json input = {}) {
    if (kind == "credit_note") {
      // The recursive call makes the invoice to be credited, with the caller's input and customer.
      // Its number is the note's with "INV-FOR-" in front, which is what the printed source
      // invoice is compared with.
      const auto note = credit_note_draft(issued("invoice", "INV-FOR-" + number, customer_id, input));
      // Unlike the invoice and quote below, the note is issued through its command, which takes
      // the id and revision of the draft just made.
      const Reply r = h.call("credit_note_issue", {{"input",
                                                    {{"companyId", company},
                                                     {"creditNoteId", note["id"]},
                                                     {"revision", note["revision"]}}}});
      EXPECT_TRUE(r.ok()) << r.text;
      // This has to follow issuing, as it replaces the number the note then has with the one the
      // test will search for.
      sql_run(h, "UPDATE credit_notes SET credit_note_number = ?, reason = ? WHERE id = ?", number,
              "退货：包装破损", note["id"].get<std::string>());
      return note["id"];
    }
    // The default argument `{}` is a null JSON value, not an empty object, which is how a caller's
    // own input is told from none.
    if (input.is_null()) input = draft(kind);
    // Set after the default is chosen, so the customer asked for wins over whatever the input
    // names.
    input["customerId"] = customer_id;
    const OJson document = saved(input);
    const std::string id = document["id"];
    if (kind == "invoice") {
      // The date is relative to today, so the invoice never turns overdue as the calendar moves on
      // and its printed status stays ISSUED.
      sql_run(h,
              "UPDATE invoices SET invoice_number = ?, status = 'issued', issued_at = 'now', "
              "due_date = date('now', '+1 month') WHERE id = ?",
              number, id);
    } else {
      // Any kind other than credit_note and invoice lands here and is treated as a quote, so a new
      // kind needs its own branch.
      sql_run(h,
              "UPDATE quotes SET quote_number = ?, status = 'issued', issued_at = 'now', "
              "expiry_date = date('now', '+1 month') WHERE id = ?",
              number, id);
    }
    return id;
  }

  // A draft crediting the whole of the invoice.
  OJson credit_note_draft(const std::string& invoice_id) {
    // The fixed issue date is looked for in the printed credit note, so changing it here means
    // changing that test's texts too.
    const Reply r = h.call("credit_note_create_from_invoice",
                           {{"companyId", company}, {"invoiceId", invoice_id}, {"issueDate", "2025-04-01"}});
    return must_succeed(r);
  }

  // Every amount of the stored document or credit note: line prices and
  // totals, and the totals.
  std::vector<std::string> amounts_of(const std::string& kind, const std::string& id) {
    // Credit notes have their own read command, and their lines keep the discount under another
    // key than invoice and quote lines do.
    const OJson document = kind == "credit_note"
                               ? h.call("credit_note_get", {{"companyId", company}, {"creditNoteId", id}}).json
                               : get(kind, id).json;
    std::vector<std::string> amounts;
    const char* discount_key = kind == "credit_note" ? "discountMinor" : "lineDiscountMinor";
    for (const auto& line : document["lines"]) {
      amounts.push_back(money(line["unitPriceMinor"].get<std::int64_t>()));
      // The printed line total is net of the line's discount: a subtotal of 26'900 with a discount
      // of 2'690 is searched for as "MYR 242.10".
      amounts.push_back(
          money(line["subtotalMinor"].get<std::int64_t>() - line[discount_key].get<std::int64_t>()));
    }
    for (const char* key : {"taxMinor", "totalMinor"}) amounts.push_back(money(document[key].get<std::int64_t>()));
    return amounts;
  }

  // Holds the generated files on disk for the tools to open; read_back and the row-sum test both
  // write into it.
  TempDir dir;
};

// Runs one issued record per kind and paper size, all for a buyer with a Chinese name, so even the
// English pages need Chinese glyphs. Labels that belong to another kind must be absent.
TEST_F(DocumentPdfTest, EachKindAndPaperSizeReadsBack) {
  const std::string buyer = add_customer("上海明辉贸易有限公司");
  const struct {
    std::string kind;
    std::string number;
    std::string page_size;
    std::string size_line;
    std::vector<std::string> texts;
    // Guards against borrowed labels: a quote must not show a due date, nor a credit note the
    // invoice's "BILL TO".
    std::vector<std::string> absent;
    // The last member has a default, so cases in English can leave it out; the final credit note
    // sets zh-CN.
    std::string locale = "en";
  } cases[] = {
      {"invoice",
       "INV/2025/0007",
       "a4",
       "595.276 x 841.89 pts (A4)",
       {"INVOICE", "ISSUED", "BILL TO", "Due date", "Subtotal", "Total", "Tax no. C-123", "Page 1 / 1"},
       {"Expiry date", "Balance due"}},
      {"invoice", "INV/2025/0008", "letter", "612 x 792 pts (letter)", {"INVOICE", "Due date"}, {}},
      {"quote",
       "QUO-2025-0001",
       "a4",
       "595.276 x 841.89 pts (A4)",
       {"QUOTE", "ISSUED", "BILL TO", "Expiry date", "Total"},
       {"Due date", "Paid", "Balance due"}},
      {"quote", "QUO-2025-0002", "letter", "612 x 792 pts (letter)", {"QUOTE", "Expiry date"}, {}},
      {"credit_note",
       "CN/2025/0003",
       "a4",
       "595.276 x 841.89 pts (A4)",
       {"CREDIT NOTE", "ISSUED", "CREDIT TO", "Issue date", "2025-04-01", "Source invoice", "INV-FOR-CN/2025/0003",
        "Reason", "退货：包装破损", "Total credit", "Applied", "Refunded", "Available credit", "MYR 0.00",
        "Tax no. C-123", "Tax no. T-9", "Page 1 / 1"},
       {"BILL TO", "Due date", "Balance due", "DRAFT"}},
      {"credit_note",
       "CN/2025/0004",
       "letter",
       "612 x 792 pts (letter)",
       {"贷项通知单", "已开具", "贷记给", "开具日期", "来源发票", "INV-FOR-CN/2025/0004", "原因", "退货：包装破损",
        "小计", "税额", "贷项总额", "已使用", "已退款", "可用贷项", "SST 6% 不含税", "第1/1"},
       {"CREDIT NOTE", "Total credit"},
       "zh-CN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.page_size + " " + c.locale);
    const std::string id = issued(c.kind, c.number, buyer);
    OJson answer;
    const Reading reading = generated(pdf_input(c.kind, id, c.page_size, c.locale), &answer);
    // Both sides may come from the same naming function, so this shows only that the answer uses
    // the number; the literals after the loop pin the name itself.
    EXPECT_EQ(answer["fileName"], printing::pdf_file_name(c.number));
    EXPECT_EQ(answer["pageCount"], 1);
    EXPECT_NE(reading.info.find(c.size_line), std::string::npos) << reading.info;
    EXPECT_NE(reading.text.find(c.number), std::string::npos);
    EXPECT_NE(reading.text.find("上海明辉贸易有限公司"), std::string::npos);
    EXPECT_NE(reading.text.find("Acme Trading"), std::string::npos);
    // Amounts are read back from the stored record, not written into the table, so the page is
    // compared with what the commands computed.
    for (const std::string& amount : amounts_of(c.kind, id))
      EXPECT_NE(reading.text.find(amount), std::string::npos) << amount;
    // Labels are compared with blanks removed on both sides, because text extraction may space
    // words differently from the source strings.
    const std::string text = without_blanks(reading.text);
    for (const std::string& t : c.texts) EXPECT_NE(text.find(without_blanks(t)), std::string::npos) << t;
    for (const std::string& t : c.absent) EXPECT_EQ(text.find(without_blanks(t)), std::string::npos) << t;
  }
  // Slashes in a number would split a path, and the expected names have hyphens in their place.
  EXPECT_EQ(printing::pdf_file_name("INV/2025/0007"), "INV-2025-0007.pdf");
  EXPECT_EQ(printing::pdf_file_name("CN/2025/0003"), "CN-2025-0003.pdf");
}

// "MYR −1,234.50" as minor units.
std::int64_t parsed_money(std::string text) {
  // The formatter's negative sign is U+2212, not the ASCII hyphen, so a search for "-" would read
  // a discount as positive.
  const bool negative = text.find("\u2212") != std::string::npos;
  std::int64_t value = 0;
  // Commas, the decimal point and the currency code are skipped: "MYR −1,234.50" gives 123450,
  // then the sign. This relies on two decimals being printed.
  for (char c : text)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return negative ? -value : value;
}

// Every text line that ends in an MYR amount, as pdftotext lays the page
// out: its parts (split at runs of two or more blanks) and that amount.
struct AmountLine {
  // In page order from left to right, with the amount's own text still the last part.
  std::vector<std::string> parts;
  std::int64_t amount = 0;
};

std::vector<AmountLine> amount_lines(const std::string& layout_text) {
  std::vector<AmountLine> out;
  std::istringstream lines(layout_text);
  for (std::string line; std::getline(lines, line);) {
    AmountLine parsed;
    // A single blank stays inside a part, so "Document discount" is one part, while two blanks end
    // it. Indentation is skipped by the search for the next non-blank.
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t start = line.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      std::size_t end = line.find("  ", start);
      if (end == std::string::npos) end = line.size();
      parsed.parts.push_back(line.substr(start, end - start));
      at = end;
    }
    // Two parts are the least a row needs, a label and its amount; callers rely on this when they
    // take the next-to-last part.
    if (parsed.parts.size() < 2 || !parsed.parts.back().starts_with("MYR ")) continue;
    parsed.amount = parsed_money(parsed.parts.back());
    out.push_back(std::move(parsed));
  }
  return out;
}

// Re-adds the invoice from its printed rows in five styles. The input mixes line discounts,
// exclusive and inclusive taxes, an untaxed line, a document discount, shipping and rounding, so a
// row left out or rounded differently breaks the sum.
TEST_F(DocumentPdfTest, PrintedRowsAddUpToTheTotalInEveryStyle) {
  // A second exclusive tax, 800 basis points or 8%, makes the invoice carry two tax rows that must
  // both enter the total.
  sql_run(h,
          "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, is_active, created_at, "
          "updated_at) VALUES ('tax-service', ?, 'Service tax', 800, 'exclusive', 1, 'now', 'now')",
          company);
  Json input = draft("invoice");
  Json lines = Json::array();
  auto line = [&](const char* description, std::int64_t quantity, std::int64_t price, std::int64_t discount,
                  const char* tax) {
    // Quantities are stored in thousandths, so 10 becomes 10'000. The discount is in basis points:
    // 1'000 takes 10% off 269.00 and leaves 242.10.
    Json l = line_input(description, quantity * 1000, price);
    l["discountBasisPoints"] = discount;
    if (tax != nullptr) l["taxId"] = tax;
    lines.push_back(l);
  };
  line("Fittings", 10, 2'690, 1'000, "tax-sst");
  line("Installation", 3, 4'550, 0, "tax-service");
  // This line exercises rounding: 7 × 12.15 is 85.05, 5% of that is 4.2525, and 80.80 remains.
  line("Brackets", 7, 1'215, 500, "tax-sst");
  line("Cable", 4, 1'999, 0, "tax-incl");
  line("Advice", 1, 5'000, 0, nullptr);
  input["lines"] = lines;
  // In minor units: 12.34 off the document, 15.00 added for shipping and 0.03 taken by rounding.
  input["documentDiscountType"] = "fixed";
  input["documentDiscountValue"] = 1'234;
  input["shippingMinor"] = 1'500;
  input["roundingMinor"] = -3;
  const std::string buyer = add_customer("Bright Buyer Two");
  const std::string id = issued("invoice", "INV-SUM-1", buyer, input);
  const std::int64_t total = get("invoice", id).json["totalMinor"].get<std::int64_t>();
  for (const char* style : {"modern", "minimal", "corporate", "classic", "compact"}) {
    SCOPED_TRACE(style);
    const Reply r = generate(pdf_input("invoice", id, "a4", "en", style));
    ASSERT_TRUE(r.ok()) << r.text;
    // Each style overwrites the same file, so the tool has to run before the next pass.
    const std::string path = dir.file("sum.pdf");
    write_file(path, decode_base64(r.json["dataBase64"].get<std::string>()));
    // The layout option keeps columns apart by runs of blanks, which amount_lines splits on; the
    // final "-" sends the text to standard output.
    const auto rows = amount_lines(run_tool({"pdftotext", "-layout", "-enc", "UTF-8", path, "-"}).output);
    std::map<std::string, std::int64_t> by_label;
    std::int64_t line_sum = 0;
    std::vector<std::string> order;
    for (const AmountLine& row : rows) {
      for (const char* description : {"Fittings", "Installation", "Brackets", "Cable", "Advice"})
        if (row.parts.front() == description) line_sum += row.amount;
      // In the totals block the next-to-last part is the label. Item rows are stored too, under
      // whatever column comes before their amount, which does no harm to the labels looked up
      // below.
      const std::string& label = row.parts[row.parts.size() - 2];
      by_label[label] = row.amount;
      order.push_back(label);
    }
    // The item amounts are already net of line discounts, so they must add up to the subtotal with
    // no further deduction.
    EXPECT_EQ(line_sum, by_label["Subtotal"]);
    EXPECT_EQ(by_label["Subtotal"], 58'936);  // 242.10 + 136.50 + 80.80 + 79.96 + 50.00
    // Discount and rounding are parsed as negative, so a plain sum works. A label that was not
    // printed reads as zero through the subscript and shows up as a wrong total.
    EXPECT_EQ(by_label["Subtotal"] + by_label["Document discount"] + by_label["SST 6%"] +
                  by_label["Service tax 8%"] + by_label["Shipping / charges"] + by_label["Rounding"],
              by_label["Total"]);
    EXPECT_EQ(by_label["Total"], total);
    EXPECT_EQ(by_label["Document discount"], -1'234);
    EXPECT_EQ(by_label["Rounding"], -3);
    // The presence check matters for the order check below, since a missing label gets the
    // position past the end and would pass as coming after the total.
    EXPECT_TRUE(by_label.contains("VAT incl 10% inclusive"));
    const auto position = [&](const std::string& label) {
      return std::find(order.begin(), order.end(), label) - order.begin();
    };
    // Inclusive tax is already inside the prices, so it is stated after the total and left out of
    // the sum above.
    EXPECT_LT(position("Total"), position("VAT incl 10% inclusive"));
    // Counting, unlike subscripting, does not create the entry it asks about. Neither a merged tax
    // row nor a separate line discount may appear.
    EXPECT_EQ(by_label.count("Tax"), 0u);
    EXPECT_EQ(by_label.count("Line discount"), 0u);
  }
}

TEST_F(DocumentPdfTest, DraftsPrintTheDraftLabelAndAreNamedByTheirId) {
  const struct {
    std::string kind;
    std::string file_prefix;
    std::string title;
  } cases[] = {
      {"invoice", "invoice-draft-", "INVOICE"},
      {"quote", "quote-draft-", "QUOTE"},
      {"credit_note", "credit-note-draft-", "CREDIT NOTE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // A credit note draft can only be made from an invoice, so that one is issued first; the other
    // kinds are simply saved.
    const std::string id = c.kind == "credit_note"
                               ? credit_note_draft(issued("invoice", "INV-CREDITED-1", customer))["id"]
                               : saved(draft(c.kind))["id"];
    OJson answer;
    const Reading reading = generated(pdf_input(c.kind, id, "a4", "en", "corporate"), &answer);
    // With no number yet, the name takes the first eight characters of the record's id.
    EXPECT_EQ(answer["fileName"], c.file_prefix + id.substr(0, 8) + ".pdf");
    EXPECT_NE(reading.text.find("DRAFT"), std::string::npos);
    EXPECT_NE(reading.info.find("Title:           " + c.title + " DRAFT"), std::string::npos) << reading.info;
  }
}

TEST_F(DocumentPdfTest, LabelsAndDerivedStatusesFollowTheLocale) {
  const std::string overdue = issued("invoice", "INV-OLD-1", customer);
  // The status column stays 'issued' and only the date moves into the past, so the OVERDUE on the
  // page has to be derived. The balance is lowered with the payment to keep the stored amounts
  // consistent.
  sql_run(h,
          "UPDATE invoices SET due_date = date('now', '-3 days'), paid_minor = 1000, "
          "balance_minor = total_minor - 1000 WHERE id = ?",
          overdue);
  const std::string expired = issued("quote", "QUO-OLD-1", customer);
  sql_run(h, "UPDATE quotes SET expiry_date = date('now', '-3 days') WHERE id = ?", expired);
  const struct {
    std::string locale;
    std::vector<std::string> invoice_texts;
    std::string quote_title;
  } cases[] = {
      {"en", {"OVERDUE", "BILL TO", "Paid", "Balance due", "Page 1 / 1"}, "QUOTE"},
      {"zh-CN", {"逾期", "发票", "收票方", "付款到期日", "已付款", "应付余额", "第1/1"}, "报价单"},
      {"ms-MY", {"Tertunggak", "INVOIS", "BIL KEPADA", "Baki perlu dibayar", "Halaman 1 / 1"}, "SEBUT HARGA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const Reading invoice = generated(pdf_input("invoice", overdue, "a4", c.locale));
    const std::string text = without_blanks(invoice.text);
    for (const std::string& label : c.invoice_texts)
      EXPECT_NE(text.find(without_blanks(label)), std::string::npos) << label;
    // The payment of 1'000 is printed as a deduction, and in the same format in every locale
    // tested.
    EXPECT_NE(invoice.text.find("MYR \u221210.00"), std::string::npos);  // Paid, with the minus sign
    const Reading quote = generated(pdf_input("quote", expired, "letter", c.locale));
    // The word is expected as "expired" in all three locales, whereas the invoice's overdue label
    // is expected in each language.
    EXPECT_NE(quote.text.find("expired"), std::string::npos);
    EXPECT_NE(quote.text.find(c.quote_title), std::string::npos);
  }
}

// Feeds in texts far longer than a line and counts marker characters afterwards, so that a
// clipped, dropped or repeated piece changes a count.
TEST_F(DocumentPdfTest, LongAndChineseTextsArePrintedWhole) {
  std::string description;
  for (int i = 0; i < 30; ++i) description += "冷却塔年度维护保养服务包括滤网更换和水质检测";
  std::string notes;
  for (int i = 0; i < 200; ++i) notes += "Remark" + std::to_string(i) + " 备注说明第" + std::to_string(i) + "条。";
  Json input = draft("invoice");
  input["lines"][0]["description"] = description;
  // An unbroken run of 300 letters offers no blank to wrap at. Q occurs nowhere else in the input,
  // so the count below is exact.
  input["lines"][0]["subDescription"] = std::string(300, 'Q');
  input["customerNotes"] = notes;
  input["terms"] = "付款条件：发票开具后三十天内以银行转账方式付清全部款项。";
  const std::string id = issued("invoice", "INV-LONG-1", add_customer("北京长城国际贸易有限责任公司"), input);
  OJson answer;
  const Reading reading = generated(pdf_input("invoice", id, "letter", "zh-CN"), &answer);
  EXPECT_GE(answer["pageCount"], 2);  // the notes continue on a following page
  const std::string text = without_blanks(reading.text);
  // Both characters occur once in the repeated phrase, one at its start and one near its end, so
  // 30 of each shows that both ends of the repeats survive.
  EXPECT_EQ(occurrences(text, "冷"), 30u);
  EXPECT_EQ(occurrences(text, "检"), 30u);
  EXPECT_EQ(occurrences(text, "备注说明"), 200u);
  EXPECT_EQ(occurrences(text, "Q"), 300u);
  // Samples the first two notes, a middle one and the last; the closing 条 ties the number to its
  // full digits.
  for (int i : {0, 1, 100, 199})
    EXPECT_NE(text.find("Remark" + std::to_string(i) + "备注说明第" + std::to_string(i) + "条。"), std::string::npos)
        << i;
  EXPECT_NE(text.find("北京长城国际贸易有限责任公司"), std::string::npos);
  EXPECT_NE(text.find("付款条件：发票开具后三十天内以银行转账方式付清全部款项。"), std::string::npos);
}

TEST_F(DocumentPdfTest, AThousandLinesMakeManyPagesUnderContinuationHeaders) {
  Json input = draft("invoice");
  input["lines"] = Json::array();
  for (int i = 1; i <= 1000; ++i) {
    Json line =
        line_input("Line " + std::to_string(i) + (i % 2 ? " 不锈钢配件" : " consulting hours"), 1000 + i, 100 + i * 37);
    // Every third line is taxed, 333 of the 1000, so taxed and untaxed rows are mixed across the
    // pages.
    if (i % 3 == 0) line["taxId"] = "tax-sst";
    input["lines"].push_back(line);
  }
  const std::string id = issued("invoice", "INV-BIG-1", customer, input);
  OJson answer;
  const Reading reading = generated(pdf_input("invoice", id, "a4", "en", "compact"), &answer);
  const std::int64_t pages = answer["pageCount"];
  // An ASSERT, because the per-page checks below would show little about continuation pages if
  // there were few of them.
  ASSERT_GT(pages, 15);
  for (std::int64_t page = 1; page <= pages; ++page)
    EXPECT_NE(reading.text.find("Page " + std::to_string(page) + " / " + std::to_string(pages)), std::string::npos);
  // The number heads every page: under the title on the first, in the
  // continuation header beside the company name on the others.
  EXPECT_EQ(occurrences(reading.text, "INV-BIG-1"), static_cast<std::size_t>(pages));
  EXPECT_EQ(occurrences(reading.text, "Acme Trading"), static_cast<std::size_t>(pages));
  for (int line : {1, 2, 37, 500, 999, 1000}) {
    const std::string description = "Line " + std::to_string(line) + (line % 2 ? " 不锈钢配件" : " consulting hours");
    EXPECT_EQ(occurrences(reading.text, description), 1u) << line;
  }
  for (const std::string& amount : amounts_of("invoice", id))
    EXPECT_NE(reading.text.find(amount), std::string::npos) << amount;
}

// Covers requests that parse but are refused. An invoice of the wrong kind, of another company or
// deleted gets the same answer as an id that does not exist.
TEST_F(DocumentPdfTest, FailuresAnswerTheirErrorAndWriteNothing) {
  const std::string invoice = issued("invoice", "INV-1", customer);
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));
  const std::string deleted = saved(draft("invoice"))["id"];
  sql_run(h, "UPDATE invoices SET deleted_at = 'now' WHERE id = ?", deleted);
  // Taken after the setup, which may write audit rows of its own, so that the comparison at the
  // end covers the generate calls alone.
  const std::int64_t audit_rows = count_rows(h, "audit_logs");
  // The changes are plain function pointers and their lambdas cannot capture, so ids made at run
  // time are handed over in this struct.
  struct Others {
    std::string company;
    std::string deleted;
  };
  const Others others{other_company, deleted};
  const struct {
    const char* name;
    void (*change)(Json&, const Others&);
    OJson error;
  } cases[] = {
      {"companyId blank", [](Json& in, const Others&) { in["companyId"] = " \t"; },
       validation_error("companyId", required_sentence)},
      {"companyId too long", [](Json& in, const Others&) { in["companyId"] = std::string(65, 'c'); },
       validation_error("companyId", length_sentence(64))},
      {"sourceId blank", [](Json& in, const Others&) { in["sourceId"] = ""; },
       validation_error("sourceId", required_sentence)},
      {"sourceId too long", [](Json& in, const Others&) { in["sourceId"] = std::string(65, 's'); },
       validation_error("sourceId", length_sentence(64))},
      {"companyId checked before sourceId",
       [](Json& in, const Others&) {
         // Three fields are wrong at once and the single error must name the company, which fixes
         // which check comes first.
         in["companyId"] = "";
         in["sourceId"] = "";
         in["locale"] = "xx";
       },
       validation_error("companyId", required_sentence)},
      {"locale en-US", [](Json& in, const Others&) { in["locale"] = "en-US"; },
       validation_error("locale", "Use a supported document locale.")},
      {"locale in capitals", [](Json& in, const Others&) { in["locale"] = "EN"; },
       validation_error("locale", "Use a supported document locale.")},
      {"locale checked before the record",
       [](Json& in, const Others&) {
         // The locale is not trimmed as the ids are: " en" is refused, and before the unknown id
         // is looked up.
         in["sourceId"] = "no-such-id";
         in["locale"] = " en";
       },
       validation_error("locale", "Use a supported document locale.")},
      {"unknown document", [](Json& in, const Others&) { in["sourceId"] = "no-such-id"; }, not_found_error()},
      {"an invoice asked for as a quote", [](Json& in, const Others&) { in["sourceKind"] = "quote"; },
       not_found_error()},
      {"another company's document", [](Json& in, const Others& o) { in["companyId"] = o.company; }, not_found_error()},
      {"a deleted document", [](Json& in, const Others& o) { in["sourceId"] = o.deleted; }, not_found_error()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json input = pdf_input("invoice", invoice);
    c.change(input, others);
    const Reply r = generate(input);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, c.error);
  }
  // The trimmed ids are used.
  Json padded = pdf_input("invoice", "  " + invoice + " ");
  // Blanks and a newline around the ids are accepted. This successful call also falls under the
  // audit count below, so generating a PDF adds no audit row either.
  padded["companyId"] = " " + company + "\n";
  EXPECT_TRUE(generate(padded).ok());
  EXPECT_EQ(count_rows(h, "audit_logs"), audit_rows);
}

// Here the arguments do not fit the command's types, so the reply is a rejection with a text
// message, not a field error. The names of sizes, kinds and templates are matched with case.
TEST_F(DocumentPdfTest, MalformedArgumentsAreRefusedBeforeAnythingRuns) {
  const std::string invoice = issued("invoice", "INV-1", customer);
  const struct {
    const char* name;
    void (*change)(Json&);
    const char* message_part;
  } cases[] = {
      {"paper size", [](Json& in) { in["pageSize"] = "a5"; }, "unknown variant `a5`"},
      {"paper size in capitals", [](Json& in) { in["pageSize"] = "A4"; }, "unknown variant `A4`"},
      {"template", [](Json& in) { in["template"] = "fancy"; }, "unknown variant `fancy`"},
      {"source kind", [](Json& in) { in["sourceKind"] = "estimate"; }, "unknown variant `estimate`"},
      {"source kind in capitals", [](Json& in) { in["sourceKind"] = "CREDIT_NOTE"; }, "unknown variant `CREDIT_NOTE`"},
      {"missing locale", [](Json& in) { in.erase("locale"); }, "locale"},
      {"source id not text", [](Json& in) { in["sourceId"] = 42; }, "sourceId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json input = pdf_input("invoice", invoice);
    c.change(input);
    const Reply r = generate(input);
    ASSERT_TRUE(r.rejected()) << r.text;
    // Only a part is compared, the offending value or the field's name, which leaves the rest of
    // the wording free.
    EXPECT_NE(r.text.find(c.message_part), std::string::npos) << r.text;
  }
  const Reply missing = h.call("document_pdf_generate", Json::object());
  ASSERT_TRUE(missing.rejected());
  EXPECT_NE(missing.text.find("input"), std::string::npos) << missing.text;
}

TEST_F(DocumentPdfTest, ReceiptsReadBackInEachPaperSizeAndLocale) {
  const std::string buyer = add_customer("上海明辉贸易有限公司");
  const std::string first = invoice(30'000, buyer);
  const std::string second = invoice(15'000, buyer);
  // 50'000 is received and 30'000 + 15'000 allocated, so the receipt has to show 45'000 as
  // allocated and 5'000 left as customer credit.
  const OJson payment = recorded(50'000, Json::array({allocation(first, 30'000), allocation(second, 15'000)}), buyer);
  const std::string number = payment["paymentNumber"];
  // An empty number would be found in any text, so the searches for it below would prove nothing.
  ASSERT_FALSE(number.empty());
  const std::string first_number = get("invoice", first).json["number"];
  const std::string second_number = get("invoice", second).json["number"];
  const struct {
    std::string page_size;
    std::string locale;
    std::string size_line;
    std::vector<std::string> texts;
  } cases[] = {
      {"a4",
       "en",
       "595.276 x 841.89 pts (A4)",
       {"PAYMENT RECEIPT", "POSTED", "RECEIVED FROM", "Payment date", "2025-03-10", "Bank transfer", "TT-1",
        "INVOICE " + first_number, "INVOICE " + second_number, "Invoice allocation", "Unallocated customer credit",
        "Allocated", "Amount received", "Page 1 / 1"}},
      {"letter",
       "zh-CN",
       "612 x 792 pts (letter)",
       {"收款收据", "已入账", "付款方", "收款日期", "银行转账", "发票" + first_number, "发票分配", "未分配客户余额",
        "收到金额", "第1/1"}},
      {"a4", "ms-MY", "595.276 x 841.89 pts (A4)", {"RESIT BAYARAN", "DITERIMA DARIPADA", "Pindahan bank"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page_size + " " + c.locale);
    OJson answer;
    const Reading reading = generated(pdf_input("payment_receipt", payment["id"], c.page_size, c.locale), &answer);
    EXPECT_EQ(answer["fileName"], printing::pdf_file_name(number));
    EXPECT_EQ(answer["pageCount"], 1);
    EXPECT_NE(reading.info.find(c.size_line), std::string::npos) << reading.info;
    EXPECT_NE(reading.text.find(number), std::string::npos);
    EXPECT_NE(reading.text.find("上海明辉贸易有限公司"), std::string::npos);
    for (std::int64_t amount : {30'000, 15'000, 5'000, 45'000, 50'000})
      EXPECT_NE(reading.text.find(money(amount)), std::string::npos) << amount;
    const std::string text = without_blanks(reading.text);
    for (const std::string& label : c.texts) EXPECT_NE(text.find(without_blanks(label)), std::string::npos) << label;
  }
  // A payment is found only as a receipt, and a document or credit note never
  // as one.
  EXPECT_EQ(generate(pdf_input("invoice", payment["id"])).json, not_found_error());
  EXPECT_EQ(generate(pdf_input("credit_note", payment["id"])).json, not_found_error());
  EXPECT_EQ(generate(pdf_input("payment_receipt", first)).json, not_found_error());
  const std::string note = credit_note_draft(first)["id"];
  // Shows first that the note can be printed, so the refusals that follow come from the kind or
  // the company and not from the note itself.
  EXPECT_TRUE(generate(pdf_input("credit_note", note)).ok());
  for (const std::string kind : {"invoice", "quote", "payment_receipt"})
    EXPECT_EQ(generate(pdf_input(kind, note)).json, not_found_error()) << kind;
  Json others_note = pdf_input("credit_note", note);
  others_note["companyId"] = create_company(h, company_input("Third Co", "MYR"));
  EXPECT_EQ(generate(others_note).json, not_found_error());
  Json other = pdf_input("payment_receipt", payment["id"]);
  other["companyId"] = create_company(h, company_input("Other Co", "MYR"));
  EXPECT_EQ(generate(other).json, not_found_error());
}

// Each style passes through all the checks in `generated`, including the font and page count, here
// with Malay labels.
TEST_F(DocumentPdfTest, EveryStyleWritesAFile) {
  const std::string id = issued("invoice", "INV-STYLE-1", customer);
  for (const std::string style : {"modern", "minimal", "corporate", "classic", "compact"}) {
    SCOPED_TRACE(style);
    OJson answer;
    const Reading reading = generated(pdf_input("invoice", id, "a4", "ms-MY", style), &answer);
    EXPECT_EQ(answer["template"], style);
    EXPECT_NE(reading.text.find("INV-STYLE-1"), std::string::npos);
  }
}

}  // namespace
}  // namespace tallowen::testing::documents
