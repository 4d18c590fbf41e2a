// csv_import: the refusals before anything is written, the duplicate
// strategies, what an update keeps, the billing address and variable values,
// the audit row, and the indexes the matching uses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/csv_transfer/csv_transfer.hpp"
#include "application/csv_transfer/csv_transfer_test_support.hpp"

namespace tallowen::testing::csv_transfer {
namespace {

using CsvImportTest = CsvTransferTest;

// Builds the whole answer of an import, so a comparison with it also fails on a missing or an
// extra key. Incomplete rows are those written without a name and are counted among the imported
// ones too: three rows of which one is incomplete and one invalid give counts(2, 1, 1).
OJson counts(std::int64_t imported, std::int64_t skipped, std::int64_t incomplete,
             const std::string& entity = "customers") {
  OJson o = OJson::object();
  o["entity"] = entity;
  o["importedCount"] = imported;
  o["skippedCount"] = skipped;
  o["incompleteCount"] = incomplete;
  return o;
}

// A column of every live customer, ordered by it and joined by "|".
std::string column_of(CommandHarness& h, const std::string& column) {
  // The column is pasted into the statement because a bound parameter cannot stand for a column
  // name. A null becomes "-", since group_concat would pass over it and hide a customer. With no
  // customers at all group_concat gives null, hence the optional and the empty text.
  return sql_value<std::optional<std::string>>(
             h, "SELECT group_concat(v, '|') FROM (SELECT coalesce(" + column +
                    ", '-') AS v FROM customers WHERE deleted_at IS NULL ORDER BY 1)")
      .value_or("");
}

TEST_F(CsvImportTest, RefusesBeforeWritingAnything) {
  // Each case breaks one rule. A row with only a display name is enough to refuse the file when
  // invalid rows are not to be skipped. Strategies are matched by exact letter case, so "Update"
  // is refused. The last case passes true for skip_invalid and is still refused: that setting
  // covers bad rows, not a file without any.
  struct Case {
    std::string name, entity, text;
    bool skip_invalid;
    std::string strategy, outcome;
  } cases[] = {
      {"invalid row", "customers", "first_name,email\nAnn,x\n", false, "skip",
       "csv: Fix every invalid row before importing."},
      {"incomplete row", "customers", "first_name,display_name\n,Shop\n", false, "skip",
       "csv: Fix every invalid row before importing."},
      {"strategy", "customers", "first_name\nAnn\n", false, "Update",
       "duplicateStrategy: Choose update, skip, or duplicate."},
      {"strategy of items", "items", item_header + "\nproduct,,A,,,,1,,MYR,\n", false, "merge",
       "duplicateStrategy: Choose update, skip, or duplicate."},
      {"file rule", "customers", "first_name\n", true, "skip", "csv: The CSV contains no data rows."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome_of(import(c.entity, c.text, c.skip_invalid, c.strategy)), c.outcome);
  }
  // Counted once after all the cases, so a write by any one of them shows. The strategy cases
  // carry rows that are good in themselves, so nothing but the refusal keeps them out.
  EXPECT_EQ(count_rows(h, "customers"), 0);
  EXPECT_EQ(count_rows(h, "items"), 0);
  // A refused import leaves no audit row either, unlike an accepted one that writes no customers.
  EXPECT_EQ(count_rows(h, "audit_logs WHERE action = 'imported'"), 0);
}

TEST_F(CsvImportTest, DefaultsAreSkipAndRefuseInvalid) {
  // Bo has the e-mail of the row just above. One imported and one skipped shows that a row is also
  // matched against those written earlier by the same import.
  auto r = h.call("csv_import", {{"input", input("customers", "first_name,email\nAnn,ann@x.co\nBo,ann@x.co\n")}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, counts(1, 1, 0));
  // the array form with the defaults left out reads the same
  r = h.call("csv_import", {{"input", Json::array({company, "customers", "first_name,email\nCy,ann@x.co\n"})}});
  EXPECT_EQ(r.json, counts(0, 1, 0));
  // Here skipInvalid is present but null, and the call is expected to be rejected.
  r = h.call("csv_import", {{"input",
                             {{"companyId", company}, {"entity", "customers"}, {"csvText", "a\nb\n"},
                              {"skipInvalid", nullptr}}}});
  EXPECT_TRUE(r.rejected()) << r.text;
}

TEST_F(CsvImportTest, DuplicateStrategiesOnTwoRowsOfOneFile) {
  // The two addresses differ only in letter case and count as the same customer.
  const std::string text = "first_name,email\nAnn,ann@x.co\nAnnie,ANN@x.co\n";
  struct Case {
    std::string strategy;
    OJson answer;
    std::string names;
  } cases[] = {
      {"skip", counts(1, 1, 0), "Ann"},
      {"update", counts(2, 0, 0), "Annie"},
      {"duplicate", counts(2, 0, 0), "Ann|Annie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strategy);
    // Each strategy has to start without customers; an Ann left by the case before would be
    // matched by the first row and change the counts.
    sql_run(h, "DELETE FROM customers");
    auto r = import("customers", text, false, c.strategy);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json, c.answer);
    // Under "update" the first row inserts Ann and the second renames her, so two rows count as
    // imported but one customer remains. Under "duplicate" both rows become customers.
    EXPECT_EQ(column_of(h, "first_name"), c.names);
  }
}

TEST_F(CsvImportTest, PhonesMatchWithoutSpacesHyphensAndParentheses) {
  // The customers are written by SQL because an import would store the phones without their spaces
  // and hyphens, and there would be no punctuation left to test.
  sql_run(h,
          "INSERT INTO customers (id, company_id, customer_type, first_name, last_name, display_name, phone, "
          "currency_code, is_archived, created_at, updated_at) VALUES "
          "('c1', ?1, 'individual', 'Spaced', '', 'Spaced', '+60 12-345 (6789)', 'MYR', TRUE, 'x', 'x'), "
          "('c2', ?1, 'individual', 'Dotted', '', 'Dotted', '+60.19.876.5432', 'MYR', FALSE, 'x', 'x')",
          company);
  // '+60 12-345 (6789)' without spaces, hyphens and parentheses is +60123456789, the first row's
  // phone. '+60.19.876.5432' keeps its dots and so differs from +60198765432, which makes the
  // second row a new customer.
  auto r = import("customers", "first_name,phone\nNew,+60123456789\nOther,+60198765432\n", false, "skip");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, counts(1, 1, 0));  // the archived, spaced one matches; the dotted one does not
  EXPECT_EQ(column_of(h, "first_name"), "Dotted|Other|Spaced");
}

// A customer with nearly every field filled is updated twice, first by a file without address
// columns and then by one with little else. What the file leaves out or blank must survive both.
TEST_F(CsvImportTest, UpdateChangesOnlyWhatTheFileGives) {
  const std::string tier = variable("tier");
  const std::string since = variable("since_year");
  // Currency SGD, terms of 14 and consent opt_in all differ from what a new customer gets by
  // default, so an update that reset a field to its default would show.
  auto created = h.call("customer_create", {{"input",
                                             {{"companyId", company},
                                              {"customerType", "company"},
                                              {"firstName", "Ann"},
                                              {"lastName", "Lee"},
                                              {"displayName", "Lee Trading"},
                                              {"displayNameCustom", true},
                                              {"email", "ann@x.co"},
                                              {"phone", "+60123456789"},
                                              {"address", "1 Jalan Besar"},
                                              {"postalCode", "50450"},
                                              {"countryName", "Malaysia"},
                                              {"countryCode", "MY"},
                                              {"jobTitle", "Owner"},
                                              {"consentStatus", "opt_in"},
                                              {"currencyCode", "SGD"},
                                              {"paymentTermsDays", 14},
                                              {"notes", "keep me"},
                                              {"customFields", {{"tier", "Gold"}, {"since_year", "2001"}}}}}});
  ASSERT_TRUE(created.ok()) << created.text;
  const std::string id = created.json["id"].get<std::string>();
  // The file layout has no column for the city, so it is set by SQL. The second update below must
  // carry it over to the new address.
  sql_run(h, "UPDATE customer_addresses SET city = 'Kuala Lumpur' WHERE customer_id = ?", id);

  // A file without most columns, with blank cells where it has them.
  const std::string text =
      "email,first_name,notes,custom.tier,custom.since_year,job_title\n"
      "ANN@x.co,Anna,,Silver,,\n";
  auto r = import("customers", text, false, "update");
  ASSERT_TRUE(r.ok()) << r.text << preview("customers", text).text;
  EXPECT_EQ(r.json, counts(1, 0, 0));

  auto got = h.call("customer_list", {{"input",
                                       {{"companyId", company},
                                        {"search", ""},
                                        {"customerType", nullptr},
                                        {"currencyCode", nullptr},
                                        {"includeArchived", true},
                                        {"archivedOnly", false},
                                        {"limit", 10},
                                        {"offset", 0},
                                        {"fieldFilters", Json::object()}}}});
  ASSERT_TRUE(got.ok()) << got.text;
  // The list includes archived customers and has no search or filter, so a single item also proves
  // that the update did not add a second customer.
  ASSERT_EQ(got.json["items"].size(), 1u);
  const auto& c = got.json["items"][0];
  EXPECT_EQ(c["firstName"], "Anna");
  EXPECT_EQ(c["lastName"], "Lee");
  EXPECT_EQ(c["displayName"], "Lee Trading");  // set by hand, kept
  EXPECT_EQ(c["customerType"], "company");
  EXPECT_EQ(c["phone"], "+60123456789");
  EXPECT_EQ(c["jobTitle"], "Owner");
  EXPECT_EQ(c["consentStatus"], "opt_in");
  EXPECT_EQ(c["currencyCode"], "SGD");
  EXPECT_EQ(c["paymentTermsDays"], 14);
  // The file has a notes column with a blank cell. Blank means "not given", the same as a missing
  // column; it does not clear the note.
  EXPECT_EQ(c["notes"], "keep me");
  EXPECT_EQ(c["address"], "1 Jalan Besar");
  EXPECT_EQ(c["customFields"]["tier"], "Silver");
  // The blank rule holds for variables too: tier had a new value in the file, while since_year was
  // blank and keeps 2001.
  EXPECT_EQ(c["customFields"]["since_year"], "2001");
  // Deleted addresses are counted as well, so 1 shows that a file without address columns leaves
  // the address row alone instead of replacing it with an equal one.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customer_addresses WHERE customer_id = ?", id), 1);

  // A row with an address replaces the billing address, keeping what the
  // layout cannot say (the city) and the parts the row leaves blank.
  r = import("customers", "email,address,postal_code\nann@x.co,2 Jalan Baru,\n", true, "update");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, counts(1, 0, 0));  // a row without names, written to a customer that has them
  EXPECT_EQ(sql_value<std::int64_t>(
                h, "SELECT COUNT(*) FROM customer_addresses WHERE customer_id = ? AND deleted_at IS NULL", id),
            1);
  // The street comes from the file; postal code, city and country come from the address before. A
  // null in any of them would make the joined text null, so each must be present.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT line_1 || '|' || postal_code || '|' || city || '|' || country_code FROM "
                                   "customer_addresses WHERE customer_id = ? AND deleted_at IS NULL",
                                   id),
            "2 Jalan Baru|50450|Kuala Lumpur|MY");
  // Created at revision 1 and raised by one in each of the two updates, address change included.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM customers WHERE id = ?", id), 3);
}

