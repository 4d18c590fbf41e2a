/*
 * Lays out a PdfLayout as pages of text, rectangle and line items at fixed millimetre positions,
 * with y growing down the page; nothing is drawn here. plan_pages builds a Planner for one call,
 * and its run passes a y coordinate from the header through the party block, the table rows and
 * the closing blocks, each step answering where the next one starts. Steps append to the last page
 * in pages_, so starting a page redirects all later drawing, and a y from the previous page no
 * longer applies. Page footers come last because they print the page count. Measuring, wrapping
 * and output share one character walk, so the widths used for placing text are those of the
 * characters put on the page.
 */
#include "infrastructure/pdf/page_plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "domain/text/unicode.hpp"

namespace tallowen::pdf {

namespace {

constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kHeadingBand{0.95, 0.96, 0.97};

constexpr PdfStyle kModern{{0.85, 0.31, 0.31}, {0.09, 0.11, 0.16}, {0.23, 0.25, 0.30}, {0.76, 0.78, 0.82},
                           18, false, 2, 4.4};
constexpr PdfStyle kMinimal{{0.12, 0.12, 0.12}, {0.06, 0.06, 0.06}, {0.25, 0.25, 0.25}, {0.72, 0.72, 0.72},
                            20, false, 2, 4.4};
// The one style with the flag set: first_page_header then paints a band across the whole page
// width and prints the header texts in white, where the other styles get a short bar and
// ink-coloured text.
constexpr PdfStyle kCorporate{{0.10, 0.22, 0.36}, {0.08, 0.13, 0.19}, {0.22, 0.28, 0.34}, {0.72, 0.77, 0.81},
                              18, true, 2, 4.4};
constexpr PdfStyle kClassic{{0.48, 0.34, 0.20}, {0.15, 0.12, 0.09}, {0.29, 0.25, 0.21}, {0.70, 0.65, 0.58},
                            21, false, 2, 4.4};
constexpr PdfStyle kCompact{{0.15, 0.42, 0.39}, {0.08, 0.15, 0.15}, {0.21, 0.29, 0.28}, {0.71, 0.78, 0.77},
                            13, false, 1.5, 3.8};

// First-page header.
constexpr double kHeaderBandHeight = 43;
constexpr double kBarTop = 11;
constexpr double kBarWidth = 30;
constexpr double kTitleBaseline = 21;
constexpr double kTitleSize = 23;
constexpr double kNumberBaseline = 30;
constexpr double kNumberSize = 9;
constexpr double kStatusBaseline = 36;
constexpr double kStatusSize = 7;
constexpr double kCompanyNameSize = 16;
constexpr double kCompanyNameStep = 6.5;
constexpr double kCompanyDetailsTop = 28;
constexpr double kCompanyDetailsWidth = 74;
constexpr double kCompanyDetailsSize = 7.4;
constexpr double kCompanyTaxSize = 7;
constexpr double kDetailStep = 4;
constexpr double kContentTop = 43;        // where the party block starts
constexpr double kBandContentGap = 7;     // below the corporate band
constexpr double kHeaderBottomGap = 6;    // from the last header baseline
constexpr double kNameColumnGap = 6;      // between the issuer name and the title
constexpr double kMinimumNameWidth = 40;

// Party block and meta rows.
constexpr double kPartyLabelSize = 7.2;
constexpr double kPartyNameOffset = 6;
constexpr double kPartyNameSize = 10.5;
constexpr double kPartyNameStep = 5;
constexpr double kPartyDetailsOffset = 12;
constexpr double kPartyDetailsSize = 7.3;
constexpr double kPartyTaxSize = 7;
constexpr double kPartyColumnRatio = 0.53;
constexpr double kPartyColumnGap = 9;
constexpr double kMetaLabelSize = 7;
constexpr double kMetaValueSize = 7.5;
constexpr double kMetaRowStep = 6;
constexpr double kMetaLabelGap = 3;
constexpr double kMinimumMetaValueWidth = 20;
constexpr double kTableOffset = 35;        // table header below the party block's top
constexpr double kTableBelowParty = 10;    // ... or below the party block's last baseline
constexpr double kTableBelowMeta = 11;     // ... or below the last meta baseline

// Table.
constexpr double kHeadingBandHeight = 8;
constexpr double kHeadingBaseline = 5.3;
constexpr double kHeadingSize = 7;
// Measured leftwards from the right margin, the wrapped figures take 82 to 58 (quantity), 56 to 31
// (unit price) and 29 to 0 (amount), which leaves 2 mm between columns. The description starts 2
// mm inside the left margin and ends 89 from the right one, 7 mm before the quantity. Changing one
// offset or width means checking its neighbours.
constexpr double kQuantityColumn = 82;     // from the right margin
constexpr double kRateHeadingColumn = 51;  // from the right margin
constexpr double kUnitPriceRight = 31;     // from the right margin
constexpr double kDescriptionReserve = 91;  // page width less margins less this: the description column
constexpr double kQuantityWidth = 24;
constexpr double kUnitPriceWidth = 25;
constexpr double kAmountWidth = 29;
constexpr double kDescriptionSize = 8.3;
constexpr double kDetailSize = 7;
constexpr double kFigureSize = 7.8;
constexpr double kRowFirstBaseline = 5;
constexpr double kRowPadding = 5;
constexpr double kRowRule = 0.45;
constexpr double kBottomReserve = 24;      // rows, totals, notes and terms end above H − 24

// Totals, notes and terms.
constexpr double kTotalsColumnRatio = 0.58;
constexpr double kTotalsStep = 6;
constexpr double kTotalsFirstBaseline = 5;
constexpr double kTotalsTail = 10;
// Covers the fixed spacing of closing_blocks. With notes and terms both present, the gaps beyond
// the 4 mm per line and 6 mm per total add up to 19 (10 + 5 + 7 + 5 − 2 × 4), so the last baseline
// ends 10 mm above the estimated block end. Raise this when those gaps grow.
constexpr double kTotalsBlockReserve = 29;
constexpr double kTotalSize = 7.8;
constexpr double kEmphasisedTotalSize = 10;
constexpr double kHighlightLead = 4;       // highlight starts this far left of the label
constexpr double kHighlightAboveBaseline = 4.2;
constexpr double kHighlightHeight = 8;
constexpr double kParagraphRatio = 0.53;
constexpr double kParagraphHeadingSize = 7.2;
constexpr double kNotesSize = 7.5;
constexpr double kTermsSize = 7.2;
constexpr double kParagraphFirstLine = 5;
constexpr double kParagraphStep = 4;
constexpr double kTermsAfterNotes = 7;     // from the last notes baseline
constexpr double kTermsWithoutNotes = 8;
constexpr double kContinuedBlockGap = 4;   // totals on a further page start this far below its content top

// Continuation header and footer.
constexpr double kContinuationBaseline = 16;
constexpr double kContinuationNameSize = 10;
constexpr double kContinuationNameStep = 4.5;
constexpr double kContinuationNumberSize = 8;
constexpr double kContinuationRule = 21;
constexpr double kContinuationRuleWidth = 0.7;
constexpr double kContinuationContent = 29;
constexpr double kFooterFromBottom = 10;
constexpr double kFooterSize = 7;

// Guards comparisons of sums of decimal millimetres.
constexpr double kTolerance = 1e-9;

// Holds the state of one planning run. The page geometry and the continuation header are fixed in
// the constructor; after that pages_ is the state that changes.
class Planner {
 public:
  // The order matters: measure_continuation_header reads width_ and margin_, so both must be set
  // before it runs. On a 210 × 297 page bottom_ becomes 273.
  Planner(const PdfLayout& layout, PaperSize paper, TemplateStyle style, const TextMetrics& metrics)
      : layout_(layout), style_(pdf_style(style)), metrics_(metrics) {
    const PageSize size = page_size(paper);
    width_ = size.width;
    height_ = size.height;
    margin_ = style_.margin;
    bottom_ = height_ - kBottomReserve;
    measure_continuation_header();
  }

