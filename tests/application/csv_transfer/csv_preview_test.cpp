// csv_preview: the whole-file rules, the checks of customer and item rows
// with their messages, and the summary the page shows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "application/csv_transfer/csv_transfer_test_support.hpp"
#include "application/customers/customers.hpp"

namespace tallowen::testing::csv_transfer {
namespace {

// A customer file of the full header and one row, with the cells given by
// column name (the others blank).
std::string customer_file(const std::vector<std::pair<std::string, std::string>>& cells) {
  // The order must match customer_header, because the row below is written by position. A cell
  // named anything outside this list finds no column and is dropped without a failure.
  static const std::vector<std::string> columns = {
      "customer_type", "first_name",         "last_name",     "display_name", "email",         "phone",
      "address",       "postal_code",        "country_name",  "country_code", "company",       "job_title",
      "birthday",      "preferred_language", "language_code", "tax_number",   "currency_code", "lead_source",
      "consent_status", "payment_terms_days", "notes"};
  std::string row;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) row += ",";
    // Values go inside quotes unchanged, so commas and line breaks stay within one cell, while a
    // double quote in a value would have to arrive already doubled. With only first_name "Ann"
    // given, the row is one comma, the quoted name, then nineteen more commas.
    for (const auto& [name, value] : cells)
      if (name == columns[i]) row += "\"" + value + "\"";
  }
  return customer_header + "\n" + row + "\n";
}

// Looks at the first returned row alone, so it suits files with a single data row. at() throws
// when a key is missing or rows is empty, which fails the test instead of passing as a row without
// errors.
std::vector<std::string> errors_of(const Reply& r) {
  return must_succeed(r).at("rows").at(0).at("errors").get<std::vector<std::string>>();
}

using CsvPreviewTest = CsvTransferTest;

TEST_F(CsvPreviewTest, WholeFileRulesComeInTheirOrder) {
  // Each name is followed by an empty line, so the file has about twice as many lines as data
  // rows. The count of names is just one past the limit of 5000.
  std::string rows5001 = "first_name\n";
  for (int i = 0; i < 5001; ++i) rows5001 += "n" + std::to_string(i) + "\n\n";
  // The size cases use 2,000,001 bytes, one past the limit. Joining that size with the unknown
  // entity "people" shows that the size message wins when both faults are present. In the last
  // case the cells hold nothing but spaces, and such rows do not count as data.
  struct Case {
    std::string name, entity, text, outcome;
  } cases[] = {
      {"over 2 MB", "customers", std::string(2'000'001, 'a'), "csv: CSV files must be 2 MB or smaller."},
      {"over 2 MB before the entity", "people", std::string(2'000'001, 'a'), "csv: CSV files must be 2 MB or smaller."},
      {"empty", "customers", "", "csv: The CSV header could not be read."},
      {"only marks", "customers", bom + bom, "csv: The CSV header could not be read."},
      {"unbalanced header", "customers", "\"first_name,last_name\n", "csv: The CSV header could not be read."},
      {"entity", "people", "first_name\nAnn\n", "entity: Choose customers or items."},
      {"entity in capitals", "Customers", "first_name\nAnn\n", "entity: Choose customers or items."},
      {"missing item columns", "items", "item_type,name,tax\n", "csv: Missing columns: sku, description, unit, "
                                                                "category, selling_price_minor, cost_minor, "
                                                                "currency_code."},
      {"short row", "customers", "first_name,last_name\nAnn\n", "csv: A CSV row has invalid quoting or column counts."},
      {"long row", "customers", "first_name\nAnn,Lee\n", "csv: A CSV row has invalid quoting or column counts."},
      {"unbalanced row", "customers", "first_name\n\"Ann\n", "csv: A CSV row has invalid quoting or column counts."},
      {"5001 rows", "customers", rows5001, "csv: CSV imports are limited to 5000 rows."},
      {"header alone", "customers", "first_name,last_name\n", "csv: The CSV contains no data rows."},
      {"blank rows only", "customers", "first_name,last_name\n , \n,\n", "csv: The CSV contains no data rows."},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the trace tells which case failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome_of(preview(c.entity, c.text)), c.outcome);
  }
  // An empty csvText is itself refused as an unreadable header, so "not_found" here shows that the
  // company is settled before the text. It comes back as a bare code because the answer names no
  // field.
  EXPECT_EQ(outcome_of(h.call("csv_preview", {{"input", {{"companyId", "nope"}, {"entity", "items"}, {"csvText", ""}}}})),
            "not_found");
  // A single space counts as a missing company id, and this too is reported ahead of the empty
  // text.
  EXPECT_EQ(outcome_of(h.call("csv_preview", {{"input", {{"companyId", " "}, {"entity", "items"}, {"csvText", ""}}}})),
            "companyId: This field is required.");
}

