/*
 * Checks how a PdfLayout is turned into pages of positioned texts, rectangles and lines, without
 * writing a PDF. Most tests build a small layout, call plan_pages with fixed character widths and
 * look items up by text, by type or by font size, as the items carry no name of the block they
 * came from. Positions are in millimetres from the top left corner and font sizes in points. The
 * real font is used where varying widths matter: wrapping and the table's columns. Tests of long
 * content join the printed pieces again to prove that nothing was lost, and check that it stays
 * above the bottom limit, 24 mm from the page's lower edge.
 */
#include "infrastructure/pdf/page_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/pdf/document_font.hpp"
#include "infrastructure/pdf/sample_layout.hpp"

namespace tallowen::pdf {
namespace {

// Every ASCII character half an em wide, every other one a whole em.
class FixedMetrics final : public TextMetrics {
 public:
  double advance_em(char32_t c) const override { return c < 128 ? 0.5 : 1.0; }
};

const FixedMetrics kFixed;

const DocumentFont& real_font() {
  // Static, so the tests that need real advances share one loaded font.
  static const DocumentFont* font = *document_font();
  return *font;
}

// Tolerance in millimetres for positions that come out of sums of doubles; values expected to pass
// through unchanged are compared exactly.
constexpr double kEpsilon = 1e-6;

// The pointers lead into page.items, so the page must outlive the result. Items keep their order
// in the page.
std::vector<const TextItem*> texts(const PdfPage& page) {
  std::vector<const TextItem*> out;
  for (const PdfItem& item : page.items) {
    if (const auto* text = std::get_if<TextItem>(&item)) out.push_back(text);
  }
  return out;
}

// Matches the whole text and returns the first hit, or null. A text that occurs twice on a page,
// such as an amount repeated in several rows, can't be told apart this way.
const TextItem* find_text(const PdfPage& page, std::string_view text) {
  for (const TextItem* item : texts(page)) {
    if (item->text == text) return item;
  }
  return nullptr;
}

// Results keep the page's order, which the tests rely on: on a first page, rectangle 0 is the
// accent bar or corporate band and rectangle 1 the table's heading band.
template <class Item>
std::vector<const Item*> items_of(const PdfPage& page) {
  std::vector<const Item*> out;
  for (const PdfItem& item : page.items) {
    if (const auto* found = std::get_if<Item>(&item)) out.push_back(found);
  }
  return out;
}

// Right-aligned texts are stored by their left edge, so their alignment has to be worked out from
// the width. "INVOICE" at 23 pt is 7 * 0.5 * 23 pt, about 28.4 mm, and so starts near 163.6 to end
// at 192.
double right_edge(const TextItem& item, const TextMetrics& metrics) {
  return item.x + text_width(metrics, item.text, item.size);
}

// Sets the labels and names but no rows, totals, details, notes or terms, so each test adds just
// the blocks it measures.
PdfLayout minimal_layout() {
  PdfLayout layout;
  layout.title = "INVOICE";
  layout.number = "INV-1";
  layout.status_label = "ISSUED";
  layout.company_name = "Tallowen Trading";
  layout.party_label = "BILL TO";
  layout.party_name = "Acme";
  layout.description_heading = "Description";
  layout.quantity_heading = "Qty";
  layout.rate_heading = "Rate";
  layout.amount_heading = "Amount";
  layout.notes_heading = "NOTES";
  layout.terms_heading = "TERMS";
  layout.page_label = "Page";
  return layout;
}

// The second field, the detail under the description, stays empty, so the description is the row's
// only text in that column.
PdfRow simple_row(std::string description) {
  return PdfRow{std::move(description), "", "1", "MYR 1.00", "MYR 1.00"};
}

TEST(WrapText, BreaksAtTheColumnWidthByCharacterAdvances) {
  // 8.3 pt: an ASCII character is 1.464 mm, so 56 fit in 83 mm; a Chinese one 28.
  const auto ascii = wrap_text(kFixed, std::string(200, 'a'), 83, 8.3);
  // Three full lines take 168 of the 200 characters and the fourth takes the other 32.
  ASSERT_EQ(ascii.size(), 4u);
  EXPECT_EQ(ascii[0], std::string(56, 'a'));
  EXPECT_EQ(ascii[3], std::string(200 - 3 * 56, 'a'));
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "汉";
  const auto han = wrap_text(kFixed, chinese, 83, 8.3);
  ASSERT_EQ(han.size(), 8u);
  // The size is in bytes, and this character takes three in UTF-8. 200 characters at 28 a line
  // need eight lines.
  EXPECT_EQ(han[0].size(), 28u * 3);
}

TEST(WrapText, BlanksLineFeedsAndEmptyText) {
  // The width 4 * 0.5 * 10 * kMillimetresPerPoint holds exactly four ASCII characters at 10 pt, so
  // a line that is just full must be accepted. Literals such as "\x01" "c" are split because a hex
  // escape would otherwise take the following letter as one more digit.
  const struct {
    std::string text;
    double width;
    std::vector<std::string> lines;
  } cases[] = {
      {"ab\r\ncd", 100, {"ab  cd"}},          // CR and LF are one blank each
      {"ab  ", 100, {"ab"}},                  // trailing blanks go
      {"   ", 100, {""}},                     // only blanks: one empty line
      {"", 100, {""}},
      {"abcd efgh", 4 * 0.5 * 10 * kMillimetresPerPoint, {"abcd", " efg", "h"}},  // a blank may begin a line
      {"abcd    ", 4 * 0.5 * 10 * kMillimetresPerPoint, {"abcd"}},                 // a blank last line is dropped
      {"x", 0.1, {"x"}},                      // a line takes at least one character
      {"a\tb\x01" "c", 100, {"a b c"}},       // control characters print as blanks
      {"a\xff" "b", 100, {"a\uFFFD" "b"}},    // bytes that are not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_text(kFixed, c.text, c.width, 10), c.lines) << c.text;
}

TEST(WrapText, RealFontLinesFitTheirWidth) {
  const std::string text =
      "Annual maintenance of the WWWWWWWWWWWWWWWW cooling towers, iiiiiiiiiiiiiiii filters 冷却塔年度维护保养服务，"
      "包括滤网更换和水质检测 — mmmmmmmmmmmmmmmm.";
  // The narrow width forces breaks inside the long runs of W and m, and the widest equals the
  // description column on A4 in the Modern style.
  for (double width : {20.0, 47.5, 83.0}) {
    const auto lines = wrap_text(real_font(), text, width, 8.3);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(text_width(real_font(), line, 8.3), width + kEpsilon) << line;
      joined += line;
    }
    // Guards the width check above: text that came back as one line would not have tested
    // wrapping.
    EXPECT_GT(lines.size(), 1u);
    // Nothing lost but the blanks at line ends.
    std::string compact_text = text;
    // Blanks are removed from both sides because wrapping drops them at line ends, so only the
    // other characters can be compared.
    std::erase(compact_text, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, compact_text);
  }
}

TEST(PagePlan, EmptyLayoutHasHeaderBandAndFooterOnOnePage) {
  PdfLayout layout = minimal_layout();
  layout.party_name.clear();
  const auto pages = plan_pages(layout, PaperSize::A4, TemplateStyle::Modern, kFixed);
  ASSERT_EQ(pages.size(), 1u);
  const PdfPage& page = pages[0];
  EXPECT_EQ(page.width, 210);
  EXPECT_EQ(page.height, 297);
  const auto rects = items_of<RectItem>(page);
  // Exactly two: no corporate band, no highlight for a total, and nothing drawn for the absent
  // blocks.
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0]->x, 18);  // the accent bar
  EXPECT_EQ(rects[0]->y, 11);
  EXPECT_EQ(rects[0]->width, 30);
  EXPECT_EQ(rects[0]->height, 2);
  // The party block starts at 43 and reserves 35 mm even when it is empty, which puts the band at
  // 78.
  EXPECT_EQ(rects[1]->y, 43 + 35);  // the heading band
  EXPECT_EQ(rects[1]->x, 18);
  EXPECT_EQ(rects[1]->width, 210 - 36);
  EXPECT_EQ(rects[1]->height, 8);
  EXPECT_EQ(rects[1]->colour, (Rgb{0.95, 0.96, 0.97}));
  const TextItem* footer = find_text(page, "Page 1 / 1");
  ASSERT_NE(footer, nullptr);
  // 192 is the A4 width of 210 less the 18 mm margin.
  EXPECT_NEAR(right_edge(*footer, kFixed), 192, kEpsilon);
  EXPECT_EQ(footer->y, 297 - 10);
  EXPECT_EQ(footer->size, 7);
  for (const TextItem* text : texts(page)) EXPECT_FALSE(text->text.empty());
  EXPECT_EQ(find_text(page, ""), nullptr);  // the empty party name adds nothing
}

