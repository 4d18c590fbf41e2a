#pragma once
// The spreadsheet-formula guards of every CSV file the program writes (the
// customer and item export, the report export): a cell that a spreadsheet
// program would run as a formula is written with an apostrophe in front, so
// that it is read as text. Pure functions, safe on any thread; none fails.

#include <optional>
#include <string>
#include <string_view>

namespace tallowen::csv {

// The text with "'" in front when its first character is "=", "+", "-",
// "@", TAB or CR; otherwise the text unchanged (the empty text included).
std::string guard_csv_cell(std::string_view text);

// As guard_csv_cell, but the character tested is the first one that is not
// Unicode White_Space; the apostrophe goes in front of the whole text,
// leading white space included. A text that is empty or only white space is
// unchanged (so TAB and CR never trigger it by themselves). Text is UTF-8; a
// byte that is not well-formed UTF-8 counts as a character that is not white
// space.
std::string guard_report_csv_cell(std::string_view text);

// The empty text (unguarded) when absent; otherwise guard_csv_cell.
std::string guard_optional_csv_cell(const std::optional<std::string>& text);

// The guard of files the program reads back (the customer and item
// transfer): as guard_csv_cell, and also an apostrophe in front of a text
// whose leading apostrophes are followed by one of those characters (a
// user's own "'=x" is written "''=x"), so that unguard_csv_cell gives every
// text back exactly. Absent: the empty text.
std::string guard_round_trip_csv_cell(std::string_view text);
std::string guard_optional_round_trip_csv_cell(const std::optional<std::string>& text);

// A cell read back: a cell made of one or more apostrophes followed by "=",
// "+", "-", "@", TAB or CR loses its first apostrophe; any other cell is
// unchanged.
std::string unguard_csv_cell(std::string_view cell);

}  // namespace tallowen::csv