// A file exactly at a limit is accepted: 2,000,000 bytes in the first half, 5000 data rows in the
// second. The first values past both limits are refused in WholeFileRulesComeInTheirOrder.
TEST_F(CsvPreviewTest, LimitsCountBytesAndNonBlankRows) {
  // exactly 2,000,000 bytes, byte-order mark included
  std::string text = bom + "first_name,notes\nAnn,";
  // The 1 held back leaves room for the closing line feed. The mark takes 3 bytes and the text
  // after it 21, so the filler is 2,000,000 - 24 - 1 = 1,999,975 characters.
  text += std::string(2'000'000 - text.size() - 1, 'x') + "\n";
  ASSERT_EQ(text.size(), 2'000'000u);
  auto r = preview("customers", text);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["rowCount"], 1);

  std::string rows = "first_name\n";
  // The line with one space after each name must not count as a row. If it did, the file would
  // hold 10,000 rows and be refused.
  for (int i = 0; i < 5000; ++i) rows += "n" + std::to_string(i) + "\n \n";
  r = preview("customers", rows);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["rowCount"], 5000);
  // rowCount covers the whole file, but the answer carries just the first 50 rows.
  EXPECT_EQ(r.json["rows"].size(), 50u);
  // The header is row 1, so the first data row is 2 and the fiftieth is 51. Blank lines take no
  // number: counted by lines, the fiftieth name would stand at 100.
  EXPECT_EQ(r.json["rows"][49]["rowNumber"], 51);
}