TEST(PagePlan, FirstPageHeaderPositions) {
  PdfLayout layout = minimal_layout();
  layout.company_details = "12 Jalan Ampang\nKuala Lumpur";
  layout.company_tax_line = "Tax no. C1";
  layout.party_details = "1 Road";
  layout.party_tax_line = "Tax no. P1";
  layout.meta_rows = {{"Issue date", "2024-03-01"}, {"Due date", "2024-03-31"}};
  // The page is copied out because the vector returned by plan_pages is gone at the end of this
  // statement, and find_text returns pointers into the page.
  const PdfPage page = plan_pages(layout, PaperSize::A4, TemplateStyle::Modern, kFixed).at(0);
  const PdfStyle& style = pdf_style(TemplateStyle::Modern);
  // The expected plan for A4 and an 18 mm margin. The party's tax line stands at 68 although its
  // details fill only one line at 55, because short blocks keep their reserved space. Meta rows
  // are 6 mm apart, and the table headings sit 5.3 mm below the band's top at 78. The line feed in
  // the company details prints as a blank.
  const struct {
    const char* text;
    double x;  // left edge, or right edge when `right` is set
    bool right;
    double y;
    double size;
    Rgb colour;
  } cases[] = {
      {"Tallowen Trading", 18, false, 21, 16, style.ink},
      {"INVOICE", 192, true, 21, 23, style.ink},
      {"INV-1", 192, true, 30, 9, style.ink},
      {"ISSUED", 192, true, 36, 7, style.ink},
      {"12 Jalan Ampang Kuala Lumpur", 18, false, 28, 7.4, style.ink},
      {"Tax no. C1", 18, false, 37, 7, style.ink},
      {"BILL TO", 18, false, 43, 7.2, style.accent},
      {"Acme", 18, false, 49, 10.5, style.ink},
      {"1 Road", 18, false, 55, 7.3, style.muted},
      {"Tax no. P1", 18, false, 68, 7, style.muted},
      {"Issue date", 0.53 * 210, false, 43, 7, style.muted},
      {"2024-03-01", 192, true, 43, 7.5, style.ink},
      {"Due date", 0.53 * 210, false, 49, 7, style.muted},
      {"2024-03-31", 192, true, 49, 7.5, style.ink},
      {"Description", 20, false, 78 + 5.3, 7, style.ink},
      {"Qty", 192 - 82, false, 78 + 5.3, 7, style.ink},
      {"Rate", 192 - 51, false, 78 + 5.3, 7, style.ink},
      {"Amount", 192, true, 78 + 5.3, 7, style.ink},
  };
  for (const auto& c : cases) {
    const TextItem* item = find_text(page, c.text);
    ASSERT_NE(item, nullptr) << c.text;
    // For right-aligned entries x holds the right edge, so the item's width is added before
    // comparing.
    EXPECT_NEAR(c.right ? right_edge(*item, kFixed) : item->x, c.x, kEpsilon) << c.text;
    EXPECT_NEAR(item->y, c.y, kEpsilon) << c.text;
    EXPECT_EQ(item->size, c.size) << c.text;
    EXPECT_EQ(item->colour, c.colour) << c.text;
  }
}