// Follows one customer through four imports: a display name built from the names, rebuilt when a
// name changes, then set by the file, and from then on left alone.
TEST_F(CsvImportTest, UpdateFollowsTheNamesUnlessTheDisplayNameWasSetByHand) {
  ASSERT_TRUE(import("customers", "first_name,last_name,email\nAnn,Lee,a@x.co\n").ok());
  auto r = import("customers", "last_name,email\nTan,a@x.co\n", false, "update");
  ASSERT_TRUE(r.ok()) << r.text;
  // The file gave only the last name. The display name is rebuilt from the stored first name and
  // the new last name, not from the row alone.
  EXPECT_EQ(column_of(h, "display_name"), "Ann Tan");
  r = import("customers", "display_name,email\nAnn's Shop,a@x.co\n", true, "update");
  EXPECT_EQ(r.json, counts(1, 0, 0));  // the row has no names; the customer keeps its own
  EXPECT_EQ(column_of(h, "display_name"), "Ann's Shop");
  // A display name given in a file counts as set by hand. This flag is what keeps the next update,
  // with first name Annie, from rebuilding it.
  EXPECT_EQ(column_of(h, "display_name_custom"), "1");
  r = import("customers", "first_name,email\nAnnie,a@x.co\n", false, "update");
  EXPECT_EQ(column_of(h, "display_name"), "Ann's Shop");
}

