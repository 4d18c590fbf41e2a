/*
 * Checks how CSV cells are marked with an apostrophe so that a spreadsheet takes them as text and
 * not as formulas, and how the mark comes off again. One table sends each input through the plain,
 * report and optional guards side by side, which shows where they differ. The round-trip guard is
 * tested together with its inverse, on the same rows.
 */
#include "domain/csv/cell_guards.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tallowen::csv {
namespace {

// The plain guard judges by the first byte, so a leading tab or carriage return is marked too. The
// report guard looks past white space for a sign: " @word" becomes "' @word", while "\tTotal" has
// no sign and stays as it is.
TEST(CellGuards, GuardEachFormulaStartTheirOwnWay) {
  struct Case {
    std::string in, plain, report;
  } cases[] = {
      {"=SUM(A1)", "'=SUM(A1)", "'=SUM(A1)"},
      {"+60123456789", "'+60123456789", "'+60123456789"},
      {"-5 units", "'-5 units", "'-5 units"},
      {"@cmd", "'@cmd", "'@cmd"},
      {"\tTotal", "'\tTotal", "\tTotal"},
      {"\rTotal", "'\rTotal", "\rTotal"},
      {" @word", " @word", "' @word"},
      {"\xE3\x80\x80=1", "\xE3\x80\x80=1", "'\xE3\x80\x80=1"},  // U+3000 before the sign
      {"\xC2\xA0-2", "\xC2\xA0-2", "'\xC2\xA0-2"},              // U+00A0
      {"a=b", "a=b", "a=b"},
      {"MYR -1.00", "MYR -1.00", "MYR -1.00"},
      {"", "", ""},
      {"   ", "   ", "   "},
      {"\t\r", "'\t\r", "\t\r"},
      {"\xFF=", "\xFF=", "\xFF="},  // a malformed byte is not white space
      {"'quoted", "'quoted", "'quoted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(guard_csv_cell(c.in), c.plain);
    EXPECT_EQ(guard_report_csv_cell(c.in), c.report);
    EXPECT_EQ(guard_optional_csv_cell(c.in), c.plain);
  }
}

TEST(CellGuards, AnAbsentValueIsAnEmptyCell) {
  EXPECT_EQ(guard_optional_csv_cell(std::nullopt), "");
  EXPECT_EQ(guard_optional_csv_cell(std::string("+60 12-345 6789")), "'+60 12-345 6789");
  EXPECT_EQ(guard_optional_round_trip_csv_cell(std::nullopt), "");
}

// The transfer's guard also marks a user's own apostrophes before a formula
// start, so that reading the cell back gives every text exactly.
TEST(CellGuards, RoundTripGuardIsUndoneExactly) {
  struct Case {
    std::string in, cell;
  } cases[] = {
      {"=SUM(A1)", "'=SUM(A1)"},
      {"'=SUM(A1)", "''=SUM(A1)"},
      {"''+1", "'''+1"},
      {"'-", "''-"},
      {"'@home", "''@home"},
      {"'\tx", "''\tx"},
      {"'quoted", "'quoted"},
      {"'", "'"},
      {"''", "''"},
      {"a'=b", "a'=b"},
      {"", ""},
  };
  // An apostrophe is added when the text, after any apostrophes of its own, reaches a formula
  // start. "''+1" becomes "'''+1" and loses one again on reading; "'quoted" is left alone in both
  // directions, or the user's apostrophe would be lost.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(guard_round_trip_csv_cell(c.in), c.cell);
    EXPECT_EQ(guard_optional_round_trip_csv_cell(c.in), c.cell);
    EXPECT_EQ(unguard_csv_cell(c.cell), c.in);
  }
}

}  // namespace
}  // namespace tallowen::csv