  // Good for one call per Planner, since it moves pages_ out. new_page must come first because the
  // push functions write to pages_.back(), which needs an existing page.
  std::vector<PdfPage> run() {
    new_page();
    const double party_top = first_page_header();
    double y = table_header(party_and_meta(party_top));
    for (const PdfRow& row : layout_.rows) y = table_row(row, y);
    closing_blocks(y);
    footers();
    return std::move(pages_);
  }

 private:
  // Drawing steps.
  void new_page() { pages_.push_back(PdfPage{width_, height_, {}}); }

  // Texts with no printable form add no item, so callers can pass empty labels and empty wrapped
  // lines without a check.
  void push_text(std::string_view text, double x, double y, double size, Rgb colour) {
    std::string printable = printable_text(text);
    if (printable.empty()) return;
    pages_.back().items.emplace_back(TextItem{std::move(printable), x, y, size, colour});
  }

  // text_width measures the printable form, the same characters push_text emits, so the right edge
  // holds even when the text contains control characters or broken UTF-8.
  void push_text_right(std::string_view text, double right, double y, double size, Rgb colour) {
    push_text(text, right - text_width(metrics_, text, size), y, size, colour);
  }

  void push_rect(double x, double y, double width, double height, Rgb colour) {
    pages_.back().items.emplace_back(RectItem{x, y, width, height, colour});
  }

