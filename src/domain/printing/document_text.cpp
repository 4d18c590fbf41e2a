/*
 * Builds the short texts of a printed document from stored integers and optional strings. Money,
 * quantities and tax rates arrive as scaled integers and are split into whole and decimal parts;
 * the detail, contact and tax-number texts leave out pieces that are absent or empty. A stem from
 * document_file_stem can go on to pdf_file_name, which replaces the characters a file name should
 * not carry. Translated words come in through DocumentLabels, so no language is chosen here.
 */
#include "domain/printing/document_text.hpp"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "domain/money/currency.hpp"
#include "domain/text/unicode.hpp"

namespace tallowen::printing {

namespace {

constexpr std::string_view kMinusSign = "\u2212";
constexpr std::string_view kDetailSeparator = " \u00B7 ";
// Both limits count decoded characters, not bytes: 96 Chinese characters of three bytes each take
// 288 bytes before ".pdf".
constexpr std::size_t kStemIdCharacters = 8;
constexpr std::size_t kFileNameCharacters = 96;

bool present(const std::optional<std::string_view>& value) { return value.has_value() && !value->empty(); }

// The first `count` characters of UTF-8 text (a byte that does not start a
// well-formed sequence counts as one character).
std::string_view first_characters(std::string_view text, std::size_t count) {
  // Moves by whole decoded sequences, so the cut never splits a well-formed character.
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    pos += text::decode_at(text, pos).length;
  }
  return text.substr(0, pos);
}

void strip_trailing(std::string& text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
}

}  // namespace

// For example, -123450 in MYR has 2 digits and the divisor 100; the magnitude 123450 splits into
// 1234 and 50, giving "MYR −1,234.50".
std::string format_money(std::int64_t amount_minor, std::string_view currency_code) {
  const int digits = money::currency_exponent(currency_code);
  // The magnitude as unsigned, so that the most negative value does not overflow.
  const std::uint64_t magnitude = amount_minor < 0 ? static_cast<std::uint64_t>(-(amount_minor + 1)) + 1
                                                   : static_cast<std::uint64_t>(amount_minor);
  std::uint64_t divisor = 1;
  for (int i = 0; i < digits; ++i) divisor *= 10;

  const std::string whole = std::to_string(magnitude / divisor);
  std::string out(currency_code);
  out += ' ';
  if (amount_minor < 0) out += kMinusSign;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const std::size_t remaining = whole.size() - i;
    // A comma goes before a digit when a multiple of three digits remain: in "1234" that is at the
    // "2". The test on i keeps "123" from starting with one.
    if (i > 0 && remaining % 3 == 0) out += ',';
    out += whole[i];
  }
  // Padded with zeros to the currency's digits, so 5 minor units of a three-digit currency end in
  // ".005".
  if (digits > 0) out += fmt::format(".{:0{}}", magnitude % divisor, digits);
  return out;
}

std::string format_quantity(std::int64_t quantity_scaled, std::int64_t quantity_scale,
                            std::optional<std::string_view> unit) {
  std::string out;
  // Also keeps a zero scale away from the remainder and division below.
  if (quantity_scale <= 0) {
    out = std::to_string(quantity_scaled);
  } else if (quantity_scaled % quantity_scale == 0) {
    out = std::to_string(quantity_scaled / quantity_scale);
  } else {
    // A scale of 1000 has four digits and so gives 3 decimals: 1500 is written "1.500" and then
    // stripped to "1.5".
    const int precision = static_cast<int>(std::to_string(quantity_scale).size()) - 1;
    // printf writes the exact value of the double rounded to `precision`
    // decimals, ties to even.
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", precision,
                                     static_cast<double>(quantity_scaled) / static_cast<double>(quantity_scale));
    // snprintf returns a negative number on failure and the full wanted length on truncation; the
    // clamp turns these into an empty text or the part that fits the buffer.
    out.assign(buffer, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
    // Zeros are stripped from decimals only: with no decimals (a scale below
    // ten) the rounded whole number stays as it is ("10", not "1").
    if (out.find('.') != std::string::npos) {
      // Zeros go first, as the point is last only once they are gone; it also stops them being
      // taken from the whole part.
      strip_trailing(out, '0');
      strip_trailing(out, '.');
    }
  }
  if (present(unit)) {
    out += ' ';
    out += *unit;
  }
  return out;
}

