#pragma once
// The laid-out document that the PDF writer prints: ready-made, localised
// texts only (the callers format every amount, date and label), plus the
// style and paper choices. Plain data; building one cannot fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/record_fields.hpp"

namespace tallowen::pdf {

struct PdfMetaRow {
  std::string label;
  std::string value;
};

struct PdfRow {
  std::string description;
  std::string detail;  // may be empty: no detail lines
  std::string quantity;
  std::string unit_price;
  std::string amount;
};

struct PdfTotalRow {
  std::string label;
  std::string value;
  bool emphasised = false;
};

struct PdfLayout {
  std::string title;          // large, top right ("INVOICE")
  std::string number;         // under the title; also in the continuation header
  std::string status_label;   // under the number
  std::string company_name;   // issuer, top left; also in the continuation header
  std::string company_details;  // lines joined by line feeds
  std::string party_label;    // heading of the counter-party block ("BILL TO")
  std::string party_name;
  std::string party_details;  // lines joined by line feeds
  std::vector<PdfMetaRow> meta_rows;
  std::string description_heading;
  std::string quantity_heading;
  std::string rate_heading;
  std::string amount_heading;
  std::vector<PdfRow> rows;
  std::vector<PdfTotalRow> totals;
  std::string notes_heading;
  std::string terms_heading;
  std::string page_label;  // first word of the page footer ("Page 1 / 2")
  std::optional<std::string> company_tax_line;
  std::optional<std::string> party_tax_line;
  std::optional<std::string> notes;
  std::optional<std::string> terms;
};

enum class TemplateStyle { Modern, Minimal, Corporate, Classic, Compact };
enum class PaperSize { A4, Letter };

// "modern", "minimal", "corporate", "classic", "compact"; anything else is absent.
std::optional<TemplateStyle> template_style_from_name(std::string_view name);
std::string_view template_style_name(TemplateStyle style);

// "a4" or "letter"; anything else is absent.
std::optional<PaperSize> paper_size_from_name(std::string_view name);
std::string_view paper_size_name(PaperSize size);

// A totals row whose value is the formatted amount in the currency.
PdfTotalRow new_totals_row(std::string_view label, std::int64_t amount_minor, std::string_view currency_code,
                           bool emphasised);

}  // namespace tallowen::pdf

// The names of the styles and paper sizes, as commands read and answer them.
template <>
struct tallowen::fields::EnumTexts<tallowen::pdf::TemplateStyle> {
  static constexpr std::array<std::pair<std::string_view, tallowen::pdf::TemplateStyle>, 5> values = {{
      {"modern", tallowen::pdf::TemplateStyle::Modern},
      {"minimal", tallowen::pdf::TemplateStyle::Minimal},
      {"corporate", tallowen::pdf::TemplateStyle::Corporate},
      {"classic", tallowen::pdf::TemplateStyle::Classic},
      {"compact", tallowen::pdf::TemplateStyle::Compact},
  }};
};

template <>
struct tallowen::fields::EnumTexts<tallowen::pdf::PaperSize> {
  static constexpr std::array<std::pair<std::string_view, tallowen::pdf::PaperSize>, 2> values = {{
      {"a4", tallowen::pdf::PaperSize::A4},
      {"letter", tallowen::pdf::PaperSize::Letter},
  }};
};
