#include "infrastructure/pdf/pdf_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "infrastructure/pdf/pdf_tools.hpp"
#include "infrastructure/pdf/sample_layout.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::pdf {
namespace {

using testing::expect_one_subset_font;
using testing::occurrences;
using testing::read_back;
using testing::Reading;
using testing::without_blanks;

void expect_every_amount(const PdfLayout& layout, const std::string& text) {
  for (const PdfRow& row : layout.rows) {
    EXPECT_NE(text.find(row.unit_price), std::string::npos) << row.unit_price;
    EXPECT_NE(text.find(row.amount), std::string::npos) << row.amount;
  }
  for (const PdfTotalRow& total : layout.totals) EXPECT_NE(text.find(total.value), std::string::npos) << total.value;
}

TEST(PdfWriter, EveryStyleAndPaperGivesACheckedFileWithItsTexts) {
  testing::TempDir dir;
  const PdfLayout layout = testing::sample_invoice(3);
  const struct {
    PaperSize paper;
    const char* size_line;
  } papers[] = {{PaperSize::A4, "595.276 x 841.89 pts (A4)"}, {PaperSize::Letter, "612 x 792 pts (letter)"}};
  for (const auto& paper : papers) {
    for (TemplateStyle style : {TemplateStyle::Modern, TemplateStyle::Minimal, TemplateStyle::Corporate,
                                TemplateStyle::Classic, TemplateStyle::Compact}) {
      SCOPED_TRACE(std::string(template_style_name(style)) + " " + std::string(paper_size_name(paper.paper)));
      const Result<PdfOutput> output = write_pdf_document(layout, paper.paper, style);
      ASSERT_TRUE(output.has_value());
      EXPECT_TRUE(output->bytes.starts_with("%PDF-"));
      EXPECT_EQ(output->page_count, 1u);
      EXPECT_LT(output->bytes.size(), 60'000u);  // the font carries only the printed glyphs
      const Reading reading = read_back(dir, output->bytes);
      EXPECT_EQ(reading.qpdf_exit, 0);
      expect_one_subset_font(reading);
      EXPECT_NE(reading.info.find("Title:           INVOICE INV-2024-0007\n"), std::string::npos) << reading.info;
      EXPECT_NE(reading.info.find("Pages:           1\n"), std::string::npos) << reading.info;
      EXPECT_NE(reading.info.find(paper.size_line), std::string::npos) << reading.info;
      EXPECT_NE(reading.text.find("INV-2024-0007"), std::string::npos);
      EXPECT_NE(reading.text.find("上海明辉贸易有限公司"), std::string::npos);
      EXPECT_NE(reading.text.find("MYR \u221250.00"), std::string::npos);  // the minus sign survives
      expect_every_amount(layout, reading.text);
      EXPECT_NE(reading.text.find("Page 1 / 1"), std::string::npos);
    }
  }
}

TEST(PdfWriter, LabelsOfEachLocaleReadBack) {
  testing::TempDir dir;
  const struct {
    const char* locale;
    const char* title;
    std::vector<std::string> texts;
  } cases[] = {
      {"zh-CN", "发票 INV-2024-0007", {"发票", "收票方", "开具日期", "应付余额", "部分付款", "第 1 / 1", "税号 C2584563200"}},
      {"ms-MY", "INVOIS INV-2024-0007", {"INVOIS", "BIL KEPADA", "Baki perlu dibayar", "Dibayar sebahagian", "Halaman 1 / 1"}},
  };
  for (const auto& c : cases) {
    const PdfLayout layout = testing::sample_invoice(2, c.locale);
    const Result<PdfOutput> output = write_pdf_document(layout, PaperSize::A4, TemplateStyle::Corporate);
    ASSERT_TRUE(output.has_value());
    const Reading reading = read_back(dir, output->bytes);
    EXPECT_EQ(reading.qpdf_exit, 0);
    expect_one_subset_font(reading);
    EXPECT_NE(reading.info.find(std::string("Title:           ") + c.title), std::string::npos) << reading.info;
    // The tool does not keep the blanks between Chinese characters and digits.
    const std::string text = without_blanks(reading.text);
    for (const std::string& label : c.texts) EXPECT_NE(text.find(without_blanks(label)), std::string::npos) << label;
  }
}

TEST(PdfWriter, AThousandLinesMakeManyPagesUnderContinuationHeaders) {
  testing::TempDir dir;
  const PdfLayout layout = testing::sample_invoice(1000);
  const Result<PdfOutput> output = write_pdf_document(layout, PaperSize::Letter, TemplateStyle::Compact);
  ASSERT_TRUE(output.has_value());
  const std::size_t pages = output->page_count;
  ASSERT_GT(pages, 20u);
  const Reading reading = read_back(dir, output->bytes);
  EXPECT_EQ(reading.qpdf_exit, 0);
  expect_one_subset_font(reading);
  EXPECT_NE(reading.info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos);
  expect_every_amount(layout, reading.text);
  for (std::size_t page = 1; page <= pages; ++page) {
    EXPECT_NE(reading.text.find("Page " + std::to_string(page) + " / " + std::to_string(pages)), std::string::npos);
  }
  for (int line : {1, 37, 500, 999, 1000}) {
    EXPECT_NE(reading.text.find("Line " + std::to_string(line) + " consulting hours"), std::string::npos) << line;
  }
  // The number heads every page: under the title on the first, in the continuation header on the others.
  EXPECT_EQ(occurrences(reading.text, "INV-2024-0007"), pages);
}

TEST(PdfWriter, LongLatinAndChineseTextsReadBackWhole) {
  testing::TempDir dir;
  PdfLayout layout = testing::sample_invoice(1);
  std::string description;
  for (int i = 0; i < 40; ++i) description += "冷却塔年度维护保养服务包括滤网更换和水质检测";
  std::string notes;
  for (int i = 0; i < 250; ++i) notes += "Remark" + std::to_string(i) + " 备注说明第" + std::to_string(i) + "条。";
  layout.rows[0].description = description;
  layout.party_details = std::string(3, ' ') + "上海市浦东新区世纪大道100号" + std::string(10, 'X') + "上海国金中心二期四十五楼";
  layout.notes = notes;
  const Result<PdfOutput> output = write_pdf_document(layout, PaperSize::A4, TemplateStyle::Modern);
  ASSERT_TRUE(output.has_value());
  EXPECT_GE(output->page_count, 2u);  // the notes continue on a following page
  const Reading reading = read_back(dir, output->bytes);
  EXPECT_EQ(reading.qpdf_exit, 0);
  expect_one_subset_font(reading);
  // Lines of other columns and pages come between the wrapped lines, so
  // whole texts are checked by their characters: every one is printed.
  const std::string text = without_blanks(reading.text);
  EXPECT_EQ(occurrences(text, "冷"), 40u);
  EXPECT_EQ(occurrences(text, "检"), 40u);
  EXPECT_EQ(occurrences(text, "备"), 250u);
  EXPECT_EQ(occurrences(text, "条"), 250u);
  for (int i : {0, 1, 100, 249}) {
    EXPECT_NE(text.find("Remark" + std::to_string(i) + "备注说明第" + std::to_string(i) + "条。"), std::string::npos);
  }
  EXPECT_NE(text.find("上海市浦东新区世纪大道100号XXXXXXXXXX上海国金中心二期四十五楼"), std::string::npos);
}

}  // namespace
}  // namespace tallowen::pdf
