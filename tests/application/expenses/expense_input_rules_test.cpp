// The rules declared beside the fields of an expense, as
// validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "application/expenses/expenses.hpp"
#include "domain/validation/field_rules.hpp"

namespace tallowen::expenses {
namespace {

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
  ASSERT_TRUE(validation::apply_field_rules(input).has_value());
  EXPECT_EQ(input.company_id, "company");
  EXPECT_EQ(input.description, "Train fare");
  EXPECT_EQ(input.expense_date, "2026-04-01");
}

TEST(ExpenseInputRules, RefuseEachFieldByItsKey) {
  const std::string required = "This field is required.";
  const std::string control = "Remove control characters from this field.";
  struct Case {
    const char* name;
    std::function<void(SaveExpenseInput&)> spoil;
    std::string field;
    std::string message;
  };
  const Case cases[] = {
      {"blank company", [](auto& i) { i.company_id = ""; }, "companyId", required},
      {"long company", [](auto& i) { i.company_id = std::string(65, 'c'); }, "companyId",
       "Use 64 characters or fewer."},
      {"blank description", [](auto& i) { i.description = "  "; }, "description", required},
      {"long description", [](auto& i) { i.description = std::string(501, 'd'); }, "description",
       "Use 500 characters or fewer."},
      {"description on two lines", [](auto& i) { i.description = "a\nb"; }, "description", control},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto input = good_expense();
    c.spoil(input);
    auto status = validation::apply_field_rules(input);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind, AppError::Kind::Validation);
    EXPECT_EQ(status.error().field(), c.field);
    EXPECT_EQ(status.error().message, c.message);
  }
}

}  // namespace
}  // namespace tallowen::expenses