TEST(PagePlan, StylesSetMarginsHeaderFormAndRowSpacing) {
  // party_top differs only for Corporate, where the label stands 7 mm below a band 43 mm high.
  const struct {
    TemplateStyle style;
    double margin;
    double party_top;
    double bar_height;  // 0: the corporate band
    double line_step;
  } cases[] = {
      {TemplateStyle::Modern, 18, 43, 2, 4.4},   {TemplateStyle::Minimal, 20, 43, 2, 4.4},
      {TemplateStyle::Corporate, 18, 50, 0, 4.4}, {TemplateStyle::Classic, 21, 43, 2, 4.4},
      {TemplateStyle::Compact, 13, 43, 1.5, 3.8},
  };
  for (const auto& c : cases) {
    PdfLayout layout = minimal_layout();
    layout.rows = {simple_row("one two")};
    // The detail makes the row two lines high, so the line step can be read from the distance
    // between the two texts.
    layout.rows[0].detail = "detail";
    const PdfPage page = plan_pages(layout, PaperSize::Letter, c.style, kFixed).at(0);
    const PdfStyle& style = pdf_style(c.style);
    const auto rects = items_of<RectItem>(page);
    // The corporate band starts at the page's corner and spans the full Letter width, ignoring the
    // margin, and the title on it turns white.
    if (c.bar_height == 0) {
      EXPECT_EQ(rects[0]->x, 0);
      EXPECT_EQ(rects[0]->y, 0);
      EXPECT_EQ(rects[0]->width, 215.9);
      EXPECT_EQ(rects[0]->height, 43);
      EXPECT_EQ(find_text(page, "INVOICE")->colour, (Rgb{1, 1, 1}));
    } else {
      EXPECT_EQ(rects[0]->x, c.margin);
      EXPECT_EQ(rects[0]->height, c.bar_height);
      EXPECT_EQ(find_text(page, "INVOICE")->colour, style.ink);
    }
    EXPECT_EQ(rects[0]->colour, style.accent);
    EXPECT_EQ(find_text(page, "BILL TO")->y, c.party_top);
    EXPECT_EQ(find_text(page, "Tallowen Trading")->x, c.margin);
    const TextItem* description = find_text(page, "one two");
    const TextItem* detail = find_text(page, "detail");
    // Reserved party space, then the heading band, then 5 mm to the first baseline: for Modern 43
    // + 35 + 8 + 5 = 91.
    EXPECT_NEAR(description->y, c.party_top + 35 + 8 + 5, kEpsilon);
    EXPECT_NEAR(detail->y - description->y, c.line_step, kEpsilon);
    const auto lines = items_of<LineItem>(page);
    ASSERT_EQ(lines.size(), 1u);  // the row's rule, two lines high plus 5
    // For Modern the rule lies at 86 + 2 * 4.4 + 5 = 99.8, for Compact at 86 + 2 * 3.8 + 5 = 98.6.
    EXPECT_NEAR(lines[0]->y1, c.party_top + 35 + 8 + 2 * c.line_step + 5, kEpsilon);
    EXPECT_EQ(lines[0]->thickness, 0.45);
    EXPECT_EQ(lines[0]->colour, style.rule);
  }
}

