/*
 * Tests one significant character of a cell and, when it could start a formula, returns a copy
 * with an apostrophe in front. The guards differ in what they skip before that test: nothing,
 * white space or apostrophes. The round-trip guard and its inverse share one test, so they must
 * change together.
 */
#include "domain/csv/cell_guards.hpp"

#include "domain/text/unicode.hpp"

namespace tallowen::csv {
namespace {

bool starts_formula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

std::string with_apostrophe(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  out.push_back('\'');
  out.append(text);
  return out;
}

}  // namespace

std::string guard_csv_cell(std::string_view text) {
  if (!text.empty() && starts_formula(text.front())) return with_apostrophe(text);
  return std::string(text);
}

std::string guard_report_csv_cell(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Steps by whole code points, so a multi-byte space such as U+00A0 is skipped entire. A
    // malformed byte ends the scan and leaves the text unguarded.
    const text::Decoded c = text::decode_at(text, pos);
    if (!c.valid || !text::is_white_space(c.code_point)) break;
    pos += c.length;
  }
  if (pos < text.size() && starts_formula(text[pos])) return with_apostrophe(text);
  return std::string(text);
}

std::string guard_optional_csv_cell(const std::optional<std::string>& text) {
  if (!text) return {};
  return guard_csv_cell(*text);
}

namespace {

// Whether the text, past its leading apostrophes, starts a formula.
bool starts_formula_after_apostrophes(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos && starts_formula(text[first]);
}

}  // namespace

std::string guard_round_trip_csv_cell(std::string_view text) {
  if (starts_formula_after_apostrophes(text)) return with_apostrophe(text);
  return std::string(text);
}

std::string guard_optional_round_trip_csv_cell(const std::optional<std::string>& text) {
  if (!text) return {};
  return guard_round_trip_csv_cell(*text);
}

std::string unguard_csv_cell(std::string_view cell) {
  // Only one apostrophe goes: ''=x gives back '=x, while 'abc stays whole because the guard adds
  // nothing to it.
  if (cell.starts_with('\'') && starts_formula_after_apostrophes(cell)) cell.remove_prefix(1);
  return std::string(cell);
}

}  // namespace tallowen::csv
