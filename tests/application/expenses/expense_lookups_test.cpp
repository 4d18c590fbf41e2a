// Vendors and expense categories: saving, renaming and the lookups list.

#include <string>
#include <vector>

#include "application/expenses/expense_test_support.hpp"

namespace tallowen::testing::expenses {
namespace {

using Names = std::vector<std::string>;

// The order of the answer is kept and nothing is sorted here, so comparisons against the result
// also check the order the lookups return.
Names names_of(const OJson& list) {
  Names names;
  for (const auto& e : list) names.push_back(e["name"].get<std::string>());
  return names;
}

class ExpenseLookupsTest : public ExpensesTest {};

// Vendors and categories share the same saving rules apart from unique names, so the tests loop
// over both commands. A new command added here also needs its table in the choice each loop makes
// between "vendors" and "expense_categories".
const std::vector<std::string> save_commands = {"expense_vendor_save", "expense_category_save"};

TEST_F(ExpenseLookupsTest, SavesTrimmedNamesAndAnswersTheEntry) {
  for (const auto& command : save_commands) {
    SCOPED_TRACE(command);
    auto r = save_lookup(command, "  Orbit Office  ");
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(keys_of(r.json), (Names{"id", "name"}));
    EXPECT_EQ(r.json["name"], "Orbit Office");
    const std::string table = command == "expense_vendor_save" ? "vendors" : "expense_categories";
    // The stored row is read as well as the answer, so a name trimmed only in the reply would be
    // caught. A new entry starts at revision 1, which the rename test counts on from.
    EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM " + table + " WHERE id = ?", r.json["id"].get<std::string>()),
              "Orbit Office");
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM " + table + " WHERE id = ?",
                                      r.json["id"].get<std::string>()),
              1);
  }
}

// Each case breaks one rule, and the lengths are one past the limit: 121 characters for a name and
// 65 for a company id. A deleted company gives the same not_found as one that never existed.
TEST_F(ExpenseLookupsTest, RefusesBadInputBeforeWritingAnything) {
  const std::string deleted = create_company(h, company_input("Gone Ltd"));
  sql_run(h, "UPDATE companies SET deleted_at = '2025-01-01' WHERE id = ?", deleted);
  struct Case {
    std::string company_id;
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {company, "   ", "name: " + required_sentence},
      {company, std::string(121, 'n'), "name: " + length_sentence(120)},
      {" ", "Name", "companyId: " + required_sentence},
      {std::string(65, 'c'), "Name", "companyId: " + length_sentence(64)},
      {"no-such-company", "Name", "not_found"},
      {deleted, "Name", "not_found"},
  };
  for (const auto& command : save_commands) {
    for (const auto& c : cases) {
      SCOPED_TRACE(command + " " + c.company_id + " / " + c.name);
      EXPECT_EQ(failure_of(save_lookup(command, c.name, std::nullopt, c.company_id)), c.expected);
    }
  }
  // The counts must be taken before the last line, which saves a vendor on purpose to show that
  // exactly 120 characters still pass.
  EXPECT_EQ(count_rows(h, "vendors"), 0);
  EXPECT_EQ(count_rows(h, "expense_categories"), 0);
  EXPECT_TRUE(save_lookup("expense_vendor_save", std::string(120, 'n')).ok());
}