TEST(PagePlan, LongTextsStayInTheirColumns) {
  PdfLayout layout = testing::sample_invoice(0);
  layout.totals.clear();  // only the table's texts below
  std::string chinese;
  for (int i = 0; i < 120; ++i) chinese += "冷却塔维护";
  layout.rows = {
      PdfRow{std::string(300, 'W'), std::string(200, 'm'), "1,234,567.125 boxes of spare parts", "MYR 1,234,567,890.00",
             "MYR 92,233,720,368,547,758.07"},
      PdfRow{chinese, chinese, "1 件", "MYR 1.00", "MYR 1.00"},
  };
  for (PaperSize paper : {PaperSize::A4, PaperSize::Letter}) {
    for (TemplateStyle style : {TemplateStyle::Modern, TemplateStyle::Compact, TemplateStyle::Classic}) {
      const auto pages = plan_pages(layout, paper, style, real_font());
      const double width = page_size(paper).width;
      // The columns are measured back from this edge. On A4 in Modern it is 192, so descriptions
      // end by 103, quantities run from 110 to 134, unit prices from 136 to 161 and amounts from
      // 163 to 192.
      const double right = width - pdf_style(style).margin;
      int row_texts = 0;
      for (const PdfPage& page : pages) {
        for (const TextItem* text : texts(page)) {
          // The column is recognised by font size and position. Size 7 is also used by other
          // texts, so a detail line must in addition start 2 mm inside the margin.
          if (text->size == 8.3 || (text->size == 7 && text->x == pdf_style(style).margin + 2)) {
            ++row_texts;  // description and detail column
            EXPECT_LE(right_edge(*text, real_font()), right - 89 + kEpsilon) << text->text;
          } else if (text->size == 7.8 && std::abs(text->x - (right - 82)) < kEpsilon) {
            EXPECT_LE(right_edge(*text, real_font()), right - 82 + 24 + kEpsilon) << text->text;
          } else if (text->size == 7.8 && right_edge(*text, real_font()) < right - 1) {
            EXPECT_GE(text->x, right - 31 - 25 - kEpsilon) << text->text;  // unit price column
          } else if (text->size == 7.8) {
            EXPECT_GE(text->x, right - 29 - kEpsilon) << text->text;  // amount column
          }
        }
      }
      // Makes sure the size filters still match something; if the description size changed, the
      // limits above could pass without checking a line.
      EXPECT_GT(row_texts, 10);
    }
  }
}