TEST_F(CsvPreviewTest, MarksDelimitersAndHeadersAreReadAsOneLayout) {
  // Header names come back trimmed and in lower case, values trimmed with their case kept. A
  // header with both a comma and a tab is split at the commas, and the tab stays in the cell. A
  // lone carriage return ends a row, and the last row needs no line end. The apostrophe before a
  // plus sign is taken off, so '+60123456789 reads as +60123456789.
  struct Case {
    std::string name, text;
    std::vector<std::string> headers, values;
  } cases[] = {
      {"two marks, CRLF", bom + bom + "First_Name,LAST_NAME\r\nAnn,Lee\r\n", {"first_name", "last_name"}, {"Ann", "Lee"}},
      {"tabs, CR", "first_name\tlast_name\rAnn\tLee", {"first_name", "last_name"}, {"Ann", "Lee"}},
      {"quoted comma makes it CSV", "\"a,b\"\tx,first_name\n1\t2,Ann\n", {"a,b\tx", "first_name"}, {"1\t2", "Ann"}},
      {"semicolons are one column", "first_name;last_name\nAnn;Lee\n", {"first_name;last_name"}, {"Ann;Lee"}},
      {"spaced capitals match", " EMAIL ,e-mail,first_name\n a@b.co , x , Ann \n", {"email", "e-mail", "first_name"},
       {"a@b.co", "x", "Ann"}},
      {"guard apostrophes dropped", "first_name,phone\nAnn,'+60123456789\n", {"first_name", "phone"},
       {"Ann", "+60123456789"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = preview("customers", c.text);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["headers"].get<std::vector<std::string>>(), c.headers);
    // Values are returned for refused rows as well. The semicolon row has no usable name, yet its
    // single cell can still be compared here.
    EXPECT_EQ(r.json["rows"][0]["values"].get<std::vector<std::string>>(), c.values);
  }
  // the semicolon file: every row an incomplete contact
  auto r = preview("customers", "first_name;last_name\nAnn;Lee\nBo;Tan\n");
  // The whole header is one unknown column called "first_name;last_name", so neither row has a
  // name in a column the import knows.
  EXPECT_EQ(r.json["recoverableCount"], 2);
}

TEST_F(CsvPreviewTest, CustomerRowsCollectEveryMessageInOrder) {
  // One past the limit of 80 for a single name. Used for both names, it also makes a joined
  // display name of 81 + 1 + 81 = 163 characters, hence the second message in that case.
  const std::string too_long(81, 'n');
  // Two names of 80 pass on their own, but joined with a space they make 161, past the display
  // limit of 160. Payment terms are a whole number with an optional sign, so -0 passes and 1e3 is
  // refused although 1000 is in range. A three-letter country code brings both the pairing message
  // and the length message. A nameless row with a bad email gets the email message alone, without
  // the prompt for a name.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> cells;
    std::vector<std::string> errors;
  } cases[] = {
      {"valid", {{"first_name", "Ann"}, {"customer_type", "COMPANY"}, {"phone", "+60 12-345 6789"}}, {}},
      {"kind", {{"first_name", "Ann"}, {"customer_type", "person"}}, {"customer_type must be company or individual"}},
      {"names once", {{"first_name", too_long}, {"last_name", too_long}},
       {"first_name and last_name must be 80 characters or fewer", "display_name must be 160 characters or fewer"}},
      {"joined name too long", {{"first_name", std::string(80, 'a')}, {"last_name", std::string(80, 'b')}},
       {"display_name must be 160 characters or fewer"}},
      {"terms -0", {{"first_name", "Ann"}, {"payment_terms_days", "-0"}}, {}},
      {"terms +3650", {{"first_name", "Ann"}, {"payment_terms_days", "+3650"}}, {}},
      {"terms 3651", {{"first_name", "Ann"}, {"payment_terms_days", "3651"}}, {"payment_terms_days must be between 0 and 3650"}},
      {"terms -1", {{"first_name", "Ann"}, {"payment_terms_days", "-1"}}, {"payment_terms_days must be between 0 and 3650"}},
      {"terms words", {{"first_name", "Ann"}, {"payment_terms_days", "30 days"}}, {"payment_terms_days must be between 0 and 3650"}},
      {"terms exponent", {{"first_name", "Ann"}, {"payment_terms_days", "1e3"}}, {"payment_terms_days must be between 0 and 3650"}},
      {"currency", {{"first_name", "Ann"}, {"currency_code", "MYRR"}}, {"Use 3 characters or fewer."}},
      {"currency short", {{"first_name", "Ann"}, {"currency_code", "RM"}}, {"Use a three-letter ISO currency code."}},
      {"currency letters", {{"first_name", "Ann"}, {"currency_code", "M1R"}}, {"Use a three-letter ISO currency code."}},
      {"email", {{"first_name", "Ann"}, {"email", "ann.example.com"}}, {"email must be valid"}},
      {"phone 6 digits", {{"first_name", "Ann"}, {"phone", "+601234"}}, {"phone must use an international number such as +60123456789"}},
      {"phone local", {{"first_name", "Ann"}, {"phone", "0123456789"}}, {"phone must use an international number such as +60123456789"}},
      {"phone 15 digits", {{"first_name", "Ann"}, {"phone", "+123456789012345"}}, {}},
      {"country code alone", {{"first_name", "Ann"}, {"country_code", "my"}}, {"country_name and country_code must be provided together"}},
      {"three-letter country", {{"first_name", "Ann"}, {"country_name", "Malaysia"}, {"country_code", "MYS"}},
       {"country_name and country_code must be provided together", "Use 2 characters or fewer."}},
      {"language code alone", {{"first_name", "Ann"}, {"language_code", "ms"}},
       {"preferred_language and language_code must be provided together"}},
      {"birthday", {{"first_name", "Ann"}, {"birthday", "1990-02-30"}}, {"birthday must be a valid date that is not in the future"}},
      {"consent", {{"first_name", "Ann"}, {"consent_status", "OPT_IN"}}, {}},
      {"consent other", {{"first_name", "Ann"}, {"consent_status", "yes"}}, {"consent_status must be unknown, opt_in, or opt_out"}},
      {"limits in column order", {{"first_name", "Ann"}, {"postal_code", std::string(31, '1')}, {"job_title", std::string(121, 'j')}},
       {"Use 30 characters or fewer.", "Use 120 characters or fewer."}},
      {"invalid and nameless", {{"email", "x"}}, {"email must be valid"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The full list is compared, so an extra message, a missing one or a changed order fails the
    // case.
    EXPECT_EQ(errors_of(preview("customers", customer_file(c.cells))), c.errors);
  }
}

// A row the layout accepts must still be a customer the contact editor can
// save again: the editor's rules refuse it, naming the column.
TEST_F(CsvPreviewTest, CustomerRowsPassTheEditorsRules) {
  // The name columns put their field in front of this sentence, while the company case expects it
  // by itself.
  const std::string control = "Remove control characters from this field.";
  // Several values here satisfy the simpler row checks first: "ann@example" has an at sign but no
  // dot in its domain, and "+0123456789" has a plus and enough digits but starts with zero. The
  // NUL case gives its length, 4, because a plain literal would end at the NUL. Line feeds and
  // tabs are allowed in notes.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> cells;
    std::vector<std::string> errors;
  } cases[] = {
      {"escape in a first name", {{"first_name", "Ann\x1b[31m"}}, {"first_name: " + control}},
      {"NUL in a last name", {{"first_name", "Ann"}, {"last_name", std::string("Le\0e", 4)}}, {"last_name: " + control}},
      {"bell in a display name", {{"first_name", "Ann"}, {"display_name", "Shop\a"}}, {"display_name: " + control}},
      {"escape in an incomplete contact", {{"display_name", "Shop\x1b"}}, {"display_name: " + control}},
      {"escape in a company", {{"first_name", "Ann"}, {"company", "A\x1b"}}, {control}},
      {"e-mail without a domain", {{"first_name", "Ann"}, {"email", "ann@example"}},
       {"email: Enter a valid email address."}},
      {"phone of a zero", {{"first_name", "Ann"}, {"phone", "+0123456789"}},
       {"phone: Use an international phone number such as +60123456789."}},
      {"country code of a digit", {{"first_name", "Ann"}, {"country_name", "Malaysia"}, {"country_code", "M1"}},
       {"country_code: Use a two-letter code."}},
      {"language code of one letter", {{"first_name", "Ann"}, {"preferred_language", "Malay"}, {"language_code", "m"}},
       {"language_code: Use a two-letter code."}},
      {"line breaks in notes", {{"first_name", "Ann"}, {"notes", "one\ntwo\tthree"}}, {}},
      {"names outside ASCII", {{"first_name", "\xE9\x99\x88"}, {"display_name", "\xE9\x99\x88\xE6\xB0\x8F"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = preview("customers", customer_file(c.cells));
    EXPECT_EQ(errors_of(r), c.errors);
    // A refused value cannot be rescued by importing the contact as incomplete. That holds even
    // for the row with just a display name, which would be recoverable without its escape
    // character.
    if (!c.errors.empty()) {
      EXPECT_EQ(r.json["rows"][0]["recoverable"], false);
    }
  }
  // Refused rows are not imported; the others are.
  auto r = import("customers", "first_name,email\nAnn\x1b,\nBo,bo@x.co\nCy,cy@x\n", true);
  ASSERT_TRUE(r.ok()) << r.text;
  // The import call turns skipping on, so the control character after Ann and the address cy@x
  // cost only their own rows and Bo still goes in.
  EXPECT_EQ(r.json["importedCount"], 1);
  EXPECT_EQ(r.json["skippedCount"], 2);
  // group_concat would list a second customer after a comma, so a bare "Bo" also proves that
  // neither refused row was stored.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(first_name) FROM customers"), "Bo");
}

TEST_F(CsvPreviewTest, BirthdaysUpToToday) {
  // Both test dates come from the application's own local date, so the limit is tested whatever
  // day the test runs.
  const auto today = tallowen::customers::local_today();
  const auto text = [](std::chrono::year_month_day d) {
    // Ten characters and the terminator fit in 16. The casts are needed because the chrono year,
    // month and day types cannot be passed to %d and %u.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return std::string(buf);
  };
  // year_month_day has no arithmetic in days. Going through sys_days carries over month and year
  // ends, so 31 December becomes 1 January of the next year.
  const auto tomorrow = std::chrono::year_month_day(std::chrono::sys_days(today) + std::chrono::days(1));
  EXPECT_TRUE(errors_of(preview("customers", customer_file({{"first_name", "A"}, {"birthday", text(today)}}))).empty());
  EXPECT_EQ(errors_of(preview("customers", customer_file({{"first_name", "A"}, {"birthday", text(tomorrow)}}))),
            std::vector<std::string>{"birthday must be a valid date that is not in the future"});
}

TEST_F(CsvPreviewTest, ContactVariableColumnsFollowTheirDefinitions) {
  variable("tier", "single_select", {"Gold", "Silver"});
  variable("tags", "multi_select", {"A", "B"});
  variable("vip", "boolean");
  variable("score", "number");
  variable("since", "date");
  const std::string old_id = variable("old");
  // Once archived, a definition counts as unknown. The column custom.old is therefore an error
  // even over a blank cell, whereas a blank cell under the active custom.vip is fine.
  sql_run(h, "UPDATE contact_variable_definitions SET is_archived = TRUE WHERE id = ?", old_id);
  // The loop puts each cell in quotes, so JSON quotes are doubled here: [""A"",""B""] is read as
  // ["A","B"]. Options and booleans must match in case. 1e999 is written like a number but lies
  // beyond the range of a double. At 4001 characters the length message stands in place of the one
  // about listed options.
  struct Case {
    std::string header, cell;
    std::vector<std::string> errors;
  } cases[] = {
      {"custom.tier", "Gold", {}},
      {"custom.tier", "gold", {"Variable tier must use a listed option"}},
      {"custom.tags", "[\"\"A\"\",\"\"B\"\"]", {}},
      {"custom.tags", "[\"\"A\"\",\"\"C\"\"]", {"Variable tags contains an unlisted option"}},
      {"custom.tags", "A", {"Variable tags must be a JSON array of listed options"}},
      {"custom.vip", "true", {}},
      {"custom.vip", "TRUE", {"Variable vip must be true or false"}},
      {"custom.score", "-1.5e3", {}},
      {"custom.score", "1e999", {"Variable score must be a valid number"}},
      {"custom.score", "nan", {"Variable score must be a valid number"}},
      {"custom.since", "2024-02-30", {"Variable since must be a valid YYYY-MM-DD date"}},
      {"custom.since", "2024-02-29", {}},
      {"custom.vip", "", {}},
      {"custom.old", "", {"Unknown Variable: old"}},
      {"custom.missing", "x", {"Unknown Variable: missing"}},
      {"custom.tier", std::string(4001, 'x'), {"Variable tier must be 4000 characters or fewer"}},
  };
  for (const auto& c : cases) {
    // The cut keeps the 4001-character cell out of the failure output.
    SCOPED_TRACE(c.header + " " + c.cell.substr(0, 20));
    EXPECT_EQ(errors_of(preview("customers", "first_name," + c.header + "\nAnn,\"" + c.cell + "\"\n")), c.errors);
  }
}

TEST_F(CsvPreviewTest, SummaryCountsRecoverableRowsAsInvalid) {
  // The third data row has text only under the unknown column "ignored". That is enough to keep it
  // from being a blank row, so it is counted and judged as a contact without a name.
  auto r = preview("customers",
                   "first_name,last_name,display_name,email,ignored\n"
                   "Ann,Lee,Ann Lee,,\n"
                   ",,Shop Owner,,\n"
                   ",,,,something\n"
                   ",,,bad,\n");
  ASSERT_TRUE(r.ok()) << r.text;
  // Comparing the whole key list means a field added to the answer fails here as well as one
  // removed.
  EXPECT_EQ(companies::keys_of(r.json), (std::vector<std::string>{"entity", "headers", "rowCount", "validCount",
                                                                  "invalidCount", "recoverableCount", "rows"}));
  EXPECT_EQ(companies::keys_of(r.json["rows"][0]),
            (std::vector<std::string>{"rowNumber", "values", "errors", "recoverable"}));
  EXPECT_EQ(r.json["rowCount"], 4);
  EXPECT_EQ(r.json["validCount"], 1);
  // Recoverable rows are a part of the invalid ones, not a third group: 1 valid and 3 invalid make
  // the 4 rows, and 2 of those 3 are recoverable.
  EXPECT_EQ(r.json["invalidCount"], 3);
  EXPECT_EQ(r.json["recoverableCount"], 2);
  const std::string recover = "Enter a first name or last name, or continue to import this contact as incomplete.";
  EXPECT_EQ(r.json["rows"][1]["errors"], Json::array({recover}));
  EXPECT_EQ(r.json["rows"][1]["recoverable"], true);
  EXPECT_EQ(r.json["rows"][2]["recoverable"], true);
  EXPECT_EQ(r.json["rows"][3]["errors"], Json::array({"email must be valid"}));
  // This row lacks a name too, but its bad email rules out importing it as incomplete.
  EXPECT_EQ(r.json["rows"][3]["recoverable"], false);
  // Preview stores nothing, not even the valid row.
  EXPECT_EQ(count_rows(h, "customers"), 0);
}

TEST_F(CsvPreviewTest, ItemRowsCheckTypesSkusAmountsAndNames) {
  // The cases below write this unit as "kotak" and the next one with a small accented letter, so
  // unit names must match without regard to case, also outside ASCII.
  const std::string box = unit("Kotak");
  const std::string eacute = unit("\xC3\x89tui");  // a capital outside ASCII
  // The tax exists but is inactive, and the case that names it expects "was not found".
  sql_run(h,
          "INSERT INTO taxes (id, company_id, name, rate_basis_points, calculation_type, is_active, created_at, "
          "updated_at) VALUES ('t-off', ?, 'Old SST', 600, 'exclusive', FALSE, 'x', 'x')",
          company);
  // The item is already deleted but still holds its SKU: the row with "del 1" is refused because
  // of DEL-1.
  sql_run(h,
          "INSERT INTO items (id, company_id, item_type, sku, name, currency_code, created_at, updated_at, deleted_at) "
          "VALUES ('gone', ?, 'product', 'DEL-1', 'Gone', 'MYR', 'x', 'x', 'x')",
          company);
  // Cells follow item_header. An empty selling price and a cost of 1.5 each give the amount
  // message, so it appears twice, while an empty cost is accepted. Unit, category and tax are
  // looked up independently, and one row can report all three as not found.
  struct Case {
    std::string row;
    std::vector<std::string> errors;
  } cases[] = {
      {"product,,Apple,,kotak,,100,,myr,", {}},
      {"service,,Fix,,\xC3\xA9tui,,+0,,MYR,", {}},
      {"Product,,Apple,,,,100,,MYR,", {"item_type must be product or service"}},
      {",,Apple,,,,100,,MYR,", {"This field is required."}},
      {"product,,,,,,100,,MYR,", {"This field is required."}},
      {"product,,Apple,,,,-1,,MYR,", {"Use a non-negative whole minor-unit amount."}},
      {"product,,Apple,,,,,1.5,MYR,", {"Use a non-negative whole minor-unit amount.",
                                         "Use a non-negative whole minor-unit amount."}},
      {"product,,Apple,,,,1,,,", {"This field is required."}},
      {"product,,Apple,,Box,Fruit,1,,MYR,Old SST",
       {"Unit 'Box' was not found", "Category 'Fruit' was not found", "Tax 'Old SST' was not found"}},
      {"product,del 1,Apple,,,,1,,MYR,", {"SKU del 1 already exists"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(errors_of(preview("items", item_header + "\n" + c.row + "\n")), c.errors);
  }
  // SKU keys repeat within one file
  auto r = preview("items", item_header + "\nproduct,ab-1,A,,,,1,,MYR,\nproduct,AB 1,B,,,,1,,MYR,\n"
                                          "product,--,C,,,,1,,MYR,\nproduct, - ,D,,,,1,,MYR,\n");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["rows"][0]["errors"], Json::array());
  // Case is ignored and a space counts like a hyphen, so "AB 1" repeats "ab-1" from the row above.
  // The first holder of a key stays valid and the later one is refused.
  EXPECT_EQ(r.json["rows"][1]["errors"], Json::array({"SKU AB 1 already exists"}));
  EXPECT_EQ(r.json["rows"][2]["errors"], Json::array());
  // "--" and "-" share a key as well. The message quotes the cell after trimming, without the
  // spaces around the hyphen.
  EXPECT_EQ(r.json["rows"][3]["errors"], Json::array({"SKU - already exists"}));
  (void)box;
  (void)eacute;
}

}  // namespace
}  // namespace tallowen::testing::csv_transfer