  void push_line(double x1, double y1, double x2, double y2, double thickness, Rgb colour) {
    pages_.back().items.emplace_back(LineItem{x1, y1, x2, y2, thickness, colour});
  }

  std::vector<std::string> wrap(std::string_view text, double width, double size) const {
    return wrap_text(metrics_, text, width, size);
  }

  double right() const { return width_ - margin_; }

  // The first page's header; answers the y where the party block starts.
  double first_page_header() {
    const Rgb colour = style_.band_header ? kWhite : style_.ink;
    // The header texts are laid out first, since the band (drawn first, under
    // them) grows with them.
    const double title_width = text_width(metrics_, layout_.title, kTitleSize);
    // The title is not wrapped, so the name takes what it leaves: on a 210 mm page with margin 18,
    // a title 60 wide gives 210 − 36 − 60 − 6 = 108. The floor of 40 keeps the wrap width positive
    // for very long titles.
    const double name_width =
        std::max(kMinimumNameWidth, width_ - 2 * margin_ - title_width - kNameColumnGap);
    const std::vector<std::string> name_lines = wrap(layout_.company_name, name_width, kCompanyNameSize);
    // wrap answers at least one line even for empty text, so size() − 1 cannot wrap around here or
    // in the similar sums below. Three name lines shift the details by 13, from 28 to 41.
    const double shift = kCompanyNameStep * static_cast<double>(name_lines.size() - 1);
    const std::vector<std::string> detail_lines =
        wrap(layout_.company_details, kCompanyDetailsWidth, kCompanyDetailsSize);
    const double details_top = kCompanyDetailsTop + shift;
    // Two detail lines are always reserved: the tax line keeps its place below them.
    const double reserved_details = static_cast<double>(std::max<std::size_t>(detail_lines.size(), 2));
    // Tracks the last baseline of the left column. Reserved but unused detail lines do not count
    // here; they matter only for the position of the tax line.
    double last_left = details_top + kDetailStep * static_cast<double>(detail_lines.size() - 1);
    std::vector<std::string> tax_lines;
    // With one name line, one or two detail lines both put the tax line at 28 + 8 + 1 = 37, and
    // three put it at 41.
    const double tax_top = details_top + kDetailStep * reserved_details + 1;
    if (layout_.company_tax_line) {
      tax_lines = wrap(*layout_.company_tax_line, kCompanyDetailsWidth, kCompanyTaxSize);
      last_left = tax_top + kDetailStep * static_cast<double>(tax_lines.size() - 1);
    }
    // The left column alone can push the header down, because the right column ends at the fixed
    // status baseline 36, which the minimum of 43 already covers. A tax line ending at 37 gives
    // exactly 43; one ending at 41 gives 47.
    const double header_bottom = std::max(kHeaderBandHeight, last_left + kHeaderBottomGap);

    double party_top = 0;
    if (style_.band_header) {
      push_rect(0, 0, width_, header_bottom, style_.accent);
      party_top = header_bottom + kBandContentGap;
    } else {
      push_rect(margin_, kBarTop, kBarWidth, style_.bar_height, style_.accent);
      party_top = std::max(kContentTop, header_bottom);
    }
    for (std::size_t i = 0; i < name_lines.size(); ++i) {
      push_text(name_lines[i], margin_, kTitleBaseline + kCompanyNameStep * static_cast<double>(i),
                kCompanyNameSize, colour);
    }
    push_text_right(layout_.title, right(), kTitleBaseline, kTitleSize, colour);
    push_text_right(layout_.number, right(), kNumberBaseline, kNumberSize, colour);
    push_text_right(layout_.status_label, right(), kStatusBaseline, kStatusSize, colour);
    for (std::size_t i = 0; i < detail_lines.size(); ++i) {
      push_text(detail_lines[i], margin_, details_top + kDetailStep * static_cast<double>(i), kCompanyDetailsSize,
                colour);
    }
    for (std::size_t i = 0; i < tax_lines.size(); ++i) {
      push_text(tax_lines[i], margin_, tax_top + kDetailStep * static_cast<double>(i), kCompanyTaxSize, colour);
    }
    return party_top;
  }