// A rename keeps the id and moves the revision from 1 to 2. An entry of another company, an
// unknown id and a deleted entry all give the same conflict, so the answer does not tell these
// cases apart.
TEST_F(ExpenseLookupsTest, RenamesOnlyLiveEntriesOfTheSameCompany) {
  const std::string other = create_company(h, company_input("Other Ltd"));
  for (const auto& command : save_commands) {
    SCOPED_TRACE(command);
    const std::string table = command == "expense_vendor_save" ? "vendors" : "expense_categories";
    auto made = save_lookup(command, "Old name");
    ASSERT_TRUE(made.ok()) << made.text;
    const std::string id = made.json["id"];

    auto renamed = save_lookup(command, " New name ", id);
    ASSERT_TRUE(renamed.ok()) << renamed.text;
    EXPECT_EQ(renamed.json["id"], id);
    EXPECT_EQ(renamed.json["name"], "New name");
    EXPECT_EQ(sql_value<std::int64_t>(h, "SELECT revision FROM " + table + " WHERE id = ?", id), 2);

    // The other company is a live one, so the refusal can only come from the entry not belonging
    // to it.
    EXPECT_EQ(save_lookup(command, "Elsewhere", id, other).json, conflict_error());
    EXPECT_EQ(save_lookup(command, "Nobody", std::string("no-such-id")).json, conflict_error());
    sql_run(h, "UPDATE " + table + " SET deleted_at = '2025-01-01' WHERE id = ?", id);
    EXPECT_EQ(save_lookup(command, "Hidden", id).json, conflict_error());
    // Reading the name back shows that none of the three refused renames wrote anything.
    EXPECT_EQ(sql_value<std::string>(h, "SELECT name FROM " + table + " WHERE id = ?", id), "New name");
  }
}

// Category names are unique within a company and compared with case, so "travel" is accepted
// beside "Travel". Vendors have no such rule, and two called "Same" are both kept and listed.
TEST_F(ExpenseLookupsTest, VendorNamesMayRepeatCategoryNamesMayNot) {
  vendor("Same");
  vendor("Same");
  category("Travel");
  EXPECT_EQ(save_lookup("expense_category_save", "Travel").json, validation_error("name", "This name is already in use."));
  EXPECT_TRUE(save_lookup("expense_category_save", "travel").ok());
  // A rename onto a taken name is refused as well, and another company may use it.
  const std::string meals = category("Meals");
  EXPECT_EQ(save_lookup("expense_category_save", "Travel", meals).json, validation_error("name", "This name is already in use."));
  const std::string other = create_company(h, company_input("Other Ltd"));
  EXPECT_TRUE(save_lookup("expense_category_save", "Travel", std::nullopt, other).ok());

  auto r = lookups(company);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(names_of(r.json["vendors"]), (Names{"Same", "Same"}));
  // Exactly three names also shows that the refused save added no second "Travel" and the refused
  // rename left "Meals" as it was.
  EXPECT_EQ(names_of(r.json["categories"]), (Names{"Meals", "Travel", "travel"}));
}

// Byte order puts capitals before small letters, so "Zeta" comes ahead of "alpha"; an order that
// ignored case would give alpha, beta, Zeta. The names are saved out of order so that insertion
// order cannot pass for sorting.
TEST_F(ExpenseLookupsTest, ListsLiveEntriesOfTheCompanyByNameInByteOrder) {
  for (const char* name : {"alpha", "Zeta", "beta"}) vendor(name);
  const std::string hidden = vendor("Hidden");
  sql_run(h, "UPDATE vendors SET deleted_at = '2025-01-01' WHERE id = ?", hidden);
  category("Zoo");
  category("apple");
  const std::string other = create_company(h, company_input("Other Ltd"));
  vendor("Other vendor", other);

  auto r = lookups(company);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(keys_of(r.json), (Names{"vendors", "categories"}));
  EXPECT_EQ(names_of(r.json["vendors"]), (Names{"Zeta", "alpha", "beta"}));
  EXPECT_EQ(names_of(r.json["categories"]), (Names{"Zoo", "apple"}));
  EXPECT_EQ(keys_of(r.json["vendors"][0]), (Names{"id", "name"}));

  // The other company sees its own vendor and no categories, so neither list leaks across
  // companies. This has to be read before the company is deleted below, after which its lookups
  // answer not_found.
  auto empty = lookups(other);
  ASSERT_TRUE(empty.ok()) << empty.text;
  EXPECT_EQ(names_of(empty.json["vendors"]), (Names{"Other vendor"}));
  EXPECT_TRUE(empty.json["categories"].empty());

  EXPECT_EQ(lookups("no-such-company").json, not_found_error());
  sql_run(h, "UPDATE companies SET deleted_at = '2025-01-01' WHERE id = ?", other);
  EXPECT_EQ(lookups(other).json, not_found_error());
}

}  // namespace
}  // namespace tallowen::testing::expenses
