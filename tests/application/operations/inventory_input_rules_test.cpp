// The rules declared beside the fields of the inventory adjustment, as
// validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

#include "application/operations/stock_commands.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::operations {
namespace {

using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Gives an input that the rules accept, with blanks around the reason and a line feed inside it.
// The refusal cases overwrite notes alone, so a refusal there can only come from the value they
// put in.
AdjustInventoryInput good_adjustment() { return {"company", "item", 500, " Delivery\ncounted "}; }

TEST(InventoryInputRules, CleanTheReason) {
  auto input = good_adjustment();
  // The rules rewrite input in place: the outer blanks go, while the inner line feed stays and is
  // not refused as a control character.
  ASSERT_TRUE(validation::apply_field_rules(input).has_value());
  EXPECT_EQ(input.notes, "Delivery\ncounted");
}

TEST(InventoryInputRules, RefuseTheReasonByItsKey) {
  // The length 8 is needed because a string built from the bare literal would stop at the NUL,
  // leaving a valid "count". The long reason is one past the limit of 500.
  expect_refusals<AdjustInventoryInput>(
      good_adjustment, {
                           {"blank reason", [](auto& i) { i.notes = " \t "; }, "notes", required},
                           {"long reason", [](auto& i) { i.notes = text(501); }, "notes", longer(500)},
                           {"reason with NUL", [](auto& i) { i.notes = std::string("count\0ed", 8); }, "notes", control},
                       });
}

}  // namespace
}  // namespace tallowen::operations
