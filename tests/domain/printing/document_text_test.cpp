/*
 * Checks the functions that turn stored values into the text of a printed document: money,
 * quantities, tax rates, line details, contact lines, tax numbers and file names. Numbers arrive
 * as scaled integers, and their decimals come from the currency, the scale or the basis points.
 * Functions that print words take a set of labels, which the tests get from two shared sets,
 * English and Chinese. File naming has two steps: document_file_stem picks the stem, and
 * pdf_file_name turns a stem into characters fit for a file name.
 */
#include "domain/printing/document_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "support/build_paths.hpp"

namespace tallowen::printing {
namespace {

// Built on first use and kept until the program ends, so the tables below can hold pointers to it.
const DocumentLabels& english() {
  static const DocumentLabels labels = *document_labels("en");
  return labels;
}
const DocumentLabels& chinese() {
  static const DocumentLabels labels = *document_labels("zh-CN");
  return labels;
}

// The currency code sets the decimals: 123450 is 1,234.50 in MYR with two, and 1234567 is
// 1,234.567 in KWD with three, while JPY has none. Short amounts are padded with zeros, so 5
// becomes 0.05. The lowest 64-bit value cannot be negated within its type, so its rows fail if the
// formatter simply flips the sign. An empty code still leaves the space before the number.
TEST(FormatMoney, UsesTheCurrencyDigitsAndGroupsThousands) {
  const struct {
    std::int64_t amount;
    const char* code;
    const char* text;
  } cases[] = {
      {123450, "MYR", "MYR 1,234.50"},
      {-123450, "MYR", "MYR \u22121,234.50"},  // U+2212, not the hyphen
      {5, "MYR", "MYR 0.05"},
      {-5, "MYR", "MYR \u22120.05"},
      {0, "MYR", "MYR 0.00"},
      {99'999, "USD", "USD 999.99"},
      {100'000, "USD", "USD 1,000.00"},
      {123456789, "JPY", "JPY 123,456,789"},
      {1000, "KRW", "KRW 1,000"},
      {1234567, "KWD", "KWD 1,234.567"},
      {-5, "BHD", "BHD \u22120.005"},
      {100, "EURO", "EURO 1.00"},  // not a three-letter code: two digits
      {100, "jpy", "jpy 100"},     // the one exponent table reads codes in either case
      {12345678, "", " 123,456.78"},
      {std::numeric_limits<std::int64_t>::min(), "MYR", "MYR \u221292,233,720,368,547,758.08"},
      {std::numeric_limits<std::int64_t>::max(), "MYR", "MYR 92,233,720,368,547,758.07"},
      {std::numeric_limits<std::int64_t>::min(), "JPY", "JPY \u22129,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_money(c.amount, c.code), c.text) << c.amount << ' ' << c.code;
  }
}

// The page prints documents from the same table of amounts
// (ui/src/lib/money.test.ts), so a negative amount reads alike in both.
TEST(FormatMoney, WritesTheAmountsEveryPrintedDocumentShares) {
  std::ifstream in(tallowen::testing::source_dir() / "tests/domain/printing/fixtures/document_amounts.json");
  // Without the file there is nothing to parse, so the test ends here.
  ASSERT_TRUE(in);
  const nlohmann::json table = nlohmann::json::parse(in);
  // An empty table would let the loop pass without checking anything.
  ASSERT_FALSE(table.empty());
  for (const nlohmann::json& row : table) {
    EXPECT_EQ(format_money(row.at("minorUnits").get<std::int64_t>(), row.at("currency").get<std::string>()),
              row.at("text").get<std::string>())
        << row.dump();
  }
}

// A scale gives one decimal fewer than it has digits: 1000 gives three, 3000 also three, and 3 or
// 8 none. The quotient is rounded to that many decimals, then zeros at the end of the fraction are
// dropped, so 2000 over 1000 is 2 and 1500 over 1000 is 1.5. With no fraction nothing is dropped:
// 29 over 3 is 9.67, rounded to 10, and must not shrink to 1. A scale of zero or less is never
// divided by.
TEST(FormatQuantity, PrintsTheScaledValueWithTheScaleDigits) {
  const struct {
    std::int64_t scaled;
    std::int64_t scale;
    std::optional<std::string_view> unit;
    const char* text;
  } cases[] = {
      {1500, 1000, std::nullopt, "1.5"},
      {1500, 1000, "kg", "1.5 kg"},
      {1234, 100, std::nullopt, "12.34"},
      {2000, 1000, "pcs", "2 pcs"},
      {2000, 1000, "", "2"},  // an empty unit adds nothing
      {1, 1000, std::nullopt, "0.001"},
      {-1500, 1000, std::nullopt, "-1.5"},
      {7, 0, "kg", "7 kg"},  // no usable scale: the raw value
      {7, -5, std::nullopt, "7"},
      {2, 3, std::nullopt, "1"},    // a scale below ten has no decimals: rounded
      {29, 3, std::nullopt, "10"},  // and its whole number keeps its zeros
      {1, 8, std::nullopt, "0"},    // 0.125 at no decimals
      {4, 8, std::nullopt, "0"},    // 0.5 rounds half to even
      {1, 3000, std::nullopt, "0"},  // 0.000333 at three decimals
      {5, 1'000'000, std::nullopt, "0.000005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_quantity(c.scaled, c.scale, c.unit), c.text) << c.scaled << '/' << c.scale;
  }
}

// A basis point is a hundredth of a percent, so 625 is 6.25. Only zeros at the end of the fraction
// go: 650 gives 6.5, but 1005 keeps its inner zero as 10.05, and 1,000,000 keeps its whole-number
// zeros as 10000.
TEST(FormatTaxRate, WholeAndFractionalPercents) {
  const struct {
    std::int64_t basis_points;
    const char* text;
  } cases[] = {{600, "6"}, {650, "6.5"}, {625, "6.25"}, {1005, "10.05"}, {0, "0"}, {5, "0.05"}, {1'000'000, "10000"}};
  for (const auto& c : cases) EXPECT_EQ(format_tax_rate(c.basis_points), c.text) << c.basis_points;
}

// The order is sub-description, unit, then tax, and a missing or empty part leaves no stray dot.
// The tax name decides whether the tax part appears: without one, a rate of 600 and a type of
// "inclusive" print nothing, while a named tax at rate 0 still prints 0%. Any type other than
// "inclusive" that is tried here, even "compound", gets the exclusive label.
TEST(FormatLineDetail, JoinsTheKnownPartsWithMiddleDots) {
  const struct {
    std::optional<std::string_view> sub_description;
    std::optional<std::string_view> unit;
    std::optional<std::string_view> tax_name;
    std::int64_t rate;
    const char* type;
    const DocumentLabels* labels;
    const char* text;
  } cases[] = {
      {std::nullopt, "kg", "SST", 800, "inclusive", &english(), "kg \u00B7 SST 8% inclusive"},
      {std::nullopt, "kg", "SST", 800, "inclusive", &chinese(), "kg \u00B7 SST 8% 含税"},
      {std::nullopt, std::nullopt, "SST", 600, "exclusive", &english(), "SST 6% exclusive"},
      {std::nullopt, std::nullopt, "SST", 0, "exclusive", &english(), "SST 0% exclusive"},
      {std::nullopt, std::nullopt, "GST", 650, "compound", &chinese(), "GST 6.5% 不含税"},  // not "inclusive"
      {"Blue, size M", "pcs", std::nullopt, 600, "inclusive", &english(), "Blue, size M \u00B7 pcs"},
      {" padded ", std::nullopt, "", 600, "inclusive", &english(), " padded "},  // not trimmed; empty tax name
      {"", "", std::nullopt, 0, "", &english(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_line_detail(c.sub_description, c.unit, c.tax_name, c.rate, c.type, *c.labels), c.text);
  }
}

// Trimming works on the ends of each value, and a value left empty adds no blank line. A line
// break inside a value stays, so one value can fill two lines.
TEST(JoinContactLines, KeepsTrimmedNonEmptyValuesOnePerLine) {
  EXPECT_EQ(join_contact_lines({"  12 Jalan Ampang ", std::nullopt, "   ", "+60 3-2161 0000", "a@b.my"}),
            "12 Jalan Ampang\n+60 3-2161 0000\na@b.my");
  // The ideographic space U+3000 and the no-break space U+00A0 go too, so trimming only ASCII
  // blanks would not be enough.
  EXPECT_EQ(join_contact_lines({"\u3000上海市\u00A0", "\t\n"}), "上海市");  // Unicode white space
  EXPECT_EQ(join_contact_lines({std::nullopt, " ", ""}), "");
  EXPECT_EQ(join_contact_lines({"line one\nline two"}), "line one\nline two");
}

// A number made of blanks counts as present here, unlike in join_contact_lines. Only a missing or
// empty one gives no line at all, which is nullopt rather than an empty string.
TEST(FormatTaxNumberLine, LabelAndNumberAsStored) {
  EXPECT_EQ(format_tax_number_line("C2584563200", english()), "Tax no. C2584563200");
  EXPECT_EQ(format_tax_number_line("C2584563200", chinese()), "税号 C2584563200");
  EXPECT_EQ(format_tax_number_line("  ", english()), "Tax no.   ");  // blanks are not trimmed
  EXPECT_EQ(format_tax_number_line("", english()), std::nullopt);
  EXPECT_EQ(format_tax_number_line(std::nullopt, english()), std::nullopt);
}

// A stored number is used whole, slashes included, since making it fit for a file name is left to
// pdf_file_name. Without one, the prefix is followed by the first eight characters of the id, or
// by the whole id when it is shorter, as with "abc".
TEST(DocumentFileStem, NumberOrDraftPrefixWithTheIdStart) {
  EXPECT_EQ(document_file_stem("INV/2024/0007", "invoice-draft-", "0190a1b2-7c3d-7000-8000-000000000000"),
            "INV/2024/0007");
  EXPECT_EQ(document_file_stem(std::nullopt, "invoice-draft-", "0190a1b2-7c3d-7000-8000-000000000000"),
            "invoice-draft-0190a1b2");
  EXPECT_EQ(document_file_stem("", "quote-draft-", "0190a1b2c3"), "quote-draft-0190a1b2");
  EXPECT_EQ(document_file_stem(std::nullopt, "credit-note-draft-", "abc"), "credit-note-draft-abc");
  // Eight characters are four of the five pairs. A cut at eight bytes would fall inside the third
  // character, as these take three bytes each.
  EXPECT_EQ(document_file_stem(std::nullopt, "quote-draft-", "发票发票发票发票发票"), "quote-draft-发票发票发票发票");
}

TEST(PdfFileName, KeepsLettersDigitsDashesAndUnderscores) {
  // Runs of other characters become one dash, and dashes at either end are removed, so a stem with
  // nothing to keep leaves only the extension. In "a/-b" the slash becomes a dash and the stem's
  // own dash follows it, giving two. The stem with the bad byte is written as two literals because
  // the \xff escape would otherwise take the following c and d as hex digits.
  const struct {
    std::string stem;
    std::string name;
  } cases[] = {
      {"INV/2024/0007", "INV-2024-0007.pdf"},
      {"invoice-draft-0190a1b2", "invoice-draft-0190a1b2.pdf"},
      {"RCPT_0001", "RCPT_0001.pdf"},
      {"发票 2024·07", "发票-2024-07.pdf"},         // Chinese letters stay
      {"Ünïcödé №5", "Ünïcödé-5.pdf"},
      {"\u0661\u0662\u0663", "\u0661\u0662\u0663.pdf"},  // decimal digits of other scripts
      {"a / b", "a-b.pdf"},                      // a run of others is one dash
      {"a/-b", "a--b.pdf"},                      // a dash of the stem is copied as it is
      {"--a--", "a.pdf"},
      {"//##//", ".pdf"},
      {"", ".pdf"},
      {"ab\xff" "cd", "ab-cd.pdf"},              // a byte that is not UTF-8
      {std::string(200, 'x'), std::string(96, 'x') + ".pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_file_name(c.stem), c.name) << c.stem;

  // One hundred of these characters are 300 bytes and the 96 kept are 288, so a limit counted in
  // bytes would cut far too early. The extension comes on top of the 96.
  std::string chinese_stem;
  std::string chinese_kept;
  for (int i = 0; i < 100; ++i) chinese_stem += "票";
  for (int i = 0; i < 96; ++i) chinese_kept += "票";
  EXPECT_EQ(pdf_file_name(chinese_stem), chinese_kept + ".pdf");  // characters, not bytes
}

}  // namespace
}  // namespace tallowen::printing