TEST_F(CsvImportTest, IncompleteRowsOnlyWhenAllowed) {
  // One row of each kind: Shop lacks a name and is incomplete, "bad" is no e-mail address and
  // makes its row invalid, and Ann is complete. The setting lets the first in and skips the
  // second.
  auto r = import("customers", "first_name,display_name,email\n,Shop,shop@x.co\n,,bad\nAnn,,\n", true, "skip");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, counts(2, 1, 1));
  EXPECT_EQ(column_of(h, "display_name"), "Ann|Shop");
  // column_of sorts each column by itself, so the places in two results need not belong to the
  // same customer. Here 0 is Ann and 1 is Shop.
  EXPECT_EQ(column_of(h, "is_incomplete"), "0|1");
  // Shop's display name was typed in the file and counts as custom; Ann's was built from her first
  // name.
  EXPECT_EQ(column_of(h, "display_name_custom"), "0|1");
  // a row with only a postal code gets a billing address with an empty line
  r = import("customers", "first_name,postal_code\nPo,50450\n");
  // The brackets make an empty street visible, and a null street would turn the whole text into
  // null. No earlier row had an address, so the table holds just this one.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT '[' || line_1 || ']' || postal_code FROM customer_addresses"),
            "[]50450");
}

// When invalid rows may be skipped, a file of nothing else is not an error: both rows count as
// skipped and the import succeeds.
TEST_F(CsvImportTest, EveryRowInvalidWritesOnlyTheAuditRow) {
  auto r = import("customers", "first_name,email\nAnn,x\nBo,y\n", true, "skip");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, counts(0, 2, 0));
  EXPECT_EQ(count_rows(h, "customers"), 0);
  // The rowCount in the audit row is the number of rows written, here 0, not the two rows read.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT entity_type || '|' || summary || '|' || metadata_json FROM audit_logs "
                                   "WHERE action = 'imported' AND company_id = ?",
                                   company),
            "customers|Imported 0 customers|{\"rowCount\":0}");
}