// The texts of all pages with the given size, in order.
std::vector<std::string> texts_of_size(const std::vector<PdfPage>& pages, double size) {
  std::vector<std::string> out;
  for (const PdfPage& page : pages) {
    for (const TextItem* text : texts(page)) {
      // Compared exactly, so callers must pass the same size the plan uses, not a rounded one.
      if (text->size == size) out.push_back(text->text);
    }
  }
  return out;
}

TEST(PagePlan, OverlongBlocksContinueOnFurtherLinesAndPushTheTableDown) {
  PdfLayout layout = minimal_layout();
  // At 7.4 pt a character is about 1.305 mm wide, so 56 fit and the 400 characters take eight
  // lines.
  layout.company_details = std::string(400, 'c');  // 74 mm at 7.4 pt: several lines
  layout.company_tax_line = "Tax no. C1";
  layout.party_name = std::string(150, 'N');
  layout.party_details = std::string(600, 'p');
  layout.party_tax_line = "Tax no. P1";
  for (int i = 0; i < 8; ++i) layout.meta_rows.push_back({"Label " + std::to_string(i), std::string(90, 'v')});
  for (TemplateStyle style : {TemplateStyle::Modern, TemplateStyle::Corporate}) {
    const auto pages = plan_pages(layout, PaperSize::A4, style, kFixed);
    ASSERT_EQ(pages.size(), 1u);
    const PdfPage& page = pages[0];
    // Works because the size is used by one block only on this page, and because the texts hold no
    // blanks that wrapping could drop.
    const auto joined = [&](double size) {
      std::string all;
      for (const std::string& text : texts_of_size(pages, size)) all += text;
      return all;
    };
    EXPECT_EQ(joined(7.4), layout.company_details);
    EXPECT_EQ(joined(10.5), layout.party_name);
    EXPECT_EQ(joined(7.3), layout.party_details);
    EXPECT_EQ(texts_of_size(pages, 7.5).size(), 16u);  // every meta value, each on two lines
    for (int i = 0; i < 8; ++i) EXPECT_NE(find_text(page, "Label " + std::to_string(i)), nullptr);

    // Each block starts below the one above it.
    double last_company = 0;
    for (const TextItem* text : texts(page)) {
      // y grows downwards, so the largest value is the block's lowest baseline.
      if (text->size == 7.4 || text->text == "Tax no. C1") last_company = std::max(last_company, text->y);
    }
    const TextItem* party_label = find_text(page, "BILL TO");
    EXPECT_GE(party_label->y, last_company + 6);
    // The band has to grow with the company details, and the party label follows it at the same 7
    // mm as in the short layout.
    if (style == TemplateStyle::Corporate) {
      const RectItem* band = items_of<RectItem>(page)[0];
      EXPECT_GE(band->height, last_company + 6);
      EXPECT_EQ(party_label->y, band->height + 7);
    }
    double last_party = 0;
    double last_meta = 0;
    for (const TextItem* text : texts(page)) {
      if (text->size == 7.3 || text->size == 10.5 || text->text == "Tax no. P1") last_party = std::max(last_party, text->y);
      if (text->size == 7.5) last_meta = std::max(last_meta, text->y);
    }
    const TextItem* tax = find_text(page, "Tax no. P1");
    // The tax line moves down with the details and remains the last line of the party block.
    EXPECT_NEAR(tax->y, last_party, kEpsilon);
    const RectItem* band = items_of<RectItem>(page)[1];
    // The table must clear both the party block on the left and the meta rows on the right,
    // whichever reaches lower.
    EXPECT_GE(band->y, last_party + 10 - kEpsilon);
    EXPECT_GE(band->y, last_meta + 11 - kEpsilon);
  }
}

