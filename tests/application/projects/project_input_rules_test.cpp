// The rules declared beside the fields of the project, task and time inputs,
// as validation::apply_field_rules applies them.
#include <gtest/gtest.h>

#include <string>

#include "application/projects/projects.hpp"
#include "domain/validation/field_rules.hpp"
#include "support/field_rule_cases.hpp"

namespace tallowen::projects {
namespace {

using testing::control;
using testing::expect_refusals;
using testing::longer;
using testing::required;
using testing::text;

// The company id and name are padded so that the cleaning test can see them trimmed. The refusal
// cases get the function itself, not a shared object, and spoil one field of what it returns.
SaveProjectInput good_project() {
  SaveProjectInput input;
  input.company_id = " company ";
  input.name = " Website ";
  input.status = "active";
  return input;
}

// Filled by position, so reordering the members of the struct would silently shift these values.
// The third is left absent.
SaveProjectTaskInput good_task() { return {"company", "project", std::nullopt, " Design ", "open"}; }

ManualTimeInput good_entry() {
  ManualTimeInput input;
  input.company_id = "company";
  input.project_id = "project";
  input.started_at = "2026-03-02T09:00:00Z";
  input.duration_seconds = 60;
  input.notes = "  Call with client  ";
  return input;
}

// The notes hold nothing but blanks, to show what cleaning makes of an optional field.
StartTimerInput good_timer() { return {"company", "project", std::nullopt, "   ", true}; }

TEST(ProjectInputRules, CleanEveryField) {
  auto project = good_project();
  // The rules change the input in place, so the checks below read the same object that was passed
  // in.
  ASSERT_TRUE(validation::apply_field_rules(project).has_value());
  EXPECT_EQ(project.company_id, "company");
  EXPECT_EQ(project.name, "Website");
  auto task = good_task();
  ASSERT_TRUE(validation::apply_field_rules(task).has_value());
  EXPECT_EQ(task.name, "Design");
  auto entry = good_entry();
  ASSERT_TRUE(validation::apply_field_rules(entry).has_value());
  EXPECT_EQ(entry.notes, "Call with client");
  auto timer = good_timer();
  ASSERT_TRUE(validation::apply_field_rules(timer).has_value());
  // Blank optional notes become absent instead of an empty string, while a blank required field is
  // refused.
  EXPECT_EQ(timer.notes, std::nullopt);
}

TEST(ProjectInputRules, RefuseEachFieldByItsKey) {
  // Each row gives a label, the change that spoils the input, the key expected in the refusal and
  // the expected reason. The key is the JSON name, "companyId", not the C++ member. Lengths are
  // tried one past the limit: 65 against 64 and 161 against 160.
  expect_refusals<SaveProjectInput>(
      good_project, {
                        {"blank company", [](auto& i) { i.company_id = "  "; }, "companyId", required},
                        {"long company", [](auto& i) { i.company_id = text(65); }, "companyId", longer(64)},
                        {"blank name", [](auto& i) { i.name = " \t"; }, "name", required},
                        {"long name", [](auto& i) { i.name = text(161); }, "name", longer(160)},
                        {"name on two lines", [](auto& i) { i.name = "a\nb"; }, "name", control},
                    });
  expect_refusals<SaveProjectTaskInput>(good_task,
                                        {
                                            {"blank name", [](auto& i) { i.name = ""; }, "name", required},
                                            {"long name", [](auto& i) { i.name = text(161); }, "name", longer(160)},
                                        });
  // The NUL case passes its length of 3 explicitly, because a string built from the bare literal
  // would end after "a" and be accepted.
  expect_refusals<ManualTimeInput>(good_entry,
                                   {
                                       {"long notes", [](auto& i) { i.notes = text(501); }, "notes", longer(500)},
                                       // Written in a box of several lines: only NUL is refused.
                                       {"notes with a NUL", [](auto& i) { i.notes = std::string("a\0b", 3); },
                                        "notes", control},
                                   });
  // Timer notes follow the same limit of 500 as notes on a manual entry.
  expect_refusals<StartTimerInput>(good_timer,
                                   {{"long notes", [](auto& i) { i.notes = text(501); }, "notes", longer(500)}});
}

}  // namespace
}  // namespace tallowen::projects
