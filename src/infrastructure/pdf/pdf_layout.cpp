#include "infrastructure/pdf/pdf_layout.hpp"

#include <array>
#include <utility>

#include "domain/printing/document_text.hpp"

namespace tallowen::pdf {

namespace {

constexpr std::array<std::pair<std::string_view, TemplateStyle>, 5> kStyles{{
    {"modern", TemplateStyle::Modern},
    {"minimal", TemplateStyle::Minimal},
    {"corporate", TemplateStyle::Corporate},
    {"classic", TemplateStyle::Classic},
    {"compact", TemplateStyle::Compact},
}};

constexpr std::array<std::pair<std::string_view, PaperSize>, 2> kPaperSizes{{
    {"a4", PaperSize::A4},
    {"letter", PaperSize::Letter},
}};

template <class T, std::size_t N>
std::optional<T> value_of(const std::array<std::pair<std::string_view, T>, N>& table, std::string_view name) {
  for (const auto& [key, value] : table) {
    if (key == name) return value;
  }
  return std::nullopt;
}

template <class T, std::size_t N>
std::string_view name_of(const std::array<std::pair<std::string_view, T>, N>& table, T value) {
  for (const auto& [key, entry] : table) {
    if (entry == value) return key;
  }
  return table.front().first;
}

}  // namespace

std::optional<TemplateStyle> template_style_from_name(std::string_view name) { return value_of(kStyles, name); }
std::string_view template_style_name(TemplateStyle style) { return name_of(kStyles, style); }
std::optional<PaperSize> paper_size_from_name(std::string_view name) { return value_of(kPaperSizes, name); }
std::string_view paper_size_name(PaperSize size) { return name_of(kPaperSizes, size); }

PdfTotalRow new_totals_row(std::string_view label, std::int64_t amount_minor, std::string_view currency_code,
                           bool emphasised) {
  return PdfTotalRow{std::string(label), printing::format_money(amount_minor, currency_code), emphasised};
}

}  // namespace tallowen::pdf