  // The party block and the meta rows; answers the y of the table header.
  double party_and_meta(double top) {
    // The left column stops 9 mm before the meta labels: for width 210 and margin 18 it is 111.3 −
    // 18 − 9 = 84.3 wide, while the labels start at 111.3.
    const double party_width = kPartyColumnRatio * width_ - margin_ - kPartyColumnGap;
    push_text(layout_.party_label, margin_, top, kPartyLabelSize, style_.accent);
    const std::vector<std::string> name_lines = wrap(layout_.party_name, party_width, kPartyNameSize);
    for (std::size_t i = 0; i < name_lines.size(); ++i) {
      push_text(name_lines[i], margin_, top + kPartyNameOffset + kPartyNameStep * static_cast<double>(i),
                kPartyNameSize, style_.ink);
    }
    const double details_top =
        top + kPartyDetailsOffset + kPartyNameStep * static_cast<double>(name_lines.size() - 1);
    const std::vector<std::string> detail_lines = wrap(layout_.party_details, party_width, kPartyDetailsSize);
    for (std::size_t i = 0; i < detail_lines.size(); ++i) {
      push_text(detail_lines[i], margin_, details_top + kDetailStep * static_cast<double>(i), kPartyDetailsSize,
                style_.muted);
    }
    // Three detail lines are always reserved: the tax line keeps its place below them.
    const double reserved_details = static_cast<double>(std::max<std::size_t>(detail_lines.size(), 3));
    // Unlike the page header, the reserved lines count here even without a tax line, so the table
    // does not move up when the address is short.
    double last_left = details_top + kDetailStep * (reserved_details - 1);
    if (layout_.party_tax_line) {
      const double tax_top = details_top + kDetailStep * reserved_details + 1;
      const std::vector<std::string> tax_lines = wrap(*layout_.party_tax_line, party_width, kPartyTaxSize);
      for (std::size_t i = 0; i < tax_lines.size(); ++i) {
        push_text(tax_lines[i], margin_, tax_top + kDetailStep * static_cast<double>(i), kPartyTaxSize,
                  style_.muted);
      }
      last_left = tax_top + kDetailStep * static_cast<double>(tax_lines.size() - 1);
    }

    const double label_x = kPartyColumnRatio * width_;
    double row_y = top;
    // Stays empty when there are no meta rows, so that they then have no say in where the table
    // starts.
    std::optional<double> last_meta;
    for (const PdfMetaRow& row : layout_.meta_rows) {
      push_text(row.label, label_x, row_y, kMetaLabelSize, style_.muted);
      const double label_end = label_x + text_width(metrics_, row.label, kMetaLabelSize) + kMetaLabelGap;
      // The value gets the space right of its own label, so a long label narrows its value, down
      // to 20 mm at the least.
      const double value_width = std::max(kMinimumMetaValueWidth, right() - label_end);
      const std::vector<std::string> value_lines = wrap(row.value, value_width, kMetaValueSize);
      for (std::size_t i = 0; i < value_lines.size(); ++i) {
        push_text_right(value_lines[i], right(), row_y + kDetailStep * static_cast<double>(i), kMetaValueSize,
                        style_.ink);
      }
      // A wrapped value pushes the following rows down: a row at 43 with two value lines ends at
      // 47 and the next row starts at 53.
      last_meta = row_y + kDetailStep * static_cast<double>(value_lines.size() - 1);
      row_y = *last_meta + kMetaRowStep;
    }

    // The table starts below whichever column is longer. With top 43, one name line, up to three
    // detail lines and one tax line, the tax baseline is 68, so both terms give 78. Five
    // single-line meta rows end at 67 and also allow 78; a sixth moves the table to 84.
    double table_y = std::max(top + kTableOffset, last_left + kTableBelowParty);
    if (last_meta) table_y = std::max(table_y, *last_meta + kTableBelowMeta);
    return table_y;
  }

