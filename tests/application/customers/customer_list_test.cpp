// customer_list: the search, the type, currency and archive filters, the
// table filters on columns and custom fields, the order, paging, the count
// and the company's currencies.

#include <gtest/gtest.h>

#include <set>
#include <variant>

#include "application/customers/customer_test_support.hpp"
#include "application/customers/customers.hpp"

namespace tallowen::testing::customers {
namespace {

// One company with a handful of customers made by the command, each with a
// known name, and what a test needs to list them.
class CustomerList : public ::testing::Test {
 protected:
  CommandHarness h;
  // Needs h, so it must stay below it: members are initialised in the order they are declared.
  std::string company = create_company(h);

  // Lays extra over the standard input, replacing keys that are already there. The last name is
  // left empty so that the first name alone identifies the customer. A failed creation gives an
  // empty id.
  std::string add(const std::string& first, Json extra = Json::object()) {
    Json in = customer_input(company, first, "");
    in.update(extra);
    auto record = create_customer(h, in);
    return record.is_null() ? std::string() : record["id"].get<std::string>();
  }

  // Sets the fixture's company over any in the input, and fills in includeArchived when a test
  // leaves it out, because the command rejects a request without that key.
  Reply list(Json input) {
    input["companyId"] = company;
    if (!input.contains("includeArchived")) input["includeArchived"] = false;
    return h.call("customer_list", {{"input", input}});
  }

