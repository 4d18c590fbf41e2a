// csv_export and the round trip: what the export writes, and an exported
// file read back by the import changing nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/csv_transfer/csv_transfer.hpp"
#include "application/csv_transfer/csv_transfer_test_support.hpp"
#include "application/customers/customer_test_support.hpp"

namespace tallowen::testing::csv_transfer {
namespace {

using CsvExportTest = CsvTransferTest;

// The lines of an exported text after its byte-order mark.
std::vector<std::string> lines_of(const std::string& content) {
  // A missing mark is reported but does not stop the split, which still cuts off as many bytes as
  // the mark has.
  EXPECT_TRUE(content.starts_with(bom));
  std::vector<std::string> lines;
  std::size_t start = bom.size();
  // Rows are split at line feeds with no regard to quotes, so a quoted cell that holds a line
  // break would count as two lines. The tests that use this helper export no such cell.
  while (start < content.size()) {
    const std::size_t end = content.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "every row ends with a line feed";
    // The check above does not end the function. Without this break, end + 1 would wrap round to 0
    // and the loop would start again from the top for ever.
    if (end == std::string::npos) break;
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The first case is wrong in all three fields and each later case mends the one just refused. The
// answers therefore fix the order of the checks: company, then format, then entity. "CSV" in
// capitals is refused, so the format is matched by exact letter case.
TEST_F(CsvExportTest, RefusalsInTheirOrder) {
  struct Case {
    Json input;
    std::string outcome;
  } cases[] = {
      {{{"companyId", ""}, {"entity", "people"}, {"format", "CSV"}}, "companyId: This field is required."},
      {{{"companyId", "c"}, {"entity", "people"}, {"format", "CSV"}}, "format: Choose CSV or TXT."},
      {{{"companyId", "c"}, {"entity", "people"}, {"format", "txt"}}, "entity: Choose customers or items."},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome_of(h.call("csv_export", {{"input", c.input}})), c.outcome);
  // an unknown company gives the header alone; the format defaults to csv
  auto r = h.call("csv_export", {{"input", Json::array({"nobody", "items"})}});
  ASSERT_TRUE(r.ok()) << r.text;
  // The keys are compared as a vector, so their order matters as well as their names.
  EXPECT_EQ(companies::keys_of(r.json), (std::vector<std::string>{"fileName", "content", "rowCount"}));
  EXPECT_EQ(r.json["fileName"], "tallowen-items.csv");
  // An export without rows is still a whole file: mark, header and line feed. The header is not
  // part of rowCount.
  EXPECT_EQ(r.json["content"], bom + item_header + "\n");
  EXPECT_EQ(r.json["rowCount"], 0);
}

// Every entity the contract names is exported under its own file name;
// any other text, its letter case included, is refused.
TEST_F(CsvExportTest, AnswersEveryListedEntity) {
  // The loop runs over the enum's own table of texts, so an entity added there is tested here
  // without a new case. The format is left out, hence the fixed ".csv" ending.
  for (const auto& [text, entity] : fields::EnumTexts<tallowen::csv_transfer::CsvEntity>::values) {
    auto r = h.call("csv_export", {{"input", {{"companyId", company}, {"entity", text}}}});
    ASSERT_TRUE(r.ok()) << text << r.text;
    EXPECT_EQ(r.json["fileName"], "tallowen-" + std::string(text) + ".csv");
  }
  // An empty entity gets the same answer as an unknown one, not the "required" answer that an
  // empty company gets. The leading space in " items" shows that the text is not trimmed.
  for (const char* unknown : {"", "Customers", "contacts", " items"})
    EXPECT_EQ(outcome_of(h.call("csv_export", {{"input", {{"companyId", company}, {"entity", unknown}}}})),
              "entity: Choose customers or items.")
        << unknown;
}

// Variables are created out of alphabetical order, and one is archived and one added after the
// import, to show which columns the export picks and how it sorts them. The two customers cover
// defaults, guarded cells and quoted cells.
TEST_F(CsvExportTest, CustomersWithGuardsQuotesAndVariableColumns) {
  variable("zeta");
  variable("alpha", "multi_select", {"A", "B"});
  const std::string archived = variable("gone");
  ASSERT_TRUE(import("customers",
                     "first_name,last_name,phone,notes,company,consent_status,custom.alpha,custom.gone\n"
                     "Bo,Tan,+60 12-345 6789,-owes 5,\"Tan, Sons\",opt_in,\"[\"\"A\"\"]\",old\n"
                     "ann,Lee,,,,,,\n")
                  .ok());
  // Archiving waits until the import has given Bo the value "old" for this variable. The export
  // must leave the column out even though a customer was given a value for it.
  sql_run(h, "UPDATE contact_variable_definitions SET is_archived = TRUE WHERE id = ?", archived);
  variable("later");

  auto lines = lines_of(exported("customers"));
  ASSERT_EQ(lines.size(), 3u);
  // The variable columns follow the fixed ones in alphabetical order, not in order of creation
  // (zeta, alpha, later). "later" has a column although no customer has a value for it.
  EXPECT_EQ(lines[0], customer_header + ",custom.alpha,custom.later,custom.zeta");
  // ann comes before Bo, although the file gave Bo first and plain byte order would put the
  // capital B ahead. Currency, consent and payment terms show the defaults MYR, unknown and 30,
  // since the file gave ann none of them.
  EXPECT_EQ(lines[1], "individual,ann,Lee,ann Lee,,,,,,,,,,,,,MYR,,unknown,30,,,,");
  // The phone has lost its space and hyphen. It and the note begin with + and -, which a
  // spreadsheet could read as a formula, so each gets an apostrophe in front. The comma puts the
  // company in quotes, and the multi-select value is a JSON array whose own quotes are doubled.
  // The last two empty cells are custom.later and custom.zeta.
  EXPECT_EQ(lines[2],
            "individual,Bo,Tan,Bo Tan,,'+60123456789,,,,,\"Tan, Sons\",,,,,,MYR,,opt_in,30,'-owes 5,"
            "\"[\"\"A\"\"]\",,");

  auto r = export_file("customers", "txt");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.json["fileName"], "tallowen-customers.txt");
  EXPECT_EQ(r.json["rowCount"], 2);
  lines = lines_of(r.json["content"].get<std::string>());
  // The txt format separates cells by tabs, so a comma is ordinary text there and the company
  // needs no quotes.
  EXPECT_NE(lines[2].find("\tTan, Sons\t"), std::string::npos) << lines[2];
}

TEST_F(CsvExportTest, ItemsOrderedByNameWithoutVariants) {
  const std::string kotak = unit("Kotak");
  ASSERT_TRUE(import("items", item_header + "\n"
                                            "product,B-1,Banana,\"say \"\"hi\"\"\",Kotak,,100,,MYR,\n"
                                            "service,,apple,,,,5,7,MYR,\n"
                                            "product,V-1,Variant,,,,1,,MYR,\n")
                  .ok());
  const std::string variant = sql_value<std::string>(h, "SELECT id FROM items WHERE sku = 'V-1'");
  const std::string banana = sql_value<std::string>(h, "SELECT id FROM items WHERE sku = 'B-1'");
  // This link alone makes V-1 a variant of Banana. Its row stays in items, so the export has to
  // look at product_variants to leave it out.
  sql_run(h, "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) VALUES (?, ?, ?, 'V1', '{}')",
          company, banana, variant);
  // The unit is only marked as deleted. Banana's row must still name Kotak, or a later import
  // would lose the unit.
  sql_run(h, "UPDATE units SET deleted_at = 'x' WHERE id = ?", kotak);
  const auto lines = lines_of(exported("items"));
  ASSERT_EQ(lines.size(), 3u);
  // Order by name ignores case: byte order would put Banana before apple.
  EXPECT_EQ(lines[1], "service,,apple,,,,5,7,MYR,");
  EXPECT_EQ(lines[2], "product,B-1,Banana,\"say \"\"hi\"\"\",Kotak,,100,,MYR,");
}

// Customers with addresses, variables and Chinese names, exported and
// imported back into the same company: nothing changes, nothing is refused.
TEST_F(CsvExportTest, ExportedCustomersImportBackUnchanged) {
  variable("tier", "single_select", {"Gold", "Silver"});
  variable("tags", "multi_select", {"A", "B"});
  // Each row has an e-mail or a phone, by which it can be found again. Between them they hold what
  // is easily damaged on the way: a comma and a line break inside quotes, texts that begin with =,
  // - and @, a JSON array, and an address made of a postal code alone.
  ASSERT_TRUE(import("customers",
                     customer_header + ",custom.tier,custom.tags\n"
                     "company,陈,大文,陈氏贸易,chan@example.com,+60 12-345 6789,\"1 Jalan, KL\",50450,Malaysia,MY,"
                     "陈氏,Boss,1980-01-31,Chinese,zh,T-1,SGD,=Referral,opt_in,14,\"-owes\nsomething\",Gold,"
                     "\"[\"\"A\"\",\"\"B\"\"]\"\n"
                     "individual,Siti,,,siti@example.com,,,,,,,,,,,,,,,,@home,,\n"
                     "individual,Ali,Bakar,,,+6019 876 5432,,43000,,,,,,,,,,,,,,Silver,\n")
                  .ok());
  const std::string before = exported("customers");
  const std::int64_t rows_before = count_rows(h, "customers");
  // Only live addresses are counted, so an update that added a second one beside the first would
  // show.
  const std::int64_t addresses_before = count_rows(h, "customer_addresses WHERE deleted_at IS NULL");

  auto r = import("customers", before, false, "skip");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["skippedCount"], 3);
  EXPECT_EQ(r.json["importedCount"], 0);

  // An update counts each matched row as imported, even when the row changes nothing, hence 3 here
  // against 0 under "skip".
  r = import("customers", before, false, "update");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["importedCount"], 3);
  EXPECT_EQ(exported("customers"), before);
  EXPECT_EQ(count_rows(h, "customers"), rows_before);
  EXPECT_EQ(count_rows(h, "customer_addresses WHERE deleted_at IS NULL"), addresses_before);

