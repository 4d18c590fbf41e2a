#pragma once
// The page plan of a printed document: where every text, filled rectangle
// and rule of a `PdfLayout` goes, page by page, in millimetres from the
// top-left corner of the page (y grows downwards; text positions are
// baselines). Pure computation over its arguments, thread-safe, never fails.
//
// Text is measured with the advance widths of the font it will be printed in
// (`TextMetrics`), so wrapped text never runs into the next column. Nothing is
// dropped: issuer and party details, party names and meta rows beyond their
// usual lines push the blocks below them down; rows taller than a page, and
// notes and terms that do not fit, continue on following pages under the
// continuation header.
//
// Every text item holds valid UTF-8 without control characters: a byte that
// is not well-formed UTF-8 becomes U+FFFD and a control character a blank.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "infrastructure/pdf/pdf_layout.hpp"

namespace tallowen::pdf {

inline constexpr double kMillimetresPerPoint = 25.4 / 72.0;

// Advance widths of the printing font, in ems (font units ÷ units per em).
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual double advance_em(char32_t code_point) const = 0;
};

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
  bool operator==(const Rgb&) const = default;
};

struct PdfStyle {
  Rgb accent;
  Rgb ink;
  Rgb muted;
  Rgb rule;
  double margin = 18;         // mm
  bool band_header = false;   // full-width accent band instead of a short bar
  double bar_height = 2;      // mm
  double line_step = 4.4;     // mm between the lines of a table row
};

const PdfStyle& pdf_style(TemplateStyle style);

struct PageSize {
  double width = 0;   // mm
  double height = 0;  // mm
};
PageSize page_size(PaperSize paper);

struct TextItem {
  std::string text;  // never empty
  double x = 0;
  double y = 0;      // baseline
  double size = 0;   // points
  Rgb colour;
};

struct RectItem {
  double x = 0;
  double y = 0;  // top edge
  double width = 0;
  double height = 0;
  Rgb colour;
};

struct LineItem {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  double thickness = 0;  // points
  Rgb colour;
};

using PdfItem = std::variant<TextItem, RectItem, LineItem>;

struct PdfPage {
  double width = 0;
  double height = 0;
  std::vector<PdfItem> items;  // painted in this order
};

// The text made printable: U+FFFD for bytes that are not well-formed UTF-8,
// a blank for every control character (carriage returns and line feeds
// included).
std::string printable_text(std::string_view text);

// Width in millimetres of `text` set at `size` points.
double text_width(const TextMetrics& metrics, std::string_view text, double size);

// Greedy wrapping at any character: a character that would take the line
// past `width` millimetres starts the next line (a line always takes at least
// one character); lines lose their trailing white space; a last line of only
// white space is dropped; at least one (possibly empty) line.
std::vector<std::string> wrap_text(const TextMetrics& metrics, std::string_view text, double width, double size);

// The pages of the document (at least one), footers included.
std::vector<PdfPage> plan_pages(const PdfLayout& layout, PaperSize paper, TemplateStyle style,
                                const TextMetrics& metrics);

}  // namespace tallowen::pdf