  // The table heading band at y; answers the y below it.
  double table_header(double y) {
    push_rect(margin_, y, width_ - 2 * margin_, kHeadingBandHeight, kHeadingBand);
    const double baseline = y + kHeadingBaseline;
    push_text(layout_.description_heading, margin_ + 2, baseline, kHeadingSize, style_.ink);
    push_text(layout_.quantity_heading, right() - kQuantityColumn, baseline, kHeadingSize, style_.ink);
    push_text(layout_.rate_heading, right() - kRateHeadingColumn, baseline, kHeadingSize, style_.ink);
    push_text_right(layout_.amount_heading, right(), baseline, kHeadingSize, style_.ink);
    return y + kHeadingBandHeight;
  }

  // The issuer name of further pages, wrapped left of the number, and where
  // their content continues.
  void measure_continuation_header() {
    const double number_width = text_width(metrics_, layout_.number, kContinuationNumberSize);
    const double name_width =
        std::max(kMinimumNameWidth, width_ - 2 * margin_ - number_width - kNameColumnGap);
    continuation_name_ = wrap(layout_.company_name, name_width, kContinuationNameSize);
    continuation_shift_ = kContinuationNameStep * static_cast<double>(continuation_name_.size() - 1);
    continuation_content_ = kContinuationContent + continuation_shift_;
  }

  // The header of a further page (a new page is started); answers the y where
  // its content continues.
  double continuation_header() {
    new_page();
    for (std::size_t i = 0; i < continuation_name_.size(); ++i) {
      push_text(continuation_name_[i], margin_,
                kContinuationBaseline + kContinuationNameStep * static_cast<double>(i), kContinuationNameSize,
                style_.ink);
    }
    push_text_right(layout_.number, right(), kContinuationBaseline, kContinuationNumberSize, style_.muted);
    const double rule = kContinuationRule + continuation_shift_;
    push_line(margin_, rule, right(), rule, kContinuationRuleWidth, style_.rule);
    return continuation_content_;
  }

