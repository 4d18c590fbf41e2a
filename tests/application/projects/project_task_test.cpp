// project_task_save and project_task_list: the field rules, the project
// guards (another company, archived), renames inside one project only, and
// the list's order.

#include "application/projects/project_test_support.hpp"

namespace tallowen::testing::projects {
namespace {

// Gives each test one active project, made afresh in SetUp, and helpers that save and list tasks.
// task_input is aimed at that project; a test that wants another one overwrites the key.
class ProjectTasks : public ProjectsTest {
 protected:
  // The base SetUp has to run first, because creating the project needs the company it prepares.
  void SetUp() override {
    ProjectsTest::SetUp();
    project = new_project()["id"].get<std::string>();
  }

  Json task_input(const std::string& name, const std::string& status = "open") const {
    return {{"companyId", company}, {"projectId", project}, {"name", name}, {"status", status}};
  }
  Reply save_task(const Json& input) { return h.call("project_task_save", {{"input", input}}); }
  Reply list_tasks(const std::string& project_id) {
    return h.call("project_task_list", {{"companyId", company}, {"projectId", project_id}});
  }

  std::string project;
};

// Each case changes one field of a valid input. An id that is not stored is a conflict: unlike a
// project, a task is not created under an id the caller supplies.
TEST_F(ProjectTasks, FieldAndProjectRules) {
  const std::string other_company = create_company(h, company_input("Other Co", "MYR"));
  struct Case {
    const char* what;
    Json changes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"blank name", {{"name", "   "}}, "name: " + required_sentence},
      {"name over 160", {{"name", std::string(161, 'x')}}, "name: " + length_sentence(160)},
      {"status complete", {{"status", "complete"}}, "status: Choose a valid task status."},
      {"status Open", {{"status", "Open"}}, "status: Choose a valid task status."},
      {"project of another company", {{"companyId", other_company}}, "not_found"},
      {"unknown project", {{"projectId", "no-such-project"}}, "not_found"},
      {"unknown task id", {{"id", "no-such-task"}}, "conflict"},
      {"completed", {{"status", "completed"}}, "ok"},
  };
  for (const auto& c : cases) {
    Json input = task_input("Design");
    input.update(c.changes);
    EXPECT_EQ(outcome(save_task(input)), c.expected) << c.what;
  }
  // Just the last case is accepted, so a single row shows that no refused one wrote anything.
  EXPECT_EQ(count_rows(h, "project_tasks"), 1);
}

// A save with the id of a stored task updates it in place, but the project must match too. The
// third call names another project of the same company and must neither rename the task nor move
// it.
TEST_F(ProjectTasks, SavesTrimmedAndRenamesOnlyWithinItsProject) {
  const auto created = save_task(task_input("  Design  "));
  ASSERT_TRUE(created.ok()) << created.text;
  EXPECT_EQ(keys_of(created.json), (std::vector<std::string>{"id", "projectId", "name", "status"}));
  EXPECT_EQ(created.json["name"], "Design");
  EXPECT_EQ(created.json["projectId"], project);

  Json rename = task_input("Design and build", "completed");
  rename["id"] = created.json["id"];
  const auto renamed = save_task(rename);
  ASSERT_TRUE(renamed.ok()) << renamed.text;
  EXPECT_EQ(renamed.json["id"], created.json["id"]);
  EXPECT_EQ(renamed.json["status"], "completed");

  // The same task id under another project of the company changes nothing.
  const std::string other = new_project("Other")["id"].get<std::string>();
  rename["projectId"] = other;
  rename["name"] = "Hijacked";
  EXPECT_EQ(outcome(save_task(rename)), "conflict");
  // The query has no condition and relies on this being the one task in the table.
  EXPECT_EQ(sql_value<std::string>(h, "SELECT name || '/' || project_id FROM project_tasks"),
            "Design and build/" + project);
}

// Archiving blocks new tasks with "not_found", as if the project were absent, while the list still
// answers. Listing is refused for an unknown project or the wrong company.
TEST_F(ProjectTasks, ArchivedProjectsKeepTheirTasksListableButFrozen) {
  ASSERT_TRUE(save_task(task_input("Design")).ok());
  const auto project_row = list_projects(false).json[0];
  ASSERT_TRUE(set_archived(project_row, true).ok());
  EXPECT_EQ(outcome(save_task(task_input("Build"))), "not_found");
  const auto listed = list_tasks(project);
  ASSERT_TRUE(listed.ok()) << listed.text;
  EXPECT_EQ(listed.json.size(), 1u);
  EXPECT_EQ(outcome(list_tasks("no-such-project")), "not_found");
  EXPECT_EQ(outcome(h.call("project_task_list", {{"companyId", "other"}, {"projectId", project}})), "not_found");
}

// "c" leads because it is completed, though its name sorts last. Among the open ones "B" comes
// before "a", since capitals have lower byte values; a comparison that ignores case would put "a"
// first.
TEST_F(ProjectTasks, CompletedTasksComeFirstThenByNameInByteOrder) {
  for (const auto& [name, status] : std::vector<std::pair<std::string, std::string>>{
           {"b", "open"}, {"a", "open"}, {"c", "completed"}, {"B", "open"}})
    ASSERT_TRUE(save_task(task_input(name, status)).ok());
  std::vector<std::string> names;
  for (const auto& t : list_tasks(project).json) names.push_back(t["name"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"c", "B", "a", "b"}));
}

}  // namespace
}  // namespace tallowen::testing::projects