TEST_F(CsvImportTest, NewRowsStoreTheirValuesAndVariables) {
  variable("tier");
  // The id of this installation, which every customer made here should carry as its
  // origin_device_id.
  const std::string origin = sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'installation_id'");
  // Most cells are given in a form that must be changed before storing: type, country, language
  // and consent in the wrong letter case, a mixed-case e-mail, a spaced phone and "+7" for the
  // payment terms. Display name and currency are blank and have to be filled in.
  auto r = import("customers",
                  customer_header + ",custom.tier\n"
                  "COMPANY,陈,大文,,Chan@Example.COM,+60 12-345 6789,\"1 Jalan, KL\",50450,Malaysia,my,Chan Sdn Bhd,"
                  "Boss,1980-01-31,Malay,MS,T-1,,Referral,OPT_OUT,+7,\"l1\nl2\",Gold\n");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, counts(1, 0, 0));
  // Joining the columns with || makes the result null as soon as one of them is null, so the check
  // also proves that all are set. The join needs an address row, and so shows that the address was
  // stored. The display name is built from both names with a space and is not marked as custom.
  EXPECT_EQ(sql_value<std::string>(
                h,
                "SELECT customer_type || '|' || display_name || '|' || display_name_custom || '|' || email || '|' || "
                "phone || '|' || country_code_of || '|' || language_code || '|' || currency_code || '|' || "
                "consent_status || '|' || payment_terms_days || '|' || notes || '|' || revision || '|' || "
                "origin_device_id FROM (SELECT c.*, a.country_code AS country_code_of FROM customers c JOIN "
                "customer_addresses a ON a.customer_id = c.id)"),
            "company|陈 大文|0|chan@example.com|+60123456789|MY|ms|MYR|opt_out|7|l1\nl2|1|" + origin);
  // A single value is stored as bare text, without JSON quotes, whatever the name of the column
  // suggests.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT value_json FROM contact_variable_values"), "Gold");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE action = 'imported'"),
            "Imported 1 customers");
}

