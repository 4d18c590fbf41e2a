/*
 * Checks the parts of a document template and answers either the accepted text or an error on the
 * field concerned. The type and style sheet checks return a trimmed or validated copy to use from
 * then on, while the markup check only passes or refuses. The checks do not call each other and
 * share no state.
 */
#include "domain/templates/template_rules.hpp"

#include <array>

#include "domain/validation/validators.hpp"

namespace tallowen::templates {

namespace {

// Tested in this order; the three handler patterns begin with a space.
constexpr std::array<std::string_view, 9> html_patterns = {
    "<script", "<iframe", "<object", "<embed", "<form", "javascript:", " onload=", " onclick=", " onerror="};
// Patterns must be written in lower case, since they are sought in lower-cased text.
constexpr std::array<std::string_view, 4> css_patterns = {"@import", "url(http:", "url(https:", "javascript:"};

// A to Z folded to a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text) {
  std::string copy(text);
  for (char& c : copy)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return copy;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& patterns) {
  for (auto pattern : patterns)
    if (text.find(pattern) != std::string_view::npos) return true;
  return false;
}

}  // namespace

Result<std::string> validate_document_type(std::string_view value) {
  std::string type = TRY(validation::required_text("documentType", value, document_type_rule.max));
  // The enumeration value serves only as a membership test; the text itself is returned, and
  // "Invoice" fails because case counts.
  if (fields::enum_from_text<TemplateDocumentType>(type)) return type;
  return fail(AppError::validation("documentType", unsupported_type_message));
}

Result<std::string> validate_template_css(std::string_view css) {
  const std::string_view trimmed = validation::trim_white_space(css);
  // The limit counts bytes, not characters, and is inclusive: 100,000 passes and 100,001 fails.
  if (trimmed.size() > max_css_bytes) return fail(AppError::validation("cssContent", css_size_message));
  return std::string(trimmed);
}

Status check_template_markup(std::string_view html, std::string_view css) {
  // Folding first lets "<SCRIPT" match "<script". An empty text matches no pattern and passes.
  if (contains_any(ascii_lower(html), html_patterns))
    return fail(AppError::validation("htmlContent", html_markup_message));
  if (contains_any(ascii_lower(css), css_patterns))
    return fail(AppError::validation("cssContent", css_markup_message));
  return {};
}

}  // namespace tallowen::templates