TEST(PagePlan, ManyRowsBreakBetweenRowsUnderAContinuationHeader) {
  PdfLayout layout = minimal_layout();
  for (int i = 1; i <= 1000; ++i) layout.rows.push_back(simple_row("Row " + std::to_string(i)));
  layout.totals = {PdfTotalRow{"Total", "MYR 1,000.00", true}};
  for (PaperSize paper : {PaperSize::A4, PaperSize::Letter}) {
    const auto pages = plan_pages(layout, paper, TemplateStyle::Modern, kFixed);
    const double height = page_size(paper).height;
    const double right = page_size(paper).width - 18;
    ASSERT_GT(pages.size(), 20u);
    std::vector<std::string> rows;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const PdfPage& page = pages[p];
      for (const TextItem* text : texts(page)) {
        if (text->text.starts_with("Row ")) rows.push_back(text->text);
        // The footer at height - 10 is the one text allowed below the limit. On A4 the limit is
        // 297 - 24 = 273.
        if (text->y != height - 10) {
          EXPECT_LE(text->y, height - 24) << text->text;
        }
      }
      for (const LineItem* line : items_of<LineItem>(page)) EXPECT_LE(line->y1, height - 24 + kEpsilon);
      const TextItem* footer = find_text(page, "Page " + std::to_string(p + 1) + " / " + std::to_string(pages.size()));
      ASSERT_NE(footer, nullptr) << p;
      // The first page has the full header, so the checks of the short continuation header below
      // start with the second page.
      if (p == 0) continue;
      const TextItem* name = find_text(page, "Tallowen Trading");
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->x, 18);
      EXPECT_EQ(name->y, 16);
      EXPECT_EQ(name->size, 10);
      const TextItem* number = find_text(page, "INV-1");
      ASSERT_NE(number, nullptr);
      EXPECT_NEAR(right_edge(*number, kFixed), right, kEpsilon);
      EXPECT_EQ(number->y, 16);
      EXPECT_EQ(number->size, 8);
      const LineItem* rule = items_of<LineItem>(page).at(0);
      EXPECT_EQ(rule->y1, 21);
      EXPECT_EQ(rule->thickness, 0.7);
      // The last page may carry only the totals, and then it has no heading band. On the other
      // pages the band at 29 is 8 mm high, so the first row's baseline is 37 + 5 = 42.
      if (p + 1 < pages.size() || find_text(page, "Description") != nullptr) {
        EXPECT_EQ(items_of<RectItem>(page).at(0)->y, 29);  // the heading band again
        const auto page_texts = texts(page);
        const auto first_row = std::find_if(page_texts.begin(), page_texts.end(),
                                            [](const TextItem* t) { return t->text.starts_with("Row "); });
        ASSERT_NE(first_row, page_texts.end());
        EXPECT_NEAR((*first_row)->y, 37 + 5, kEpsilon);
      }
    }
    // The exact count and the order below together show that no row is lost, printed twice or
    // moved at a page break.
    ASSERT_EQ(rows.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)], "Row " + std::to_string(i + 1));
  }
}