// A spelling of the SKU that differs from the stored one is sent through all three strategies. The
// steps build on each other: revision 2 at the end holds only if "skip" and the refused
// "duplicate" wrote nothing.
TEST_F(CsvImportTest, ItemsInsertAndMatchBySku) {
  const std::string kotak = unit("Kotak");
  auto r = import("items", item_header + "\nproduct,AB-1,Apple,Red,kotak,,150,90,myr,\nservice,,Fix,,,,500,,MYR,\n");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, counts(2, 0, 0, "items"));
  // The file writes the unit as kotak and the currency as myr; the item gets the id of the stored
  // unit and MYR. sku_key is the SKU in capitals without its hyphen, AB1 for AB-1.
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT sku || '|' || sku_key || '|' || unit_id || '|' || currency_code || '|' || "
                                   "revision || '|' || is_active FROM items WHERE name = 'Apple'"),
            "AB-1|AB1|" + kotak + "|MYR|1|1");
  EXPECT_EQ(sql_value<std::string>(h, "SELECT product_type FROM items WHERE name = 'Fix'"), "service");

  // "ab 1" also comes down to the key AB1, so it is the same item as AB-1. Description, unit and
  // cost are left blank to see whether an update keeps them.
  const std::string again = item_header + "\nproduct,ab 1,Green Apple,,,,175,,MYR,\n";
  r = import("items", again, false, "skip");
  EXPECT_EQ(r.json, counts(0, 1, 0, "items"));
  // Unlike customers, items cannot be duplicated when their SKU is taken: the row counts as
  // invalid, and the file is refused.
  EXPECT_EQ(outcome_of(import("items", again, false, "duplicate")), "csv: Fix every invalid row before importing.");
  r = import("items", again, false, "update");
  EXPECT_EQ(r.json, counts(1, 0, 0, "items"));
  // given cells change; blank ones keep; the SKU stays as stored
  EXPECT_EQ(sql_value<std::string>(h,
                                   "SELECT sku || '|' || name || '|' || description || '|' || unit_id || '|' || "
                                   "selling_price_minor || '|' || cost_minor || '|' || revision FROM items "
                                   "WHERE sku = 'AB-1'"),
            "AB-1|Green Apple|Red|" + kotak + "|175|90|2");
  EXPECT_EQ(count_rows(h, "items"), 2);
}

// New items are written together: each keeps every column the file gives,
// with its type (numbers as integers, blank cells as none), in the file's
// order, and each is found by the catalogue's search.
TEST_F(CsvImportTest, NewItemsKeepTheirColumnsTypesAndOrder) {
  const std::string kotak = unit("Kotak");
  auto saved = h.call("category_save", {{"input", {{"companyId", company}, {"name", "Fruit"}}}});
  ASSERT_TRUE(saved.ok()) << saved.text;
  // The rate is in basis points, so 600 is 6 percent.
  saved = h.call("tax_save", {{"input",
                               {{"companyId", company}, {"name", "SST"}, {"rateBasisPoints", 600},
                                {"calculationType", "exclusive"}, {"taxCategory", "standard"}, {"isDefault", false}}}});
  ASSERT_TRUE(saved.ok()) << saved.text;
  const std::string fruit = sql_value<std::string>(h, "SELECT id FROM item_categories WHERE name = 'Fruit'");
  const std::string tax = sql_value<std::string>(h, "SELECT id FROM taxes WHERE name = 'SST'");
  // The three rows differ in what they leave blank. Apple fills every column, Fix has no SKU, unit
  // or cost, and Zucchini has prices of 0, which must not be taken for blank cells.
  auto r = import("items", item_header +
                               "\nproduct,AB-1,Apple,\"Red \"\"crisp\"\"\",kotak,Fruit,150,90,MYR,SST\n"
                               "service,,Fix,,,,500,,MYR,\nproduct,zz 9,Zucchini,,,,0,0,MYR,\n");
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json, counts(3, 0, 0, "items"));
  // Nulls are shown as "-", because a single null would blank out the whole line. typeof tells an
  // integer 150 from the text "150" and a missing cost, "null -", from a cost of 0. sku_key_source
  // keeps the SKU as typed, "zz 9", beside the key ZZ9.
  const std::string columns =
      "item_type || '|' || product_type || '|' || coalesce(sku, '-') || '|' || coalesce(sku_key, '-') || '|' || "
      "coalesce(sku_key_source, '-') || '|' || name || '|' || coalesce(description, '-') || '|' || "
      "coalesce(unit_id, '-') || '|' || coalesce(category_id, '-') || '|' || typeof(selling_price_minor) || ' ' || "
      "selling_price_minor || '|' || typeof(cost_minor) || ' ' || coalesce(cost_minor, '-') || '|' || "
      "currency_code || '|' || coalesce(default_tax_id, '-') || '|' || is_active || '|' || revision || '|' || "
      "(origin_device_id IS NOT NULL) || '|' || (created_at IS NOT NULL AND updated_at IS NOT NULL)";
  // Rows are read in rowid order, the order of insertion, which must be that of the file. Sorting
  // by name would hide a change of order.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT group_concat(c, char(10)) FROM (SELECT " + columns +
                                          " AS c FROM items WHERE company_id = ? AND name IN ('Apple', 'Fix', "
                                          "'Zucchini') ORDER BY rowid)",
                                   company),
            "product|physical|AB-1|AB1|AB-1|Apple|Red \"crisp\"|" + kotak + "|" + fruit + "|integer 150|integer 90|MYR|" +
                tax + "|1|1|1|1\n"
                      "service|service|-|-|-|Fix|-|-|-|integer 500|null -|MYR|-|1|1|1|1\n"
                      "product|physical|zz 9|ZZ9|zz 9|Zucchini|-|-|-|integer 0|integer 0|MYR|-|1|1|1|1");
  // "crisp" stands only in Apple's description, so finding it shows that the search covers
  // descriptions and already knows items that an import has just written.
  auto found = h.call("item_list", {{"input", {{"companyId", company}, {"search", "crisp"}}}});
  ASSERT_TRUE(found.ok()) << found.text;
  ASSERT_EQ(found.json["items"].size(), 1u) << found.text;
  EXPECT_EQ(found.json["items"][0]["name"], "Apple");
}