std::string format_tax_rate(std::int64_t rate_basis_points) {
  if (rate_basis_points % 100 == 0) return std::to_string(rate_basis_points / 100);
  const std::int64_t remainder = rate_basis_points % 100;
  // Two-digit padding keeps 605 as "6.05" instead of "6.5".
  std::string out = fmt::format("{}.{:02}", rate_basis_points / 100, remainder < 0 ? -remainder : remainder);
  // Whole percents have already returned, so a non-zero decimal remains and the point never ends
  // the text.
  strip_trailing(out, '0');
  return out;
}

std::string format_line_detail(std::optional<std::string_view> sub_description, std::optional<std::string_view> unit,
                               std::optional<std::string_view> tax_name, std::int64_t tax_rate_basis_points,
                               std::string_view tax_calculation_type, const DocumentLabels& labels) {
  std::string out;
  // The separator is written only after earlier text, so skipped parts leave no stray one.
  const auto add = [&out](std::string_view part) {
    if (!out.empty()) out += kDetailSeparator;
    out += part;
  };
  if (present(sub_description)) add(*sub_description);
  if (present(unit)) add(*unit);
  if (present(tax_name)) {
    // Any calculation type other than exactly "inclusive" gets the exclusive label.
    add(fmt::format("{} {}% {}", *tax_name, format_tax_rate(tax_rate_basis_points),
                    tax_calculation_type == "inclusive" ? labels.inclusive : labels.exclusive));
  }
  return out;
}

std::string join_contact_lines(std::initializer_list<std::optional<std::string_view>> values) {
  std::string out;
  for (const auto& value : values) {
    if (!value) continue;
    const std::string_view trimmed = text::trim_white_space(*value);
    if (trimmed.empty()) continue;
    if (!out.empty()) out += '\n';
    out += trimmed;
  }
  return out;
}

std::optional<std::string> format_tax_number_line(std::optional<std::string_view> tax_number,
                                                  const DocumentLabels& labels) {
  if (!present(tax_number)) return std::nullopt;
  return fmt::format("{} {}", labels.tax_number, *tax_number);
}

// The number is returned uncleaned, slashes included; pdf_file_name deals with those.
std::string document_file_stem(std::optional<std::string_view> number, std::string_view draft_prefix,
                               std::string_view id) {
  if (present(number)) return std::string(*number);
  std::string out(draft_prefix);
  out += first_characters(id, kStemIdCharacters);
  return out;
}

std::string pdf_file_name(std::string_view stem) {
  std::string written;
  for (std::size_t pos = 0; pos < stem.size();) {
    const text::Decoded c = text::decode_at(stem, pos);
    const bool kept = c.valid && (c.code_point == U'-' || c.code_point == U'_' ||
                                  u_isalnum(static_cast<UChar32>(c.code_point)));
    if (kept) {
      // A "-" in the stem is copied as it stands, so "A--B" keeps both; only replaced characters
      // merge, as in "A / B" to "A-B".
      written.append(stem.substr(pos, c.length));
    } else if (written.empty() || written.back() != '-') {
      written += '-';
    }
    pos += c.length;
  }
  const std::size_t first = written.find_first_not_of('-');
  // The npos case is handled apart because substr throws for a start beyond the end.
  written = first == std::string::npos ? std::string() : written.substr(first);
  strip_trailing(written, '-');
  std::string out(first_characters(written, kFileNameCharacters));
  out += ".pdf";
  return out;
}

}  // namespace tallowen::printing