TEST(PagePlan, ARowTallerThanAPageContinuesOnTheNextPages) {
  PdfLayout layout = minimal_layout();
  // At 56 characters a line the description takes 215 lines of 4.4 mm, about 946 mm, while an A4
  // page ends at 273.
  layout.rows = {simple_row("first"), PdfRow{std::string(12000, 'd'), "detail", "3", "MYR 2.00", "MYR 6.00"},
                 simple_row("last")};
  const auto pages = plan_pages(layout, PaperSize::A4, TemplateStyle::Modern, kFixed);
  ASSERT_GE(pages.size(), 3u);
  std::string description;
  for (const std::string& text : texts_of_size(pages, 8.3)) {
    // "first" and "last" have the same size, so they are left out by their first letter; the
    // detail is printed in another size.
    if (text.starts_with("d")) description += text;
  }
  EXPECT_EQ(description, std::string(12000, 'd'));
  for (const PdfPage& page : pages) {
    for (const TextItem* text : texts(page)) {
      if (text->y != 297 - 10) {
        EXPECT_LE(text->y, 297 - 24) << text->text;
      }
    }
  }
  // The figures print with the first lines, beside the description's start.
  const TextItem* quantity = find_text(pages[0], "3");
  ASSERT_NE(quantity, nullptr);
  EXPECT_NE(find_text(pages.back(), "last"), nullptr);
  // The detail follows the whole description, so it ends up on the last page together with the
  // next row.
  EXPECT_NE(find_text(pages.back(), "detail"), nullptr);
}