  // One table row whose top is y; answers the top of the next row.
  double table_row(const PdfRow& row, double y) {
    const double description_width = width_ - 2 * margin_ - kDescriptionReserve;
    std::vector<std::string> text_lines = wrap(row.description, description_width, kDescriptionSize);
    // Detail lines are appended to the same list, so this count is what later tells description
    // lines from detail lines, which have another size and colour.
    const std::size_t description_count = text_lines.size();
    if (!row.detail.empty()) {
      for (std::string& line : wrap(row.detail, description_width, kDetailSize)) text_lines.push_back(std::move(line));
    }
    const std::vector<std::string> quantity = wrap(row.quantity, kQuantityWidth, kFigureSize);
    const std::vector<std::string> unit_price = wrap(row.unit_price, kUnitPriceWidth, kFigureSize);
    const std::vector<std::string> amount = wrap(row.amount, kAmountWidth, kFigureSize);
    const std::size_t slots =
        std::max({text_lines.size(), quantity.size(), unit_price.size(), amount.size()});
    const double step = style_.line_step;
    const auto height_of = [&](std::size_t count) { return static_cast<double>(count) * step + kRowPadding; };
    // How many line slots fit between y and the bottom limit.
    const auto fitting = [&](double top) {
      // With bottom 273, a top of 250 and a step of 4.4, (273 − 250 − 5) / 4.4 = 4.09 gives 4
      // slots. The tolerance keeps an exact fit from being floored to one less, and the maximum
      // with 0 keeps a negative value out of the unsigned conversion.
      return static_cast<std::size_t>(std::max(0.0, std::floor((bottom_ - top - kRowPadding) / step + kTolerance)));
    };

    if (y + height_of(slots) > bottom_ + kTolerance) {
      // A row that fits on a fresh page moves there whole; a taller one is
      // split across pages, starting here when one line still fits.
      const double fresh_top = continuation_content_ + kHeadingBandHeight;
      // With bottom 273, step 4.4 and a one-line continuation name, fresh_top is 37 and 52 slots
      // fit on a fresh page. At y = 260 a row of 3 slots needs 18.2 and moves whole, while one of
      // 60 slots starts here with the single slot that fits. At y = 265 none fits, so it moves
      // too.
      if (fresh_top + height_of(slots) <= bottom_ + kTolerance || fitting(y) == 0) y = continue_table();
    }

    std::size_t slot = 0;
    double fragment_top = y;
    std::size_t fragment_slots = 0;
    while (true) {
      fragment_top = y;
      // The lower bound of 1 makes each pass use up a slot, so the loop ends even if a fresh page
      // offers no room. The upper bound is at least 1, as clamp requires, because the loop leaves
      // once slot reaches slots.
      fragment_slots = std::clamp<std::size_t>(fitting(y), 1, slots - slot);
      // k restarts on each page and sets the vertical position, while slot runs on through the
      // whole row and selects the text.
      for (std::size_t k = 0; k < fragment_slots; ++k, ++slot) {
        const double baseline = y + kRowFirstBaseline + static_cast<double>(k) * step;
        if (slot < text_lines.size()) {
          const bool description = slot < description_count;
          push_text(text_lines[slot], margin_ + 2, baseline, description ? kDescriptionSize : kDetailSize,
                    description ? style_.ink : style_.muted);
        }
        if (slot < quantity.size()) {
          push_text(quantity[slot], right() - kQuantityColumn, baseline, kFigureSize, style_.ink);
        }
        if (slot < unit_price.size()) {
          push_text_right(unit_price[slot], right() - kUnitPriceRight, baseline, kFigureSize, style_.ink);
        }
        if (slot < amount.size()) push_text_right(amount[slot], right(), baseline, kFigureSize, style_.ink);
      }
      if (slot >= slots) break;
      y = continue_table();
    }
    // Only the last fragment gets a rule, one line step below its final slot's baseline; a
    // fragment cut by a page break ends without one.
    const double row_bottom = fragment_top + height_of(fragment_slots);
    push_line(margin_, row_bottom, right(), row_bottom, kRowRule, style_.rule);
    return row_bottom;
  }

  // Starts a further page with the table heading band; answers the row top.
  double continue_table() { return table_header(continuation_header()); }