// The catalogue's product type follows the file's item type, on insert and
// on update: services are 'service', products 'physical'.
TEST_F(CsvImportTest, ProductTypeFollowsTheItemType) {
  // All four pairs of stored and imported type are tried, the two without a change included, so
  // that an update which merely flipped the type would fail.
  struct Case {
    std::string stored, file, product_type;
  } cases[] = {
      {"service", "service", "service"},
      {"product", "service", "service"},
      {"service", "product", "physical"},
      {"product", "product", "physical"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored + " to " + c.file);
    // Each case gets its own SKU, PT-1 to PT-4. With a shared one, the first import of a later
    // case would find the item of the case before and skip the row.
    const std::string sku = "PT-" + std::to_string(++n);
    const auto type_of = [&] {
      return sql_value<std::string>(h, "SELECT product_type FROM items WHERE sku = '" + sku + "'");
    };
    auto r = import("items", item_header + "\n" + c.stored + "," + sku + ",Thing,,,,100,,MYR,\n");
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(type_of(), c.stored == "service" ? "service" : "physical");
    // The same row again apart from the type, matched by its SKU. For "product to service" the
    // product type must go from physical to service.
    r = import("items", item_header + "\n" + c.file + "," + sku + ",Thing,,,,100,,MYR,\n", false, "update");
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(type_of(), c.product_type);
  }
}

TEST_F(CsvImportTest, MatchingReadsAnIndexNotEveryCustomer) {
  auto conn = h.pool().acquire();
  ASSERT_TRUE(conn);
  // These are the importer's own statements, taken from its header, so the plan checked here is
  // for the same text and not for a copy that could drift away from it.
  for (auto sql : {tallowen::csv_transfer::customer_match_by_email_sql,
                   tallowen::csv_transfer::customer_match_by_phone_sql,
                   tallowen::csv_transfer::customer_match_by_columns_sql}) {
    SCOPED_TRACE(sql);
    // EXPLAIN QUERY PLAN describes how SQLite would run the statement without running it. No
    // customer has to exist, and "x" merely fills the second parameter.
    auto plan = db::run_query(**conn, "EXPLAIN QUERY PLAN " + std::string(sql), company, "x");
    ASSERT_TRUE(plan);
    // Column 3 of each plan row is the readable description; the columns before it are numbers
    // that link the steps.
    std::string details;
    while (*plan->step()) details += std::string(plan->column_text(3)) + "\n";
    EXPECT_NE(details.find("USING INDEX"), std::string::npos) << details;
    // A scan reads the whole table and would slow down every imported row as customers grow in
    // number. The plan may name the table by its alias c or in full, so both spellings are looked
    // for.
    EXPECT_EQ(details.find("SCAN c"), std::string::npos) << details;
    EXPECT_EQ(details.find("SCAN customers"), std::string::npos) << details;
  }
}

}  // namespace
}  // namespace tallowen::testing::csv_transfer
