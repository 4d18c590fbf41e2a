#pragma once
// The texts printed on documents and in reports: money, quantities, line
// details, contact blocks, tax-number lines, and the file name of a
// document's PDF. Pure functions of their arguments; none fails and none
// keeps state (thread-safe). Text is UTF-8.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "domain/printing/document_labels.hpp"

namespace tallowen::printing {

// "MYR 1,234.50": the currency code as given, a blank, U+2212 "−" for a
// negative amount, the integer part grouped by "," in threes, and "." with
// the currency's minor-unit digits (from the one exponent table; none for a
// currency without minor units). Independent of the document locale; the
// most negative amount is printed exactly.
std::string format_money(std::int64_t amount_minor, std::string_view currency_code);

// A scaled quantity as plain decimal: the raw scaled value when the scale is
// not positive, the whole quotient when it divides evenly, otherwise the
// quotient with (digits of the scale − 1) decimals, trailing zeros and a
// trailing "." removed ("1.5"). A non-empty unit follows after one blank
// ("1.5 kg"). Negative quantities use the ASCII "-".
std::string format_quantity(std::int64_t quantity_scaled, std::int64_t quantity_scale,
                            std::optional<std::string_view> unit);

// A tax rate in basis points as a percent number without the sign: "6" for
// 600, "6.5" for 650, "6.25" for 625.
std::string format_tax_rate(std::int64_t rate_basis_points);

// The second line of a document row: the sub-description, the unit and
// "<tax name> <rate>% <inclusive|exclusive label>" (each only when present
// and not empty), joined by " · ". Empty when there is nothing to show.
std::string format_line_detail(std::optional<std::string_view> sub_description, std::optional<std::string_view> unit,
                               std::optional<std::string_view> tax_name, std::int64_t tax_rate_basis_points,
                               std::string_view tax_calculation_type, const DocumentLabels& labels);

// The present values, each trimmed of white space, the empty ones dropped,
// joined by line feeds.
std::string join_contact_lines(std::initializer_list<std::optional<std::string_view>> values);

// "Tax no. <number>" (label of the locale) for a non-empty number, taken as
// stored; absent otherwise.
std::optional<std::string> format_tax_number_line(std::optional<std::string_view> tax_number,
                                                  const DocumentLabels& labels);

// The stem of a document's file name: the number when there is one (a
// present, non-empty text), otherwise `draft_prefix` and the first eight
// characters of the record's id ("invoice-draft-0190a1b2").
std::string document_file_stem(std::optional<std::string_view> number, std::string_view draft_prefix,
                               std::string_view id);

// The PDF file name of a stem: Unicode letters and digits, "-" and "_" kept,
// every run of other characters one "-", no "-" at either end, at most 96
// characters, then ".pdf". "INV/2024/0007" gives "INV-2024-0007.pdf".
std::string pdf_file_name(std::string_view stem);

}  // namespace tallowen::printing