  // Totals, notes and terms below the last row (or the heading band).
  void closing_blocks(double y) {
    const double paragraph_width = (width_ - 2 * margin_) * kParagraphRatio;
    std::vector<std::string> notes;
    std::vector<std::string> terms;
    // An absent text leaves its list empty and drops the paragraph. A text that is present but
    // empty wraps to one empty line, so it still takes space and its heading is printed.
    if (layout_.notes) notes = wrap(*layout_.notes, paragraph_width, kNotesSize);
    if (layout_.terms) terms = wrap(*layout_.terms, paragraph_width, kTermsSize);
    const double totals_count = static_cast<double>(layout_.totals.size());
    // Three totals, two notes lines and one terms line need 12 + 18 + 29 = 59, so with bottom 273
    // the block stays on the page up to y = 214.
    const double block = static_cast<double>(notes.size() + terms.size()) * kParagraphStep +
                         totals_count * kTotalsStep + kTotalsBlockReserve;
    if (y + block > bottom_ + kTolerance) {
      // The block moves whole to a new page when it fits there; otherwise the
      // totals stay when they (and a paragraph heading with one line) fit, and
      // the paragraphs flow over as many pages as they need.
      const double totals_only = totals_count * kTotalsStep + kTotalsTail + kParagraphFirstLine;
      const double fresh = continuation_content_ + kContinuedBlockGap;
      // In the same example totals_only is 18 + 10 + 5 = 33. If the paragraphs were too long for a
      // fresh page, the totals would still stay here up to y = 240 and the paragraphs would break
      // on their own.
      if (fresh + block <= bottom_ + kTolerance || y + totals_only > bottom_ + kTolerance) {
        y = continue_block();
      }
    }

    const double label_x = kTotalsColumnRatio * width_;
    for (std::size_t t = 0; t < layout_.totals.size(); ++t) {
      const PdfTotalRow& total = layout_.totals[t];
      const double baseline = y + kTotalsFirstBaseline + kTotalsStep * static_cast<double>(t);
      if (total.emphasised) {
        // The box runs from 4 left of the label to the right margin, and from 4.2 above the
        // baseline to 3.8 below it, which stays clear of the next baseline 6 further down.
        push_rect(label_x - kHighlightLead, baseline - kHighlightAboveBaseline, right() - label_x + kHighlightLead,
                  kHighlightHeight, style_.accent);
        push_text(total.label, label_x, baseline, kEmphasisedTotalSize, kWhite);
        push_text_right(total.value, right(), baseline, kEmphasisedTotalSize, kWhite);
      } else {
        push_text(total.label, label_x, baseline, kTotalSize, style_.muted);
        push_text_right(total.value, right(), baseline, kTotalSize, style_.ink);
      }
    }
    y += kTotalsTail + kTotalsStep * totals_count;

    // Set by paragraph to a baseline on whichever page the notes ended, which is then the current
    // page, so the terms can continue from it directly.
    std::optional<double> last_notes;
    if (!notes.empty()) {
      last_notes = paragraph(layout_.notes_heading, notes, y, kNotesSize, style_.ink);
    }
    if (!terms.empty()) {
      const double heading = last_notes ? *last_notes + kTermsAfterNotes : y + kTermsWithoutNotes;
      paragraph(layout_.terms_heading, terms, heading, kTermsSize, style_.muted);
    }
  }

  // A heading and its lines from `heading_y` down, continued on further pages
  // when the bottom limit is reached; answers the last line's baseline.
  double paragraph(std::string_view heading, const std::vector<std::string>& lines, double heading_y, double size,
                   Rgb colour) {
    // Tests the room for the first line as well as the heading, so a heading does not stay behind
    // alone at the foot of a page.
    if (heading_y + kParagraphFirstLine > bottom_ + kTolerance) heading_y = continue_block();
    push_text(heading, margin_, heading_y, kParagraphHeadingSize, style_.accent);
    double baseline = heading_y + kParagraphFirstLine;
    double last = baseline;
    for (const std::string& line : lines) {
      // Lines continued on a further page start right at the block position, without repeating the
      // heading. A baseline exactly at bottom_ is still accepted.
      if (baseline > bottom_ + kTolerance) baseline = continue_block();
      push_text(line, margin_, baseline, size, colour);
      last = baseline;
      baseline += kParagraphStep;
    }
    return last;
  }

  // Starts a further page without a heading band; answers where blocks continue.
  double continue_block() { return continuation_header() + kContinuedBlockGap; }

  // Must run after all content, when the page count is final. It writes to pages_[i] rather than
  // the last page, so it cannot use push_text and repeats its printable and empty checks. With the
  // label "Page", the second of three pages reads "Page 2 / 3".
  void footers() {
    const std::size_t count = pages_.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string text = fmt::format("{} {} / {}", layout_.page_label, i + 1, count);
      const double x = right() - text_width(metrics_, text, kFooterSize);
      std::string printable = printable_text(text);
      if (printable.empty()) continue;
      pages_[i].items.emplace_back(TextItem{std::move(printable), x, height_ - kFooterFromBottom, kFooterSize,
                                            style_.muted});
    }
  }

