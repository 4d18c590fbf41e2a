#pragma once
// The checks that a company's own document template passes before it is
// stored: its document type, the size of its style sheet, and the markup
// check that refuses script-like content in its HTML and remote loading in
// its CSS. Pure functions, thread-safe.
//
// The markup check is a plain substring blocklist on ASCII-lower-cased
// copies; it is a first line only. The page shows every template after its
// own sanitiser, in frames that run no scripts and load nothing from other
// hosts.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "domain/app_error.hpp"
#include "domain/record_fields.hpp"

namespace tallowen::templates {

// The documents a company's template serves, in the order the screens show
// them.
enum class TemplateDocumentType { Invoice, Quote, CreditNote, Receipt };

}  // namespace tallowen::templates

template <>
struct tallowen::fields::EnumTexts<tallowen::templates::TemplateDocumentType> {
  static constexpr std::array<std::pair<std::string_view, tallowen::templates::TemplateDocumentType>, 4> values = {
      {{"invoice", tallowen::templates::TemplateDocumentType::Invoice},
       {"quote", tallowen::templates::TemplateDocumentType::Quote},
       {"credit_note", tallowen::templates::TemplateDocumentType::CreditNote},
       {"receipt", tallowen::templates::TemplateDocumentType::Receipt}}};
};

namespace tallowen::templates {

inline constexpr std::string_view unsupported_type_message = "Choose a supported template type.";
inline constexpr std::string_view css_size_message = "Template CSS must be smaller than 100 KB.";
inline constexpr std::string_view html_markup_message =
    "Scripts, embedded pages, forms, and event handlers are not allowed.";
inline constexpr std::string_view css_markup_message = "Template CSS cannot load remote resources or scripts.";

// The rule of a template's document type, as a save and a list take it.
inline constexpr fields::FieldRule document_type_rule = fields::single_line(32);

// The largest style sheet, in UTF-8 bytes after trimming.
inline constexpr std::size_t max_css_bytes = 100000;

// document_type_rule on documentType, then exactly one of "quote",
// "invoice", "receipt", "credit_note" (case matters); otherwise
// "Choose a supported template type." on documentType.
Result<std::string> validate_document_type(std::string_view value);

// The CSS trimmed of Unicode white space; more than 100,000 bytes after
// trimming is "Template CSS must be smaller than 100 KB." on cssContent.
Result<std::string> validate_template_css(std::string_view css);

// The HTML (on htmlContent) and then, only when the HTML passes, the CSS (on
// cssContent) against their blocklists, compared in ASCII-lower-cased
// copies. The texts themselves are not changed.
Status check_template_markup(std::string_view html, std::string_view css);

}  // namespace tallowen::templates