  // into a company of its own, the same file gives the same export
  const std::string other = create_company(h, companies::company_input("Other", "MYR"));
  for (const auto& [key, type] : {std::pair{"tier", "single_select"}, std::pair{"tags", "multi_select"}}) {
    // Variables belong to a company, so the new one needs the same keys before the file's custom
    // columns mean anything there. Both get all four options, which covers the values of either.
    auto v = h.call("contact_variable_save", {{"input",
                                               {{"companyId", other},
                                                {"label", key},
                                                {"variableKey", key},
                                                {"variableType", type},
                                                {"options", Json::array({"Gold", "Silver", "A", "B"})}}}});
    ASSERT_TRUE(v.ok()) << v.text;
  }
  // The other company has no customers to match, so every row is inserted. Whatever the export
  // left out or altered would show as a difference in the second export.
  r = h.call("csv_import", {{"input", {{"companyId", other}, {"entity", "customers"}, {"csvText", before}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  auto again = h.call("csv_export", {{"input", {{"companyId", other}, {"entity", "customers"}}}});
  EXPECT_EQ(again.json["content"], before);
}

// Contacts without e-mail or phone (complete, incomplete, with an address, a
// variable value and a note of the user's own that begins with an
// apostrophe) exported and imported back: each row is the customer it came
// from, so "skip" and "update" add nobody and change nothing; a row that
// differs is a new customer; "duplicate" inserts every row again.
TEST_F(CsvExportTest, ContactsWithoutEmailOrPhoneAreFoundAgain) {
  variable("tier");
  auto ann = customers::create_customer(h, {{"companyId", company},
                                             {"customerType", "individual"},
                                             {"firstName", "Ann"},
                                             {"lastName", "Lee"},
                                             {"displayName", ""},
                                             {"displayNameCustom", false},
                                             {"address", "1 Jalan Besar"},
                                             {"postalCode", "50450"},
                                             {"countryName", "Malaysia"},
                                             {"countryCode", "MY"},
                                             {"currencyCode", "MYR"},
                                             {"consentStatus", "unknown"},
                                             {"paymentTermsDays", 30},
                                             {"notes", "'=keep as typed"},
                                             {"customFields", {{"tier", "Gold"}}}});
  ASSERT_FALSE(ann.is_null());
  // Corner Shop has no first or last name and so is an incomplete row, let in only by the true
  // passed here. The imports of the whole export below pass true for the same reason.
  ASSERT_TRUE(import("customers", "first_name,last_name,display_name,company\n"
                                  "Bo,Tan,,Tan & Sons\n"
                                  ",,Corner Shop,\n",
                     true)
                  .ok());
  const std::string before = exported("customers");
  const std::int64_t rows_before = count_rows(h, "customers");
  // The revisions of all customers in a fixed order. A rewrite that stored the same values would
  // leave the export equal but raise a revision, and this text would show it.
  const auto revisions = [&] {
    return sql_value<std::string>(h, "SELECT group_concat(revision, '|') FROM (SELECT revision FROM customers "
                                     "ORDER BY id)");
  };
  const std::string revisions_before = revisions();

  auto r = import("customers", before, true, "skip");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["importedCount"], 0);
  EXPECT_EQ(r.json["skippedCount"], 3);
  EXPECT_EQ(count_rows(h, "customers"), rows_before);

  r = import("customers", before, true, "update");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["importedCount"], 3);
  // The incomplete row is counted among the three imported ones, not in addition to them.
  EXPECT_EQ(r.json["incompleteCount"], 1);
  EXPECT_EQ(count_rows(h, "customers"), rows_before);
  EXPECT_EQ(revisions(), revisions_before);
  EXPECT_EQ(exported("customers"), before);

  // A row that differs in one column, the address or the variable value is
  // someone else.
  const std::string header = customer_header + ",custom.tier\n";
  // Each row is an exported one with a single cell changed: Silver for Gold, 2 Jalan Besar for 1,
  // and terms of 14 for 30. The note has two apostrophes because that is how the export writes a
  // note that begins with one before a formula start.
  for (const std::string& row : {
           std::string("individual,Ann,Lee,Ann Lee,,,1 Jalan Besar,50450,Malaysia,MY,,,,,,,MYR,,unknown,30,"
                       "''=keep as typed,Silver"),
           std::string("individual,Ann,Lee,Ann Lee,,,2 Jalan Besar,50450,Malaysia,MY,,,,,,,MYR,,unknown,30,"
                       "''=keep as typed,Gold"),
           std::string("individual,Bo,Tan,Bo Tan,,,,,,,Tan & Sons,,,,,,MYR,,unknown,14,,"),
       }) {
    SCOPED_TRACE(row);
    r = import("customers", header + row + "\n", false, "skip");
    ASSERT_TRUE(r.ok()) << r.text;
    // Under "skip" a row that matched would give 0, so 1 proves that no customer was found.
    EXPECT_EQ(r.json["importedCount"], 1);
  }
  EXPECT_EQ(count_rows(h, "customers"), rows_before + 3);

  r = import("customers", before, true, "duplicate");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["importedCount"], 3);
  // Six more than at the start: the three changed rows and the three inserted again.
  EXPECT_EQ(count_rows(h, "customers"), rows_before + 6);
}

// A text that begins with the user's own apostrophe before a formula start
// is written with one more, and comes back as typed.
TEST_F(CsvExportTest, UsersOwnApostrophesComeBackAsTyped) {
  // The export adds an apostrophe where a formula start comes first or follows the user's own
  // apostrophes: '=SUM(A1) becomes ''=SUM(A1) and ''+1 becomes '''+1. 'plain has no formula start
  // and stays as it is. The import must take off exactly the one that was added.
  const std::vector<std::string> notes = {"'=SUM(A1)", "''+1", "'-x", "'@home", "'plain", "=raw"};
  for (std::size_t i = 0; i < notes.size(); ++i)
    ASSERT_FALSE(customers::create_customer(h, {{"companyId", company},
                                                 {"customerType", "individual"},
                                                 {"firstName", "C" + std::to_string(i)},
                                                 {"lastName", ""},
                                                 {"displayName", ""},
                                                 {"displayNameCustom", false},
                                                 {"currencyCode", "MYR"},
                                                 {"consentStatus", "unknown"},
                                                 {"paymentTermsDays", 30},
                                                 {"notes", notes[i]}})
                     .is_null());
  const std::string file = exported("customers");
  // Notes are the last column here, as no variable exists. The comma and line feed therefore
  // enclose the whole cell, and one apostrophe too many or too few fails the search.
  EXPECT_NE(file.find(",''=SUM(A1)\n"), std::string::npos) << file;
  EXPECT_NE(file.find(",'''+1\n"), std::string::npos) << file;
  EXPECT_NE(file.find(",'plain\n"), std::string::npos) << file;

  // With the customers gone, the notes can come only from the file. Otherwise the rows would match
  // their customers and the stored notes would prove nothing.
  sql_run(h, "DELETE FROM customers");
  auto r = import("customers", file);
  ASSERT_TRUE(r.ok()) << r.text;
  for (std::size_t i = 0; i < notes.size(); ++i)
    EXPECT_EQ(sql_value<std::string>(h, "SELECT notes FROM customers WHERE first_name = ?", "C" + std::to_string(i)),
              notes[i]);
}

TEST_F(CsvExportTest, ExportedItemsImportBackUnchanged) {
  // The unit is stored with a capital É and the file below writes it with a small é, so finding it
  // takes a comparison that ignores case beyond the ASCII letters.
  unit("\xC3\x89tui");
  auto r = import("items", item_header + "\n"
                                         "product,ab-1,Apple,\"two\nlines\",\xC3\xA9tui,,150,90,MYR,\n"
                                         "service,,Fix,-discounted,,,500,,MYR,\n"
                                         "product,V-1,Variant,,,,1,,MYR,\n");
  ASSERT_TRUE(r.ok()) << r.text;
  const std::string apple = sql_value<std::string>(h, "SELECT id FROM items WHERE name = 'Apple'");
  const std::string variant = sql_value<std::string>(h, "SELECT id FROM items WHERE sku = 'V-1'");
  // As a variant of Apple, V-1 drops out of the export, which leaves two rows, Apple and Fix, for
  // the counts below.
  sql_run(h, "INSERT INTO product_variants (company_id, product_id, item_id, sku_key, options_json) VALUES (?, ?, ?, 'V1', '{}')",
          company, apple, variant);
  const std::string before = exported("items");
  EXPECT_EQ(before.find("Variant"), std::string::npos);

  // the item with an SKU is found again; the one without is added again
  const auto drop_newest_fix = [&] {
    // Removes the copy of Fix that the import has just added, taking the largest id as the newest,
    // so that the catalogue holds one Fix again before it is compared.
    sql_run(h, "DELETE FROM items WHERE id = (SELECT max(id) FROM items WHERE name = 'Fix')");
  };
  r = import("items", before, false, "skip");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["skippedCount"], 1);
  EXPECT_EQ(r.json["importedCount"], 1);
  drop_newest_fix();
  EXPECT_EQ(exported("items"), before);

  r = import("items", before, false, "update");
  ASSERT_TRUE(r.ok()) << r.text;
  // Apple is updated through its SKU and Fix is inserted for want of one; both count as imported.
  EXPECT_EQ(r.json["importedCount"], 2);
  drop_newest_fix();
  EXPECT_EQ(exported("items"), before);
}

}  // namespace
}  // namespace tallowen::testing::csv_transfer