  // The layout and the metrics are borrowed and must outlive the Planner; the style refers to one
  // of the constants above.
  const PdfLayout& layout_;
  const PdfStyle& style_;
  const TextMetrics& metrics_;
  double width_ = 0;
  double height_ = 0;
  double margin_ = 0;
  // The lowest y for rows and paragraph lines; the footer baseline lies 14 mm below it.
  double bottom_ = 0;
  std::vector<std::string> continuation_name_;
  double continuation_shift_ = 0;
  double continuation_content_ = 0;
  std::vector<PdfPage> pages_;
};

}  // namespace

// The answer refers to a constant with static lifetime, so it may be kept. The return after the
// switch covers a value outside the enumerators.
const PdfStyle& pdf_style(TemplateStyle style) {
  switch (style) {
    case TemplateStyle::Modern: return kModern;
    case TemplateStyle::Minimal: return kMinimal;
    case TemplateStyle::Corporate: return kCorporate;
    case TemplateStyle::Classic: return kClassic;
    case TemplateStyle::Compact: return kCompact;
  }
  return kModern;
}

// Any value other than Letter gets the A4 size.
PageSize page_size(PaperSize paper) {
  return paper == PaperSize::Letter ? PageSize{215.9, 279.4} : PageSize{210, 297};
}

namespace {

// Calls `each(code_point, bytes)` for every character of the printable form of `text`.
template <class F>
void for_each_printable(std::string_view text, F&& each) {
  static constexpr std::string_view kReplacement = "\uFFFD";
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Decoded c = text::decode_at(text, pos);
    if (!c.valid) {
      each(U'\uFFFD', kReplacement);
    } else if (text::is_control(c.code_point)) {
      each(U' ', std::string_view(" "));
    } else {
      each(c.code_point, text.substr(pos, c.length));
    }
    pos += c.length;
  }
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_printable(text, [&out](char32_t, std::string_view bytes) { out.append(bytes); });
  return out;
}

double text_width(const TextMetrics& metrics, std::string_view text, double size) {
  double ems = 0;
  for_each_printable(text, [&](char32_t c, std::string_view) { ems += metrics.advance_em(c); });
  return ems * size * kMillimetresPerPoint;
}

// Breaks between characters, not words, as soon as the next one would pass the width: with width
// 10 and advances of 4, the third character starts a new line. A character wider than the whole
// width still gets a line of its own. Empty or all-blank text that fits one line answers a single
// empty line, and callers rely on there being at least one.
std::vector<std::string> wrap_text(const TextMetrics& metrics, std::string_view text, double width, double size) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t content_end = 0;  // bytes of `current` up to its last character that is not white space
  double current_width = 0;
  const auto close = [&] {
    // Cuts trailing white space, which counted towards the width while the line was filled but
    // would otherwise show up as a gap in right-aligned text.
    current.resize(content_end);
    lines.push_back(std::move(current));
    current.clear();
    content_end = 0;
    current_width = 0;
  };
  const double scale = size * kMillimetresPerPoint;
  for_each_printable(text, [&](char32_t c, std::string_view bytes) {
    const double advance = metrics.advance_em(c) * scale;
    // The test for an empty line prevents closing a line before it holds anything, which would add
    // a blank line ahead of each character too wide to fit.
    if (!current.empty() && current_width + advance > width + kTolerance) close();
    current.append(bytes);
    if (!text::is_white_space(c)) content_end = current.size();
    current_width += advance;
  });
  // White space left over after the last break does not produce a line of its own.
  if (content_end > 0) close();
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::vector<PdfPage> plan_pages(const PdfLayout& layout, PaperSize paper, TemplateStyle style,
                                const TextMetrics& metrics) {
  return Planner(layout, paper, style, metrics).run();
}

}  // namespace tallowen::pdf
