// report_export: file names, the PDF as a reader gets it back (pdftotext),
// one total per currency, and the report's own refusals first.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "application/operations/report_test_support.hpp"
#include "infrastructure/crypto/base64.hpp"
#include "infrastructure/pdf/pdf_tools.hpp"

namespace tallowen::testing::reports {
namespace {

class ReportExportTest : public ReportsTest {
 protected:
  Reply export_report(const std::string& kind, const std::string& format, const std::string& start = march_start,
                      const std::string& end = march_end) {
    return h.call("report_export",
                  {{"input", {{"report", report_input(company, kind, start, end)}, {"format", format}}}});
  }

  // The exported file's bytes, after checking the answer's shape.
  static std::string bytes_of(const Reply& r) {
    EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"fileName", "mediaType", "bytesBase64", "sizeBytes"}));
    auto bytes = crypto::base64_decode(r.json["bytesBase64"].get<std::string>());
    EXPECT_TRUE(bytes.has_value());
    if (!bytes) return {};
    EXPECT_EQ(r.json["sizeBytes"].get<std::int64_t>(), static_cast<std::int64_t>(bytes->size()));
    return *bytes;
  }

  // The text pdftotext reads from an exported PDF, blanks removed.
  std::string pdf_text(const Reply& r) {
    EXPECT_EQ(r.json["mediaType"], "application/pdf");
    const std::string bytes = bytes_of(r);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    const Reading reading = read_back(dir, bytes);
    EXPECT_EQ(reading.qpdf_exit, 0);
    return without_blanks(reading.text);
  }

  // The lines of an exported PDF as pdftotext lays them out, blanks removed,
  // empty lines left out.
  std::vector<std::string> pdf_lines(const Reply& r) {
    const std::string path = dir.file("layout.pdf");
    write_file(path, bytes_of(r));
    std::vector<std::string> lines;
    std::istringstream text(run_tool({"pdftotext", "-layout", "-enc", "UTF-8", path, "-"}).output);
    for (std::string line; std::getline(text, line);) {
      line = without_blanks(line);
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  TempDir dir;
};

TEST_F(ReportExportTest, FileNamesAreTheTitleInLowerCaseWithTheDates) {
  struct Case {
    std::string kind;
    std::string stem;
  };
  const std::vector<Case> cases = {
      {"sales", "sales"},
      {"payments", "payments"},
      {"outstanding", "outstanding-invoices"},
      {"aging", "accounts-receivable-aging"},
      {"tax", "tax-summary"},
      {"expenses", "expenses"},
      {"profit", "profit-summary"},
      {"customers", "customer-sales"},
      {"items", "item-sales"},
      {"discounts", "discounts"},
      {"credit_notes", "credit-notes"},
      {"payment_methods", "payment-methods"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto r = export_report(c.kind, "pdf", "2024-01-01", "2024-12-31");
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["fileName"], c.stem + "-2024-01-01-2024-12-31.pdf");
  }
  // The page sends the as-of date as both dates of an aging report.
  auto aging = export_report("aging", "pdf", "2025-03-31", "2025-03-31");
  ASSERT_TRUE(aging.ok()) << aging.text;
  EXPECT_EQ(aging.json["fileName"], "accounts-receivable-aging-2025-03-31-2025-03-31.pdf");
}

TEST_F(ReportExportTest, TheCsvHoldsTheColumnsAndRowsQuotedOnlyWhereNeeded) {
  seed_march();
  struct Case {
    std::string kind;
    std::string start;
    std::string file_name;
    std::string csv;
  };
  const std::vector<Case> cases = {
      {"sales", march_start, "sales-2025-03-01-2025-03-31.csv",
       "Date,Invoices,Sales\n2025-03-01,2,MYR 306.00\n2025-03-10,1,MYR 50.00\n2025-03-12,1,USD 80.00\n"},
      // A thousands comma quotes the money cell; a negative amount starts
      // with its currency code and is not guarded.
      {"profit", march_start, "profit-summary-2025-03-01-2025-03-31.csv",
       "Measure,Amount\nSales,MYR 356.00\nExpenses,MYR 126.00\nEstimated profit,MYR 230.00\nSales,JPY 0\n"
       "Expenses,\"JPY 1,500\"\nEstimated profit,\"JPY \u22121,500\"\nSales,USD 80.00\nExpenses,USD 30.00\n"
       "Estimated profit,USD 50.00\n"},
      // No rows: the heading record alone.
      {"tax", march_end, "tax-summary-2025-03-31-2025-03-31.csv", "Tax,Documents,Tax amount\n"},
      // The rows as the report holds them: payment methods by their stored codes.
      {"payment_methods", march_start, "payment-methods-2025-03-01-2025-03-31.csv",
       "Method,Payments,Collected\nbank_transfer,1,MYR 200.00\ncash,1,MYR 20.00\ncard,1,USD 15.00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto r = export_report(c.kind, "csv", c.start, march_end);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["mediaType"], "text/csv;charset=utf-8");
    EXPECT_EQ(r.json["fileName"], c.file_name);
    EXPECT_EQ(bytes_of(r), c.csv);
  }
}

TEST_F(ReportExportTest, FormulaLikeCellsAreGuardedInTheCsv) {
  struct Name {
    std::string name;
    std::int64_t total;
  };
  const std::vector<Name> names = {
      {"=SUM(A1)", 4000}, {"-5 units", 3000}, {" @cmd", 2000},       {"a=b", 1000},
      {"Lee \"Big\", Ltd", 500}, {"\tTotal", 400}, {"+60 12-345 6789", 300}, {"\u3000=1", 200},
  };
  int n = 0;
  for (const auto& v : names) {
    const std::string id = "inv-g" + std::to_string(++n);
    invoice({id, "G-" + std::to_string(n), "cust-bright", v.name, "issued", "2025-03-02", "2025-03-30", "MYR", 0,
             v.total, 0});
  }
  auto r = export_report("customers", "csv");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(bytes_of(r),
            "Customer,Invoices,Sales\n"
            "'=SUM(A1),1,MYR 40.00\n"
            "'-5 units,1,MYR 30.00\n"
            "' @cmd,1,MYR 20.00\n"
            "a=b,1,MYR 10.00\n"
            "\"Lee \"\"Big\"\", Ltd\",1,MYR 5.00\n"
            "\tTotal,1,MYR 4.00\n"
            "'+60 12-345 6789,1,MYR 3.00\n"
            "'\u3000=1,1,MYR 2.00\n");
}

TEST_F(ReportExportTest, ThePdfCarriesTheReportWithOneTotalPerCurrency) {
  seed_march();
  auto r = export_report("sales", "pdf");
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string text = pdf_text(r);
  for (const std::string part :
       {"AcmeTrading", "Sales", "2025-03-01to2025-03-31", "BUSINESSREPORT", "Period", "2025-03-01\u20142025-03-31",
        "Currency", "MYR", "Date", "Invoices", "2025-03-01", "MYR306.00", "2025-03-10", "MYR50.00", "2025-03-12",
        "USD80.00", "Reporttotal", "MYR356.00", "About",
        "GeneratedlocallyfromTallowenrecords.Thisisabusinessreport,notastatutoryaccountingstatement."}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  // The company's currency and the other one each have their own total; no
  // figure adds the two (356.00 + 80.00).
  EXPECT_EQ(occurrences(text, "Reporttotal"), 2u) << text;
  EXPECT_EQ(text.find("436.00"), std::string::npos) << text;
}

// The header names every currency of the report; with more than one, each
// currency's rows are headed by a row naming it; a payment method is printed
// by its label, as the screen shows it, not by its stored code.
TEST_F(ReportExportTest, ThePdfNamesTheCurrencyOfEachSectionAndPrintsPaymentMethodsByTheirLabels) {
  seed_march();
  struct Case {
    std::string kind;
    std::string header;                // the period and the currencies, as one line
    std::string headings;              // the table's heading line
    std::vector<std::string> table;    // the lines between the headings and the first total
  };
  const std::vector<Case> cases = {
      {"payment_methods",
       "PeriodCurrencyMYR,USD",
       "MethodPaymentsCollected",
       {"CurrencyMYR", "Banktransfer1MYR200.00", "Cash1MYR20.00", "CurrencyUSD", "Credit/debitcard1USD15.00"}},
      {"expenses",
       "PeriodCurrencyMYR,JPY,USD",
       "DateExpensesTotal",
       {"CurrencyMYR", "2025-03-052MYR126.00", "CurrencyJPY", "2025-03-201JPY1,500", "CurrencyUSD",
        "2025-03-201USD30.00"}},
      // One currency: the header names it and no row heads a section.
      {"payment_methods_in_myr",
       "PeriodCurrencyMYR",
       "MethodPaymentsCollected",
       {"Banktransfer1MYR200.00", "Cash1MYR20.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const bool myr_only = c.kind == "payment_methods_in_myr";
    if (myr_only) sql_run(h, "DELETE FROM payments WHERE currency_code <> 'MYR'");
    auto r = export_report(myr_only ? "payment_methods" : c.kind, "pdf");
    ASSERT_TRUE(r.ok()) << r.text;
    const std::vector<std::string> lines = pdf_lines(r);
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.header), lines.end()) << all;
    const auto headings = std::find(lines.begin(), lines.end(), c.headings);
    ASSERT_NE(headings, lines.end()) << all;
    const auto totals = std::find_if(headings, lines.end(), [](const std::string& line) {
      return line.starts_with("Reporttotal");
    });
    EXPECT_EQ(std::vector<std::string>(headings + 1, totals), c.table) << all;
  }
}

TEST_F(ReportExportTest, AReportWithoutRowsExportsItsHeadingsAndAZeroTotal) {
  auto r = export_report("tax", "pdf");
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string text = pdf_text(r);
  for (const std::string part : {"Taxsummary", "Tax", "Documents", "Taxamount", "Reporttotal", "MYR0.00"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  EXPECT_EQ(occurrences(text, "Reporttotal"), 1u) << text;
}

TEST_F(ReportExportTest, ATwoColumnReportShowsItsAmountUnderTheLastHeading) {
  seed_march();
  auto r = export_report("profit", "pdf");
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string text = pdf_text(r);
  for (const std::string part : {"Measure", "Estimatedprofit", "MYR230.00", "JPY\u22121,500", "USD50.00"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  EXPECT_EQ(occurrences(text, "Reporttotal"), 3u) << text;
}

// Each column shows once: the last column is the amount, and a report with
// fewer than four columns leaves the places between empty instead of
// showing its amount a second time.
TEST_F(ReportExportTest, EachColumnOfThePdfShowsOnce) {
  seed_march();
  struct Case {
    std::string kind;
    std::vector<std::string> once;
  };
  for (const Case& c : std::vector<Case>{
           {"sales", {"Invoices", "MYR306.00", "MYR50.00"}},
           {"profit", {"Measure", "Amount"}},
       }) {
    auto r = export_report(c.kind, "pdf");
    ASSERT_TRUE(r.ok()) << c.kind << ": " << r.text;
    const std::string text = pdf_text(r);
    for (const auto& part : c.once) EXPECT_EQ(occurrences(text, part), 1u) << c.kind << ": " << part << "\n" << text;
  }
}

TEST_F(ReportExportTest, TheReportsOwnRefusalsComeFirstAndAnUnknownFormatIsRefusedWhileDecoding) {
  struct Case {
    std::string start;
    std::string end;
    OJson error;
  };
  const std::vector<Case> cases = {
      {"2025-13-01", "2025-03-31", validation_error("startDate", "Use a valid ISO date.")},
      {"2025-03-01", "", validation_error("endDate", "Use a valid ISO date.")},
      {"2025-04-01", "2025-03-31", validation_error("dateRange", "The start date must not be after the end date.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + c.end);
    auto r = export_report("sales", "pdf", c.start, c.end);
    ASSERT_TRUE(r.failed()) << r.text;
    EXPECT_EQ(r.json, c.error);
  }
  sql_run(h, "UPDATE companies SET deleted_at = 'now' WHERE id = ?", company);
  auto gone = export_report("sales", "pdf");
  ASSERT_TRUE(gone.failed()) << gone.text;
  EXPECT_EQ(gone.json, not_found_error());

  auto unknown = export_report("sales", "xlsx");
  EXPECT_TRUE(unknown.rejected()) << unknown.text;
}

}  // namespace
}  // namespace tallowen::testing::reports