TEST(PagePlan, TotalsNotesAndTermsMoveTogetherWhenTheyFitOnANewPage) {
  PdfLayout layout = minimal_layout();
  layout.totals = {PdfTotalRow{"Subtotal", "MYR 10.00", false}, PdfTotalRow{"Total", "MYR 10.00", true}};
  layout.notes = "Thanks";
  layout.terms = "Net 30";
  // Rows until the last one ends just above the bottom limit.
  int rows = 0;
  // Plans again after each added row and stops at the first count that needs a second page. At
  // that point the rows still fit, but the closing blocks under them do not.
  while (true) {
    layout.rows.push_back(simple_row("Row"));
    ++rows;
    const auto pages = plan_pages(layout, PaperSize::A4, TemplateStyle::Modern, kFixed);
    if (pages.size() > 1) break;
  }
  // Planned once more because the result inside the loop ends with each pass.
  const auto pages = plan_pages(layout, PaperSize::A4, TemplateStyle::Modern, kFixed);
  ASSERT_EQ(pages.size(), 2u);
  const PdfPage& last = pages[1];
  EXPECT_EQ(find_text(last, "Row"), nullptr);          // all rows stayed on the first page
  EXPECT_EQ(find_text(last, "Description"), nullptr);  // no heading band here
  const TextItem* subtotal = find_text(last, "Subtotal");
  ASSERT_NE(subtotal, nullptr);
  // Without a heading band the content starts at 33, which is 12 mm below the header's rule at 21.
  EXPECT_NEAR(subtotal->y, 33 + 5, kEpsilon);
  EXPECT_NEAR(subtotal->x, 0.58 * 210, kEpsilon);
  EXPECT_EQ(subtotal->colour, pdf_style(TemplateStyle::Modern).muted);
  // The emphasised row: white 10 pt texts on an accent highlight drawn before them.
  const TextItem* total = find_text(last, "Total");
  EXPECT_EQ(total->size, 10);
  EXPECT_EQ(total->colour, (Rgb{1, 1, 1}));
  // Rectangle 0 is the highlight here only because this page has no heading band. It begins 4 mm
  // left of the totals' labels, at 117.8, and reaches the right margin at 192.
  const RectItem* highlight = items_of<RectItem>(last).at(0);
  EXPECT_NEAR(highlight->x, 0.58 * 210 - 4, kEpsilon);
  EXPECT_NEAR(highlight->y, total->y - 4.2, kEpsilon);
  EXPECT_NEAR(highlight->width, 192 - 0.58 * 210 + 4, kEpsilon);
  EXPECT_EQ(highlight->height, 8);
  const TextItem* notes_heading = find_text(last, "NOTES");
  // The headings and bodies then fall at 55 for NOTES, 60 for its text, 67 for TERMS and 72 for
  // its text.
  EXPECT_NEAR(notes_heading->y, 33 + 10 + 12, kEpsilon);
  EXPECT_NEAR(find_text(last, "Thanks")->y, notes_heading->y + 5, kEpsilon);
  EXPECT_NEAR(find_text(last, "TERMS")->y, notes_heading->y + 8 + 4, kEpsilon);
  EXPECT_NEAR(find_text(last, "Net 30")->y, notes_heading->y + 8 + 4 + 5, kEpsilon);
}

TEST(PagePlan, NotesAndTermsLongerThanAPageContinueOnFollowingPages) {
  PdfLayout layout = minimal_layout();
  layout.rows = {simple_row("Row")};
  layout.totals = {PdfTotalRow{"Total", "MYR 1.00", true}};
  std::string notes;
  std::string terms;
  // The numbered pieces make a lost or swapped line visible, and the texts hold no blanks, so the
  // printed lines can be joined back exactly.
  for (int i = 0; i < 150; ++i) notes += "Note" + std::to_string(i) + std::string(120, '.');
  for (int i = 0; i < 90; ++i) terms += "Term" + std::to_string(i) + std::string(120, ',');
  layout.notes = notes;
  layout.terms = terms;
  for (PaperSize paper : {PaperSize::A4, PaperSize::Letter}) {
    const auto pages = plan_pages(layout, paper, TemplateStyle::Compact, kFixed);
    const double height = page_size(paper).height;
    ASSERT_GE(pages.size(), 3u);
    EXPECT_NE(find_text(pages[0], "Total"), nullptr);  // the totals stay under the rows
    std::string printed_notes;
    std::string printed_terms;
    for (const PdfPage& page : pages) {
      for (const TextItem* text : texts(page)) {
        if (text->y != height - 10) {
          EXPECT_LE(text->y, height - 24) << text->text;
        }
        // Meta values share this size, but this layout has none, so the filter finds only notes.
        if (text->size == 7.5) printed_notes += text->text;
        // Size alone is not enough for the terms, so the muted colour is required as well.
        if (text->size == 7.2 && text->colour == pdf_style(TemplateStyle::Compact).muted) printed_terms += text->text;
      }
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, which are nearly
    // 19,000 characters long for the notes.
    EXPECT_TRUE(printed_notes == notes);
    EXPECT_TRUE(printed_terms == terms);
  }
}

}  // namespace
}  // namespace tallowen::pdf