  // The first names listed, in order.
  std::vector<std::string> names(Json input) {
    auto r = list(std::move(input));
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. A refused call is recorded as a failure and gives an
    // empty list.
    EXPECT_TRUE(r.ok()) << r.text;
    std::vector<std::string> out;
    if (!r.ok()) return out;
    for (const auto& item : r.json["items"]) out.push_back(item["firstName"]);
    return out;
  }
  // For tests where the order is of no interest. Equal names fall together in the set, so
  // customers that must be told apart need different names.
  std::set<std::string> name_set(Json input) {
    auto v = names(std::move(input));
    return {v.begin(), v.end()};
  }
};

TEST_F(CustomerList, AnswersThePageWithCountLimitsAndCurrencies) {
  add("Ann");
  add("Ben", {{"currencyCode", "usd"}});
  auto r = list(Json::object());
  ASSERT_TRUE(r.ok()) << r.text;
  // The keys are compared as a list, so their order in the reply counts as well as their names.
  EXPECT_EQ(keys_of(r.json), (std::vector<std::string>{"items", "currencies", "total", "limit", "offset"}));
  EXPECT_EQ(r.json["total"], 2);
  // No limit was sent, so this is the default.
  EXPECT_EQ(r.json["limit"], 50);
  EXPECT_EQ(r.json["offset"], 0);
  // The code sent as "usd" comes back in upper case. MYR comes from the standard input that Ann
  // was made with.
  EXPECT_EQ(r.json["currencies"], OJson({"MYR", "USD"}));
  EXPECT_EQ(r.json["items"][0]["firstName"], "Ben");
}

TEST_F(CustomerList, OrdersByLastUpdateThenIdDescending) {
  const auto a = add("A"), b = add("B"), c = add("C");
  // Every customer first gets the same time and then A a later one. A must lead, and B and C can
  // be ordered only by their ids.
  sql_run(h, "UPDATE customers SET updated_at = '2024-01-01 00:00:00'");
  sql_run(h, "UPDATE customers SET updated_at = '2024-02-01 00:00:00' WHERE id = ?", a);
  std::vector<std::string> same_time = {b, c};
  // Sorting through reverse iterators leaves the vector in descending order, as the ids are
  // listed.
  std::sort(same_time.rbegin(), same_time.rend());
  auto expected = std::vector<std::string>{"A"};
  for (const auto& id : same_time) expected.push_back(id == b ? "B" : "C");
  EXPECT_EQ(names(Json::object()), expected);
}

TEST_F(CustomerList, PagingIsKeptWithinItsBounds) {
  for (int i = 0; i < 3; ++i) add("P" + std::to_string(i));
  // A limit is brought into the range 1 to 100, so -5 becomes 1 and 500 becomes 100, and a null
  // one becomes 50. A negative offset becomes 0. An offset of 10 lies past the three customers and
  // gives an empty page, not an error.
  struct Case {
    Json paging;
    std::int64_t limit, offset;
    std::size_t items;
  } cases[] = {
      {{{"limit", nullptr}}, 50, 0, 3},   {{{"limit", 0}}, 1, 0, 1},    {{{"limit", -5}}, 1, 0, 1},
      {{{"limit", 500}}, 100, 0, 3},      {{{"offset", -3}}, 50, 0, 3}, {{{"limit", 2}, {"offset", 2}}, 2, 2, 1},
      {{{"offset", 10}}, 50, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paging.dump());
    auto r = list(c.paging);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["limit"], c.limit);
    EXPECT_EQ(r.json["offset"], c.offset);
    EXPECT_EQ(r.json["items"].size(), c.items);
    // The total ignores paging, so it is 3 even where the page is empty.
    EXPECT_EQ(r.json["total"], 3);
  }
}

TEST_F(CustomerList, TheArchiveSwitchesChooseTheContacts) {
  add("Active");
  // The archived and the deleted customer each have a currency of their own, so the currency list
  // shows which of them it takes in: SGD stays and EUR goes.
  const auto archived = add("Archived", {{"currencyCode", "SGD"}});
  const auto deleted = add("Deleted", {{"currencyCode", "EUR"}});
  ASSERT_TRUE(h.call("customer_archive", {{"companyId", company}, {"customerId", archived}}).ok());
  ASSERT_TRUE(h.call("customer_delete", {{"companyId", company}, {"customerId", deleted}}).ok());
  using S = std::set<std::string>;
  EXPECT_EQ(name_set({{"includeArchived", false}}), S{"Active"});
  EXPECT_EQ(name_set({{"includeArchived", true}}), (S{"Active", "Archived"}));
  EXPECT_EQ(name_set({{"includeArchived", false}, {"archivedOnly", true}}), S{"Archived"});
  // archivedOnly wins when both switches are on.
  EXPECT_EQ(name_set({{"includeArchived", true}, {"archivedOnly", true}}), S{"Archived"});
  // Currencies ignore every filter but deletion.
  EXPECT_EQ(list(Json::object()).json["currencies"], OJson({"MYR", "SGD"}));
}

// Every customer type the contract names filters to its own contacts; no
// type (absent, null or "") lists every contact.
TEST_F(CustomerList, AnswersEveryListedCustomerType) {
  add("Person", {{"customerType", "individual"}});
  add("Firm", {{"customerType", "company"}});
  using S = std::set<std::string>;
  for (const auto& [text, type] : fields::EnumTexts<tallowen::customers::CustomerType>::values)
    EXPECT_EQ(name_set({{"customerType", text}}), S{type == tallowen::customers::CustomerType::Company ? "Firm" : "Person"})
        << text;
  for (const Json& every : {Json::object(), Json{{"customerType", ""}}, Json{{"customerType", nullptr}}})
    EXPECT_EQ(name_set(every), (S{"Person", "Firm"})) << every.dump();
  // The type is matched with its case, so "Company" is refused and does not fall back to listing
  // everyone.
  for (const char* unknown : {"Company", "all", "person"})
    EXPECT_EQ(failure_of(list({{"customerType", unknown}})), "customerType: Choose company or individual.") << unknown;
}

TEST_F(CustomerList, TypeAndCurrencyFilters) {
  add("Person");
  add("Firm", {{"customerType", "company"}, {"currencyCode", "USD"}});
  using S = std::set<std::string>;
  EXPECT_EQ(name_set({{"customerType", " company "}}), S{"Firm"});
  EXPECT_EQ(name_set({{"customerType", ""}}), (S{"Person", "Firm"}));
  EXPECT_EQ(name_set({{"currencyCode", "myr"}}), S{"Person"});
  // A currency of spaces means no filter, while a code of two or four letters is refused.
  EXPECT_EQ(name_set({{"currencyCode", " "}}), (S{"Person", "Firm"}));
  EXPECT_EQ(failure_of(list({{"customerType", "Company"}})), "customerType: Choose company or individual.");
  EXPECT_EQ(failure_of(list({{"currencyCode", "MY"}})), "currencyCode: Use a three-letter ISO currency code.");
  EXPECT_EQ(failure_of(list({{"currencyCode", "MYRR"}})), "currencyCode: Use a three-letter ISO currency code.");
  EXPECT_EQ(failure_of(h.call("customer_list", {{"input", {{"companyId", " "}, {"includeArchived", false}}}})),
            "companyId: This field is required.");
  // Without includeArchived the request is rejected outright, which is a different outcome from
  // the field messages above.
  EXPECT_TRUE(h.call("customer_list", {{"input", {{"companyId", company}}}}).rejected());
  // An unknown company is not an error: it has no customers and no currencies.
  auto none = h.call("customer_list", {{"input", {{"companyId", "nobody"}, {"includeArchived", false}}}});
  EXPECT_EQ(none.json["total"], 0);
  EXPECT_EQ(none.json["currencies"], OJson::array());
}

TEST_F(CustomerList, TheTotalCountsWhatTheTypeCurrencyAndArchiveFiltersList) {
  add("Person");
  add("Firm", {{"customerType", "company"}, {"currencyCode", "USD"}});
  // The two archived customers swap the pairs of the live ones: an individual with USD and a
  // company with MYR. A total that ignored one of the filters would therefore come out
  // differently.
  const auto archived_person = add("Gone", {{"currencyCode", "USD"}});
  const auto archived_firm = add("Closed", {{"customerType", "company"}});
  // Has the type and currency that several cases ask for, so it would raise their totals if
  // deleted customers were counted.
  const auto deleted = add("Deleted", {{"customerType", "company"}, {"currencyCode", "USD"}});
  for (const auto& id : {archived_person, archived_firm})
    ASSERT_TRUE(h.call("customer_archive", {{"companyId", company}, {"customerId", id}}).ok());
  ASSERT_TRUE(h.call("customer_delete", {{"companyId", company}, {"customerId", deleted}}).ok());
  // Another company's customers never count.
  const std::string other = create_company(h);
  Json stranger = customer_input(other, "Stranger", "");
  stranger["customerType"] = "company";
  ASSERT_FALSE(create_customer(h, stranger).is_null());

  // Live are Person (individual, MYR) and Firm (company, USD); archived are Gone (individual, USD)
  // and Closed (company, MYR). USD with the archived included gives Firm and Gone, so 2. MYR,
  // company and archived only gives Closed, so 1.
  struct Case {
    Json filters;
    int total;
  } cases[] = {
      {Json::object(), 2},
      {{{"includeArchived", true}}, 4},
      {{{"archivedOnly", true}}, 2},
      {{{"customerType", "company"}}, 1},
      {{{"customerType", "company"}, {"includeArchived", true}}, 2},
      {{{"customerType", "individual"}, {"archivedOnly", true}}, 1},
      {{{"currencyCode", "usd"}}, 1},
      {{{"currencyCode", "USD"}, {"includeArchived", true}}, 2},
      {{{"currencyCode", "MYR"}, {"customerType", "company"}, {"archivedOnly", true}}, 1},
      {{{"currencyCode", "EUR"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filters.dump());
    auto r = list(c.filters);
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.json["total"], c.total);
    // All the matches fit on one page, so the number of items must equal the total.
    EXPECT_EQ(r.json["items"].size(), static_cast<std::size_t>(c.total));
  }
}

// The totals without a search are kept as customers are written; after every
// kind of write they are what a count of the customers themselves gives.
TEST_F(CustomerList, TheKeptTotalsFollowEveryWriteOfCustomers) {
  const std::string other = create_company(h);
  // Writes the kept counts out as one text. Rows with a count of 0 are left out because the
  // grouping in counted() gives no row for an empty group, and both sides sort by the same four
  // columns.
  const auto kept = [&] {
    return sql_value<std::string>(
        h,
        "SELECT coalesce(group_concat(company_id || currency_code || customer_type || is_archived || '=' || count, "
        "' '), '') FROM (SELECT * FROM customer_list_counts WHERE count <> 0 ORDER BY 1, 2, 3, 4)");
  };
  // Counts the live customers afresh in the same form, so the two texts can be compared directly.
  const auto counted = [&] {
    return sql_value<std::string>(
        h,
        "SELECT coalesce(group_concat(company_id || currency_code || customer_type || is_archived || '=' || n, ' '), "
        "'') FROM (SELECT company_id, currency_code, customer_type, is_archived, count(*) AS n FROM customers WHERE "
        "deleted_at IS NULL GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4)");
  };
  // Compares the kept counts with the fresh ones, then compares the command's total for several
  // filters with a count made here from the listed customers. The step name is traced so that a
  // failure tells which write caused it.
  const auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(kept(), counted());
    for (const Json& filters : {Json::object(), Json{{"archivedOnly", true}}, Json{{"includeArchived", true}},
                                Json{{"customerType", "company"}, {"currencyCode", "USD"}, {"includeArchived", true}}}) {
      SCOPED_TRACE(filters.dump());
      auto r = list(filters);
      ASSERT_TRUE(r.ok()) << r.text;
      // Lists archived and active customers together with the largest page. The counting below
      // sees only this one page, so the test must keep the company at 100 customers or fewer.
      const auto listed = list({{"limit", 100}, {"includeArchived", true}});
      std::size_t expected = 0;
      for (const auto& item : listed.json["items"]) {
        const bool archived = item["isArchived"].get<bool>();
        // Applies the filters by hand in the same sense as the command: archivedOnly comes first,
        // and archived customers are passed over unless one of the two switches is on.
        if (filters.value("archivedOnly", false) && !archived) continue;
        if (!filters.value("includeArchived", false) && !filters.value("archivedOnly", false) && archived) continue;
        if (filters.contains("customerType") && item["customerType"] != filters["customerType"]) continue;
        if (filters.contains("currencyCode") && item["currencyCode"] != filters["currencyCode"]) continue;
        ++expected;
      }
      EXPECT_EQ(r.json["total"], expected);
    }
  };
  const auto ann = add("Ann");
  const auto firm = add("Firm", {{"customerType", "company"}, {"currencyCode", "USD"}});
  const auto cy = add("Cy", {{"currencyCode", "USD"}});
  // A customer of the second company, so that counts from different companies would be seen to
  // mix.
  ASSERT_FALSE(create_customer(h, customer_input(other, "Stranger", "")).is_null());
  check("created");
  Json changed = customer_input(company, "Ann", "");
  // Ann goes from the standard type and currency to company and USD, so one count must fall while
  // another rises.
  changed.update({{"customerType", "company"}, {"currencyCode", "USD"}});
  auto updated = h.call("customer_update", {{"input", update_input(company, ann, changed)}});
  ASSERT_TRUE(updated.ok()) << updated.text;
  check("type and currency changed");
  ASSERT_TRUE(h.call("customer_archive", {{"companyId", company}, {"customerId", firm}}).ok());
  check("archived");
  ASSERT_TRUE(h.call("customer_restore", {{"companyId", company}, {"customerId", firm}}).ok());
  check("restored");
  ASSERT_TRUE(h.call("customer_delete", {{"companyId", company}, {"customerId", cy}}).ok());
  check("deleted");
  // From here on the rows are changed with plain SQL, so the kept totals must follow writes that
  // do not go through a command.
  sql_run(h, "UPDATE customers SET deleted_at = NULL WHERE id = ?", cy);
  check("deletion undone");
  // Moves a live customer between companies: the count of the first must fall and that of the
  // second must rise.
  sql_run(h, "UPDATE customers SET company_id = ? WHERE id = ?", other, cy);
  check("moved to another company");
  // The address rows name the customer, so they are removed before the customer's own row.
  sql_run(h, "DELETE FROM customer_addresses WHERE customer_id = ?", firm);
  sql_run(h, "DELETE FROM customers WHERE id = ?", firm);
  check("row deleted");
}

TEST_F(CustomerList, SearchMatchesLiterallyInNamesDetailsAndAnyLiveAddress) {
  add("Percent", {{"company", "50% Off Sdn Bhd"}});
  // Would be found by "50%" if the percent sign worked as a wildcard. The pair with a_b and axb
  // below does the same for the underscore.
  add("Fifty", {{"company", "500 Club"}});
  add("Under", {{"email", "a_b@example.com"}});
  // The tax number is not one of the searched columns, so a search for "TX-9" must find nobody.
  add("Other", {{"email", "axb@example.com"}, {"taxNumber", "TX-9"}});
  add("Quote", {{"jobTitle", "O'Brien's \\ aide"}});
  const auto shipped = add("Shipped");
  // A shipping address, written directly, shows that the search is not limited to the address the
  // command creates.
  sql_run(h, "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, created_at, updated_at) "
             "VALUES ('s1', ?, 'shipping', 'Dock 7 Warehouse', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
          shipped);
  add("Gone", {{"address", "Dock 7 Old"}});
  // Marks the address as deleted while its customer stays live. "dock" must then miss Gone but
  // still find Shipped by its address line and Town by its postal code.
  sql_run(h, "UPDATE customer_addresses SET deleted_at = CURRENT_TIMESTAMP WHERE line_1 = 'Dock 7 Old'");
  add("Town", {{"postalCode", "DOCK9"}});
  using S = std::set<std::string>;
  struct Case {
    std::string search;
    S expected;
  } cases[] = {
      {"50%", {"Percent"}},
      {"a_b", {"Under"}},
      {"O'Brien", {"Quote"}},
      {"\\ aide", {"Quote"}},
      {"dock", {"Shipped", "Town"}},
      {"  percent  ", {"Percent"}},
      {"TX-9", {}},
      {"%", {"Percent"}},
      {"_", {"Under"}},
      {"ü", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(name_set({{"search", c.search}}), c.expected);
  }
  // A search of spaces is no search, so all eight customers are listed, including Gone, which lost
  // only its address.
  EXPECT_EQ(name_set({{"search", "   "}}).size(), 8u);
}

// One character has no three-character piece: the search reads the names
// themselves, so a one-character Chinese name is found.
TEST_F(CustomerList, SearchFindsOneCharacterOfANameWithoutATrigram) {
  ASSERT_FALSE(add("林").empty());
  // Here the character is in the last name, and the search for "龙" must find it at the end of that
  // name.
  add("Wei", {{"lastName", "林小龙"}});
  add("Lim");
  using S = std::set<std::string>;
  EXPECT_EQ(name_set({{"search", "林"}}), (S{"林", "Wei"}));
  EXPECT_EQ(name_set({{"search", " 龙 "}}), S{"Wei"});
  EXPECT_EQ(name_set({{"search", "L"}}), S{"Lim"});
}

TEST_F(CustomerList, SearchNeedsTheWholeTextInOneColumn) {
  add("abcxbcd");
  add("Split", {{"email", "abc@example.com"}, {"phone", "+60123456789"}});
  // The address ends in "abc" and the postal code starts with "d". Run together without a break
  // they would contain "abcd", so this catches a match across two columns.
  add("Across", {{"address", "Jalan abc"}, {"postalCode", "d1234"}});
  using S = std::set<std::string>;
  // Every three-character piece of "abcd" is in each of them, the text itself
  // in none.
  EXPECT_EQ(name_set({{"search", "abcd"}}), S{});
  // The opposite check: "bcxb" lies whole inside one name and is found.
  EXPECT_EQ(name_set({{"search", "bcxb"}}), S{"abcxbcd"});
}

TEST_F(CustomerList, SearchAnswersWhatTheLikeConditionAloneAnswers) {
  // The texts mix accented, Greek and Chinese letters with quotes, wildcards and blanks. Each is
  // used as the company name and again in the address line, so both tables take part in the
  // search.
  const char* names[] = {"Ann Lee", "ÅSA Öberg", "Zoë", "50% Off", "a_b\\c", "Mr \"Q\" Smith", "İstanbul Ltd",
                         "ΟΔΟΣ", "李小龙", "  ", "x"};
  int n = 0;
  for (const char* name : names) {
    add(std::string("N") + std::to_string(n++), {{"company", name}, {"email", "n" + std::to_string(n) + "@Mail.COM"},
                                                  {"address", std::string(name) + " Road"}});
  }
  // The expected totals are computed by SQL and not typed in, because SQLite's LIKE folds the case
  // of ASCII letters only unless it is extended, which is hard to predict by eye for terms such as
  // "åsa" or "οδοσ".
  const char* terms[] = {"ann",  "ANN LEE", "åsa",  "ÅSA", "sa ö", "zoë",   "ZOË",  "50%",  "0% o", "a_b",
                         "b\\c", "\"Q\"",  "istanbul", "İst", "οδοσ", "ΟΔΟΣ", "小龙",  "李小龙", "@mail.c", "road",
                         "d r",  "x r",     "mail.com", "n1@", "oad"};
  for (const char* term : terms) {
    SCOPED_TRACE(term);
    // The same condition run on its own, with the pattern escaped as the
    // list escapes it.
    std::string escaped = "%";
    // Works byte by byte, which is sound for UTF-8 because the bytes of a longer character are
    // never equal to these three ASCII signs. The term "50%" becomes "%50\%%": the outer signs are
    // wildcards and the inner one is literal.
    for (char c : std::string(term)) {
      if (c == '%' || c == '_' || c == '\\') escaped += '\\';
      escaped += c;
    }
    escaped += "%";
    // The numbered parameters let the pattern be bound once and used for each column. The address
    // part is an EXISTS, so a customer with several matching addresses still counts once.
    const auto expected = sql_value<std::int64_t>(
        h,
        "SELECT COUNT(*) FROM customers c WHERE c.company_id = ?1 AND c.deleted_at IS NULL AND c.is_archived = 0 AND "
        "(c.first_name LIKE ?2 ESCAPE '\\' OR c.last_name LIKE ?2 ESCAPE '\\' OR c.display_name LIKE ?2 ESCAPE '\\' OR "
        "c.email LIKE ?2 ESCAPE '\\' OR c.phone LIKE ?2 ESCAPE '\\' OR c.company_name LIKE ?2 ESCAPE '\\' OR "
        "c.job_title LIKE ?2 ESCAPE '\\' OR c.lead_source LIKE ?2 ESCAPE '\\' OR EXISTS(SELECT 1 FROM customer_addresses "
        "a WHERE a.customer_id = c.id AND a.deleted_at IS NULL AND (a.line_1 LIKE ?2 ESCAPE '\\' OR a.postal_code "
        "LIKE ?2 ESCAPE '\\' OR a.country_name LIKE ?2 ESCAPE '\\')))",
        company, escaped);
    EXPECT_EQ(list({{"search", term}}).json["total"], expected);
  }
}

TEST_F(CustomerList, SearchFollowsEveryWriterOfCustomersAndAddresses) {
  const auto id = add("Original", {{"address", "Old Street"}});
  using S = std::set<std::string>;
  // Changes the name and the address in one update. The old texts must stop matching and the new
  // ones must start, in both tables.
  Json change = customer_input(company, "Renamed", "");
  change["address"] = "New Avenue";
  ASSERT_TRUE(h.call("customer_update", {{"input", update_input(company, id, change)}}).ok());
  EXPECT_EQ(name_set({{"search", "Original"}}), S{});
  EXPECT_EQ(name_set({{"search", "Old Street"}}), S{});
  EXPECT_EQ(name_set({{"search", "renamed"}}), S{"Renamed"});
  EXPECT_EQ(name_set({{"search", "new avenue"}}), S{"Renamed"});
  // Rows written by other writers (an import, a document draft) are found too.
  sql_run(h, "INSERT INTO customers (id, company_id, customer_type, first_name, last_name, display_name, "
             "currency_code, created_at, updated_at) VALUES ('imported', ?, 'company', 'Imported', '', 'Imported', "
             "'MYR', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)",
          company);
  sql_run(h, "INSERT INTO customer_addresses (id, customer_id, address_type, line_1, created_at, updated_at) VALUES "
             "('ia', 'imported', 'billing', 'Harbour Road', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)");
  EXPECT_EQ(name_set({{"search", "harbour"}}), S{"Imported"});
  // The address row is removed outright here and not marked deleted, and its text must leave the
  // search as well.
  sql_run(h, "DELETE FROM customer_addresses WHERE id = 'ia'");
  EXPECT_EQ(name_set({{"search", "harbour"}}), S{});
}

TEST_F(CustomerList, APageFromAConditionsSetIsThePageInListOrder) {
  create_variable(h, company, "tier");
  // The tier is silver when i is divisible by 3, so 4 of the 12 customers are silver and 8 are
  // gold. Those 8 are the matches the page is taken from.
  for (int i = 0; i < 12; ++i)
    add("Match" + std::to_string(i), {{"customFields", {{"tier", i % 3 ? "gold" : "silver"}}}});
  // Spreads the customers over four dates by rowid, so several share a time and the order among
  // them has to come from the id.
  sql_run(h, "UPDATE customers SET updated_at = '2024-01-0' || (rowid % 4 + 1) || ' 00:00:00'");
  tallowen::customers::ListCustomersInput input;
  input.company_id = company;
  input.search = "match";
  input.field_filters = {{"custom.tier", "gold"}};
  // Five rows after the first two of eight matches: the page is full and touches neither end of
  // the list, so a wrong order would change which ids are on it.
  input.limit = 5;
  input.offset = 2;
  auto plan = tallowen::customers::plan_customer_list(input);
  ASSERT_TRUE(plan) << plan.error().diagnostic();
  // The plan carries a second statement for the page, and it is optional, so it is checked before
  // it is read below.
  ASSERT_TRUE(plan->page_from_set);
  // If both statements were the same text, comparing their results would prove nothing.
  EXPECT_NE(plan->page.sql, plan->page_from_set->sql);
  // Runs a planned statement directly and collects its first column, the id. Parameters are
  // numbered from 1 in SQLite, hence i + 1, and visit picks the bind overload for the type held.
  auto ids = [&](const tallowen::customers::ListStatement& statement) {
    std::vector<std::string> out;
    auto conn = h.pool().acquire();
    auto stmt = (*conn)->prepare(statement.sql);
    EXPECT_TRUE(stmt);
    for (std::size_t i = 0; i < statement.params.size(); ++i)
      std::visit([&](const auto& v) { EXPECT_TRUE(stmt->bind(static_cast<int>(i + 1), v)); }, statement.params[i]);
    while (*stmt->step()) out.emplace_back(stmt->column_text(0));
    return out;
  };
  const auto in_order = ids(plan->page);
  // Makes sure that the comparison below is not between two empty lists.
  EXPECT_EQ(in_order.size(), 5u);
  EXPECT_EQ(ids(*plan->page_from_set), in_order);
  // Compares addresses, since what matters is which of the plan's two statements is chosen: the
  // one from the set for a count of 8, and the one in list order for 5000.
  EXPECT_EQ(&tallowen::customers::page_statement_for(*plan, 8), &*plan->page_from_set);
  EXPECT_EQ(&tallowen::customers::page_statement_for(*plan, 5000), &plan->page);
}

TEST_F(CustomerList, SearchFoldsOnlyAsciiCase) {
  add("Zoë");
  add("ZOË");
  add("zoe");
  using S = std::set<std::string>;
  // "ë" and "Ë" do not match each other, so only the customer spelled with the small letter is
  // found.
  EXPECT_EQ(name_set({{"search", "zoë"}}), S{"Zoë"});
  // "ZO" is plain ASCII and matches all three names in either case, whereas "ZOE" below cannot
  // match the names that end in an accented letter.
  EXPECT_EQ(name_set({{"search", "ZO"}}), (S{"Zoë", "ZOË", "zoe"}));
  EXPECT_EQ(name_set({{"search", "ZOE"}}), S{"zoe"});
}

TEST_F(CustomerList, TableFiltersOnColumnsAndCustomFields) {
  create_variable(h, company, "tier");
  create_variable(h, company, "zone");
  add("Gold", {{"customFields", {{"tier", "GOLD member"}}}, {"taxNumber", "TX-1"}, {"paymentTermsDays", 30}});
  // Has "gold" in zone and not in tier, so a filter that looked at any custom field would wrongly
  // list it under custom.tier.
  add("Silver", {{"customFields", {{"tier", "silver"}, {"zone", "gold coast"}}}, {"paymentTermsDays", 365}});
  add("Plain", {{"paymentTermsDays", 3}, {"postalCode", "50450"}});
  using S = std::set<std::string>;
  // Days are matched as text, so "3" finds 3, 30 and 365 while "36" finds only 365. Two filters
  // must both hold: Plain has an "l" in its name but no tier. A blank value drops its filter, even
  // under a key that is not supported.
  struct Case {
    Json filters;
    S expected;
  } cases[] = {
      {{{"custom.tier", "gold"}}, {"Gold"}},
      {{{"custom.zone", "gold"}}, {"Silver"}},
      {{{"custom.", "gold"}}, {}},
      {{{"tax_number", "TX"}}, {"Gold"}},
      {{{"payment_terms_days", "3"}}, {"Gold", "Silver", "Plain"}},
      {{{"payment_terms_days", "36"}}, {"Silver"}},
      {{{"postal_code", "504"}}, {"Plain"}},
      {{{"first_name", "l"}, {"custom.tier", "r"}}, {"Gold", "Silver"}},
      {{{"email", "   "}}, {"Gold", "Silver", "Plain"}},
      {{{"nickname", ""}}, {"Gold", "Silver", "Plain"}},
      {{{"custom.tier", "%"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filters.dump());
    EXPECT_EQ(name_set({{"fieldFilters", c.filters}}), c.expected);
  }
  EXPECT_EQ(failure_of(list({{"fieldFilters", {{"nickname", "x"}}}})),
            "fieldFilters: Unsupported contact filter: nickname.");
  // zeta is sent first but beta is named, so the key reported does not follow the order of
  // sending.
  EXPECT_EQ(failure_of(list({{"fieldFilters", {{"zeta", "x"}, {"beta", "y"}}}})),
            "fieldFilters: Unsupported contact filter: beta.");
  // The total is filtered by the custom field too, not just the page of items.
  EXPECT_EQ(list({{"fieldFilters", {{"custom.tier", "gold"}}}}).json["total"], 1);
}

TEST_F(CustomerList, AFilterKeyIsBoundNeverPartOfTheQuery) {
  add("Safe");
  // Whatever follows "custom." is taken as a variable's key, so this text passes as a key that no
  // variable has. Were it placed in the query, OR 1=1 would list the one customer and the total
  // would not be 0.
  const std::string hostile = "custom.x' OR 1=1 --";
  auto r = list({{"fieldFilters", {{hostile, "a"}}}});
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.json["total"], 0);
}

}  // namespace
}  // namespace tallowen::testing::customers
