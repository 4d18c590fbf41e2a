// The rules declared beside the fields of the contact-group inputs, as
// validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

#include "application/contact_groups/contact_groups.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::contact_groups {
namespace {

using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// Checks that the field rules trim and empty the inputs for saving and deleting a contact group,
// and refuse bad values under the field's JSON key. Both builders return valid inputs with stray
// spaces, which serve the cleaning test directly and the refusal cases as a starting point.
SaveContactGroupInput good_group() {
  SaveContactGroupInput input;
  input.company_id = " company ";
  input.name = " Wholesale ";
  input.description = "  ";
  input.customer_ids = {"one"};
  return input;
}

DeleteContactGroupInput good_removal() { return {" company ", " group ", 1}; }

TEST(ContactGroupInputRules, CleanEveryField) {
  auto group = good_group();
  ASSERT_TRUE(validation::apply_field_rules(group).has_value());
  EXPECT_EQ(group.company_id, "company");
  EXPECT_EQ(group.name, "Wholesale");
  // A description of spaces becomes no value at all, not an empty string.
  EXPECT_EQ(group.description, std::nullopt);
  auto removal = good_removal();
  ASSERT_TRUE(validation::apply_field_rules(removal).has_value());
  EXPECT_EQ(removal.company_id, "company");
  EXPECT_EQ(removal.group_id, "group");
}

TEST(ContactGroupInputRules, RefuseEachFieldByItsKey) {
  // A case changes one field of a good input, so the refusal can come from that field alone.
  // Lengths sit one past the limit, 121 for 120 and 501 for 500. The NUL text is given its length
  // of 3, since without it the string would end after "a".
  expect_refusals<SaveContactGroupInput>(
      good_group, {
                      {"blank company", [](auto& i) { i.company_id = ""; }, "companyId", required},
                      {"blank name", [](auto& i) { i.name = " "; }, "name", required},
                      {"long name", [](auto& i) { i.name = text(121); }, "name", longer(120)},
                      {"long description", [](auto& i) { i.description = text(501); }, "description", longer(500)},
                      // Written in a box of several lines: only NUL is refused.
                      {"description with a NUL", [](auto& i) { i.description = std::string("a\0b", 3); },
                       "description", control},
                  });
  expect_refusals<DeleteContactGroupInput>(
      good_removal, {
                        {"long company", [](auto& i) { i.company_id = text(65); }, "companyId", longer(64)},
                        {"blank group", [](auto& i) { i.group_id = " "; }, "groupId", required},
                    });
}

}  // namespace
}  // namespace tallowen::contact_groups
