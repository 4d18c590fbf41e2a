// The rules declared beside the fields of an expense, as
// validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

#include "application/expenses/expense_lookups.hpp"
#include "application/expenses/expenses.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::expenses {
namespace {

using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Checks how the declared field rules tidy and refuse expense, lookup and list inputs, without a
// database or command. Each builder returns an input that passes, with blanks around some fields.
// The cleaning tests apply the rules to it and look at the changed fields, while the refusal tests
// hand the builder and one-field changes to expect_refusals, along with the key and message
// expected.
SaveExpenseInput good_expense() {
  SaveExpenseInput input;
  input.company_id = " company ";
  input.expense_date = "2026-04-01";
  input.description = " Train fare ";
  input.amount_minor = 1200;
  input.currency_code = "EUR";
  return input;
}

TEST(ExpenseInputRules, CleanEveryField) {
  auto input = good_expense();
  // The rules rewrite the input in place, so the fields are compared after this call; the
  // assertion stops the test if the input was refused.
  ASSERT_TRUE(validation::apply_field_rules(input).has_value());
  EXPECT_EQ(input.company_id, "company");
  EXPECT_EQ(input.description, "Train fare");
  EXPECT_EQ(input.expense_date, "2026-04-01");
}

// Lengths sit one past the limit, 65 against 64 and 501 against 500. A description of blanks alone
// counts as missing, and a line break inside it is refused, not trimmed.
TEST(ExpenseInputRules, RefuseEachFieldByItsKey) {
  expect_refusals<SaveExpenseInput>(good_expense, {
      {"blank company", [](auto& i) { i.company_id = ""; }, "companyId", required},
      {"long company", [](auto& i) { i.company_id = std::string(65, 'c'); }, "companyId",
       "Use 64 characters or fewer."},
      {"blank description", [](auto& i) { i.description = "  "; }, "description", required},
      {"long description", [](auto& i) { i.description = std::string(501, 'd'); }, "description",
       "Use 500 characters or fewer."},
      {"description on two lines", [](auto& i) { i.description = "a\nb"; }, "description", control},
  });
}

// The values are positional, so the order of the struct's members matters here; the middle one is
// left unset.
SaveLookupInput good_lookup() { return {" company ", std::nullopt, " Stationers "}; }

ListExpensesInput good_list() {
  ListExpensesInput input;
  input.company_id = " company ";
  return input;
}

TEST(ExpenseInputRules, CleanTheLookupsAndList) {
  // The lookup and the list are separate input types, so each needs its own pass through the
  // rules.
  auto lookup = good_lookup();
  ASSERT_TRUE(validation::apply_field_rules(lookup).has_value());
  EXPECT_EQ(lookup.company_id, "company");
  EXPECT_EQ(lookup.name, "Stationers");
  auto list = good_list();
  ASSERT_TRUE(validation::apply_field_rules(list).has_value());
  EXPECT_EQ(list.company_id, "company");
}

// The name has a limit of 120, so 121 is the shortest refused length.
TEST(ExpenseInputRules, RefuseEachLookupAndListFieldByItsKey) {
  expect_refusals<SaveLookupInput>(good_lookup,
                                   {
                                       {"blank company", [](auto& i) { i.company_id = ""; }, "companyId", required},
                                       {"blank name", [](auto& i) { i.name = " "; }, "name", required},
                                       {"long name", [](auto& i) { i.name = text(121); }, "name", longer(120)},
                                       {"name on two lines", [](auto& i) { i.name = "a\nb"; }, "name", control},
                                   });
  expect_refusals<ListExpensesInput>(
      good_list, {{"long company", [](auto& i) { i.company_id = text(65); }, "companyId", longer(64)}});
}

}  // namespace
}  // namespace tallowen::expenses
