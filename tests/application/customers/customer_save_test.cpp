// customer_create and customer_update as the contact editor calls them: the
// answered record, what is stored, the billing address, the custom-field
// values, and the refusals that leave nothing behind.

#include <gtest/gtest.h>

#include <regex>

#include "application/customers/customer_test_support.hpp"
#include "application/customers/customers.hpp"

namespace tallowen::testing::customers {
namespace {

// The comparison with keys_of is between lists, so order counts as well as content: a key added to
// the record, dropped or moved must be changed here too.
const std::vector<std::string> record_keys = {
    "id",          "customerType", "firstName",  "lastName",          "displayName",  "displayNameCustom",
    "email",       "phone",        "address",    "postalCode",        "countryName",  "countryCode",
    "company",     "jobTitle",     "birthday",   "preferredLanguage", "languageCode", "taxNumber",
    "leadSource",  "consentStatus", "notes",     "currencyCode",      "paymentTermsDays", "isIncomplete",
    "customFields", "isArchived",  "updatedAt"};

// GoogleTest builds a new fixture object for each test, so the harness and the company are made
// again every time. Queries over a whole table, such as count_rows(h, "customers") being 0, depend
// on no rows arriving from another test.
class CustomerSave : public ::testing::Test {
 protected:
  CommandHarness h;
  // Must stay below h: members are initialised in the order they are declared, and this
  // initialiser already runs a command through the harness.
  std::string company = create_company(h);
};

TEST_F(CustomerSave, CreateAnswersTheStoredNormalisedRecord) {
  Json in = customer_input(company, " Ann ", " Lee ");
  // The padded id has to find the company, and the row must then hold the trimmed form, which the
  // company_id query further down compares.
  in["companyId"] = " " + company + " ";
  // Has no effect because customer_input sets displayNameCustom to false. The name is then built
  // from the trimmed parts: " Ann " and " Lee " give "Ann Lee".
  in["displayName"] = "ignored";
  in["email"] = "Ann.Lee@Example.COM";
  // Spaces, brackets and the hyphen are dropped while the leading plus stays, giving +60123456789.
  in["phone"] = "+60 (12) 345-6789";
  in["address"] = "1 Jalan Ampang";
  in["countryName"] = "Malaysia";
  in["countryCode"] = "my";
  in["preferredLanguage"] = "English";
  in["languageCode"] = "EN";
  in["currencyCode"] = "usd";
  in["birthday"] = " 2001-02-03 ";
  auto record = create_customer(h, in);
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(keys_of(record), record_keys);
  // The shape of a version 7 UUID in lower case: the third group starts with 7 and the fourth with
  // 8, 9, a or b. regex_match needs the whole id to fit, so extra characters at either end fail.
  EXPECT_TRUE(std::regex_match(record["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(record["firstName"], "Ann");
  EXPECT_EQ(record["displayName"], "Ann Lee");
  EXPECT_EQ(record["displayNameCustom"], false);
  EXPECT_EQ(record["email"], "ann.lee@example.com");
  EXPECT_EQ(record["phone"], "+60123456789");
  EXPECT_EQ(record["address"], "1 Jalan Ampang");
  // An optional field that was not sent is still present in the record, as null. customFields
  // differs: with no values it is an empty object.
  EXPECT_EQ(record["postalCode"], nullptr);
  EXPECT_EQ(record["countryCode"], "MY");
  EXPECT_EQ(record["languageCode"], "en");
  EXPECT_EQ(record["currencyCode"], "USD");
  EXPECT_EQ(record["birthday"], "2001-02-03");
  EXPECT_EQ(record["company"], nullptr);
  EXPECT_EQ(record["isIncomplete"], false);
  EXPECT_EQ(record["isArchived"], false);
  EXPECT_EQ(record["customFields"], OJson::object());
  // Needs no WHERE because this test creates a single customer. The answer must carry the stored
  // timestamp, not one taken separately.
  EXPECT_EQ(record["updatedAt"], sql_value<std::string>(h, "SELECT updated_at FROM customers"));

  const std::string id = record["id"];
  EXPECT_EQ(sql_value<std::string>(h, "SELECT company_id FROM customers WHERE id = ?", id), company);
  // A new row starts at revision 1; the update tests count on from there.
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM customers WHERE id = ?", id), 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT origin_device_id FROM customers WHERE id = ?", id),
            sql_value<std::string>(h, "SELECT value FROM app_settings WHERE key = 'installation_id'"));
  EXPECT_EQ(audit_rows(h, id, "created"), 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT summary FROM audit_logs WHERE entity_id = ?", id), "Customer created");
}

TEST_F(CustomerSave, DuplicatesAreCreatedAndNoInstallationIdLeavesTheOriginEmpty) {
  Json in = customer_input(company);
  in["email"] = "same@example.com";
  // Has to run before the creates, since the origin is filled in when the row is written. Both
  // creates must still succeed, with NULL as their origin.
  sql_run(h, "DELETE FROM app_settings WHERE key = 'installation_id'");
  // The same input is sent twice on purpose: a shared name and email must neither be refused nor
  // merged into one customer.
  const auto first = create_customer(h, in);
  const auto second = create_customer(h, in);
  ASSERT_FALSE(first.is_null() || second.is_null());
  EXPECT_NE(first["id"], second["id"]);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customers WHERE origin_device_id IS NULL"), 2);
}

TEST_F(CustomerSave, TheBillingAddressRowFollowsWhatWasGiven) {
  struct Case {
    Json extra;
    std::int64_t rows;
    // Null and "" mean different things here. Null is answered when there is no address row; ""
    // when a row exists but its line is empty, as with a postal code alone.
    OJson address;
  } cases[] = {
      {Json::object(), 0, nullptr},
      {{{"countryCode", nullptr}, {"address", " "}}, 0, nullptr},
      {{{"postalCode", "50450"}}, 1, ""},
      {{{"address", "Line"}, {"postalCode", "50450"}}, 1, "Line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    Json in = customer_input(company);
    // update overwrites only the keys a case lists and stores an explicit null as a value, so the
    // second case really sends countryCode as null. Null and blank texts together still make no
    // row.
    in.update(c.extra);
    auto record = create_customer(h, in);
    // Ends the whole test, not just this case, because the next statement reads the id out of the
    // record.
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM customer_addresses WHERE customer_id = ?",
                                      record["id"].get<std::string>()),
              c.rows);
    EXPECT_EQ(record["address"], c.address);
  }
}

TEST_F(CustomerSave, RefusalsNameTheFieldAndWriteNothing) {
  // Each case spoils an otherwise valid input in one respect, so the expected message can come
  // from that change alone. The names need both parts blank, as one is enough. Choices are
  // case-sensitive: "Company" is refused where "company" is accepted. A country code without its
  // name is reported under countryName.
  struct Case {
    Json change;
    std::string expected;
  } cases[] = {
      {{{"companyId", " "}}, "companyId: This field is required."},
      {{{"firstName", ""}, {"lastName", " "}}, "firstName: Enter a first name or last name."},
      {{{"customerType", "Company"}}, "customerType: Choose company or individual."},
      {{{"currencyCode", "MYRR"}}, "currencyCode: Use 3 characters or fewer."},
      {{{"paymentTermsDays", -1}}, "paymentTermsDays: Payment terms must be between 0 and 3650 days."},
      {{{"email", "ann@example"}}, "email: Enter a valid email address."},
      {{{"phone", "0123456789"}}, "phone: Use an international phone number such as +60123456789."},
      {{{"countryCode", "MY"}}, "countryName: Choose an item from the suggestion list."},
      {{{"birthday", "2999-01-01"}}, "birthday: Birthday cannot be in the future."},
      {{{"consentStatus", "Opt_in"}}, "consentStatus: Choose Unknown, Opt-in, or Opt-out."},
      {{{"customFields", {{"tier", "gold"}}}}, "customFields: Unknown Variable: tier."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change.dump());
    Json in = customer_input(company);
    in.update(c.change);
    // failure_of returns the plain answer text when the command did not fail, so an input accepted
    // by mistake shows up as a mismatch and the loop goes on to the next case.
    EXPECT_EQ(failure_of(h.call("customer_create", {{"input", in}})), c.expected);
  }
  // Counted once after the loop, so a row left by any of the refused cases fails the test.
  EXPECT_EQ(count_rows(h, "customers"), 0);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'customer'"), 0);
}

TEST_F(CustomerSave, AMissingOrDeletedCompanyIsNotFound) {
  auto r = h.call("customer_create", {{"input", customer_input("no-such-company")}});
  EXPECT_EQ(r.json, not_found_error());
  // The row stays in the table and is merely marked, yet the answer must equal the one for an id
  // that never existed.
  sql_run(h, "UPDATE companies SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", company);
  EXPECT_EQ(h.call("customer_create", {{"input", customer_input(company)}}).json, not_found_error());
  EXPECT_EQ(count_rows(h, "customers"), 0);
}

TEST_F(CustomerSave, TheReaderRefusesMalformedInput) {
  // These inputs have the wrong shape, so they are rejected before any field message is made. An
  // explicit null for customFields is refused although leaving the key out is fine, 30.0 is
  // refused although it is a whole number, and 0 does not stand for false.
  struct Case {
    Json change;
    // Needed because update can add or replace keys but not remove one. A missing lastName is
    // malformed, while an empty one is a valid value.
    bool erase_last_name;
  } cases[] = {
      {{{"customFields", nullptr}}, false},
      {{{"customFields", {{"tier", 1}}}}, false},
      {{{"displayNameCustom", 0}}, false},
      {{{"paymentTermsDays", 30.0}}, false},
      {{{"paymentTermsDays", "30"}}, false},
      {Json::object(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change.dump());
    Json in = customer_input(company);
    in.update(c.change);
    if (c.erase_last_name) in.erase("lastName");
    EXPECT_TRUE(h.call("customer_create", {{"input", in}}).rejected());
  }
  Json extra = customer_input(company);
  extra["customFields"] = Json::object();
  // A key the input does not define is passed over, not refused.
  extra["revision"] = 3;
  EXPECT_TRUE(h.call("customer_create", {{"input", extra}}).ok());
}

TEST_F(CustomerSave, UpdateReplacesTheFieldsAndCountsTheRevision) {
  const std::string id = create_customer_id(h, company);
  // Set directly in the table so that the later isIncomplete check proves that a save clears the
  // flag; a new customer already has it false.
  sql_run(h, "UPDATE customers SET is_incomplete = 1 WHERE id = ?", id);
  Json change = customer_input(company, "Bea", "");
  // With the flag on, the given displayName is kept after trimming instead of being built from the
  // names.
  change["displayNameCustom"] = true;
  change["displayName"] = " Bea Trading ";
  change["customerType"] = "company";
  // Blank notes become null, whereas a blank last name stays "".
  change["notes"] = "  ";
  auto r = h.call("customer_update", {{"input", update_input(company, " " + id + " ", change)}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["displayName"], "Bea Trading");
  EXPECT_EQ(r.json["lastName"], "");
  EXPECT_EQ(r.json["customerType"], "company");
  EXPECT_EQ(r.json["notes"], nullptr);
  EXPECT_EQ(r.json["isIncomplete"], false);
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM customers WHERE id = ?", id), 2);
  // Sends the same content again. The save still counts, taking the revision from 2 to 3 and
  // adding a second "updated" audit row.
  ASSERT_TRUE(h.call("customer_update", {{"input", update_input(company, id, change)}}).ok());
  EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM customers WHERE id = ?", id), 3);
  EXPECT_EQ(audit_rows(h, id, "updated"), 2);
}

TEST_F(CustomerSave, UpdateOnlyReachesALiveActiveCustomerOfTheCompany) {
  const std::string id = create_customer_id(h, company);
  const std::string other_company = create_company(h, companies::company_input("Other"));
  const Json change = customer_input(company, "Bea");
  ASSERT_TRUE(h.call("customer_archive", {{"companyId", company}, {"customerId", id}}).ok());
  EXPECT_EQ(h.call("customer_update", {{"input", update_input(company, id, change)}}).json, not_found_error());
  // A refused field wins over the missing customer.
  Json bad = change;
  bad["email"] = "x";
  EXPECT_EQ(failure_of(h.call("customer_update", {{"input", update_input(company, id, bad)}})),
            "email: Enter a valid email address.");
  // Restoring makes the same update succeed, which shows that the earlier not-found answer came
  // from the archiving and not from the input.
  ASSERT_TRUE(h.call("customer_restore", {{"companyId", company}, {"customerId", id}}).ok());
  EXPECT_TRUE(h.call("customer_update", {{"input", update_input(company, id, change)}}).ok());
  // The customer exists and is active, but under another company, so it is answered as missing. A
  // blank customer id, by contrast, is a field error.
  EXPECT_EQ(h.call("customer_update", {{"input", update_input(other_company, id, change)}}).json, not_found_error());
  EXPECT_EQ(failure_of(h.call("customer_update", {{"input", update_input(company, "", change)}})),
            "customerId: This field is required.");
  sql_run(h, "UPDATE customers SET deleted_at = CURRENT_TIMESTAMP WHERE id = ?", id);
  EXPECT_EQ(h.call("customer_update", {{"input", update_input(company, id, change)}}).json, not_found_error());
}

// ---------------------------------------------------------------- billing address on update

class CustomerAddressUpdate : public CustomerSave {
 protected:
  std::string id;
  // Stores the same postal code and country that with_address sends by default, so with_address("1
  // Jalan Ampang") describes a save that changes nothing.
  void SetUp() override {
    Json in = customer_input(company);
    in["address"] = "1 Jalan Ampang";
    in["postalCode"] = "50450";
    in["countryName"] = "Malaysia";
    in["countryCode"] = "MY";
    id = create_customer(h, in)["id"];
  }
  // Passing nullptr leaves the key out of the input. An update replaces the fields, so a key left
  // out clears the stored value; it does not keep it.
  Json with_address(const char* line, const char* postal = "50450") {
    Json in = customer_input(company);
    if (line) in["address"] = line;
    if (postal) in["postalCode"] = postal;
    in["countryName"] = "Malaysia";
    in["countryCode"] = "MY";
    return update_input(company, id, in);
  }
  // The condition is pasted after the AND as raw SQL, so it cannot be empty, and an OR in it needs
  // brackets or it would count other customers' rows. Rows marked deleted are included unless the
  // condition excludes them; "1 = 1" counts both kinds.
  std::int64_t rows(const char* where) {
    return sql_value<std::int64_t>(h, std::string("SELECT COUNT(*) FROM customer_addresses WHERE customer_id = ? AND ") + where,
                                   id);
  }
};

TEST_F(CustomerAddressUpdate, AnUnchangedAddressKeepsItsRow) {
  const std::string row_id = sql_value<std::string>(h, "SELECT id FROM customer_addresses WHERE customer_id = ?", id);
  ASSERT_TRUE(h.call("customer_update", {{"input", with_address("1 Jalan Ampang")}}).ok());
  // The comparison is made on the trimmed line, so padding alone is no change.
  ASSERT_TRUE(h.call("customer_update", {{"input", with_address(" 1 Jalan Ampang ")}}).ok());
  // Counts deleted rows too. One row with the same id means the address was not retired and
  // written again.
  EXPECT_EQ(rows("1 = 1"), 1);
  EXPECT_EQ(sql_value<std::string>(h, "SELECT id FROM customer_addresses WHERE customer_id = ?", id), row_id);
}

TEST_F(CustomerAddressUpdate, AChangedAddressKeepsTheColumnsTheEditorDoesNotShow) {
  // Written by an import or the contact exchange.
  sql_run(h, "UPDATE customer_addresses SET line_2 = 'Level 3', city = 'Kuala Lumpur', state = 'WP' WHERE customer_id = ?",
          id);
  // A changed line retires the old row through deleted_at and adds a new live one. line_2, city
  // and state are not part of the input, so they must be carried over from the old row.
  auto r = h.call("customer_update", {{"input", with_address("2 Jalan Ampang")}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["address"], "2 Jalan Ampang");
  EXPECT_EQ(rows("deleted_at IS NULL"), 1);
  EXPECT_EQ(rows("deleted_at IS NOT NULL AND line_1 = '1 Jalan Ampang'"), 1);
  EXPECT_EQ(rows("deleted_at IS NULL AND line_1 = '2 Jalan Ampang' AND line_2 = 'Level 3' AND city = 'Kuala Lumpur' "
                 "AND state = 'WP' AND postal_code = '50450' AND country_code = 'MY' AND is_primary = 1"),
            1);
}

TEST_F(CustomerAddressUpdate, ClearingTheAddressRemovesIt) {
  Json in = customer_input(company);
  // The input has no address keys, so all four edited columns are cleared. The row is marked
  // deleted and stays in the table.
  auto r = h.call("customer_update", {{"input", update_input(company, id, in)}});
  ASSERT_TRUE(r.ok()) << r.text;
  for (const char* key : {"address", "postalCode", "countryName", "countryCode"}) EXPECT_EQ(r.json[key], nullptr);
  EXPECT_EQ(rows("deleted_at IS NULL"), 0);
  EXPECT_EQ(rows("deleted_at IS NOT NULL"), 1);
}

TEST_F(CustomerAddressUpdate, OnlyAPostalCodeLeavesAnEmptyLine) {
  // The earlier line is not kept: the live address now has a postal code and an empty line,
  // answered as "" and not null.
  auto r = h.call("customer_update", {{"input", with_address(nullptr, "10000")}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["address"], "");
  EXPECT_EQ(r.json["postalCode"], "10000");
}

TEST_F(CustomerAddressUpdate, AnImportedAddressWithoutEditedColumnsSurvivesASave) {
  sql_run(h, "UPDATE customer_addresses SET line_1 = '', postal_code = NULL, country_name = NULL, country_code = NULL, "
             "city = 'Ipoh' WHERE customer_id = ?",
          id);
  // The input again has no address keys, but here the row's edited columns were already blank, so
  // nothing has changed and the row stays. Treating blank input as a removal would lose the city.
  ASSERT_TRUE(h.call("customer_update", {{"input", update_input(company, id, customer_input(company))}}).ok());
  EXPECT_EQ(rows("deleted_at IS NULL AND city = 'Ipoh'"), 1);
}

// ---------------------------------------------------------------- custom fields

class CustomerCustomFields : public CustomerSave {
 protected:
  Json with_fields(Json fields) {
    Json in = customer_input(company);
    in["customFields"] = std::move(fields);
    return in;
  }
};

TEST_F(CustomerCustomFields, AcceptedValuesAreStoredTrimmedAndAnswered) {
  create_variable(h, company, "tier", "single_select", {"Gold", "Silver"});
  create_variable(h, company, "since", "date");
  create_variable(h, company, "score", "number");
  // Three values are sent and two rows result: the blank score is skipped before it is read as a
  // number. The date is trimmed but not rewritten, so "2024-1-5" does not become "2024-01-05".
  auto record = create_customer(h, with_fields({{"tier", "Gold"}, {"since", " 2024-1-5 "}, {"score", "   "}}));
  ASSERT_FALSE(record.is_null());
  OJson expected = OJson::object();
  expected["since"] = "2024-1-5";
  expected["tier"] = "Gold";
  EXPECT_EQ(record["customFields"], expected);
  EXPECT_EQ(count_rows(h, "contact_variable_values"), 2);
}

TEST_F(CustomerCustomFields, RefusalsNameTheVariableKey) {
  create_variable(h, company, "vip", "boolean");
  create_variable(h, company, "region");
  // A bad value is reported under the variable's own key, an unknown key under customFields. Keys
  // are case-sensitive, so "Region" does not find "region". The long text has 4001 characters, one
  // over the limit.
  struct Case {
    Json fields;
    std::string expected;
  } cases[] = {
      {{{"vip", "yes"}}, "vip: Choose Yes or No."},
      {{{"Region", "North"}}, "customFields: Unknown Variable: Region."},
      {{{"region", std::string(4001, 'a')}}, "region: Use 4000 characters or fewer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    EXPECT_EQ(failure_of(h.call("customer_create", {{"input", with_fields(c.fields)}})), c.expected);
  }
  // A blank value is skipped even under a key that names no variable.
  EXPECT_FALSE(create_customer(h, with_fields({{"nickname", "  "}})).is_null());
}

TEST_F(CustomerCustomFields, ASaveReplacesTheValuesItSends) {
  create_variable(h, company, "tier");
  create_variable(h, company, "region");
  const std::string id = create_customer(h, with_fields({{"tier", "Gold"}, {"region", "North"}}))["id"];
  // Only tier is sent, so region loses its value: the map replaces the stored set and is not
  // merged into it.
  auto r = h.call("customer_update", {{"input", update_input(company, id, with_fields({{"tier", "Silver"}}))}});
  ASSERT_TRUE(r.ok()) << r.text;
  OJson expected = OJson::object();
  expected["tier"] = "Silver";
  EXPECT_EQ(r.json["customFields"], expected);
  // Leaving customFields out altogether works like sending an empty map. The final count of 0
  // shows that the value rows are deleted, not marked.
  Json without = customer_input(company);
  r = h.call("customer_update", {{"input", update_input(company, id, without)}});
  EXPECT_EQ(r.json["customFields"], OJson::object());
  EXPECT_EQ(count_rows(h, "contact_variable_values"), 0);
}

TEST_F(CustomerCustomFields, AnArchivedVariableKeepsItsValueUnlessClearedExplicitly) {
  const std::string old_id = create_variable(h, company, "legacy");
  create_variable(h, company, "tier");
  const std::string id = create_customer(h, with_fields({{"legacy", "kept"}, {"tier", "Gold"}}))["id"];
  // Comes after the create, so that the value is stored while the variable is still active.
  ASSERT_TRUE(h.call("contact_variable_set_archived", {{"companyId", company}, {"variableId", old_id}, {"archived", true}})
                  .ok());

  // The editor sends back what it read, the archived value included.
  auto r = h.call("customer_update",
                  {{"input", update_input(company, id, with_fields({{"legacy", "kept"}, {"tier", "Silver"}}))}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["customFields"]["legacy"], "kept");
  EXPECT_EQ(r.json["customFields"]["tier"], "Silver");
  // Another value for it is not taken; leaving it out keeps it too.
  r = h.call("customer_update", {{"input", update_input(company, id, with_fields({{"legacy", "changed"}}))}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["customFields"], OJson({{"legacy", "kept"}}));
  r = h.call("customer_update", {{"input", update_input(company, id, with_fields(Json::object()))}});
  EXPECT_EQ(r.json["customFields"], OJson({{"legacy", "kept"}}));
  // A blank value clears it.
  r = h.call("customer_update", {{"input", update_input(company, id, with_fields({{"legacy", " "}}))}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["customFields"], OJson::object());
  EXPECT_EQ(count_rows(h, "contact_variable_values"), 0);
}

// Works on a row built by hand, so it needs no fixture or database. One member that is not a text
// discards the whole set, and so does anything after the closing brace; the result is no fields,
// not an error.
TEST(CustomerRecordFromRow, CustomFieldsThatDoNotReadAsAnObjectOfTextsAreNone) {
  struct Case {
    const char* json;
    std::size_t members;
  } cases[] = {{R"({"a":"1","b":"x"})", 2}, {R"({"a":1})", 0}, {R"({"a":"1"} x)", 0}, {"[]", 0}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    tallowen::customers::CustomerRow row;
    row.custom_fields_json = c.json;
    EXPECT_EQ(tallowen::customers::customer_record_from_row(row).custom_fields.size(), c.members);
  }
}

}  // namespace
}  // namespace tallowen::testing::customers
