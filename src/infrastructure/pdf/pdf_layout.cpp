/*
 * Maps template styles and paper sizes to and from their names through the EnumTexts tables, and
 * builds totals rows with the money already formatted.
 */
#include "infrastructure/pdf/pdf_layout.hpp"

#include "domain/printing/document_text.hpp"

namespace tallowen::pdf {

namespace {

// Scans the table of T in order and compares exactly: "a4" gives PaperSize::A4, while "A4" or an
// empty name gives nothing.
template <class T>
std::optional<T> value_of(std::string_view name) {
  for (const auto& [key, value] : fields::EnumTexts<T>::values) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TemplateStyle> template_style_from_name(std::string_view name) { return value_of<TemplateStyle>(name); }
std::string_view template_style_name(TemplateStyle style) { return fields::enum_text(style); }
std::optional<PaperSize> paper_size_from_name(std::string_view name) { return value_of<PaperSize>(name); }
std::string_view paper_size_name(PaperSize size) { return fields::enum_text(size); }

PdfTotalRow new_totals_row(std::string_view label, std::int64_t amount_minor, std::string_view currency_code,
                           bool emphasised) {
  return PdfTotalRow{std::string(label), printing::format_money(amount_minor, currency_code), emphasised};
}

}  // namespace tallowen::pdf
